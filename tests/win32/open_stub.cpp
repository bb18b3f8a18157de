// Stands in for a map application that opens .zdr files, under Wine: the shell's "open" action
// then succeeds, and the program ends at once without a window.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Idle once, as a program waiting for input is, so that the shell does not wait for it.
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    return 0;
}
