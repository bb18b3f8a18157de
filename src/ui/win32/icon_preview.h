// The icon preview control, window class "KOVAX": draws image PreviewIcon of the icon strip.
#pragma once

#include <windows.h>
#include <commctrl.h>

// The program's module: it holds the dialogs and the icon strip.
extern HINSTANCE ProgramInstance;
// Made from the icon strip while a preview control exists; null otherwise.
extern HIMAGELIST IconImageList;

// Registers the class; must run before any dialog is created. A failure is not reported.
void RegisterPreviewClass();
LRESULT CALLBACK PreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Draws image PreviewIcon centred in the control, into any device context.
void DrawPreview(HWND window, HDC dc);
