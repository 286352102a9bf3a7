// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Inside the conversion library: what every kind of kernel shares. The
// tables the kernels look bytes up in (all derived from Characters.h at
// compile time), the byte-at-a-time conversions that do the ends of texts
// and whatever a vector block leaves, and the loops that run vector blocks
// over a text, written once for every instruction set.
//
// Each kernel file is compiled with its own instruction-set flags, so the
// functions here have internal linkage: every file gets its own copy, and no
// copy built for a wider instruction set can stand in for another file's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Characters.h"
#include "kernels/Kernels.h"

namespace layout::kernels {
namespace {

using chars::ByteMap;

// UTF-8 of what each byte gives under LatinToCyrillic, packed little-end
// first with the length in the top byte. Bytes off the table map to
// themselves, bytes from 0x80 up included.
constexpr std::array<std::uint32_t, 256> kKeyToUtf8 = [] {
    std::array<std::uint32_t, 256> map{};
    for (std::uint32_t b = 0; b < map.size(); ++b) {
        const char32_t cp = b < 128 ? chars::kKeyToChar[b] : b;
        std::array<char, 4> bytes{static_cast<char>(b)};
        const std::size_t len = b < 128 ? chars::EncodeUtf8(cp, bytes.data()) : 1;
        map[b] = static_cast<std::uint32_t>(len) << 24;
        for (std::size_t k = 0; k < len; ++k) map[b] |= std::uint32_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    }
    return map;
}();

constexpr bool AtMostThreeBytes() {
    for (std::uint32_t utf8 : kKeyToUtf8)
        if ((utf8 >> 24) > 3) return false;
    return true;
}
static_assert(AtMostThreeBytes(), "a key whose character takes more than three bytes");

// The keys whose character takes three bytes of UTF-8 (№ alone). The vector
// kernels leave them to the byte-at-a-time kernel.
constexpr std::size_t CountThreeByteKeys() {
    std::size_t n = 0;
    for (std::uint32_t utf8 : kKeyToUtf8) n += (utf8 >> 24) == 3 ? 1u : 0u;
    return n;
}
constexpr auto kThreeByteKeys = [] {
    std::array<unsigned char, CountThreeByteKeys()> keys{};
    std::size_t n = 0;
    for (std::size_t b = 0; b < kKeyToUtf8.size(); ++b)
        if ((kKeyToUtf8[b] >> 24) == 3) keys[n++] = static_cast<unsigned char>(b);
    return keys;
}();

// What each ASCII byte gives under LatinToCyrillic, in one byte: an ASCII
// character as itself; a character of U+0400..U+047F as its UTF-8 second
// byte (0x80..0xBF) with bit 6 set when the first byte is 0xD1 rather than
// 0xD0. Bytes from 0x80 up stand for themselves, and the kernels tell them
// apart by the input byte. Three-byte results are in kThreeByteKeys.
constexpr ByteMap kKeyToPacked = [] {
    ByteMap map{};
    for (std::size_t b = 0; b < map.size(); ++b) {
        const std::uint32_t utf8 = kKeyToUtf8[b];
        const auto first = static_cast<unsigned char>(utf8);
        const auto second = static_cast<unsigned char>(utf8 >> 8);
        map[b] = (utf8 >> 24) == 2 ? static_cast<unsigned char>(second | (first == 0xD1 ? 0x40 : 0)) : first;
    }
    return map;
}();

// ASCII under CyrillicToLatin; every other byte as itself.
constexpr ByteMap kAsciiToKeyOrSelf = [] {
    ByteMap map{};
    for (std::size_t b = 0; b < map.size(); ++b)
        map[b] = static_cast<unsigned char>(b < 128 && chars::kAsciiToKey[b] ? chars::kAsciiToKey[b] : b);
    return map;
}();

// Key for a two-byte character 0xD0 or 0xD1 followed by a continuation byte,
// indexed by the continuation's six bits plus 0x40 for 0xD1; 0 without a row.
// The vector kernels send every other two-byte character the slow way, which
// is right only while the table has no other two-byte ones.
constexpr ByteMap kTwoByteKey = [] {
    ByteMap map{};
    for (std::size_t index = 0; index < 128; ++index) {
        const auto lead = static_cast<char32_t>(index < 64 ? 0xD0 : 0xD1);
        map[index] = chars::CharToKey(((lead & 0x1F) << 6) | (index & 0x3F));
    }
    return map;
}();

constexpr bool TwoByteRowsUnderD0D1() {
    for (const KeyPair& p : LayoutTable)
        if (p.unicode >= 0x80 && p.unicode < 0x800 && (p.unicode < 0x400 || p.unicode >= 0x480)) return false;
    return true;
}
static_assert(TwoByteRowsUnderD0D1(), "a two-byte layout character outside U+0400..U+047F");

// Room the LatinToCyrillic UTF-8 kernels need for n bytes `in`: two bytes a
// byte, a third for each key whose result takes three (rare: № alone), and
// three for the byte-at-a-time kernel's four-byte stores. Kept tight because
// std::string zero-fills whatever room it is asked for.
inline std::size_t Utf8Room(const unsigned char* in, std::size_t n) {
    std::size_t room = 2 * n + 3;
    for (unsigned char key : kThreeByteKeys) {
        const unsigned char* p = in;
        const unsigned char* const end = in + n;
        while ((p = static_cast<const unsigned char*>(std::memchr(p, key, static_cast<std::size_t>(end - p))))) {
            ++room;
            ++p;
        }
    }
    return room;
}

// --- Byte at a time -------------------------------------------------------------

inline void Convert1251Bytes(const unsigned char* in, std::size_t n, const ByteMap& map, char* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(map[in[i]]);
}

// Stores four bytes for every character, so `out` needs three bytes beyond
// what it writes (Utf8Room counts them). Returns the bytes written.
inline std::size_t LatinToCyrillicBytes(const unsigned char* in, std::size_t n, char* out) {
    char* o = out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t packed = kKeyToUtf8[in[i]];
        std::memcpy(o, &packed, 4);  // the length byte is overwritten by what follows
        o += packed >> 24;
    }
    return static_cast<std::size_t>(o - out);
}

// Converts the character at `s`: one byte, or one well-formed sequence.
// Writes at most as many bytes as it consumes and returns how many it
// consumed, or 0 when `s` holds only the beginning of a sequence that more
// input may complete and `last` is not set. Bytes that are not valid text
// pass one at a time.
[[gnu::always_inline]] inline std::size_t CyrillicToLatinStep(const unsigned char* s, std::size_t avail, bool last,
                                                              char*& o) {
    const unsigned char b = s[0];
    if (b < 0x80) {
        *o++ = static_cast<char>(kAsciiToKeyOrSelf[b]);
        return 1;
    }
    char32_t cp = 0;
    const std::size_t len = chars::DecodeUtf8(s, avail, cp);
    if (len == 0) {
        if (!last && avail < 4 && chars::Utf8Truncated(s, avail)) return 0;
        *o++ = static_cast<char>(b);
        return 1;
    }
    if (const unsigned char key = chars::CharToKey(cp)) {
        *o++ = static_cast<char>(key);
    } else {
        std::memcpy(o, s, len);
        o += len;
    }
    return len;
}

inline std::size_t CyrillicToLatinBytes(const unsigned char* in, std::size_t n, bool last, char*& out) {
    std::size_t i = 0;
    while (i < n) {
        const std::size_t len = CyrillicToLatinStep(in + i, n - i, last, out);
        if (len == 0) break;
        i += len;
    }
    return i;
}

// --- Vector blocks over a text ------------------------------------------------------
// Each instruction set supplies one block function per conversion; these
// loops run it over every whole block and finish the text byte at a time.

// `block(in, out)` converts Width bytes of Windows-1251.
template <std::size_t Width, typename Block>
inline void Run1251(const unsigned char* in, std::size_t n, const ByteMap& map, char* out, Block block) {
    std::size_t i = 0;
    for (; i + Width <= n; i += Width) block(in + i, out + i);
    Convert1251Bytes(in + i, n - i, map, out + i);
}

// `block(in, o)` converts in[0..Width) up to the first byte whose character
// takes three bytes, advances `o` past what it wrote and returns how many
// bytes it converted (Width when all). That byte then goes byte at a time.
template <std::size_t Width, typename Block>
inline std::size_t RunLatinToCyrillic(const unsigned char* in, std::size_t n, char* out, Block block) {
    char* o = out;
    std::size_t i = 0;
    while (i + Width <= n) {
        const std::size_t done = block(in + i, o);
        i += done;
        if (done == Width) continue;
        o += LatinToCyrillicBytes(in + i, 1, o);
        ++i;
    }
    o += LatinToCyrillicBytes(in + i, n - i, o);
    return static_cast<std::size_t>(o - out);
}

// `block(in, o)` reads in[0..Width], one byte more than it converts so as to
// see the second byte of a character that begins in the last place. It
// converts up to the first thing that it leaves to the byte-at-a-time step
// (a character without a row, a longer one, bytes that are not valid text),
// advances `o` past what it wrote and returns how many bytes it converted:
// when it converted all, Width, or Width + 1 if a character began in the
// last place.
template <std::size_t Width, typename Block>
inline std::size_t RunCyrillicToLatin(const unsigned char* in, std::size_t n, bool last, char*& out, Block block) {
    std::size_t i = 0;
    while (i + Width + 1 <= n) {
        const std::size_t done = block(in + i, out);
        i += done;
        if (done >= Width) continue;
        const std::size_t len = CyrillicToLatinStep(in + i, n - i, false, out);
        if (len == 0) break;  // a sequence that the end of the input cuts: below decides
        i += len;
    }
    return i + CyrillicToLatinBytes(in + i, n - i, last, out);
}

}  // namespace
}  // namespace layout::kernels
