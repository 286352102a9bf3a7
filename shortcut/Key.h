// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// A keyboard shortcut: modifiers and one key, read from the user's
// "Ctrl+Alt+Y" and from each desktop's own spelling, and written back in
// each spelling. Two spellings of one key compare equal, which is how a
// clash with another binding is found.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shortcut {

enum Modifier : unsigned {
    kCtrl = 1u << 0,
    kAlt = 1u << 1,
    kShift = 1u << 2,
    kSuper = 1u << 3,
};

struct Key {
    unsigned modifiers = 0;
    // The X keysym's name as libxkbcommon spells it, a letter in lower case
    // ("y", "Pause", "F9"), so that equal keys hold equal names.
    std::string keysym;

    bool operator==(const Key&) const = default;
};

// The default key, Pause (Pause/Break): no desktop, browser, office program
// or terminal we know of binds it, and being a key without modifiers it is
// fully released by the time the repair presses Ctrl+Insert or
// Shift+Insert, so no Alt or Super still held turns those into other
// shortcuts.
inline constexpr std::string_view kDefaultKey = "Pause";

// The user's spelling, read by typing::ParseKeyCombo as the settings file's
// keys are: modifiers Ctrl, Alt, Shift, Super (also Control, Meta, Win),
// any case, joined by '+', then one key by its X keysym name, any X knows
// ("Ctrl+Alt+Y", "Super+F9", "pause"). Nullopt with the reason on WHY when
// it is no such key, or a key that types a character and is given without
// Ctrl, Alt or Super (binding it would stop it typing).
std::optional<Key> ParseKey(std::string_view text, std::string& why);

// GTK's accelerator spelling, as GNOME, Cinnamon, MATE and Xfce store it:
// "<Control><Alt>t", "<Primary><Super>F9". Nullopt for "", "disabled" and
// anything else that names no key.
std::optional<Key> ParseAccelerator(std::string_view text);
// KDE Plasma's (Qt's) spelling: "Ctrl+Alt+T", "Meta+F9", "Pause".
std::optional<Key> ParseKdeShortcut(std::string_view text);

std::string Accelerator(const Key& key);     // "<Control><Alt>y"
std::string XfceAccelerator(const Key& key); // "<Primary><Alt>y", as Xfce writes its own
std::string KdeShortcut(const Key& key);     // "Ctrl+Alt+Y"
std::string SwayKey(const Key& key);         // "Ctrl+Mod1+y" (sway and i3)
std::string Readable(const Key& key);        // "Ctrl+Alt+Y", as ParseKey reads it

}  // namespace shortcut
