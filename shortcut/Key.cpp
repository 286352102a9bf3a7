// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Key.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cctype>
#include <cstdint>

#include "typing/KeyCombo.h"

namespace shortcut {
namespace {

// The modifier bits of the modifiers typing::ModifierFromName and
// typing::ParseKeyCombo read.
unsigned Bits(const typing::Modifiers& m) {
    return (m.ctrl ? unsigned{kCtrl} : 0u) | (m.alt ? unsigned{kAlt} : 0u) | (m.shift ? unsigned{kShift} : 0u) |
           (m.super ? unsigned{kSuper} : 0u);
}

std::optional<unsigned> FindModifier(std::string_view name) {
    const std::optional<typing::Modifiers> m = typing::ModifierFromName(name);
    if (!m) return std::nullopt;
    return Bits(*m);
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

// Any X keysym name, as libxkbcommon knows them all: the exact spelling
// first ("Y" is the capital letter's keysym), then any case ("pause");
// letters in lower case. Nullopt when it names none.
std::optional<std::uint32_t> XkbKeysym(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::string text(name);
    xkb_keysym_t sym = xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;
    return xkb_keysym_to_lower(sym);
}

// The keysym's name as xkbcommon spells it.
std::optional<std::string> KeysymName(std::uint32_t sym) {
    std::array<char, 64> buffer{};
    if (xkb_keysym_get_name(sym, buffer.data(), buffer.size()) <= 0) return std::nullopt;
    return std::string(buffer.data());
}

std::optional<std::string> CanonicalKeysym(std::string_view name) {
    const auto sym = XkbKeysym(name);
    return sym ? KeysymName(*sym) : std::nullopt;
}

// A key name in Qt's (KDE Plasma's) spelling, where it differs from X's,
// then any X name.
std::optional<std::uint32_t> KdeKeysym(std::string_view name) {
    const auto lower = [](std::string_view in) {
        std::string out(in);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (const KdeName& k : kKdeNames)
        if (lower(k.kde) == lower(name)) return XkbKeysym(k.keysym);
    return XkbKeysym(name);
}

// The shortcut's key from what typing::ParseKeyCombo read.
std::optional<Key> FromCombo(const typing::KeyCombo& combo) {
    auto name = KeysymName(combo.keysym);
    if (!name) return std::nullopt;
    return Key{Bits(combo.modifiers), std::move(*name)};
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

}  // namespace

std::optional<Key> ParseKey(std::string_view text, std::string& why) {
    const auto combo = typing::ParseKeyCombo(text, why, XkbKeysym);
    if (!combo) return std::nullopt;
    const auto key = FromCombo(*combo);
    if (!key) {
        why = "'" + std::string(text) + "' is not the name of a key";
        return std::nullopt;
    }
    if (TypesCharacter(key->keysym) && (key->modifiers & ~unsigned{kShift}) == 0) {
        why = "'" + std::string(text) +
              "' types a character; bound alone it would no longer type: add Ctrl, Alt or Super";
        return std::nullopt;
    }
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
    std::string why;
    const auto combo = typing::ParseKeyCombo(text, why, KdeKeysym);
    return combo ? FromCombo(*combo) : std::nullopt;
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
