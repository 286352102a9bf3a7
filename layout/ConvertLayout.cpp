#include "layout/ConvertLayout.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "layout/LayoutTable.h"

namespace layout {
namespace {

using ByteMap = std::array<unsigned char, 256>;

// --- Maps derived from LayoutTable ------------------------------------------

template <typename From, typename To>
constexpr ByteMap MakeByteMap(From from, To to) {
    ByteMap map{};
    for (std::size_t b = 0; b < map.size(); ++b) map[b] = static_cast<unsigned char>(b);
    for (const KeyPair& p : LayoutTable) map[from(p)] = to(p);
    return map;
}

constexpr ByteMap kKeyTo1251 = MakeByteMap([](const KeyPair& p) { return p.key; },
                                           [](const KeyPair& p) { return p.cp1251; });
constexpr ByteMap k1251ToKey = MakeByteMap([](const KeyPair& p) { return p.cp1251; },
                                           [](const KeyPair& p) { return p.key; });

// Code point of what each byte gives under LatinToCyrillic; identity off the table.
constexpr std::array<char32_t, 128> MakeKeyToUnicode() {
    std::array<char32_t, 128> map{};
    for (std::size_t b = 0; b < map.size(); ++b) map[b] = static_cast<char32_t>(b);
    for (const KeyPair& p : LayoutTable) map[p.key] = p.unicode;
    return map;
}
constexpr std::array<char32_t, 128> kKeyToUnicode = MakeKeyToUnicode();

// The layout characters fall into three 128-code-point blocks: ASCII, the
// Cyrillic block and the letterlike symbols (№). Each block has a map from
// code point to key character, 0 where the code point has no row.
constexpr char32_t kBlockBases[] = {U'\u0000', U'\u0400', U'\u2100'};
using BlockMap = std::array<unsigned char, 128>;

constexpr BlockMap MakeBlockMap(char32_t base) {
    BlockMap map{};
    for (const KeyPair& p : LayoutTable)
        if (p.unicode >= base && p.unicode - base < map.size()) map[p.unicode - base] = p.key;
    return map;
}
constexpr BlockMap kAsciiToKey = MakeBlockMap(kBlockBases[0]);
constexpr BlockMap kCyrillicToKey = MakeBlockMap(kBlockBases[1]);
constexpr BlockMap kLetterlikeToKey = MakeBlockMap(kBlockBases[2]);

constexpr bool EveryRowInABlock() {
    for (const KeyPair& p : LayoutTable) {
        bool found = false;
        for (char32_t base : kBlockBases) found = found || (p.unicode >= base && p.unicode - base < 128);
        if (!found) return false;
    }
    return true;
}
static_assert(EveryRowInABlock(), "a layout character outside the mapped blocks");

// Key character for a code point, or 0 when it has no row. Unsigned
// arithmetic folds each block's range check into one comparison.
constexpr unsigned char KeyFor(char32_t cp) {
    if (cp - kBlockBases[0] < 128) return kAsciiToKey[cp - kBlockBases[0]];
    if (cp - kBlockBases[1] < 128) return kCyrillicToKey[cp - kBlockBases[1]];
    if (cp - kBlockBases[2] < 128) return kLetterlikeToKey[cp - kBlockBases[2]];
    return 0;
}

// UTF-8 of what each byte gives under LatinToCyrillic, packed little-end
// first with the length in the top byte. Bytes off the table map to themselves.
constexpr std::array<std::uint32_t, 256> MakeKeyToUtf8() {
    std::array<std::uint32_t, 256> map{};
    for (std::uint32_t b = 0; b < map.size(); ++b) {
        const char32_t cp = b < 128 ? kKeyToUnicode[b] : b;  // bytes from 0x80 pass as they are
        if (b >= 128 || cp < 0x80) {
            map[b] = (1u << 24) | cp;
        } else if (cp < 0x800) {
            map[b] = (2u << 24) | (0xC0u | (cp >> 6)) | ((0x80u | (cp & 0x3F)) << 8);
        } else {
            map[b] = (3u << 24) | (0xE0u | (cp >> 12)) | ((0x80u | ((cp >> 6) & 0x3F)) << 8) |
                     ((0x80u | (cp & 0x3F)) << 16);
        }
    }
    return map;
}
constexpr std::array<std::uint32_t, 256> kKeyToUtf8 = MakeKeyToUtf8();

// --- Kernels ------------------------------------------------------------------

void Convert1251(std::string_view in, const ByteMap& map, char* out) {
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<char>(map[static_cast<unsigned char>(in[i])]);
}

std::size_t LatinToCyrillicUtf8Size(std::string_view in) {
    std::size_t size = 0;
    for (char c : in) size += kKeyToUtf8[static_cast<unsigned char>(c)] >> 24;
    return size;
}

// The kernel stores four bytes at a time and advances by the sequence's
// length (at most three), so `out` needs room for 3 * in.size() + 1 bytes.
// Returns the bytes written.
std::size_t LatinToCyrillicUtf8(std::string_view in, char* out) {
    char* o = out;
    for (char c : in) {
        std::uint32_t packed = kKeyToUtf8[static_cast<unsigned char>(c)];
        std::memcpy(o, &packed, 4);  // the length byte is overwritten by what follows
        o += packed >> 24;
    }
    return static_cast<std::size_t>(o - out);
}

constexpr bool IsContinuation(unsigned char b) { return (b & 0b1100'0000) == 0b1000'0000; }

// Length of the well-formed two- or three-byte sequence starting at `s`, or 0
// when it is not one. Sets `incomplete` when `s` holds only a well-formed
// beginning of such a sequence. Longer sequences hold nothing on the table.
std::size_t SequenceAt(const unsigned char* s, std::size_t avail, char32_t& cp, bool& incomplete) {
    const unsigned char lead = s[0];
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (avail < 2) { incomplete = true; return 0; }
        if (!IsContinuation(s[1])) return 0;
        cp = static_cast<char32_t>(((lead & 0b1'1111u) << 6) | (s[1] & 0b11'1111u));
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (avail < 2) { incomplete = true; return 0; }
        const unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        const unsigned char hi = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        if (s[1] < lo || s[1] > hi) return 0;
        if (avail < 3) { incomplete = true; return 0; }
        if (!IsContinuation(s[2])) return 0;
        cp = static_cast<char32_t>(((lead & 0b1111u) << 12) | ((s[1] & 0b11'1111u) << 6) |
                                   (s[2] & 0b11'1111u));
        return 3;
    }
    return 0;
}

// Writes at most in.size() bytes. Stops early, unless `last`, at an
// incomplete sequence at the end of `in`; returns the bytes consumed.
std::size_t CyrillicToLatinUtf8(std::string_view in, bool last, std::string& out,
                                std::size_t& written) {
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    char* o = out.data() + written;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            const unsigned char key = kAsciiToKey[b];
            *o++ = static_cast<char>(key ? key : b);
            ++i;
            continue;
        }
        char32_t cp = 0;
        bool incomplete = false;
        const std::size_t len = SequenceAt(s + i, n - i, cp, incomplete);
        if (incomplete && !last) break;
        if (len == 0) {  // invalid, truncated, or a longer sequence: one byte at a time
            *o++ = static_cast<char>(b);
            ++i;
            continue;
        }
        if (const unsigned char key = KeyFor(cp)) {
            *o++ = static_cast<char>(key);
        } else {
            std::memcpy(o, s + i, len);
            o += len;
        }
        i += len;
    }
    written = static_cast<std::size_t>(o - out.data());
    return i;
}

}  // namespace

std::size_t AppendConvertedLayout(std::string_view chunk, ConversionDirection direction,
                                  TextEncoding encoding, bool last, std::string& out) {
    const std::size_t start = out.size();
    if (encoding == TextEncoding::Windows1251) {
        out.resize(start + chunk.size());
        Convert1251(chunk, direction == ConversionDirection::LatinToCyrillic ? kKeyTo1251 : k1251ToKey,
                    out.data() + start);
        return 0;
    }
    if (direction == ConversionDirection::LatinToCyrillic) {
        // Sized exactly, then filled through a small buffer: `out` is never
        // asked for, or zero-filled at, three times the input's size.
        constexpr std::size_t kBlock = 8192;
        char buffer[3 * kBlock + 1];
        out.reserve(start + LatinToCyrillicUtf8Size(chunk));
        for (std::size_t at = 0; at < chunk.size(); at += kBlock)
            out.append(buffer, LatinToCyrillicUtf8(chunk.substr(at, kBlock), buffer));
        return 0;
    }
    out.resize(start + chunk.size());
    std::size_t written = start;
    const std::size_t consumed = CyrillicToLatinUtf8(chunk, last, out, written);
    out.resize(written);
    return chunk.size() - consumed;
}

std::string ConvertLayout(std::string_view text, ConversionDirection direction,
                          TextEncoding encoding) {
    std::string out;
    AppendConvertedLayout(text, direction, encoding, /*last=*/true, out);
    return out;
}

std::u16string ConvertLayout(std::u16string_view text, ConversionDirection direction) {
    std::u16string out(text);
    if (direction == ConversionDirection::LatinToCyrillic) {
        for (char16_t& u : out)
            if (u < 0x80) u = static_cast<char16_t>(kKeyToUnicode[u]);  // all rows lie in the BMP
    } else {
        for (char16_t& u : out) {
            const unsigned char key = KeyFor(u);
            u = key ? key : u;
        }
    }
    return out;
}

}  // namespace layout
