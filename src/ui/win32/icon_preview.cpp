#include "ui/win32/icon_preview.h"

#include <algorithm>

#include "app/app_state.h"
#include "ui/win32/resource.h"

HINSTANCE ProgramInstance = nullptr;
HIMAGELIST IconImageList = nullptr;

namespace {
constexpr LONG kPreviewSize = 16;  // the strip's pictures, in pixels
}  // namespace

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
    // The control grows with the DPI (its size is in dialog units): the picture grows with it, by
    // whole pixels, so that it stays sharp.
    const int scale = std::max(1, static_cast<int>(std::min(client.right, client.bottom) / kPreviewSize));
    const int side = kPreviewSize * scale;
    const int left = (client.right - side + 1) / 2, top = (client.bottom - side + 1) / 2;
    if (scale == 1) {
        ImageList_Draw(IconImageList, PreviewIcon, dc, left, top, ILD_NORMAL);
        return;
    }
    HDC picture = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, kPreviewSize, kPreviewSize);
    HGDIOBJ before = SelectObject(picture, bitmap);
    ImageList_Draw(IconImageList, PreviewIcon, picture, 0, 0, ILD_NORMAL);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, left, top, side, side, picture, 0, 0, kPreviewSize, kPreviewSize, SRCCOPY);
    SelectObject(picture, before);
    DeleteObject(bitmap);
    DeleteDC(picture);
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
