#include "ui/win32/main_dialog.h"

#include <commdlg.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/parameters_form.h"
#include "support/text_utils.h"
#include "ui/win32/icon_preview.h"
#include "ui/win32/parameters_dialog.h"
#include "ui/win32/resource.h"

INT_PTR ShowMainDialog()
{
    return DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0);
}

// What a path of Windows can hold: 32,767 wide characters, in UTF-8 up to three bytes each.
constexpr size_t kLongestDialogPath = 32767 * 3 + 1;

int ChooseInputFile(HWND owner)
{
    static const char kFilter[] = "GPX Files\0*.gpx\0";  // the array's own NUL ends the list
    // Room for the longest path the dialog can give: a path cut to fit would name another file,
    // and one too long for the buffer would be dropped.
    std::vector<char> fileName(kLongestDialogPath, '\0');
    // The dialog takes no proposed path of MAX_PATH characters or more: then it opens in the
    // folder of the last input, with its name proposed.
    std::string folder;
    if (InputPath.Length() >= MAX_PATH) {
        const std::string path = InputPath.Text();
        const size_t cut = path.find_last_of("\\/");
        if (cut != std::string::npos) folder = path.substr(0, cut);
        CopyToField(fileName.data(), TextString(path.substr(cut + 1).c_str()), static_cast<int32_t>(fileName.size()));
    } else {
        CopyToField(fileName.data(), InputPath, static_cast<int32_t>(fileName.size()));
    }
    OPENFILENAMEA request = {};
    request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;  // 76 bytes
    request.hwndOwner = owner;
    request.hInstance = ProgramInstance;
    request.lpstrFilter = kFilter;
    request.lpstrFile = fileName.data();
    request.nMaxFile = static_cast<DWORD>(fileName.size());
    request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // Nothing is ever written to the input: "Open as read-only" would mean nothing.
    request.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    request.lpstrDefExt = "gpx";
    if (!GetOpenFileNameA(&request)) return 0;
    InputPath.Assign(fileName.data());
    return 1;
}

static int OpenParametersDialog(void* owner)
{
    return static_cast<int>(DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_PARAMETERS), static_cast<HWND>(owner),
                                            ParametersDialogProc, 0));
}

int RunParametersDialogs(HWND owner) { return RunParametersLoop(OpenParametersDialog, owner); }

// WM_COMMAND: the three buttons (the Esc key sends command 2 too).
static INT_PTR OnCommand(HWND dialog, int command)
{
    switch (command) {
    case IDCANCEL: EndDialog(dialog, kMainLeft); return TRUE;
    case IDC_SELECT_INPUT:
        if (ChooseInputFile(dialog)) EndDialog(dialog, kMainChoseFile);
        return TRUE;
    case IDC_CHANGE_PARAMETERS: RunParametersDialogs(dialog); return TRUE;
    }
    return FALSE;
}

// WM_INITDIALOG: the program's icon for the taskbar and Alt+Tab, in the sizes the system uses.
static INT_PTR OnInitDialog(HWND dialog)
{
    const struct {
        WPARAM which;
        int width, height;
    } sizes[] = {{ICON_BIG, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)},
                 {ICON_SMALL, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)}};
    for (const auto& size : sizes) {
        // Shared: the system owns the icon, so nothing needs to be destroyed when the dialog ends.
        HANDLE icon = LoadImageA(ProgramInstance, MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON, size.width, size.height,
                                 LR_SHARED);
        if (icon != nullptr) SendMessageA(dialog, WM_SETICON, size.which, reinterpret_cast<LPARAM>(icon));
    }
    return TRUE;
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog);
    case WM_CLOSE: EndDialog(dialog, kMainLeft); return TRUE;
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wParam));
    }
    return FALSE;
}
