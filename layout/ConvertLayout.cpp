#include "layout/ConvertLayout.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include <atomic>

#include "VectorKernels.h"
#include "Characters.h"
#include "layout/LayoutTable.h"

// On x86-64 the vector kernels use AVX-512 (with VBMI2) or AVX2, whichever
// the processor has, chosen at run time; everywhere else, and for the ends of
// texts, the byte-at-a-time kernels run.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LAYOUT_X86_KERNELS 1
#include <immintrin.h>
#else
#define LAYOUT_X86_KERNELS 0
#endif

namespace layout {
namespace {

using chars::ByteMap;
using chars::k1251ToKey;
using chars::kAsciiToKey;
using chars::kKeyTo1251;
using chars::kKeyToChar;
constexpr unsigned char KeyFor(char32_t cp) { return chars::CharToKey(cp); }

// UTF-8 of what each byte gives under LatinToCyrillic, packed little-end
// first with the length in the top byte. Bytes off the table map to themselves.
constexpr std::array<std::uint32_t, 256> MakeKeyToUtf8() {
    std::array<std::uint32_t, 256> map{};
    for (std::uint32_t b = 0; b < map.size(); ++b) {
        const char32_t cp = b < 128 ? kKeyToChar[b] : b;  // bytes from 0x80 pass as they are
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

constexpr bool AtMostThreeBytes() {
    for (std::uint32_t utf8 : kKeyToUtf8)
        if ((utf8 >> 24) > 3) return false;
    return true;
}
static_assert(AtMostThreeBytes(), "a key whose character takes more than three bytes");

// Room the LatinToCyrillic UTF-8 kernels need for `in`: two bytes a byte,
// a third for each key whose result takes three (rare: № alone), and three
// for the byte-at-a-time kernel's four-byte stores. Kept tight because
// std::string zero-fills whatever room it is asked for.
std::size_t Utf8Room(std::string_view in) {
    std::size_t room = 2 * in.size() + 3;
    for (std::size_t b = 0; b < kKeyToUtf8.size(); ++b) {
        if ((kKeyToUtf8[b] >> 24) != 3) continue;
        for (const char* p = in.data(), *end = p + in.size();
             (p = static_cast<const char*>(std::memchr(p, static_cast<int>(b), static_cast<std::size_t>(end - p))));
             ++p)
            ++room;
    }
    return room;
}

// --- Maps for the vector kernels, derived from the maps above -----------------

#if LAYOUT_X86_KERNELS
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

template <std::size_t N>
constexpr NibbleRows<N> RowsOf(const ByteMap& map, Fallback fallback) {
    NibbleRows<N> rows{};
    std::size_t n = 0;
    for (std::size_t high = 0; high < 16; ++high) {
        if (!RowDiffers(map, fallback, high)) continue;
        rows[n].high = static_cast<unsigned char>(high);
        for (std::size_t low = 0; low < 16; ++low) rows[n].low[low] = map[high * 16 + low];
        ++n;
    }
    return rows;
}

#define LAYOUT_NIBBLE_ROWS(map, fallback) RowsOf<CountRows(map, fallback)>(map, fallback)

constexpr auto kKeyTo1251Rows = LAYOUT_NIBBLE_ROWS(kKeyTo1251, Fallback::Self);
constexpr auto k1251ToKeyRows = LAYOUT_NIBBLE_ROWS(k1251ToKey, Fallback::Self);

// What each ASCII byte gives under LatinToCyrillic, in one byte: an ASCII
// character as itself; a character of U+0400..U+047F as its UTF-8 second
// byte (0x80..0xBF) with bit 6 set when the first byte is 0xD1 rather than
// 0xD0. Bytes from 0x80 up stand for themselves, and the kernel tells them
// apart by the input byte. Three-byte results are listed on their own.
constexpr ByteMap MakeKeyToPacked() {
    ByteMap map{};
    for (std::size_t b = 0; b < map.size(); ++b) {
        const std::uint32_t utf8 = kKeyToUtf8[b];
        const auto first = static_cast<unsigned char>(utf8);
        const auto second = static_cast<unsigned char>(utf8 >> 8);
        map[b] = (utf8 >> 24) == 2 ? static_cast<unsigned char>(second | (first == 0xD1 ? 0x40 : 0)) : first;
    }
    return map;
}
constexpr ByteMap kKeyToPacked = MakeKeyToPacked();
constexpr auto kKeyToPackedRows = LAYOUT_NIBBLE_ROWS(kKeyToPacked, Fallback::Self);

constexpr std::size_t CountThreeByteKeys() {
    std::size_t n = 0;
    for (std::uint32_t utf8 : kKeyToUtf8) n += (utf8 >> 24) == 3 ? 1u : 0u;
    return n;
}
constexpr auto MakeThreeByteKeys() {
    std::array<unsigned char, CountThreeByteKeys()> keys{};
    std::size_t n = 0;
    for (std::size_t b = 0; b < kKeyToUtf8.size(); ++b)
        if ((kKeyToUtf8[b] >> 24) == 3) keys[n++] = static_cast<unsigned char>(b);
    return keys;
}
constexpr auto kThreeByteKeys = MakeThreeByteKeys();

// ASCII under CyrillicToLatin.
constexpr ByteMap MakeAsciiToKeyOrSelf() {
    ByteMap map{};
    for (std::size_t b = 0; b < map.size(); ++b)
        map[b] = static_cast<unsigned char>(b < 128 && kAsciiToKey[b] ? kAsciiToKey[b] : b);
    return map;
}
constexpr ByteMap kAsciiToKeyOrSelf = MakeAsciiToKeyOrSelf();
constexpr auto kAsciiKeyRows = LAYOUT_NIBBLE_ROWS(kAsciiToKeyOrSelf, Fallback::Self);

// Key for a two-byte character 0xD0 or 0xD1 followed by a continuation byte,
// indexed by the continuation's six bits plus 0x40 for 0xD1; 0 without a row.
// The kernel sends every other two-byte character the slow way, which is
// right only while the table has no other two-byte ones.
constexpr ByteMap MakeTwoByteKey() {
    ByteMap map{};
    for (std::size_t index = 0; index < 128; ++index) {
        const auto lead = static_cast<char32_t>(index < 64 ? 0xD0 : 0xD1);
        map[index] = KeyFor(((lead & 0x1F) << 6) | (index & 0x3F));
    }
    return map;
}
constexpr ByteMap kTwoByteKey = MakeTwoByteKey();
constexpr auto kTwoByteKeyRows = LAYOUT_NIBBLE_ROWS(kTwoByteKey, Fallback::Zero);

constexpr bool TwoByteRowsUnderD0D1() {
    for (const KeyPair& p : LayoutTable)
        if (p.unicode >= 0x80 && p.unicode < 0x800 && (p.unicode < 0x400 || p.unicode >= 0x480)) return false;
    return true;
}
static_assert(TwoByteRowsUnderD0D1(), "a two-byte layout character outside U+0400..U+047F");

#undef LAYOUT_NIBBLE_ROWS

// Shuffles that squeeze bytes out. kKeepPairs[m] takes eight (first, second)
// pairs and keeps each second byte whose bit is set in m; kKeepBytes[m]
// keeps, of eight bytes, those whose bit is set. 0x80 gives a zero byte.
constexpr std::array<std::array<unsigned char, 16>, 256> MakeKeepPairs() {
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
}
constexpr auto kKeepPairs = MakeKeepPairs();

constexpr std::array<std::array<unsigned char, 8>, 256> MakeKeepBytes() {
    std::array<std::array<unsigned char, 8>, 256> table{};
    for (unsigned m = 0; m < 256; ++m) {
        std::size_t n = 0;
        for (unsigned j = 0; j < 8; ++j)
            if (m & (1u << j)) table[m][n++] = static_cast<unsigned char>(j);
        while (n < 8) table[m][n++] = 0x80;
    }
    return table;
}
constexpr auto kKeepBytes = MakeKeepBytes();
#endif  // LAYOUT_X86_KERNELS

// --- Kernels ------------------------------------------------------------------

void Convert1251(std::string_view in, const ByteMap& map, char* out) {
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<char>(map[static_cast<unsigned char>(in[i])]);
}

// Every output sequence is at most three bytes; the kernel stores four at a
// time, so `out` needs Utf8Room(in) bytes. Returns the bytes written.
std::size_t LatinToCyrillicUtf8(std::string_view in, char* out) {
    char* o = out;
    for (char c : in) {
        std::uint32_t packed = kKeyToUtf8[static_cast<unsigned char>(c)];
        std::memcpy(o, &packed, 4);  // the length byte is overwritten by what follows
        o += packed >> 24;
    }
    return static_cast<std::size_t>(o - out);
}

// Converts the character at `s`: one byte, or one well-formed sequence.
// Writes at most as many bytes as it consumes and returns how many it
// consumed, or 0 when `s` holds only the beginning of a sequence that more
// input may complete and `last` is not set.
[[gnu::always_inline]] inline std::size_t CyrillicToLatinStep(const unsigned char* s, std::size_t avail,
                                                              bool last, char*& o) {
    const unsigned char b = s[0];
    if (b < 0x80) {
        const unsigned char key = kAsciiToKey[b];
        *o++ = static_cast<char>(key ? key : b);
        return 1;
    }
    char32_t cp = 0;
    const std::size_t len = chars::DecodeUtf8(s, avail, cp);
    if (len == 0 && !last && avail < 4 && chars::Utf8Truncated(s, avail)) return 0;
    if (len == 0) {  // invalid, truncated, or a longer sequence: one byte at a time
        *o++ = static_cast<char>(b);
        return 1;
    }
    if (const unsigned char key = KeyFor(cp)) {
        *o++ = static_cast<char>(key);
    } else {
        std::memcpy(o, s, len);
        o += len;
    }
    return len;
}

// --- Choosing the kernels ---------------------------------------------------

using detail::VectorKernels;

VectorKernels Detect() {
#if LAYOUT_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2"))
        return VectorKernels::Avx512;
    if (__builtin_cpu_supports("avx2")) return VectorKernels::Avx2;
#endif
    return VectorKernels::None;
}

std::atomic<VectorKernels> g_limit{VectorKernels::Avx512};

VectorKernels Active() {
    const VectorKernels available = detail::AvailableVectorKernels();
    const VectorKernels limit = g_limit.load(std::memory_order_relaxed);
    return limit < available ? limit : available;
}

// The kernels below convert what they can of `in` in blocks and return how
// many bytes they consumed (and, for UTF-8, wrote through `out`); the
// byte-at-a-time kernels above do the rest.
#if LAYOUT_X86_KERNELS
#define LAYOUT_AVX2 __attribute__((target("avx2")))

LAYOUT_AVX2 inline __m256i HighNibbles(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}
LAYOUT_AVX2 inline __m256i LowNibbles(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi8(0x0F)); }

// Looks every byte up in a map given as nibble rows: one byte shuffle by the
// low nibble for each row, kept where the high nibble names that row.
template <std::size_t N>
LAYOUT_AVX2 inline __m256i Lookup(const NibbleRows<N>& rows, __m256i high, __m256i low, __m256i fallback) {
    __m256i r = fallback;
    for (const NibbleRow& row : rows) {
        const __m256i table =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.low.data())));
        const __m256i hit = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(row.high)));
        r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(table, low), hit);
    }
    return r;
}

