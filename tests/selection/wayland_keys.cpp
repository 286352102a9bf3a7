// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The sway test's keyboard: presses keys with the program's own virtual
// keyboard, whose whole US keymap every toolkit takes (wtype's partial
// keymap misses GTK's shortcuts). Each argument is a key by its XKB name,
// after "C-" (Ctrl) and "S-" (Shift) as held, and "*N" to press it N times:
//   wayland_keys End Left S-Left*6 C-Insert
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "VirtualKeyboard.h"

int main(int argc, char** argv) {
    std::vector<selection::KeyChord> chords;
    for (int i = 1; i < argc; ++i) {
        std::string key = argv[i];
        selection::KeyChord chord;
        for (;;) {
            if (key.rfind("C-", 0) == 0) chord.ctrl = true;
            else if (key.rfind("S-", 0) == 0) chord.shift = true;
            else break;
            key.erase(0, 2);
        }
        if (const auto star = key.find('*'); star != std::string::npos) {
            chord.times = std::strtoul(key.c_str() + star + 1, nullptr, 10);
            key.erase(star);
        }
        chord.keysym = xkb_keysym_from_name(key.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (chord.keysym == XKB_KEY_NoSymbol) {
            std::cerr << "wayland_keys: no key named " << key << '\n';
            return 2;
        }
        chords.push_back(chord);
    }
    selection::VirtualKeyboard keyboard;
    std::string why;
    if (!keyboard.Open(why) || !keyboard.Press(chords, why)) {
        std::cerr << "wayland_keys: " << why << '\n';
        return 1;
    }
    return 0;
}
