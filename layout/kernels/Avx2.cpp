// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The AVX2 kernels: 32 bytes at a time. Compiled with -mavx2; called only
// when the processor has AVX2.
#include <immintrin.h>

#include <bit>

#include "kernels/Common.h"

namespace layout::kernels {
namespace {

// --- Looking bytes up with 16-entry shuffles ----------------------------------------

// A byte map cut into rows of 16 by the high nibble. Only the rows that differ
// from the fallback (the byte itself, or 0) are kept: each costs a shuffle.
struct NibbleRow {
    unsigned char high;
    std::array<unsigned char, 16> low;
};
template <std::size_t N>
using NibbleRows = std::array<NibbleRow, N>;

enum class Fallback { Self, Zero };

constexpr bool RowDiffers(const ByteMap& map, Fallback fallback, std::size_t high) {
    for (std::size_t b = high * 16; b < high * 16 + 16; ++b)
        if (map[b] != (fallback == Fallback::Self ? b : 0)) return true;
    return false;
}

constexpr std::size_t CountRows(const ByteMap& map, Fallback fallback) {
    std::size_t n = 0;
    for (std::size_t high = 0; high < 16; ++high) n += RowDiffers(map, fallback, high) ? 1u : 0u;
    return n;
}

template <const ByteMap& Map, Fallback F>
constexpr NibbleRows<CountRows(Map, F)> RowsOf() {
    NibbleRows<CountRows(Map, F)> rows{};
    std::size_t n = 0;
    for (std::size_t high = 0; high < 16; ++high) {
        if (!RowDiffers(Map, F, high)) continue;
        rows[n].high = static_cast<unsigned char>(high);
        for (std::size_t low = 0; low < 16; ++low) rows[n].low[low] = Map[high * 16 + low];
        ++n;
    }
    return rows;
}

constexpr auto kKeyTo1251Rows = RowsOf<chars::kKeyTo1251, Fallback::Self>();
constexpr auto k1251ToKeyRows = RowsOf<chars::k1251ToKey, Fallback::Self>();
constexpr auto kKeyToPackedRows = RowsOf<kKeyToPacked, Fallback::Self>();
constexpr auto kAsciiKeyRows = RowsOf<kAsciiToKeyOrSelf, Fallback::Self>();
constexpr auto kTwoByteKeyRows = RowsOf<kTwoByteKey, Fallback::Zero>();

inline __m256i HighNibbles(__m256i v) { return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F)); }
inline __m256i LowNibbles(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi8(0x0F)); }

// Looks every byte of `v` up in a map given as nibble rows: one byte shuffle
// by the low nibble for each row, kept where the high nibble names that row.
template <std::size_t N>
inline __m256i Lookup(const NibbleRows<N>& rows, __m256i v, __m256i fallback) {
    const __m256i high = HighNibbles(v), low = LowNibbles(v);
    __m256i r = fallback;
    for (const NibbleRow& row : rows) {
        const __m256i table =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.low.data())));
        const __m256i hit = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(row.high)));
        r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(table, low), hit);
    }
    return r;
}

// Shuffles that squeeze bytes out. kKeepPairs[m] takes eight (first, second)
// pairs and keeps each second byte whose bit is set in m; kKeepBytes[m]
// keeps, of eight bytes, those whose bit is set. 0x80 gives a zero byte.
constexpr auto kKeepPairs = [] {
    std::array<std::array<unsigned char, 16>, 256> table{};
    for (unsigned m = 0; m < 256; ++m) {
        std::size_t n = 0;
        for (unsigned j = 0; j < 8; ++j) {
            table[m][n++] = static_cast<unsigned char>(2 * j);
            if (m & (1u << j)) table[m][n++] = static_cast<unsigned char>(2 * j + 1);
        }
        while (n < 16) table[m][n++] = 0x80;
    }
    return table;
}();

constexpr auto kKeepBytes = [] {
    std::array<std::array<unsigned char, 8>, 256> table{};
    for (unsigned m = 0; m < 256; ++m) {
        std::size_t n = 0;
        for (unsigned j = 0; j < 8; ++j)
            if (m & (1u << j)) table[m][n++] = static_cast<unsigned char>(j);
        while (n < 8) table[m][n++] = 0x80;
    }
    return table;
}();

inline __m256i Load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(char* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// --- The kernels --------------------------------------------------------------------

constexpr std::size_t kWidth = 32;

template <const auto& Rows, const ByteMap& Map>
void Convert1251(const unsigned char* in, std::size_t n, char* out) {
    Run1251<kWidth>(in, n, Map, out, [](const unsigned char* s, char* o) {
        const __m256i v = Load(s);
        Store(o, Lookup(Rows, v, v));
    });
}

// Writes the UTF-8 of eight input bytes, given as (first, second) pairs, by
// keeping the second bytes that the low bits of `two` name.
inline void PutPairs(__m128i pairs, std::uint32_t two, char*& o) {
    const unsigned mask = two & 0xFFu;
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepPairs[mask].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(pairs, keep));
    o += 8 + std::popcount(mask);
}

