// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Inside the conversion library: characters and encodings, in one place.
//
// The one UTF-8 decoder and encoder, the one Windows-1251 table, and the one
// set of maps derived from LayoutTable that every part of the library reads
// (the fixed conversion and its vector kernels, the automatic mode). All of
// it is constexpr, so further tables can be derived from it at compile time.
// Not part of the public interface.
//
// The functions the kernels call are always inlined: the kernel files are
// compiled for different instruction sets, and an out-of-line copy built
// for a wider one must never be what another file's calls end up in.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "layout/ConvertLayout.h"
#include "layout/LayoutTable.h"

namespace layout::chars {

// --- UTF-8 ------------------------------------------------------------------

[[gnu::always_inline]] constexpr bool IsUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the one well-formed UTF-8 sequence at s[0..n), n >= 1: stores its
// code point in `cp` and returns its length (1 to 4). Returns 0, leaving `cp`
// unspecified, when s[0..n) does not begin with a well-formed sequence: a
// byte that cannot lead, a missing continuation, an overlong form, a
// surrogate, a code point above U+10FFFF, or a sequence that n cuts short
// (Utf8Truncated tells that last case apart). Inlined: it runs for every
// character of the texts that are converted.
[[gnu::always_inline]] constexpr std::size_t DecodeUtf8(const unsigned char* s, std::size_t n, char32_t& cp) {
    const unsigned char b = s[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        if (n < 2 || !IsUtf8Continuation(s[1])) return 0;
        cp = static_cast<char32_t>(((b & 0x1Fu) << 6) | (s[1] & 0x3Fu));
        return 2;
    }
    // The second byte's range rules out overlong forms (E0, F0), surrogates
    // (ED) and code points above U+10FFFF (F4).
    const unsigned char lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    if (b >= 0xE0 && b <= 0xEF) {
        if (n < 3 || s[1] < lo || s[1] > hi || !IsUtf8Continuation(s[2])) return 0;
        cp = static_cast<char32_t>(((b & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu));
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (n < 4 || s[1] < lo || s[1] > hi || !IsUtf8Continuation(s[2]) || !IsUtf8Continuation(s[3])) return 0;
        cp = static_cast<char32_t>(((b & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) |
                                   (s[3] & 0x3Fu));
        return 4;
    }
    return 0;
}

// True when s[0..n), n >= 1, is a well-formed beginning of a sequence longer
// than n: bytes that the next part of a stream may complete. A streaming
// converter holds such bytes back instead of passing them as invalid.
[[gnu::always_inline]] constexpr bool Utf8Truncated(const unsigned char* s, std::size_t n) {
    const unsigned char b = s[0];
    std::size_t need = 0;
    if (b >= 0xC2 && b <= 0xDF) need = 2;
    else if (b >= 0xE0 && b <= 0xEF) need = 3;
    else if (b >= 0xF0 && b <= 0xF4) need = 4;
    if (n >= need) return false;  // also for bytes that cannot lead (need 0)
    if (n >= 2) {
        const unsigned char lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        if (s[1] < lo || s[1] > hi) return false;
    }
    return n < 3 || IsUtf8Continuation(s[2]);
}

// Writes the UTF-8 of `cp` (at most U+10FFFF, not a surrogate) to `out`,
// which needs room for four bytes; returns how many it wrote (1 to 4).
constexpr std::size_t EncodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Appends the UTF-8 of `cp` (as EncodeUtf8) to `out`.
inline void AppendUtf8(char32_t cp, std::string& out) {
    char bytes[4] = {};
    out.append(bytes, EncodeUtf8(cp, bytes));
}

// --- Letters ------------------------------------------------------------------

// A letter of the Russian alphabet, Ё and ё included: the letters the
// Russian layout types.
constexpr bool IsRussianLetter(char32_t c) { return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451; }

// Letters of the other languages written in the two alphabets: Cyrillic
// that is not Russian (і, ї, є, ґ, ў, ј, љ...), Latin that is not English
// (ä, é, ß, ł, ş...; not the signs × and ÷ among them).
constexpr bool IsOtherCyrillicLetter(char32_t c) { return c >= 0x400 && c <= 0x52F && !IsRussianLetter(c); }
constexpr bool IsOtherLatinLetter(char32_t c) { return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7; }
// A letter of the US layout's keys.
constexpr bool IsLatinLetter(char32_t c) { return c < 0x80 && (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// --- Windows-1251 -------------------------------------------------------------

// The code point of every Windows-1251 byte. 0x98 is unassigned and stands
// for itself (U+0098), so that every byte has a code point and back.
inline constexpr std::array<char32_t, 256> kCp1251 = [] {
    constexpr char32_t high[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
        0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    };
    std::array<char32_t, 256> t{};
    for (char32_t b = 0; b < 0x80; ++b) t[b] = b;
    for (char32_t b = 0x80; b < 0xC0; ++b) t[b] = high[b - 0x80];
    for (char32_t b = 0xC0; b < 0x100; ++b) t[b] = U'\u0410' + (b - 0xC0);  // А..я
    return t;
}();

// The code point of a Windows-1251 byte.
[[gnu::always_inline]] constexpr char32_t From1251(unsigned char b) { return kCp1251[b]; }

// The Windows-1251 byte of `cp`, or -1 when the encoding has none.
constexpr int To1251(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    if (cp >= 0x410 && cp <= 0x44F) return static_cast<int>(cp - 0x410 + 0xC0);
    for (std::size_t b = 0x80; b < 0xC0; ++b)
        if (kCp1251[b] == cp) return static_cast<int>(b);
    return -1;
}

// --- Maps derived from LayoutTable ------------------------------------------

// A map from byte to byte.
using ByteMap = std::array<unsigned char, 256>;

namespace internal {
template <typename From, typename To>
constexpr ByteMap MakeByteMap(From from, To to) {
    ByteMap map{};
    for (std::size_t b = 0; b < map.size(); ++b) map[b] = static_cast<unsigned char>(b);
    for (const KeyPair& p : LayoutTable) map[from(p)] = to(p);
    return map;
}
}  // namespace internal

// Windows-1251 under LatinToCyrillic and CyrillicToLatin: every byte without
// a row maps to itself.
inline constexpr ByteMap kKeyTo1251 = internal::MakeByteMap([](const KeyPair& p) { return p.key; },
                                                            [](const KeyPair& p) { return p.cp1251; });
inline constexpr ByteMap k1251ToKey = internal::MakeByteMap([](const KeyPair& p) { return p.cp1251; },
                                                            [](const KeyPair& p) { return p.key; });

// The code point each ASCII character gives under LatinToCyrillic; itself
// when it is not a key of the table.
inline constexpr std::array<char32_t, 128> kKeyToChar = [] {
    std::array<char32_t, 128> map{};
    for (std::size_t b = 0; b < map.size(); ++b) map[b] = static_cast<char32_t>(b);
    for (const KeyPair& p : LayoutTable) map[p.key] = p.unicode;
    return map;
}();

// The layout characters fall into three blocks of 128 code points: ASCII,
// the Cyrillic block and the letterlike symbols (№). Each block has a map
// from code point to key, 0 where the code point has no row.
inline constexpr char32_t kBlockBases[3] = {U'\u0000', U'\u0400', U'\u2100'};
using BlockMap = std::array<unsigned char, 128>;

namespace internal {
constexpr BlockMap MakeBlockMap(char32_t base) {
    BlockMap map{};
    for (const KeyPair& p : LayoutTable)
        if (p.unicode >= base && p.unicode - base < map.size()) map[p.unicode - base] = p.key;
    return map;
}
constexpr bool EveryRowInABlock() {
    for (const KeyPair& p : LayoutTable) {
        bool found = false;
        for (char32_t base : kBlockBases) found = found || (p.unicode >= base && p.unicode - base < 128);
        if (!found) return false;
    }
    return true;
}
static_assert(EveryRowInABlock(), "a layout character outside the mapped blocks");
}  // namespace internal

inline constexpr BlockMap kAsciiToKey = internal::MakeBlockMap(kBlockBases[0]);
inline constexpr BlockMap kCyrillicToKey = internal::MakeBlockMap(kBlockBases[1]);
inline constexpr BlockMap kLetterlikeToKey = internal::MakeBlockMap(kBlockBases[2]);

// The key whose Russian-layout character is `cp`, or 0 when `cp` has no row.
// Unsigned arithmetic folds each block's range check into one comparison.
[[gnu::always_inline]] constexpr unsigned char CharToKey(char32_t cp) {
    if (cp - kBlockBases[0] < 128) return kAsciiToKey[cp - kBlockBases[0]];
    if (cp - kBlockBases[1] < 128) return kCyrillicToKey[cp - kBlockBases[1]];
    if (cp - kBlockBases[2] < 128) return kLetterlikeToKey[cp - kBlockBases[2]];
    return 0;
}

// The code point that the key `cp` gives under LatinToCyrillic; `cp` itself
// for anything that is not a key of the table.
[[gnu::always_inline]] constexpr char32_t KeyToChar(char32_t cp) { return cp < 0x80 ? kKeyToChar[cp] : cp; }

// What `c` becomes when converted in `dir`; itself off the table. The two
// directions are exact inverses on the table's characters.
[[gnu::always_inline]] constexpr char32_t OtherReading(char32_t c, ConversionDirection dir) {
    if (dir == ConversionDirection::LatinToCyrillic) return KeyToChar(c);
    const unsigned char key = CharToKey(c);
    return key ? key : c;
}

}  // namespace layout::chars
