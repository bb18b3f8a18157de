// zendro-create.exe: the Windows desktop program.
#include <windows.h>
#include <commctrl.h>

#include "app/app_state.h"
#include "app/conversion_run.h"
#include "app/conversion_settings.h"
#include "platform/platform.h"
#include "support/text_utils.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    (void)instance;
    ReleaseRecords(WaypointTable);
    InitCommonControls();  // makes the up-down control that the parameters dialog uses available
    LoadSettings();
    // The whole command-line text is the path, quotes and blanks included, when it ends in "gpx".
    if (NamesGpxFile(commandLine)) {
        InputPath.Assign(commandLine);
    } else {
        ReadSetting("Input", InputPath);
        return 0;
    }
    if (RunConversion() != 0) OpenWithShell(OutputPath.Text(), DirectoryPart(OutputPath).Text());
    return 0;
}
