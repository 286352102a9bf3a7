// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Times one action on the focused text field, for bench/selection-x11-bench.sh:
// from starting COMMAND until the field holds EXPECTED. The end is seen the
// same way whatever the command did: once it has exited, Ctrl+A is sent and
// the field's selection (PRIMARY, which the toolkit sets) is read as each new
// one appears, until it is EXPECTED. Keys reach the field in order, so Ctrl+A
// is handled only after everything the command typed or pasted.
//
// Usage: selection_probe EXPECTED COMMAND [ARG]...   prints milliseconds
//        selection_probe --first-layout              makes the first layout active
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "X11Selections.h"

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "selection_probe: cannot open the display\n");
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--first-layout") == 0) {
        XkbLockGroup(display, XkbUseCoreKbd, 0);
        XSync(display, False);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: selection_probe EXPECTED COMMAND [ARG]...\n");
        return 2;
    }
    const std::string expected = argv[1];
    selection::x11::Selections selections(display);
    int fixesEvent = 0;
    int fixesError = 0;
    XFixesQueryExtension(display, &fixesEvent, &fixesError);
    XFixesSelectSelectionInput(display, selections.window(), XA_PRIMARY, XFixesSetSelectionOwnerNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "selection_probe: %s failed (status %d)\n", argv[2], status);
        return 1;
    }

    selections.HandlePending();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode a = XKeysymToKeycode(display, XK_a);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XTestFakeKeyEvent(display, a, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
    for (;;) {
        const bool changed = selections.WaitFor(
            [&](const XEvent& e) { return e.type == fixesEvent + XFixesSelectionNotify; },
            std::chrono::milliseconds(5000));
        // Only the latest selection matters: a field that changes it key by
        // key would otherwise be read once a key.
        selections.HandlePending();
        std::string text;
        std::string why;
        if (!changed || !selections.ReadText(XA_PRIMARY, text, why)) {
            std::fprintf(stderr, "selection_probe: the field never held the expected text %s\n", why.c_str());
            return 1;
        }
        if (text == expected) break;
    }
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    std::printf("%.2f\n", elapsed.count());
    return 0;
}
