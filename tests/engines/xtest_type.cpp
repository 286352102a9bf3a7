// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Types TEXT on the X server as a US keyboard would: each character as the
// raw keycode of the key that types it on the US layout (an evdev code plus
// 8), with Shift held where needed, through XTEST. xdotool type looks
// characters up in the server's keymap instead, and on a keymap of two
// groups types some of them with the wrong group.
// Usage: xtest_type TEXT   ('\b' in TEXT is BackSpace, '\n' Return)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <string_view>

#include "TestField.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TEXT\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    constexpr unsigned kShift = 42 + 8;  // Shift_L
    for (char c : std::string_view(argv[1])) {
        const auto key = engines_test::UsKeyFor(c);
        if (!key) {
            std::fprintf(stderr, "%s: no US key types '%c'\n", argv[0], c);
            XCloseDisplay(display);
            return 1;
        }
        const unsigned code = key->evdev + 8u;
        if (key->shift) XTestFakeKeyEvent(display, kShift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (key->shift) XTestFakeKeyEvent(display, kShift, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return 0;
}
