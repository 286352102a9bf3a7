// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Types on a wlroots compositor as a US keyboard would, with one virtual
// keyboard that keeps one whole US keymap from start to end: each line read
// on standard input is typed key by key ('\b' is BackSpace, '\r' Return; the
// line's end is not typed), and "typed" is printed once the compositor has
// the keys.
//
// wtype makes a keymap of its own for each text it types; a new keymap makes
// Fcitx5 give its own virtual keyboard a new one, and sway then takes the
// focus from the field and gives it back, which starts the input method
// over in the middle of a word.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "TestField.h"
#include "VirtualKeyboard.h"

int main() {
    selection::VirtualKeyboard keyboard;
    std::string why;
    if (!keyboard.Open(why)) {
        std::fprintf(stderr, "wayland_type: %s\n", why.c_str());
        return 1;
    }
    std::printf("open\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<selection::KeyChord> chords;
        for (char c : line) {
            const auto key = engines_test::UsKeyFor(c);
            if (!key) {
                std::fprintf(stderr, "wayland_type: no US key types '%c'\n", c);
                return 1;
            }
            chords.push_back({.shift = key->shift, .keysym = key->plainKeysym});
        }
        if (!keyboard.Press(chords, why)) {
            std::fprintf(stderr, "wayland_type: %s\n", why.c_str());
            return 1;
        }
        std::printf("typed\n");
        std::fflush(stdout);
    }
    return 0;
}
