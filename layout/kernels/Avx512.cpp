// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The AVX-512 kernels: 64 bytes at a time. vpermi2b looks a byte up in 128
// entries at once, and vpcompressb squeezes bytes out by a mask, so these
// need no nibble rows and no shuffle tables. Compiled for AVX-512 BW, VBMI
// and VBMI2; called only when the processor has them.
#include <immintrin.h>

#include <bit>

#include "kernels/Common.h"

namespace layout::kernels {
namespace {

constexpr std::size_t kWidth = 64;

inline __m512i Load(const unsigned char* p) { return _mm512_loadu_si512(p); }

// Looks every byte of `v` up in the low half of `map` by its low seven bits.
struct Half128 {
    __m512i lo, hi;
    explicit Half128(const unsigned char* map) : lo(Load(map)), hi(Load(map + 64)) {}
    __m512i operator()(__m512i v) const { return _mm512_permutex2var_epi8(lo, v, hi); }
};

template <const ByteMap& Map>
void Convert1251(const unsigned char* in, std::size_t n, char* out) {
    const Half128 low(Map.data()), high(Map.data() + 128);
    Run1251<kWidth>(in, n, Map, out, [&](const unsigned char* s, char* o) {
        const __m512i v = Load(s);
        _mm512_storeu_si512(o, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low(v), high(v)));
    });
}

// As the AVX2 kernel: packed lookup, unpacked into first and second bytes,
// interleaved, unused second bytes squeezed out. A three-byte result (№)
// ends the block: the bytes before it are written.
std::size_t LatinToCyrillicUtf8(const unsigned char* in, std::size_t n, char* out) {
    const Half128 packed_of(kKeyToPacked.data());
    // Interleaving: byte 2k of the result is first[k], byte 2k+1 is second[k]
    // (index 64 + k picks from the second operand).
    alignas(64) std::array<unsigned char, 64> pair_low{}, pair_high{};
    for (unsigned k = 0; k < 64; ++k) {
        pair_low[k] = static_cast<unsigned char>((k & 1 ? 64 : 0) + k / 2);
        pair_high[k] = static_cast<unsigned char>((k & 1 ? 64 : 0) + 32 + k / 2);
    }
    const __m512i interleave_low = Load(pair_low.data()), interleave_high = Load(pair_high.data());
    return RunLatinToCyrillic<kWidth>(in, n, out, [&](const unsigned char* s, char*& o) -> std::size_t {
        constexpr std::uint64_t kEven = 0x5555'5555'5555'5555, kOdd = ~kEven;
        const __m512i v = Load(s);
        std::uint64_t three = 0;
        for (unsigned char key : kThreeByteKeys)
            three |= _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(key)));
        const std::uint64_t take = three == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << std::countr_zero(three)) - 1;
        const __mmask64 wide = _mm512_movepi8_mask(v);
        const __m512i packed = _mm512_mask_blend_epi8(wide, packed_of(v), v);
        const std::uint64_t two = _mm512_movepi8_mask(packed) & ~wide & take;  // bit 7 in packed, not in v
        const __m512i lead = _mm512_or_si512(_mm512_set1_epi8(static_cast<char>(0xD0)),
                                             _mm512_and_si512(_mm512_srli_epi16(packed, 6), _mm512_set1_epi8(1)));
        const __m512i first = _mm512_mask_blend_epi8(two, packed, lead);
        const __m512i second =
            _mm512_maskz_mov_epi8(two, _mm512_and_si512(packed, _mm512_set1_epi8(static_cast<char>(0xBF))));
        const __m512i low = _mm512_permutex2var_epi8(first, interleave_low, second);
        const __m512i high = _mm512_permutex2var_epi8(first, interleave_high, second);
        const std::uint64_t keep_low = _pdep_u64(take & 0xFFFF'FFFFu, kEven) | _pdep_u64(two & 0xFFFF'FFFFu, kOdd);
        const std::uint64_t keep_high = _pdep_u64(take >> 32, kEven) | _pdep_u64(two >> 32, kOdd);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep_low, low));
        o += std::popcount(keep_low);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep_high, high));
        o += std::popcount(keep_high);
        return three == 0 ? kWidth : static_cast<std::size_t>(std::countr_zero(three));
    });
}

// As the AVX2 kernel, 64 bytes (plus one to see ahead) at a time.
std::size_t CyrillicToLatinUtf8(const unsigned char* in, std::size_t n, bool last, char*& out) {
    const Half128 ascii_of(kAsciiToKeyOrSelf.data()), key_of(kTwoByteKey.data());
    return RunCyrillicToLatin<kWidth>(in, n, last, out, [&](const unsigned char* s, char*& o) -> std::size_t {
        const __m512i below = _mm512_set1_epi8(-64);  // 0x80..0xBF are the bytes below -64 as signed
        const __m512i v = Load(s);
        const __m512i ascii = ascii_of(v);  // right where v is ASCII
        const __mmask64 wide = _mm512_movepi8_mask(v);
        if (wide == 0) {
            _mm512_storeu_si512(o, ascii);
            o += kWidth;
            return kWidth;
        }
        const __m512i next = Load(s + 1);
        const __mmask64 lead = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xD0))) |
                               _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xD1)));
        const __mmask64 cont = _mm512_cmplt_epi8_mask(v, below);
        const __mmask64 cont_next = _mm512_cmplt_epi8_mask(next, below);
        const __m512i index = _mm512_or_si512(_mm512_and_si512(next, _mm512_set1_epi8(0x3F)),
                                              _mm512_and_si512(_mm512_slli_epi16(v, 6), _mm512_set1_epi8(0x40)));
        const __m512i key = key_of(index);
        const __mmask64 no_key = _mm512_testn_epi8_mask(key, key);
        const std::uint64_t stop = (lead & (~cont_next | no_key)) | (cont & ~(lead << 1)) | (wide & ~(lead | cont));
        const std::uint64_t take = stop == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << std::countr_zero(stop)) - 1;
        const std::uint64_t keep = ~cont & take;
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, _mm512_mask_blend_epi8(lead, ascii, key)));
        o += std::popcount(keep);
        // With no stop, the second byte of a character begun last was read as well.
        return stop == 0 ? kWidth + static_cast<std::size_t>(lead >> 63) : static_cast<std::size_t>(std::countr_zero(stop));
    });
}

}  // namespace

const KernelTable kAvx512Kernels = {KernelKind::Avx512, Convert1251<chars::kKeyTo1251>,
                                    Convert1251<chars::k1251ToKey>, LatinToCyrillicUtf8, CyrillicToLatinUtf8};

}  // namespace layout::kernels
