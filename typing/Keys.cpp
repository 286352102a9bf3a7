// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Keys as the frameworks report them, turned into what they type on each
// layout. The characters come from the one key table (layout/LayoutTable.h);
// what is here is where the keys sit on a US keyboard and what X calls them,
// and the one reader of a key with modifiers ("Ctrl+Alt+Y").
#include <array>
#include <cstdio>
#include <vector>

#include "Characters.h"
#include "Keys.h"
#include "typing/Engine.h"
#include "typing/KeyCombo.h"

namespace typing {
namespace {

// The Russian character of a US one; itself when the key types the same on
// both layouts.
char32_t RussianOfUs(char32_t us) { return layout::chars::KeyToChar(us); }

// The US character of a Russian one, or 0.
char32_t UsOfRussian(char32_t c) { return layout::chars::CharToKey(c); }

// The keys of the US keyboard's main block by evdev code, unshifted and
// shifted; zero where the code is not a character key.
struct EvdevKey {
    char plain;
    char shifted;
};
constexpr std::array<EvdevKey, 58> kEvdevKeys = [] {
    std::array<EvdevKey, 58> keys{};
    const auto row = [&keys](std::size_t first, const char* plain, const char* shifted) {
        for (std::size_t i = 0; plain[i] != '\0'; ++i) keys[first + i] = {plain[i], shifted[i]};
    };
    row(2, "1234567890-=", "!@#$%^&*()_+");
    row(16, "qwertyuiop[]", "QWERTYUIOP{}");
    row(30, "asdfghjkl;'`", "ASDFGHJKL:\"~");
    row(43, "\\zxcvbnm,./", "|ZXCVBNM<>?");
    return keys;
}();

struct NamedCode {
    std::uint16_t evdev;
    std::uint32_t keysym;
    NamedKey named;
};
constexpr NamedCode kNamedKeys[] = {
    {1, keysym::Escape, NamedKey::Escape},        {14, keysym::BackSpace, NamedKey::BackSpace},
    {15, keysym::Tab, NamedKey::Tab},             {28, keysym::Return, NamedKey::Enter},
    {96, keysym::KpEnter, NamedKey::Enter},       {57, keysym::Space, NamedKey::Space},
    {111, keysym::Delete, NamedKey::Delete},      {102, keysym::Home, NamedKey::Home},
    {107, keysym::End, NamedKey::End},            {103, keysym::Up, NamedKey::Up},
    {108, keysym::Down, NamedKey::Down},          {105, keysym::Left, NamedKey::Left},
    {106, keysym::Right, NamedKey::Right},        {104, keysym::PageUp, NamedKey::PageUp},
    {109, keysym::PageDown, NamedKey::PageDown},  {42, keysym::ShiftL, NamedKey::Shift},
    {54, keysym::ShiftR, NamedKey::Shift},        {29, keysym::ControlL, NamedKey::Control},
    {97, keysym::ControlR, NamedKey::Control},    {56, keysym::AltL, NamedKey::Alt},
    {100, keysym::AltR, NamedKey::Alt},           {125, keysym::SuperL, NamedKey::Super},
    {126, keysym::SuperR, NamedKey::Super},       {0, keysym::IsoLeftTab, NamedKey::Tab},
    {0, keysym::MetaL, NamedKey::Super},          {0, keysym::MetaR, NamedKey::Super},
    {119, keysym::Pause, NamedKey::Other},        {58, keysym::CapsLock, NamedKey::Other},
};

struct KeyName {
    const char* name;
    std::uint32_t keysym;
};
constexpr KeyName kKeyNames[] = {
    {"Pause", keysym::Pause},         {"Break", keysym::Pause},      {"Scroll_Lock", 0xff14},
    {"Print", 0xff61},                {"Insert", 0xff63},            {"Menu", 0xff67},
    {"Caps_Lock", keysym::CapsLock},  {"space", keysym::Space},      {"Escape", keysym::Escape},
    {"Tab", keysym::Tab},             {"Return", keysym::Return},    {"BackSpace", keysym::BackSpace},
    {"Delete", keysym::Delete},       {"Home", keysym::Home},        {"End", keysym::End},
    {"Left", keysym::Left},           {"Right", keysym::Right},      {"Up", keysym::Up},
    {"Down", keysym::Down},           {"Page_Up", keysym::PageUp},   {"Page_Down", keysym::PageDown},
    {"grave", '`'},                   {"minus", '-'},                {"equal", '='},
};

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Every spelling of a modifier that users and the desktops write, lower
// case; GTK writes its own between angle brackets.
struct ModifierName {
    std::string_view name;
    Modifiers modifier;
};
constexpr std::array<ModifierName, 11> kModifierNames{{
    {"ctrl", {.ctrl = true}}, {"control", {.ctrl = true}}, {"primary", {.ctrl = true}}, {"ctl", {.ctrl = true}},
    {"alt", {.alt = true}}, {"mod1", {.alt = true}},
    {"shift", {.shift = true}},
    {"super", {.super = true}}, {"meta", {.super = true}}, {"win", {.super = true}}, {"mod4", {.super = true}},
}};

// Shift, Control, Meta, Alt and Super, left and right; ISO_Level3_Shift
// (AltGr) and Mode_switch. Caps Lock is a key of its own here: the layout
// key may be it.
bool IsModifierKey(std::uint32_t sym) {
    return (sym >= 0xffe1 && sym <= 0xffec && sym != keysym::CapsLock && sym != 0xffe6) || sym == 0xfe03 ||
           sym == 0xff7e;
}

std::vector<std::string_view> SplitPlus(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t plus; (plus = text.find('+', start)) != std::string_view::npos; start = plus + 1) {
        // "Ctrl++": the key is '+' itself.
        if (plus + 1 == text.size() && plus == start) break;
        parts.push_back(Trim(text.substr(start, plus - start)));
    }
    parts.push_back(Trim(text.substr(start)));
    return parts;
}

// The X keysyms of the Cyrillic letters, 0x6c0 to 0x6df lower case and
// 0x6e0 to 0x6ff upper case, in this (KOI8) order; 0x6a3 is ё, 0x6b3 Ё.
constexpr char32_t kCyrillicKeysyms[] = U"юабцдефгхийклмнопярстужвьызшэщчъ";

char32_t CharOfKeysym(std::uint32_t sym) {
    if (sym >= 0x20 && sym < 0x7f) return sym;
    if (sym >= 0x1000000 && sym <= 0x110ffff) return sym - 0x1000000;
    if (sym == 0x6a3) return U'\u0451';
    if (sym == 0x6b3) return U'\u0401';
    if (sym >= 0x6c0 && sym <= 0x6df) return kCyrillicKeysyms[sym - 0x6c0];
    if (sym >= 0x6e0 && sym <= 0x6ff) return kCyrillicKeysyms[sym - 0x6e0] - 0x20;
    return 0;
}

}  // namespace