// Each byte's UTF-8 is looked up packed in one byte, unpacked into first and
// second bytes, interleaved, and the unused second bytes squeezed out, eight
// input bytes at a time. Before a three-byte result (№) the block ends: the
// eight bytes that hold it are done byte at a time up to it.
std::size_t LatinToCyrillicUtf8(const unsigned char* in, std::size_t n, char* out) {
    return RunLatinToCyrillic<kWidth>(in, n, out, [](const unsigned char* s, char*& o) -> std::size_t {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i v = Load(s);
        if (static_cast<std::uint32_t>(_mm256_movemask_epi8(v)) == ~0u) {  // nothing of ASCII: as it is
            Store(o, v);
            o += kWidth;
            return kWidth;
        }
        __m256i three_v = zero;
        for (unsigned char key : kThreeByteKeys)
            three_v = _mm256_or_si256(three_v, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(key))));
        const auto three = static_cast<std::uint32_t>(_mm256_movemask_epi8(three_v));
        const std::size_t take = three == 0 ? kWidth : static_cast<std::size_t>(std::countr_zero(three));
        const __m256i packed = Lookup(kKeyToPackedRows, v, v);
        // Two-byte results: packed has bit 7 where the input has not.
        const __m256i is_two = _mm256_cmpgt_epi8(zero, _mm256_andnot_si256(v, packed));
        const __m256i lead = _mm256_or_si256(_mm256_set1_epi8(static_cast<char>(0xD0)),
                                             _mm256_and_si256(_mm256_srli_epi16(packed, 6), _mm256_set1_epi8(1)));
        const __m256i first = _mm256_blendv_epi8(packed, lead, is_two);
        const __m256i second =
            _mm256_and_si256(is_two, _mm256_and_si256(packed, _mm256_set1_epi8(static_cast<char>(0xBF))));
        const auto two = static_cast<std::uint32_t>(_mm256_movemask_epi8(is_two));
        const __m256i lo = _mm256_unpacklo_epi8(first, second);  // bytes 0-7 and 16-23, paired
        const __m256i hi = _mm256_unpackhi_epi8(first, second);  // bytes 8-15 and 24-31
        const __m128i eights[4] = {_mm256_castsi256_si128(lo), _mm256_castsi256_si128(hi),
                                   _mm256_extracti128_si256(lo, 1), _mm256_extracti128_si256(hi, 1)};
        std::size_t q = 0;
        for (; q < 4 && 8 * q + 8 <= take; ++q) PutPairs(eights[q], two >> (8 * q), o);
        o += LatinToCyrillicBytes(s + 8 * q, take - 8 * q, o);
        return take;
    });
}

// ASCII and the two-byte characters 0xD0 0x.. and 0xD1 0x.. that have a row
// are converted together; the first other thing in the block (a character
// without a row, a longer one, a broken sequence) ends the block there.
std::size_t CyrillicToLatinUtf8(const unsigned char* in, std::size_t n, bool last, char*& out) {
    return RunCyrillicToLatin<kWidth>(in, n, last, out, [](const unsigned char* s, char*& o) -> std::size_t {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i below = _mm256_set1_epi8(-64);  // 0x80..0xBF are the bytes below -64 as signed
        const __m256i v = Load(s);
        const __m256i ascii = Lookup(kAsciiKeyRows, v, v);
        const auto wide = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
        if (wide == 0) {
            Store(o, ascii);
            o += kWidth;
            return kWidth;
        }
        const __m256i next = Load(s + 1);
        const __m256i lead_v = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xD0))),
                                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xD1))));
        // Index of a character in the block: six bits of its second byte, and
        // 0x40 for 0xD1.
        const __m256i index = _mm256_or_si256(_mm256_and_si256(next, _mm256_set1_epi8(0x3F)),
                                              _mm256_and_si256(_mm256_slli_epi16(v, 6), _mm256_set1_epi8(0x40)));
        const __m256i key = Lookup(kTwoByteKeyRows, index, zero);
        const auto lead = static_cast<std::uint32_t>(_mm256_movemask_epi8(lead_v));
        const auto cont = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(below, v)));
        const auto cont_next = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(below, next)));
        const auto no_key = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(key, zero)));
        // Where the fast way stops: a lead without a continuation or without
        // a row, a continuation without a lead, anything else above ASCII.
        // The first such place begins a character.
        const std::uint32_t stop = (lead & (~cont_next | no_key)) | (cont & ~(lead << 1)) | (wide & ~(lead | cont));
        const std::uint32_t take = stop == 0 ? ~0u : (1u << std::countr_zero(stop)) - 1;
        const std::uint32_t keep = ~cont & take;
        const __m256i r = _mm256_blendv_epi8(ascii, key, lead_v);
        const __m128i halves[2] = {_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1)};
        for (unsigned q = 0; q < 4; ++q) {
            const unsigned mask = (keep >> (8 * q)) & 0xFFu;
            __m128i pick = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeepBytes[mask].data()));
            if (q & 1) pick = _mm_add_epi8(pick, _mm_set1_epi8(8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(halves[q >> 1], pick));
            o += std::popcount(mask);
        }
        // With no stop, the second byte of a character begun last was read as well.
        return stop == 0 ? kWidth + (lead >> 31) : static_cast<std::size_t>(std::countr_zero(stop));
    });
}

}  // namespace

const KernelTable kAvx2Kernels = {KernelKind::Avx2, Convert1251<kKeyTo1251Rows, chars::kKeyTo1251>,
                                  Convert1251<k1251ToKeyRows, chars::k1251ToKey>, LatinToCyrillicUtf8,
                                  CyrillicToLatinUtf8};

}  // namespace layout::kernels
