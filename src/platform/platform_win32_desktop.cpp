// Windows: the shell's "open" action.
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"

// ---- Desktop ---------------------------------------------------------------------------------

// What ShellExecuteA's own small codes mean, as the system's error codes that FormatMessage knows.
static DWORD ShellFailureCode(INT_PTR result)
{
    switch (result) {
    case 0:
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    // Timeout, failure and busy share one DDE error, so the caller cannot tell them apart.
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    // Other codes up to 32 land here, such as 11 for an invalid program file.
    default: return ERROR_BAD_FORMAT;
    }
}

const char* ShellOpenerName() { return ""; }

ShellOutcome NativeOpenWithShell(const char* file, const char* folder)
{
    // The returned handle is only a number to compare: above 32 the shell took the request,
    // otherwise it is a failure code. A missing association, 31, comes back as kSystemError with
    // ERROR_NO_ASSOCIATION.
    INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", file, "", folder, SW_SHOWNORMAL));
    if (result > 32) return {ShellOutcome::kOpened, 0};
    return {ShellOutcome::kSystemError, ShellFailureCode(result)};
}