std::optional<std::uint32_t> KeysymFromName(std::string_view name) {
    for (const KeyName& k : kKeyNames)
        if (SameName(name, k.name)) return k.keysym;
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c);
        if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A' + 'a');
        // A digit or a sign by itself ("Ctrl++", "Alt+,"): its keysym is
        // its code.
        if (c > ' ' && c <= '~') return static_cast<std::uint32_t>(c);
    }
    if ((name.size() == 2 || name.size() == 3) && (name[0] == 'F' || name[0] == 'f')) {
        unsigned n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n >= 1 && n <= 24) return 0xffbe + (n - 1);
    }
    return std::nullopt;
}

std::string KeysymName(std::uint32_t sym) {
    for (const KeyName& k : kKeyNames)
        if (k.keysym == sym) return k.name;
    if (sym >= 'a' && sym <= 'z') return std::string(1, static_cast<char>(sym - 'a' + 'A'));
    if (sym > ' ' && sym <= '~') return std::string(1, static_cast<char>(sym));
    if (sym >= 0xffbe && sym < 0xffbe + 24) return "F" + std::to_string(sym - 0xffbe + 1);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", sym);
    return hex;
}

std::optional<Modifiers> ModifierFromName(std::string_view name) {
    for (const ModifierName& m : kModifierNames)
        if (SameName(name, m.name)) return m.modifier;
    return std::nullopt;
}

std::optional<KeyCombo> ParseKeyCombo(std::string_view text, std::string& why, MoreKeyNames more) {
    text = Trim(text);
    const std::vector<std::string_view> parts = SplitPlus(text);
    KeyCombo combo;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::optional<Modifiers> m = ModifierFromName(parts[i]);
        if (!m) {
            why = "'" + std::string(parts[i]) + "' is not a modifier (Ctrl, Alt, Shift, Super)";
            return std::nullopt;
        }
        combo.modifiers.ctrl |= m->ctrl;
        combo.modifiers.alt |= m->alt;
        combo.modifiers.shift |= m->shift;
        combo.modifiers.super |= m->super;
    }
    const std::string_view name = parts.back();
    if (name.empty()) {
        why = "'" + std::string(text) + "' ends with no key; name one such as Pause, F9 or Y";
        return std::nullopt;
    }
    std::optional<std::uint32_t> keysym = KeysymFromName(name);
    if (!keysym && more) keysym = more(name);
    if (!keysym) {
        why = "'" + std::string(name) +
              "' is not the name of a key; write the key name as X spells it: Pause, F9, Y, Print, Scroll_Lock";
        return std::nullopt;
    }
    if (IsModifierKey(*keysym)) {
        why = "'" + std::string(name) + "' is a modifier; end the shortcut with another key";
        return std::nullopt;
    }
    combo.keysym = *keysym;
    return combo;
}

