/* Reports what the window system holds for a top-level window, as the Wine tests see it
   from outside the program: class name, caption, styles, position, whether it is the
   foreground window, its owner, the window's region and the texts of its child windows (a
   message box's text is one), one item per line; or, with --close, posts it WM_CLOSE.
   Usage: wininfo [--close] CLASS [TITLE].
   Exit 0 when found, 1 when not, 2 on misuse. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void PrintRegion(HWND window) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    int kind = GetWindowRgn(window, region);
    if (kind == ERROR) {
        printf("region none\n");
        DeleteObject(region);
        return;
    }
    DWORD size = GetRegionData(region, 0, NULL);
    RGNDATA* data = size ? (RGNDATA*)malloc(size) : NULL;
    if (!data || GetRegionData(region, size, data) != size) {
        printf("region unreadable\n");
    } else {
        const RECT* rects = (const RECT*)data->Buffer;
        printf("region %lu\n", (unsigned long)data->rdh.nCount);
        for (DWORD i = 0; i < data->rdh.nCount; i++)
            printf("rect %ld %ld %ld %ld\n", (long)rects[i].left, (long)rects[i].top, (long)rects[i].right,
                   (long)rects[i].bottom);
    }
    free(data);
    DeleteObject(region);
}

/* One line per item, so line breaks and backslashes in a text are written as \n, \r and \\. */
static void PrintText(const char* text) {
    for (; *text; text++) {
        if (*text == '\n')
            fputs("\\n", stdout);
        else if (*text == '\\')
            fputs("\\\\", stdout);
        else if (*text == '\r')
            fputs("\\r", stdout);
        else
            putchar(*text);
    }
    putchar('\n');
}

static BOOL CALLBACK PrintChild(HWND child, LPARAM unused) {
    char name[256], text[2000];
    (void)unused;
    GetClassNameA(child, name, sizeof name);
    GetWindowTextA(child, text, sizeof text);
    printf("child %s ", name);
    PrintText(text);
    return TRUE;
}

int main(int argc, char** argv) {
    /* --close: ask the window to close, as the system does when the user closes a program. */
    int closing = argc > 1 && strcmp(argv[1], "--close") == 0;
    if (closing) {
        argc--;
        argv++;
    }
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: wininfo [--close] CLASS [TITLE]\n");
        return 2;
    }
    HWND window = FindWindowA(argv[1], argc == 3 ? argv[2] : NULL);
    if (!window) {
        printf("found 0\n");
        return 1;
    }
    if (closing) {
        printf("found 1\nclosed %d\n", PostMessageA(window, WM_CLOSE, 0, 0) != 0);
        return 0;
    }
    char text[1000];
    RECT box;
    printf("found 1\n");
    GetClassNameA(window, text, sizeof text);
    printf("class %s\n", text);
    GetWindowTextA(window, text, sizeof text);
    printf("title ");
    PrintText(text);
    printf("style %08lx\n", (unsigned long)GetWindowLongA(window, GWL_STYLE));
    printf("exstyle %08lx\n", (unsigned long)GetWindowLongA(window, GWL_EXSTYLE));
    GetWindowRect(window, &box);
    printf("window %ld %ld %ld %ld\n", (long)box.left, (long)box.top, (long)box.right, (long)box.bottom);
    printf("screen %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    printf("foreground %d\n", GetForegroundWindow() == window);
    HWND owner = GetWindow(window, GW_OWNER);
    text[0] = 0;
    if (owner) GetClassNameA(owner, text, sizeof text);
    printf("owner %s\n", owner ? text : "none");
    PrintRegion(window);
    EnumChildWindows(window, PrintChild, 0);
    return 0;
}
