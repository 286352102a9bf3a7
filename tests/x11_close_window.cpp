// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Asks an X11 window to close the way a window manager's close button does,
// with a WM_DELETE_WINDOW message, for tests that run without a window
// manager. Usage: x11_close_window WINDOW-ID
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include "x11_close_request.h"

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: x11_close_window WINDOW-ID\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_close_window: cannot open display \"%s\"\n", XDisplayName(nullptr));
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    SendCloseRequest(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
