// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Key.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace shortcut {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Every spelling of a modifier that the desktops and users write, lower
// case; GTK's are written between angle brackets.
struct ModifierName {
    std::string_view name;
    Modifier modifier;
};
constexpr std::array<ModifierName, 11> kModifierNames{{
    {"ctrl", kCtrl}, {"control", kCtrl}, {"primary", kCtrl}, {"ctl", kCtrl},
    {"alt", kAlt}, {"mod1", kAlt},
    {"shift", kShift},
    {"super", kSuper}, {"meta", kSuper}, {"win", kSuper}, {"mod4", kSuper},
}};

std::optional<Modifier> FindModifier(std::string_view name) {
    const std::string lower = Lower(name);
    for (const ModifierName& m : kModifierNames)
        if (m.name == lower) return m.modifier;
    return std::nullopt;
}

// X keysym names and the names Qt (so KDE Plasma) gives the same keys where
// they differ. Letters, digits and F-keys are the same but for case.
struct KdeName {
    std::string_view keysym;
    std::string_view kde;
};
constexpr std::array<KdeName, 27> kKdeNames{{
    {"space", "Space"},         {"BackSpace", "Backspace"}, {"Escape", "Esc"},
    {"Insert", "Ins"},          {"Delete", "Del"},          {"Prior", "PgUp"},
    {"Next", "PgDown"},         {"Scroll_Lock", "ScrollLock"}, {"Num_Lock", "NumLock"},
    {"Caps_Lock", "CapsLock"},  {"KP_Enter", "Enter"},      {"Sys_Req", "SysReq"},
    {"comma", ","},             {"period", "."},            {"slash", "/"},
    {"minus", "-"},             {"equal", "="},             {"semicolon", ";"},
    {"apostrophe", "'"},        {"grave", "`"},             {"bracketleft", "["},
    {"bracketright", "]"},      {"backslash", "\\"},        {"plus", "+"},
    {"Page_Up", "PgUp"},        {"Page_Down", "PgDown"},
    {"Multi_key", "Compose"},
}};

// The keysym NAME names, lower case for a letter, as xkbcommon spells it;
// nullopt when it names none. Exact spelling first ("Y" is the capital
// letter's keysym), then any case ("pause").
std::optional<std::string> CanonicalKeysym(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::string text(name);
    xkb_keysym_t sym = xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;
    sym = xkb_keysym_to_lower(sym);
    std::array<char, 64> buffer{};
    if (xkb_keysym_get_name(sym, buffer.data(), buffer.size()) <= 0) return std::nullopt;
    return std::string(buffer.data());
}

bool IsModifierKeysym(std::string_view keysym) {
    constexpr std::array<std::string_view, 12> kModifierKeys{
        "Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R",
        "Super_L", "Super_R", "Meta_L", "Meta_R", "ISO_Level3_Shift", "Mode_switch"};
    return std::find(kModifierKeys.begin(), kModifierKeys.end(), keysym) != kModifierKeys.end();
}

// Whether the key types a character (a letter, a digit, a space, Tab,
// Return, BackSpace, Delete all do).
bool TypesCharacter(std::string_view keysym) {
    const std::string text(keysym);
    return xkb_keysym_to_utf32(xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_NO_FLAGS)) != 0;
}

std::string ModifierList(unsigned modifiers, std::string_view ctrl, std::string_view alt, std::string_view shift,
                         std::string_view super, std::string_view open, std::string_view close) {
    std::string out;
    const auto add = [&](Modifier m, std::string_view name) {
        if (modifiers & m) out.append(open).append(name).append(close);
    };
    add(kCtrl, ctrl);
    add(kAlt, alt);
    add(kShift, shift);
    add(kSuper, super);
    return out;
}

std::vector<std::string_view> SplitPlus(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t plus; (plus = text.find('+', start)) != std::string_view::npos; start = plus + 1) {
        // "Ctrl++": the key is '+' itself.
        if (plus + 1 == text.size() && plus == start) break;
        parts.push_back(text.substr(start, plus - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

std::optional<Key> ParseKey(std::string_view text, std::string& why) {
    const std::vector<std::string_view> parts = SplitPlus(text);
    Key key;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto modifier = FindModifier(parts[i]);
        if (!modifier) {
            why = "'" + std::string(parts[i]) + "' is not a modifier (Ctrl, Alt, Shift, Super)";
            return std::nullopt;
        }
        key.modifiers |= *modifier;
    }
    const auto keysym = CanonicalKeysym(parts.back());
    if (!keysym) {
        why = parts.back().empty() ? "'" + std::string(text) + "' ends with no key; name one such as Pause, F9 or Y"
                                   : "'" + std::string(parts.back()) +
                                         "' is not the name of a key; keys are named as X names them: Pause, F9, Y, "
                                         "Print, Scroll_Lock";
        return std::nullopt;
    }
    if (IsModifierKeysym(*keysym)) {
        why = "'" + std::string(parts.back()) + "' is a modifier; end the shortcut with another key";
        return std::nullopt;
    }
    if (TypesCharacter(*keysym) && (key.modifiers & ~unsigned{kShift}) == 0) {
        why = "'" + std::string(text) +
              "' types a character; bound alone it would no longer type: add Ctrl, Alt or Super";
        return std::nullopt;
    }
    key.keysym = *keysym;
    return key;
}

std::optional<Key> ParseAccelerator(std::string_view text) {
    Key key;
    while (!text.empty() && text.front() == '<') {
        const size_t close = text.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        const auto modifier = FindModifier(text.substr(1, close - 1));
        // <Release>, <Hyper> and the like: a binding of another kind.
        if (!modifier) return std::nullopt;
        key.modifiers |= *modifier;
        text.remove_prefix(close + 1);
    }
    const auto keysym = CanonicalKeysym(text);
    if (!keysym) return std::nullopt;
    key.keysym = *keysym;
    return key;
}

std::optional<Key> ParseKdeShortcut(std::string_view text) {
    const std::vector<std::string_view> parts = SplitPlus(text);
    Key key;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto modifier = FindModifier(parts[i]);
        if (!modifier) return std::nullopt;
        key.modifiers |= *modifier;
    }
    std::string_view name = parts.back();
    for (const KdeName& k : kKdeNames)
        if (Lower(k.kde) == Lower(name)) name = k.keysym;
    const auto keysym = CanonicalKeysym(name);
    if (!keysym) return std::nullopt;
    key.keysym = *keysym;
    return key;
}

std::string Accelerator(const Key& key) {
    return ModifierList(key.modifiers, "Control", "Alt", "Shift", "Super", "<", ">") + key.keysym;
}

std::string XfceAccelerator(const Key& key) {
    return ModifierList(key.modifiers, "Primary", "Alt", "Shift", "Super", "<", ">") + key.keysym;
}

std::string KdeShortcut(const Key& key) {
    std::string name = key.keysym;
    for (const KdeName& k : kKdeNames)
        if (k.keysym == key.keysym) name = k.kde;
    if (name.size() == 1) name = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return ModifierList(key.modifiers, "Ctrl", "Alt", "Shift", "Meta", "", "+") + name;
}

std::string SwayKey(const Key& key) {
    return ModifierList(key.modifiers, "Ctrl", "Mod1", "Shift", "Mod4", "", "+") + key.keysym;
}

std::string Readable(const Key& key) {
    std::string name = key.keysym;
    if (name.size() == 1) name = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return ModifierList(key.modifiers, "Ctrl", "Alt", "Shift", "Super", "", "+") + name;
}

}  // namespace shortcut
