// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Terminal emulators, known by their Wayland app_id or X11 class: in them
// Ctrl+C interrupts the running program and Ctrl+V is a control character,
// so they get keys of their own.
#pragma once

#include <string_view>

namespace selection {

enum class Terminal {
    Unknown,      // not a known terminal: Ctrl+C and Ctrl+V
    CtrlShift,    // copies with Ctrl+Shift+C, pastes with Ctrl+Shift+V
    PrimaryOnly,  // no copy key: its selection is the primary selection,
                  // Shift+Insert pastes the primary selection (xterm, urxvt)
};

// APP is compared without regard to case: sway reports "foot", an X11
// class may be "XTerm" or "Alacritty".
Terminal TerminalKind(std::string_view app);

}  // namespace selection
