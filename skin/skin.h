// The skin object: gives the main window its face (a bitmap held in a memory surface, which is
// also the program's back buffer) and its outline (a region), and lets any point drag it.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

// The text carried by the error that construction throws.
extern const char* const skinErrorText;

LRESULT CALLBACK SkinWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class SkinObject {
public:
    // Throws skinErrorText (a const char*) when the resources cannot be loaded.
    SkinObject(int regionId, int bitmapId);
    virtual ~SkinObject();

    bool Attach(HWND window);
    bool Detach();
    bool Invalidate();
    bool IsAttached() const { return attached; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    HDC Surface() const { return surface; }

private:
    bool LoadResources(int regionId, int bitmapId);
    void ReleaseResources();

    friend LRESULT CALLBACK SkinWindowProc(HWND, UINT, WPARAM, LPARAM);

    HWND window = nullptr;
    WNDPROC previousWindowProc = nullptr;
    HRGN region = nullptr;  // null once a window has taken it
    HDC surface = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP previousBitmap = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool attached = false;
};

// The one skin of the program, built by the windowed mode.
extern SkinObject* mainSkin;
