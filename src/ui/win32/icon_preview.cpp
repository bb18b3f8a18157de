#include "ui/win32/icon_preview.h"

#include "app/app_state.h"
#include "ui/win32/resource.h"

HINSTANCE ProgramInstance = nullptr;
HIMAGELIST IconImageList = nullptr;

void RegisterPreviewClass()
{
    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = PreviewWindowProc;
    windowClass.hInstance = ProgramInstance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = PREVIEW_CLASS;
    RegisterClassA(&windowClass);
}

void DrawPreview(HWND window, HDC dc)
{
    if (IconImageList == nullptr) return;  // the strip could not be loaded: only the background shows
    RECT client;
    GetClientRect(window, &client);
    ImageList_Draw(IconImageList, PreviewIcon, dc, (client.right - 15) / 2, (client.bottom - 15) / 2, ILD_NORMAL);
}

// WM_CREATE: load the strip, once per control.
static void OnCreate()
{
    if (IconImageList == nullptr) {
        IconImageList = ImageList_LoadImageA(ProgramInstance, MAKEINTRESOURCEA(IDB_ICON_STRIP), 16, 0, CLR_NONE,
                                             IMAGE_BITMAP, 0);
    }
}

// WM_DESTROY: the list goes with the control.
static void OnDestroy()
{
    if (IconImageList != nullptr) {
        ImageList_Destroy(IconImageList);
        IconImageList = nullptr;
    }
}

// WM_PAINT: the background was erased with the class brush; draw the icon on it.
static void OnPaint(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    DrawPreview(window, dc);
    EndPaint(window, &paint);
}

LRESULT CALLBACK PreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: OnCreate(); break;
    case WM_DESTROY: OnDestroy(); break;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_PRINTCLIENT:
        // Drawing into a given context, as for WM_PAINT, so that tests can read the pixels.
        DrawPreview(window, reinterpret_cast<HDC>(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
