// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The key table: which character each US QWERTY key gives on the Russian
// ЙЦУКЕН layout, in the same Shift state. This is the program's only data;
// every lookup map the conversion uses is derived from it at compile time.
#pragma once

#include <array>
#include <cstddef>

namespace layout {

struct KeyPair {
    unsigned char key;      // the character on the US key, printable ASCII
    unsigned char cp1251;   // the Russian layout's character, Windows-1251
    char32_t unicode;       // the same character as a Unicode code point
};

// Rows follow the keyboard: the shifted digit-row keys that differ, then the
// three letter rows unshifted (top row first, left to right), then shifted.
//
// Row 29 is the apostrophe key (0x27), whose unshifted Russian character is
// э; its shifted twin, the quotation mark, gives Э on row 62. The low line
// is Shift+hyphen on both layouts and so has no row.
inline constexpr std::array<KeyPair, 73> LayoutTable{{
    // row  key    1251  code point
    /*  1 */ {'`',  0xB8, U'\u0451'},  // ё
    /*  2 */ {'~',  0xA8, U'\u0401'},  // Ё
    /*  3 */ {'@',  0x22, U'"'},
    /*  4 */ {'#',  0xB9, U'\u2116'},  // №
    /*  5 */ {'^',  0x3A, U':'},
    /*  6 */ {'&',  0x3F, U'?'},
    /*  7 */ {'q',  0xE9, U'\u0439'},  // й
    /*  8 */ {'w',  0xF6, U'\u0446'},  // ц
    /*  9 */ {'e',  0xF3, U'\u0443'},  // у
    /* 10 */ {'r',  0xEA, U'\u043A'},  // к
    /* 11 */ {'t',  0xE5, U'\u0435'},  // е
    /* 12 */ {'y',  0xED, U'\u043D'},  // н
    /* 13 */ {'u',  0xE3, U'\u0433'},  // г
    /* 14 */ {'i',  0xF8, U'\u0448'},  // ш
    /* 15 */ {'o',  0xF9, U'\u0449'},  // щ
    /* 16 */ {'p',  0xE7, U'\u0437'},  // з
    /* 17 */ {'[',  0xF5, U'\u0445'},  // х
    /* 18 */ {']',  0xFA, U'\u044A'},  // ъ
    /* 19 */ {'a',  0xF4, U'\u0444'},  // ф
    /* 20 */ {'s',  0xFB, U'\u044B'},  // ы
    /* 21 */ {'d',  0xE2, U'\u0432'},  // в
    /* 22 */ {'f',  0xE0, U'\u0430'},  // а
    /* 23 */ {'g',  0xEF, U'\u043F'},  // п
    /* 24 */ {'h',  0xF0, U'\u0440'},  // р
    /* 25 */ {'j',  0xEE, U'\u043E'},  // о
    /* 26 */ {'k',  0xEB, U'\u043B'},  // л
    /* 27 */ {'l',  0xE4, U'\u0434'},  // д
    /* 28 */ {';',  0xE6, U'\u0436'},  // ж
    /* 29 */ {'\'', 0xFD, U'\u044D'},  // э
    /* 30 */ {'z',  0xFF, U'\u044F'},  // я
    /* 31 */ {'x',  0xF7, U'\u0447'},  // ч
    /* 32 */ {'c',  0xF1, U'\u0441'},  // с
    /* 33 */ {'v',  0xEC, U'\u043C'},  // м
    /* 34 */ {'b',  0xE8, U'\u0438'},  // и
    /* 35 */ {'n',  0xF2, U'\u0442'},  // т
    /* 36 */ {'m',  0xFC, U'\u044C'},  // ь
    /* 37 */ {',',  0xE1, U'\u0431'},  // б
    /* 38 */ {'.',  0xFE, U'\u044E'},  // ю
    /* 39 */ {'/',  0x2E, U'.'},
    /* 40 */ {'Q',  0xC9, U'\u0419'},  // Й
    /* 41 */ {'W',  0xD6, U'\u0426'},  // Ц
    /* 42 */ {'E',  0xD3, U'\u0423'},  // У
    /* 43 */ {'R',  0xCA, U'\u041A'},  // К
    /* 44 */ {'T',  0xC5, U'\u0415'},  // Е
    /* 45 */ {'Y',  0xCD, U'\u041D'},  // Н
    /* 46 */ {'U',  0xC3, U'\u0413'},  // Г
    /* 47 */ {'I',  0xD8, U'\u0428'},  // Ш
    /* 48 */ {'O',  0xD9, U'\u0429'},  // Щ
    /* 49 */ {'P',  0xC7, U'\u0417'},  // З
    /* 50 */ {'{',  0xD5, U'\u0425'},  // Х
    /* 51 */ {'}',  0xDA, U'\u042A'},  // Ъ
    /* 52 */ {'A',  0xD4, U'\u0424'},  // Ф
    /* 53 */ {'S',  0xDB, U'\u042B'},  // Ы
    /* 54 */ {'D',  0xC2, U'\u0412'},  // В
    /* 55 */ {'F',  0xC0, U'\u0410'},  // А
    /* 56 */ {'G',  0xCF, U'\u041F'},  // П
    /* 57 */ {'H',  0xD0, U'\u0420'},  // Р
    /* 58 */ {'J',  0xCE, U'\u041E'},  // О
    /* 59 */ {'K',  0xCB, U'\u041B'},  // Л
    /* 60 */ {'L',  0xC4, U'\u0414'},  // Д
    /* 61 */ {':',  0xC6, U'\u0416'},  // Ж
    /* 62 */ {'"',  0xDD, U'\u042D'},  // Э
    /* 63 */ {'|',  0x2F, U'/'},
    /* 64 */ {'Z',  0xDF, U'\u042F'},  // Я
    /* 65 */ {'X',  0xD7, U'\u0427'},  // Ч
    /* 66 */ {'C',  0xD1, U'\u0421'},  // С
    /* 67 */ {'V',  0xCC, U'\u041C'},  // М
    /* 68 */ {'B',  0xC8, U'\u0418'},  // И
    /* 69 */ {'N',  0xD2, U'\u0422'},  // Т
    /* 70 */ {'M',  0xDC, U'\u042C'},  // Ь
    /* 71 */ {'<',  0xC1, U'\u0411'},  // Б
    /* 72 */ {'>',  0xDE, U'\u042E'},  // Ю
    /* 73 */ {'?',  0x2C, U','},
}};

namespace detail {

constexpr bool KeysPrintableAscii() {
    for (const KeyPair& p : LayoutTable)
        if (p.key < 0x21 || p.key > 0x7E) return false;
    return true;
}

template <typename Column>
constexpr bool ColumnUnique(Column column) {
    for (std::size_t i = 0; i < LayoutTable.size(); ++i)
        for (std::size_t j = i + 1; j < LayoutTable.size(); ++j)
            if (column(LayoutTable[i]) == column(LayoutTable[j])) return false;
    return true;
}

// The Windows-1251 code page as far as the table needs it: ASCII, the
// Russian alphabet, Ё, ё and №.
constexpr char32_t Cp1251ToUnicode(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return U'\u0410' + (b - 0xC0u);
    switch (b) {
        case 0xA8: return U'\u0401';
        case 0xB8: return U'\u0451';
        case 0xB9: return U'\u2116';
        default: return 0;
    }
}

constexpr bool ColumnsAgree() {
    for (const KeyPair& p : LayoutTable)
        if (Cp1251ToUnicode(p.cp1251) != p.unicode) return false;
    return true;
}

}  // namespace detail

static_assert(LayoutTable.size() == 73, "the keyboard has 73 keys that differ");
static_assert(detail::KeysPrintableAscii(), "key characters are printable ASCII");
static_assert(detail::ColumnUnique([](const KeyPair& p) { return p.key; }),
              "a key stands in one row only");
static_assert(detail::ColumnUnique([](const KeyPair& p) { return p.cp1251; }),
              "a layout byte stands in one row only");
static_assert(detail::ColumnUnique([](const KeyPair& p) { return p.unicode; }),
              "a layout character stands in one row only");
static_assert(detail::ColumnsAgree(),
              "the 1251 byte and the code point name the same character");

}  // namespace layout
