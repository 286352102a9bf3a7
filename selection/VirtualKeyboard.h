// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// A keyboard of our own on a wlroots compositor (the virtual-keyboard
// protocol), for the few shortcut keys tavrimo-fix-selection presses.
//
// It carries a whole standard US keymap, compiled by libxkbcommon, and
// presses each key by the keycode that keymap gives it, as a physical
// keyboard would. Toolkits that match shortcuts by keycode (GTK 3 does)
// take these keys; they ignore keys from a keymap holding only the
// keysyms being typed. And whatever layout is active, Ctrl+C stays Ctrl+C.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KeyChord.h"

struct wl_display;
struct wl_proxy;
struct xkb_context;
struct xkb_keymap;

namespace selection {

class VirtualKeyboard {
public:
    VirtualKeyboard() = default;
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;
    ~VirtualKeyboard();

    // Connects to the compositor and creates the keyboard. False with the
    // reason (no Wayland compositor, no virtual-keyboard protocol, the
    // compositor refused).
    bool Open(std::string& why);

    // Presses CHORDS in order and returns once the compositor has them.
    bool Press(const std::vector<KeyChord>& chords, std::string& why);

private:
    bool Key(std::uint32_t keysym, bool down, std::string& why);
    void Modifiers(std::uint32_t mask);

    wl_display* display_ = nullptr;
    wl_proxy* seat_ = nullptr;
    wl_proxy* manager_ = nullptr;
    wl_proxy* keyboard_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::uint32_t ctrlMask_ = 0;
    std::uint32_t shiftMask_ = 0;
};

}  // namespace selection
