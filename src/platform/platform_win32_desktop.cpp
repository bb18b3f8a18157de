// Windows: the shell's "open" action.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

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

// A path that would not fit MAX_PATH with the quotes the shell puts around it, as its short form,
// which the shell's "open" takes (always: any path); the path itself where it has none.
static std::string ShellPath(const char* path, bool always = false)
{
    if (!always && std::strlen(path) + 3 < MAX_PATH) return path;
    const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (units <= 0) return path;
    std::wstring wide = L"\\\\?\\";
    std::wstring given(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, &given[0], units);
    given.resize(static_cast<size_t>(units - 1));
    wide += given;
    const DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (length == 0) return path;
    std::wstring shortened(length, L'\0');
    if (GetShortPathNameW(wide.c_str(), &shortened[0], length) == 0) return path;
    shortened.resize(wcslen(shortened.c_str()));
    if (shortened.compare(0, 4, L"\\\\?\\") == 0) shortened.erase(0, 4);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, shortened.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return path;
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, shortened.c_str(), -1, &narrow[0], bytes, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(bytes - 1));
    return narrow;
}

ShellOutcome NativeOpenWithShell(const char* file, const char* folder)
{
    const std::string shellFile = ShellPath(file), shellFolder = ShellPath(folder);
    INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", shellFile.c_str(), "", shellFolder.c_str(), SW_SHOWNORMAL));
    // A path just short of MAX_PATH may still not fit the command line the shell makes of it
    // (the program's own path and quotes around it): then in its short form.
    const std::string shortFile = ShellPath(file, true), shortFolder = ShellPath(folder, true);
    if (result <= 32 && (shortFile != shellFile || shortFolder != shellFolder)) {
        result = reinterpret_cast<INT_PTR>(
            ShellExecuteA(nullptr, "open", shortFile.c_str(), "", shortFolder.c_str(), SW_SHOWNORMAL));
    }
    if (result > 32) return {ShellOutcome::kOpened, 0};
    return {ShellOutcome::kSystemError, ShellFailureCode(result)};
}