template <std::size_t N>
LAYOUT_AVX2 std::size_t Convert1251Avx2(std::string_view in, const NibbleRows<N>& rows, char* out) {
    std::size_t i = 0;
    for (; i + 32 <= in.size(); i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.data() + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Lookup(rows, HighNibbles(v), LowNibbles(v), v));
    }
    return i;
}

// Writes the UTF-8 of eight input bytes, given as (first, second) pairs, by
// keeping the second bytes that the low bits of `two` name. With a
// three-byte result among them (low bits of `three`), converts `eight`
// byte by byte instead.
LAYOUT_AVX2 inline void PutPairs(std::string_view eight, __m128i pairs, std::uint32_t two, std::uint32_t three,
                                 char*& o) {
    if (three & 0xFFu) {
        o += LatinToCyrillicUtf8(eight, o);
        return;
    }
    const unsigned mask = two & 0xFFu;
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepPairs[mask].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(pairs, keep));
    o += 8 + std::popcount(mask);
}

// 32 bytes at a time: each byte's UTF-8 is looked up packed in one byte,
// unpacked into first and second bytes, interleaved, and the unused second
// bytes squeezed out, eight input bytes at a time. Eight bytes with a
// three-byte result among them (№) go to the byte-at-a-time kernel. `out`
// needs the room that kernel needs.
LAYOUT_AVX2 std::size_t LatinToCyrillicUtf8Avx2(std::string_view in, char*& out) {
    char* o = out;
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= in.size(); i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.data() + i));
        if (static_cast<std::uint32_t>(_mm256_movemask_epi8(v)) == ~0u) {  // nothing of ASCII: as it is
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
            o += 32;
            continue;
        }
        const __m256i packed = Lookup(kKeyToPackedRows, HighNibbles(v), LowNibbles(v), v);
        // Two-byte results: packed has bit 7 where the input has not.
        const __m256i is_two = _mm256_cmpgt_epi8(zero, _mm256_andnot_si256(v, packed));
        const __m256i lead = _mm256_or_si256(_mm256_set1_epi8(static_cast<char>(0xD0)),
                                             _mm256_and_si256(_mm256_srli_epi16(packed, 6), _mm256_set1_epi8(1)));
        const __m256i first = _mm256_blendv_epi8(packed, lead, is_two);
        const __m256i second = _mm256_and_si256(is_two, _mm256_and_si256(packed, _mm256_set1_epi8(static_cast<char>(0xBF))));
        __m256i three_v = zero;
        for (unsigned char key : kThreeByteKeys)
            three_v = _mm256_or_si256(three_v, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(key))));
        const auto two = static_cast<std::uint32_t>(_mm256_movemask_epi8(is_two));
        const auto three = static_cast<std::uint32_t>(_mm256_movemask_epi8(three_v));
        const __m256i lo = _mm256_unpacklo_epi8(first, second);  // bytes 0-7 and 16-23, paired
        const __m256i hi = _mm256_unpackhi_epi8(first, second);  // bytes 8-15 and 24-31
        const std::string_view block = in.substr(i, 32);
        PutPairs(block.substr(0, 8), _mm256_castsi256_si128(lo), two, three, o);
        PutPairs(block.substr(8, 8), _mm256_castsi256_si128(hi), two >> 8, three >> 8, o);
        PutPairs(block.substr(16, 8), _mm256_extracti128_si256(lo, 1), two >> 16, three >> 16, o);
        PutPairs(block.substr(24, 8), _mm256_extracti128_si256(hi, 1), two >> 24, three >> 24, o);
    }
    out = o;
    return i;
}