std::string FormatKeyCombo(const KeyCombo& combo) {
    std::string out;
    if (combo.modifiers.ctrl) out += "Ctrl+";
    if (combo.modifiers.alt) out += "Alt+";
    if (combo.modifiers.shift) out += "Shift+";
    if (combo.modifiers.super) out += "Super+";
    return out + KeysymName(combo.keysym);
}

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

Key KeyFromUs(char32_t us, Modifiers modifiers) {
    if (us == U' ') return KeyFromName(NamedKey::Space, modifiers);
    if (us == U'\n') return KeyFromName(NamedKey::Enter, modifiers);
    if (us == U'\t') return KeyFromName(NamedKey::Tab, modifiers);
    Key key;
    key.modifiers = modifiers;
    if (us < 0x21 || us > 0x7e) {
        key.named = NamedKey::Other;
        return key;
    }
    key.us = us;
    key.russian = RussianOfUs(us);
    key.keysym = us;
    return key;
}

Key KeyFromName(NamedKey named, Modifiers modifiers) {
    Key key;
    key.named = named;
    key.modifiers = modifiers;
    for (const NamedCode& n : kNamedKeys)
        if (n.named == named) {
            key.keysym = n.keysym;
            break;
        }
    if (named == NamedKey::Space) key.us = key.russian = U' ';
    return key;
}

Key KeyFromEvdev(std::uint16_t code, Modifiers modifiers, bool capsLock, bool release) {
    Key key;
    if (code < kEvdevKeys.size() && kEvdevKeys[code].plain != '\0') {
        const EvdevKey& k = kEvdevKeys[code];
        const char shiftedByShift = modifiers.shift ? k.shifted : k.plain;
        const bool letter = (k.plain >= 'a' && k.plain <= 'z');
        key = KeyFromUs(static_cast<unsigned char>(letter && capsLock ? (modifiers.shift ? k.plain : k.shifted)
                                                                      : shiftedByShift),
                        modifiers);
        // Caps Lock makes the Russian letters on the sign keys (ж, э, х, ъ,
        // б, ю, ё) capitals too.
        const char32_t ru = RussianOfUs(static_cast<unsigned char>(shiftedByShift));
        if (capsLock && ru >= U'\u0430' && ru <= U'\u044F') key.russian = ru - 0x20;
        else if (capsLock && ru >= U'\u0410' && ru <= U'\u042F') key.russian = ru + 0x20;
        else if (capsLock && ru == U'\u0451') key.russian = U'\u0401';
        else if (capsLock && ru == U'\u0401') key.russian = U'\u0451';
        else key.russian = ru;
    } else {
        key.named = NamedKey::Other;
        key.modifiers = modifiers;
        for (const NamedCode& n : kNamedKeys)
            if (n.evdev == code && code != 0) {
                key = KeyFromName(n.named, modifiers);
                key.keysym = n.keysym;
                break;
            }
    }
    key.release = release;
    return key;
}

Key KeyFromKeysym(std::uint32_t sym, Modifiers modifiers, bool release) {
    Key key;
    bool found = false;
    for (const NamedCode& n : kNamedKeys)
        if (n.keysym == sym) {
            key = KeyFromName(n.named, modifiers);
            found = true;
            break;
        }
    if (!found && ((sym >= 0xffb0 && sym <= 0xffb9) || (sym >= 0xffaa && sym <= 0xffaf && sym != 0xffac))) {
        // The keypad's digits and signs type the same on both layouts ('/'
        // there is not the key that types '.' on the Russian one).
        key.us = key.russian = sym >= 0xffb0 ? U'0' + (sym - 0xffb0) : U"*+,-./"[sym - 0xffaa];
        key.modifiers = modifiers;
        found = true;
    }
    if (!found) {
        char32_t c = CharOfKeysym(sym);
        if (c > 0x7e) c = UsOfRussian(c);  // a Russian keymap's letter: the key that types it
        key = KeyFromUs(c, modifiers);
    }
    key.keysym = sym;
    key.release = release;
    return key;
}

}  // namespace typing
