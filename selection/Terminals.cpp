// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Terminals.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace selection {

// Classifies an application name by exact match against two fixed lists, after lower-casing a
// copy, so XTerm finds xterm while a longer name that merely contains it, or an empty one, comes
// out as Unknown.
Terminal TerminalKind(std::string_view app) {
    std::string name(app);
    // The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative
    // values, which is undefined.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Wayland app_ids and X11 classes, lower-cased.
    static constexpr std::array<std::string_view, 31> kCtrlShift = {
        "foot", "footclient", "alacritty", "kitty", "org.wezfurlong.wezterm", "wezterm",
        "org.gnome.terminal", "gnome-terminal", "gnome-terminal-server", "org.gnome.console", "kgx",
        "org.gnome.ptyxis", "org.kde.konsole", "konsole", "org.kde.yakuake", "yakuake",
        "xfce4-terminal", "com.gexperts.tilix", "tilix", "terminator", "lxterminal", "qterminal",
        "mate-terminal", "sakura", "terminology", "st", "st-256color", "com.mitchellh.ghostty",
        "ghostty", "contour", "rio"};
    // Entries must be lower case to match, and the size must follow the list: spare elements would
    // be empty strings, which an empty APP matches.
    static constexpr std::array<std::string_view, 5> kPrimaryOnly = {"xterm", "uxterm", "urxvt", "rxvt",
                                                                     "rxvt-unicode"};
    if (std::find(kCtrlShift.begin(), kCtrlShift.end(), name) != kCtrlShift.end()) return Terminal::CtrlShift;
    if (std::find(kPrimaryOnly.begin(), kPrimaryOnly.end(), name) != kPrimaryOnly.end())
        return Terminal::PrimaryOnly;
    return Terminal::Unknown;
}

}  // namespace selection