// 32 bytes at a time, plus one to see the second byte of a character that
// begins in the last place. ASCII and the two-byte characters 0xD0 0x.. and
// 0xD1 0x.. that have a row are converted together; the first other thing
// in the block (a character without a row, a longer one, a broken sequence)
// ends the block there and goes character by character.
LAYOUT_AVX2 std::size_t CyrillicToLatinUtf8Avx2(std::string_view in, char*& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    char* o = out;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i below = _mm256_set1_epi8(-64);  // 0x80..0xBF are the bytes below -64 as signed
    std::size_t i = 0;
    while (i + 33 <= in.size()) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i ascii = Lookup(kAsciiKeyRows, HighNibbles(v), LowNibbles(v), v);
        const auto wide = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
        if (wide == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), ascii);
            o += 32;
            i += 32;
            continue;
        }
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 1));
        const __m256i lead_v = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xD0))),
                                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xD1))));
        // Index of a character in the block: six bits of its second byte, and
        // 0x40 for 0xD1.
        const __m256i index = _mm256_or_si256(_mm256_and_si256(next, _mm256_set1_epi8(0x3F)),
                                              _mm256_and_si256(_mm256_slli_epi16(v, 6), _mm256_set1_epi8(0x40)));
        const __m256i key = Lookup(kTwoByteKeyRows, HighNibbles(index), LowNibbles(index), zero);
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
        if (stop == 0) {
            i += 32 + (lead >> 31);  // the second byte of a character begun last was read as well
            continue;
        }
        i += static_cast<std::size_t>(std::countr_zero(stop));
        const std::size_t len = CyrillicToLatinStep(s + i, in.size() - i, false, o);
        if (len == 0) break;  // a sequence that the end of the chunk cuts: the caller decides
        i += len;
    }
    out = o;
    return i;
}

