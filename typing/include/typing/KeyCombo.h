// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// A key with modifiers as people write it, "Ctrl+Alt+Y": the one reader of
// that spelling, for the input method's toggle and layout keys and for the
// shortcut that runs tavrimo-fix-selection alike. It holds the one table of
// modifier names and the one table of key names (both in Keys.cpp); it needs no
// framework, so the shortcut library builds on it and not the other way
// round (that one talks to the desktops).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace typing {

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;

    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// A key with modifiers, such as the toggle key.
struct KeyCombo {
    Modifiers modifiers;
    std::uint32_t keysym = 0;  // X keysym; letters in lower case

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

// The modifier a name stands for, without regard to case: Ctrl (Control,
// Primary, Ctl), Alt (Mod1), Shift, Super (Meta, Win, Mod4), as users and
// the desktops write them. Nullopt for any other name.
std::optional<Modifiers> ModifierFromName(std::string_view name);

// Looks up a key name the table does not hold; nullopt when it names none.
using MoreKeyNames = std::optional<std::uint32_t> (*)(std::string_view name);

// Reads "Ctrl+Alt+Y": modifiers joined by '+', then one key by its X keysym
// name (Pause, F9, space, Y), any case, blanks around the parts ignored;
// "Ctrl++" is Ctrl with the '+' key. Names outside the table are passed to
// `more` when given. Nullopt with the reason in `why` for a word that is no
// modifier, a missing or unknown key, and a modifier key given as the key.
std::optional<KeyCombo> ParseKeyCombo(std::string_view text, std::string& why, MoreKeyNames more = nullptr);
// Writes a combo back in that spelling ("Shift+Pause").
std::string FormatKeyCombo(const KeyCombo& combo);

}  // namespace typing
