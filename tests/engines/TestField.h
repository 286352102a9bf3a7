// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// A text field as an application keeps it, for the engines' tests: the text,
// a cursor, and what the input method did to them, and the keys of a US
// keyboard by the character they type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engines_test {

// A key of the US keyboard: its evdev code (an X keycode less 8), whether
// Shift is held, its X keysym, and the keysym of the key without Shift.
struct UsKey {
    std::uint16_t evdev = 0;
    bool shift = false;
    std::uint32_t keysym = 0;
    std::uint32_t plainKeysym = 0;
};

// The key that types `c` on the US layout: printable ASCII, ' ', '\n'
// or '\r' (Return) and '\b' (BackSpace). Nullopt for anything else.
inline std::optional<UsKey> UsKeyFor(char c) {
    struct Row {
        std::uint16_t first;  // evdev code of the row's first key
        std::string_view plain, shifted;
    };
    static constexpr Row kRows[] = {
        {2, "1234567890-=", "!@#$%^&*()_+"},
        {16, "qwertyuiop[]", "QWERTYUIOP{}"},
        {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
        {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    };
    if (c == ' ') return UsKey{57, false, 0x20, 0x20};
    if (c == '\n' || c == '\r') return UsKey{28, false, 0xff0d, 0xff0d};
    if (c == '\b') return UsKey{14, false, 0xff08, 0xff08};
    for (const Row& row : kRows) {
        if (std::size_t i = row.plain.find(c); i != std::string_view::npos) {
            return UsKey{static_cast<std::uint16_t>(row.first + i), false, static_cast<unsigned char>(c),
                         static_cast<unsigned char>(c)};
        }
        if (std::size_t i = row.shifted.find(c); i != std::string_view::npos) {
            return UsKey{static_cast<std::uint16_t>(row.first + i), true, static_cast<unsigned char>(c),
                         static_cast<unsigned char>(row.plain[i])};
        }
    }
    return std::nullopt;
}

// The field: UTF-8 text with the cursor at a byte offset.
class TestField {
public:
    std::string text;
    std::size_t cursor = 0;  // bytes

    // The cursor in characters, as the frameworks count it.
    std::size_t CursorChars() const { return Chars(std::string_view(text).substr(0, cursor)); }

    void Insert(std::string_view s) {
        text.insert(cursor, s);
        cursor += s.size();
    }
    // Deletes `count` characters starting `offset` characters from the cursor
    // (negative: before it). False when that reaches outside the text.
    bool Delete(long offset, std::size_t count) {
        const long at = static_cast<long>(CursorChars()) + offset;
        if (at < 0 || static_cast<std::size_t>(at) + count > Chars(text)) return false;
        const std::size_t from = ByteOf(static_cast<std::size_t>(at));
        const std::size_t to = ByteOf(static_cast<std::size_t>(at) + count);
        text.erase(from, to - from);
        if (cursor >= to) cursor -= to - from;
        else if (cursor > from) cursor = from;
        return true;
    }
    // What the application does with a key the input method let through:
    // BackSpace deletes, Return and printable keys type as the US layout.
    void PressAsApplication(char c) {
        if (c == '\b') {
            if (cursor > 0) Delete(-1, 1);
        } else {
            Insert(std::string(1, c));
        }
    }

    static std::size_t Chars(std::string_view s) {
        std::size_t n = 0;
        for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    }

private:
    // The byte offset of the character at `chars`.
    std::size_t ByteOf(std::size_t chars) const {
        std::size_t i = 0;
        for (; i < text.size() && chars > 0; --chars) {
            ++i;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        }
        return i;
    }
};

// Types `keys` (see UsKeyFor) as a person at the keyboard does, pressing and
// releasing each key, Ctrl held for the character after a '^'.
// `send(key, ctrl, release)` gives the framework one key event and says
// whether the engine took it; a press the engine let through reaches the
// application, which types it into `field` or, with Ctrl, is noted in
// `events`. `reported()` runs after each key: the application reports its
// text then. Returns the first character no US key types, or '\0'.
template <typename Send, typename Reported>
char TypeKeys(std::string_view keys, TestField& field, std::vector<std::string>& events, Send send,
              Reported reported) {
    bool ctrl = false;
    for (char c : keys) {
        if (c == '^') {
            ctrl = true;
            continue;
        }
        const auto key = UsKeyFor(c);
        if (!key) return c;
        if (!send(*key, ctrl, false)) {
            if (ctrl) events.push_back("let through ^" + std::string(1, c));
            else field.PressAsApplication(c);
        }
        send(*key, ctrl, true);
        ctrl = false;
        reported();
    }
    return '\0';
}

// What kind of field a line is typed into; each framework says it its own way.
enum class FieldKind { Normal, NoSurroundingText, Password, Pin, Sensitive, Terminal, Number, Url };

// Lines typed as a person types them (keys as on US keys, '\b' BackSpace)
// into an empty field, and the field's text afterwards: the same for every
// framework.
struct TypingCase {
    const char* name;
    FieldKind kind;
    const char* typed;
    const char* field;
};
inline constexpr TypingCase kTypingCases[] = {
    {"a wrong-layout word, corrected at the space", FieldKind::Normal, "ghbdtn ", "привет "},
    {"then the next word comes out right", FieldKind::Normal, "ghbdtn vbh ", "привет мир "},
    {"a correct English word stays", FieldKind::Normal, "hello world ", "hello world "},
    {"BackSpace right after a correction gives back what was typed", FieldKind::Normal, "ghbdtn \b",
     "ghbdtn "},
    {"a field without surrounding text", FieldKind::NoSurroundingText, "ghbdtn ", "привет "},
    {"a password field is left alone", FieldKind::Password, "ghbdtn ", "ghbdtn "},
    {"a PIN field is left alone", FieldKind::Pin, "ghbdtn ", "ghbdtn "},
    {"a private field is left alone", FieldKind::Sensitive, "ghbdtn ", "ghbdtn "},
    {"a terminal is left alone", FieldKind::Terminal, "ghbdtn ", "ghbdtn "},
    {"a number field is left alone", FieldKind::Number, "ghbdtn ", "ghbdtn "},
    {"an address field is left alone", FieldKind::Url, "ghbdtn ", "ghbdtn "},
};

}  // namespace engines_test