// --- AVX-512 kernels: 64 bytes at a time --------------------------------------
// vpermi2b looks a byte up in 128 entries at once, and vpcompressb squeezes
// bytes out by a mask, so these need no nibble rows and no shuffle tables.
#define LAYOUT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

LAYOUT_AVX512 inline __m512i Load64(const unsigned char* p) { return _mm512_loadu_si512(p); }

LAYOUT_AVX512 std::size_t Convert1251Avx512(std::string_view in, const ByteMap& map, char* out) {
    const __m512i t0 = Load64(map.data()), t1 = Load64(map.data() + 64);
    const __m512i t2 = Load64(map.data() + 128), t3 = Load64(map.data() + 192);
    std::size_t i = 0;
    for (; i + 64 <= in.size(); i += 64) {
        const __m512i v = _mm512_loadu_si512(in.data() + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);  // by the low seven bits
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    return i;
}

// As the AVX2 kernel: packed lookup, unpacked into first and second bytes,
// interleaved, unused second bytes squeezed out. A three-byte result (№)
// ends the block: the bytes before it are written, it goes byte by byte,
// and the next block starts after it.
LAYOUT_AVX512 std::size_t LatinToCyrillicUtf8Avx512(std::string_view in, char*& out) {
    const __m512i t0 = Load64(kKeyToPacked.data()), t1 = Load64(kKeyToPacked.data() + 64);
    // Interleaving: byte 2k of the result is first[k], byte 2k+1 is second[k]
    // (index 64 + k picks from the second operand).
    alignas(64) std::array<unsigned char, 64> pair_low{}, pair_high{};
    for (unsigned k = 0; k < 64; ++k) {
        pair_low[k] = static_cast<unsigned char>((k & 1 ? 64 : 0) + k / 2);
        pair_high[k] = static_cast<unsigned char>((k & 1 ? 64 : 0) + 32 + k / 2);
    }
    const __m512i interleave_low = Load64(pair_low.data()), interleave_high = Load64(pair_high.data());
    constexpr std::uint64_t kEven = 0x5555'5555'5555'5555, kOdd = ~kEven;
    char* o = out;
    std::size_t i = 0;
    while (i + 64 <= in.size()) {
        const __m512i v = _mm512_loadu_si512(in.data() + i);
        std::uint64_t three = 0;
        for (unsigned char key : kThreeByteKeys)
            three |= _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(key)));
        const std::uint64_t take = three == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << std::countr_zero(three)) - 1;
        const __mmask64 wide = _mm512_movepi8_mask(v);
        const __m512i packed = _mm512_mask_blend_epi8(wide, _mm512_permutex2var_epi8(t0, v, t1), v);
        const std::uint64_t two = _mm512_movepi8_mask(packed) & ~wide & take;  // bit 7 in packed, not in v
        const __m512i lead = _mm512_or_si512(_mm512_set1_epi8(static_cast<char>(0xD0)),
                                             _mm512_and_si512(_mm512_srli_epi16(packed, 6), _mm512_set1_epi8(1)));
        const __m512i first = _mm512_mask_blend_epi8(two, packed, lead);
        const __m512i second = _mm512_maskz_mov_epi8(two, _mm512_and_si512(packed, _mm512_set1_epi8(static_cast<char>(0xBF))));
        const __m512i low = _mm512_permutex2var_epi8(first, interleave_low, second);
        const __m512i high = _mm512_permutex2var_epi8(first, interleave_high, second);
        const std::uint64_t keep_low = _pdep_u64(take & 0xFFFF'FFFFu, kEven) | _pdep_u64(two & 0xFFFF'FFFFu, kOdd);
        const std::uint64_t keep_high = _pdep_u64(take >> 32, kEven) | _pdep_u64(two >> 32, kOdd);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep_low, low));
        o += std::popcount(keep_low);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep_high, high));
        o += std::popcount(keep_high);
        if (three == 0) {
            i += 64;
            continue;
        }
        i += static_cast<std::size_t>(std::countr_zero(three));
        o += LatinToCyrillicUtf8(in.substr(i, 1), o);
        ++i;
    }
    out = o;
    return i;
}

