// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// A key pressed with modifiers, as the Wayland backends press them: by
// keysym, so that the keyboard layout in use does not matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace selection {

// KEYSYM pressed TIMES times while the modifiers are held.
struct KeyChord {
    bool ctrl = false;
    bool shift = false;
    std::uint32_t keysym = 0;
    std::size_t times = 1;
};

inline constexpr std::uint32_t kControlL = 0xffe3, kShiftL = 0xffe1;

// Calls EMIT(keysym, pressed) for every key event of CHORDS in order, the
// modifier keys pressed before and released after the others, as fingers
// do; stops at the first false.
template <class Emit>
bool ForEachKeyEvent(const std::vector<KeyChord>& chords, Emit emit) {
    for (const KeyChord& c : chords) {
        if ((c.ctrl && !emit(kControlL, true)) || (c.shift && !emit(kShiftL, true))) return false;
        for (std::size_t i = 0; i < c.times; ++i)
            if (!emit(c.keysym, true) || !emit(c.keysym, false)) return false;
        if ((c.shift && !emit(kShiftL, false)) || (c.ctrl && !emit(kControlL, false))) return false;
    }
    return true;
}

}  // namespace selection
