// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// --install-shortcut: a desktop keyboard shortcut that runs this program.
//
// The default key is Pause (Pause/Break): no desktop, browser, office
// program or terminal we know of binds it, and being a key without
// modifiers it is fully released by the time we press Ctrl+Insert or
// Shift+Insert ourselves, so no Alt or Super held by the user's fingers
// turns them into other shortcuts. Keyboards without a Pause key take
// another: KEY is written "Ctrl+Alt+Y" style (modifiers Ctrl, Alt, Shift,
// Super, joined by '+', then one key by its X keysym name).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace selection {

inline constexpr const char* kDefaultShortcutKey = "Pause";

// A key in the three spellings the desktops take.
struct ShortcutKey {
    std::string gnome;  // "<Control><Alt>y"
    std::string kde;    // "Ctrl+Alt+Y"
    std::string sway;   // "Ctrl+Mod1+y" (also i3)
};

// Parses KEY; nullopt with the reason when it is not one key with
// modifiers.
std::optional<ShortcutKey> ParseShortcutKey(const std::string& key, std::string& why);

// Adds the shortcut for this desktop session (GNOME, KDE Plasma), or tells
// how (sway, i3 and other window managers) on OUT. COMMAND is the program
// to run, by its absolute path. Returns an exit status: 0 done or told,
// 1 the desktop's settings could not be changed (the reason on ERR), 2 KEY
// is not valid.
int InstallShortcut(const std::string& key, const std::string& command, std::ostream& out, std::ostream& err);

}  // namespace selection