// As the AVX2 kernel, 64 bytes (plus one to see ahead) at a time.
LAYOUT_AVX512 std::size_t CyrillicToLatinUtf8Avx512(std::string_view in, char*& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const __m512i a0 = Load64(kAsciiToKeyOrSelf.data()), a1 = Load64(kAsciiToKeyOrSelf.data() + 64);
    const __m512i k0 = Load64(kTwoByteKey.data()), k1 = Load64(kTwoByteKey.data() + 64);
    const __m512i below = _mm512_set1_epi8(-64);  // 0x80..0xBF are the bytes below -64 as signed
    char* o = out;
    std::size_t i = 0;
    while (i + 65 <= in.size()) {
        const __m512i v = _mm512_loadu_si512(s + i);
        const __m512i ascii = _mm512_permutex2var_epi8(a0, v, a1);  // right where v is ASCII
        const __mmask64 wide = _mm512_movepi8_mask(v);
        if (wide == 0) {
            _mm512_storeu_si512(o, ascii);
            o += 64;
            i += 64;
            continue;
        }
        const __m512i next = _mm512_loadu_si512(s + i + 1);
        const __mmask64 lead = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xD0))) |
                               _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xD1)));
        const __mmask64 cont = _mm512_cmplt_epi8_mask(v, below);
        const __mmask64 cont_next = _mm512_cmplt_epi8_mask(next, below);
        const __m512i index = _mm512_or_si512(_mm512_and_si512(next, _mm512_set1_epi8(0x3F)),
                                              _mm512_and_si512(_mm512_slli_epi16(v, 6), _mm512_set1_epi8(0x40)));
        const __m512i key = _mm512_permutex2var_epi8(k0, index, k1);
        const __mmask64 no_key = _mm512_testn_epi8_mask(key, key);
        const std::uint64_t stop = (lead & (~cont_next | no_key)) | (cont & ~(lead << 1)) | (wide & ~(lead | cont));
        const std::uint64_t take = stop == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << std::countr_zero(stop)) - 1;
        const std::uint64_t keep = ~cont & take;
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, _mm512_mask_blend_epi8(lead, ascii, key)));
        o += std::popcount(keep);
        if (stop == 0) {
            i += 64 + (lead >> 63);  // the second byte of a character begun last was read as well
            continue;
        }
        i += static_cast<std::size_t>(std::countr_zero(stop));
        const std::size_t len = CyrillicToLatinStep(s + i, in.size() - i, false, o);
        if (len == 0) break;  // a sequence that the end of the chunk cuts: the caller decides
        i += len;
    }
    out = o;
    return i;
}
#endif  // LAYOUT_X86_KERNELS

