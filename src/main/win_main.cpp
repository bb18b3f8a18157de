// zendro-create.exe: the Windows desktop program.
#include <windows.h>
#include <commctrl.h>

#include "app/app_state.h"
#include "app/conversion_run.h"
#include "app/conversion_settings.h"
#include "platform/platform.h"
#include "support/text_utils.h"
#include "ui/win32/icon_preview.h"
#include "ui/win32/main_dialog.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    ProgramInstance = instance;
    ReleaseRecords(WaypointTable);
    InitCommonControls();  // makes the up-down control that the parameters dialog uses available
    RegisterPreviewClass();
    LoadSettings();
    // The whole command-line text is the path, quotes and blanks included, when it ends in "gpx".
    if (NamesGpxFile(commandLine)) {
        InputPath.Assign(commandLine);
    } else {
        ReadSetting("Input", InputPath);
        if (ShowMainDialog() != kMainChoseFile) return 0;
    }
    if (RunConversion() != 0) OpenWithShell(OutputPath.Text(), DirectoryPart(OutputPath).Text());
    return 0;
}
