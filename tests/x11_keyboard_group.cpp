// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// For the end-to-end tests: prints the name of the active keyboard layout
// (XKB group), such as "Russian"; with an argument N, first makes group N
// the active one.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_keyboard_group: cannot open the display\n");
        return 1;
    }
    if (argc > 1) {
        XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(std::atoi(argv[1])));
        XSync(display, False);
    }
    XkbStateRec state{};
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success ||
        XkbGetNames(display, XkbGroupNamesMask, keyboard) != Success) {
        std::fprintf(stderr, "x11_keyboard_group: the server tells no keyboard state\n");
        return 1;
    }
    const Atom name = keyboard->names->groups[state.group];
    char* text = name != None ? XGetAtomName(display, name) : nullptr;
    std::printf("%s\n", text != nullptr ? text : "(unnamed)");
    XFree(text);
    XkbFreeKeyboard(keyboard, 0, True);
    XCloseDisplay(display);
    return 0;
}