void Convert1251(std::string_view in, ConversionDirection direction, char* out) {
    const bool to_cyrillic = direction == ConversionDirection::LatinToCyrillic;
    const ByteMap& map = to_cyrillic ? kKeyTo1251 : k1251ToKey;
    std::size_t done = 0;
#if LAYOUT_X86_KERNELS
    switch (Active()) {
        case VectorKernels::Avx512: done = Convert1251Avx512(in, map, out); break;
        case VectorKernels::Avx2:
            done = to_cyrillic ? Convert1251Avx2(in, kKeyTo1251Rows, out) : Convert1251Avx2(in, k1251ToKeyRows, out);
            break;
        case VectorKernels::None: break;
    }
#endif
    Convert1251(in.substr(done), map, out + done);
}

// Needs Utf8Room(in) bytes at `out`; returns the bytes written.
std::size_t LatinToCyrillicUtf8Fast(std::string_view in, char* out) {
    char* o = out;
    std::size_t done = 0;
#if LAYOUT_X86_KERNELS
    switch (Active()) {
        case VectorKernels::Avx512: done = LatinToCyrillicUtf8Avx512(in, o); break;
        case VectorKernels::Avx2: done = LatinToCyrillicUtf8Avx2(in, o); break;
        case VectorKernels::None: break;
    }
#endif
    return static_cast<std::size_t>(o - out) + LatinToCyrillicUtf8(in.substr(done), o);
}

// Writes at most in.size() bytes. Stops early, unless `last`, at an
// incomplete sequence at the end of `in`; returns the bytes consumed.
std::size_t CyrillicToLatinUtf8(std::string_view in, bool last, std::string& out,
                                std::size_t& written) {
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    char* vector_out = out.data() + written;  // kept apart from `o`, whose address stays private
    std::size_t i = 0;
#if LAYOUT_X86_KERNELS
    switch (Active()) {
        case VectorKernels::Avx512: i = CyrillicToLatinUtf8Avx512(in, vector_out); break;
        case VectorKernels::Avx2: i = CyrillicToLatinUtf8Avx2(in, vector_out); break;
        case VectorKernels::None: break;
    }
#endif
    char* o = vector_out;
    while (i < n) {
        const std::size_t len = CyrillicToLatinStep(s + i, n - i, last, o);
        if (len == 0) break;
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
        Convert1251(chunk, direction, out.data() + start);
        return 0;
    }
    if (direction == ConversionDirection::LatinToCyrillic) {
        out.resize(start + Utf8Room(chunk));
        out.resize(start + LatinToCyrillicUtf8Fast(chunk, out.data() + start));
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
            if (u < 0x80) u = static_cast<char16_t>(kKeyToChar[u]);  // all rows lie in the BMP
    } else {
        for (char16_t& u : out) {
            const unsigned char key = KeyFor(u);
            u = key ? key : u;
        }
    }
    return out;
}

namespace detail {

VectorKernels AvailableVectorKernels() {
    static const VectorKernels available = Detect();
    return available;
}

VectorKernels LimitVectorKernels(VectorKernels limit) { return g_limit.exchange(limit); }

}  // namespace detail

}  // namespace layout
