#include "skin/skin.h"

namespace {

const char* const skinProperty = "skin";

}  // namespace

extern const char* const skinErrorText = "Unable to retrieve the skin.";
SkinObject* mainSkin = nullptr;

SkinObject::SkinObject(int regionId, int bitmapId) {
    attached = false;
    previousWindowProc = nullptr;
    if (!LoadResources(regionId, bitmapId)) {
        // No destructor runs for an object that never came to be: give back what was made.
        ReleaseResources();
        throw skinErrorText;
    }
}

SkinObject::~SkinObject() {
    Detach();
    ReleaseResources();
}

void SkinObject::ReleaseResources() {
    if (surface) {
        if (previousBitmap) {
            SelectObject(surface, previousBitmap);
        }
        DeleteDC(surface);
        surface = nullptr;
    }
    if (bitmap) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    if (region) {
        DeleteObject(region);
        region = nullptr;
    }
}

bool SkinObject::LoadResources(int regionId, int bitmapId) {
    HINSTANCE module = GetModuleHandleA(nullptr);
    bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(bitmapId));
    if (!bitmap) {
        return false;
    }
    BITMAP description = {};
    GetObjectA(bitmap, sizeof description, &description);
    width = description.bmWidth;
    height = description.bmHeight;

    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(regionId), "BINARY");
    if (!found) {
        return false;
    }
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) {
        return false;
    }
    region = ExtCreateRegion(nullptr, SizeofResource(module, found), (const RGNDATA*)LockResource(loaded));
    FreeResource(loaded);
    if (!region) {
        return false;
    }
    surface = CreateCompatibleDC(nullptr);
    if (!surface) {
        return false;
    }
    previousBitmap = (HBITMAP)SelectObject(surface, bitmap);
    return true;
}

bool SkinObject::Attach(HWND newWindow) {
    if (attached) {
        Detach();
    }
    window = newWindow;
    // The window owns the region from here on; a later attach finds none and leaves the next
    // window unshaped.
    if (SetWindowRgn(window, region, TRUE)) {
        region = nullptr;
    }
    previousWindowProc =
        reinterpret_cast<WNDPROC>(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SkinWindowProc)));
    if (!SetPropA(window, skinProperty, (HANDLE)this)) {
        SetWindowRgn(window, nullptr, TRUE);
        if (previousWindowProc) {
            SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousWindowProc));
        }
        attached = false;
        return false;
    }
    attached = previousWindowProc != nullptr;
    InvalidateRect(window, nullptr, TRUE);
    return attached;
}

bool SkinObject::Detach() {
    if (!attached) {
        return true;
    }
    SetWindowRgn(window, nullptr, TRUE);
    WNDPROC replaced =
        reinterpret_cast<WNDPROC>(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousWindowProc)));
    RemovePropA(window, skinProperty);
    attached = replaced == nullptr;
    InvalidateRect(window, nullptr, TRUE);
    return !attached;
}

bool SkinObject::Invalidate() {
    if (!attached) {
        return false;
    }
    InvalidateRect(window, nullptr, TRUE);
    return true;
}

LRESULT CALLBACK SkinWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SkinObject* skin = (SkinObject*)GetPropA(window, skinProperty);
    if (!skin) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC target = BeginPaint(window, &paint);
        BitBlt(target, 0, 0, skin->width, skin->height, skin->surface, 0, 0, SRCCOPY);
        EndPaint(window, &paint);
    } else if (message == WM_LBUTTONDOWN) {
        // A press anywhere on the face counts as a press on a caption: the default procedure
        // then moves the window until the button is released, and only then does this return.
        SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    }
    return CallWindowProcA(skin->previousWindowProc, window, message, wParam, lParam);
}
