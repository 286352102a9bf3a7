// Long texts, where the conversion works in blocks of many bytes, against a
// plain reference written here: one character at a time, straight from the
// table's rows, with a UTF-8 decoder of its own. Lengths sit around the
// block edges, and single bytes are changed at every position to reach the
// slow paths from every place in a block. Each test runs once for every kind
// of vector kernel this processor has, and once byte at a time.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "layout/ConvertLayout.h"
#include "layout/LayoutTable.h"
#include "VectorKernels.h"

namespace {

using layout::ConversionDirection;
using layout::ConvertLayout;
using layout::TextEncoding;
constexpr auto kToCyr = ConversionDirection::LatinToCyrillic;
constexpr auto kToLat = ConversionDirection::CyrillicToLatin;

std::string EncodeUtf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Length of the well-formed UTF-8 sequence at s[i] (Unicode's table of
// well-formed byte sequences), 0 when there is none.
std::size_t WellFormedLength(const std::string& s, std::size_t i) {
    auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100u; };
    auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    const unsigned b0 = at(i), b1 = at(i + 1), b2 = at(i + 2), b3 = at(i + 3);
    if (b0 < 0x80) return 1;
    if (in(b0, 0xC2, 0xDF)) return in(b1, 0x80, 0xBF) ? 2 : 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
    if (in(b0, 0xE0, 0xEF)) return in(b1, lo, hi) && in(b2, 0x80, 0xBF) ? 3 : 0;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
    if (in(b0, 0xF0, 0xF4)) return in(b1, lo, hi) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

char32_t Decode(const std::string& s, std::size_t i, std::size_t len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    return cp;
}

// What each byte, or each code point, becomes, read off the table's rows once.
struct ReferenceMaps {
    std::array<std::string, 256> to_cyrillic_utf8, to_cyrillic_1251, to_latin_1251;
    std::map<char32_t, char> to_latin;
    ReferenceMaps() {
        for (std::size_t b = 0; b < 256; ++b)
            to_cyrillic_utf8[b] = to_cyrillic_1251[b] = to_latin_1251[b] = std::string(1, static_cast<char>(b));
        for (const layout::KeyPair& row : layout::LayoutTable) {
            to_cyrillic_utf8[row.key] = EncodeUtf8(row.unicode);
            to_cyrillic_1251[row.key] = std::string(1, static_cast<char>(row.cp1251));
            to_latin_1251[row.cp1251] = std::string(1, static_cast<char>(row.key));
            to_latin[row.unicode] = static_cast<char>(row.key);
        }
    }
};

std::string Reference(const std::string& text, ConversionDirection dir, TextEncoding enc) {
    static const ReferenceMaps maps;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (enc == TextEncoding::Windows1251) {
            out += (dir == kToCyr ? maps.to_cyrillic_1251 : maps.to_latin_1251)[b];
            ++i;
        } else if (dir == kToCyr) {
            out += maps.to_cyrillic_utf8[b];
            ++i;
        } else if (const std::size_t n = WellFormedLength(text, i); n != 0) {
            const auto row = maps.to_latin.find(Decode(text, i, n));
            out += row != maps.to_latin.end() ? std::string(1, row->second) : text.substr(i, n);
            i += n;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The text in one encoding and direction against the reference; true when equal.
::testing::AssertionResult MatchesReference(const std::string& text, ConversionDirection dir, TextEncoding enc) {
    const std::string got = ConvertLayout(text, dir, enc);
    const std::string want = Reference(text, dir, enc);
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    auto hex = [](const std::string& s, std::size_t from) {
        std::string h;
        for (std::size_t k = from; k < s.size() && k < from + 12; ++k) {
            static const char digits[] = "0123456789ABCDEF";
            const auto c = static_cast<unsigned char>(s[k]);
            h += digits[c >> 4];
            h += digits[c & 15];
            h += ' ';
        }
        return h;
    };
    return ::testing::AssertionFailure()
           << (enc == TextEncoding::Utf8 ? "UTF-8" : "Windows-1251") << (dir == kToCyr ? " to Cyrillic" : " to Latin")
           << ", text of " << text.size() << " bytes: output differs at byte " << at << ": got " << hex(got, at)
           << "wanted " << hex(want, at) << "; input from byte " << (at > 8 ? at - 8 : 0) << ": "
           << hex(text, at > 8 ? at - 8 : 0);
}

void ExpectEveryWay(const std::string& text) {
    for (auto enc : {TextEncoding::Utf8, TextEncoding::Windows1251})
        for (auto dir : {kToCyr, kToLat}) EXPECT_TRUE(MatchesReference(text, dir, enc));
}

std::string Join(const std::vector<std::string>& atoms, std::mt19937& rng, std::size_t length) {
    std::string s;
    while (s.size() < length) s += atoms[rng() % atoms.size()];
    s.resize(length);  // may cut a character: that is a case too
    return s;
}

const std::vector<std::string> kCyrillicAtoms = {"п", "р", "и", "в", "е", "т", "ё", "Ё", "Ж", "э", "ю", "я", "№",
                                                 " ", " ", ",", ".", "?", "\n", "1"};
const std::vector<std::string> kLatinAtoms = {"g", "h", "b", "d", "t", "n", "`", "~", ":", "'", ".", "z", "#",
                                              " ", " ", ",", "/", "&", "\n", "1"};
// Characters without rows, two-byte ones beside the rows' (U+0400, U+0450,
// U+047F, ї), and broken sequences.
const std::vector<std::string> kOddAtoms = {"\xD0\x80", "\xD1\x90", "\xD1\xBF", "ї", "é", "—", "€", "😀",
                                            "\xD0", "\xD1", "\x80", "\xBF", "\xE2\x84", "\xFF", "\xC0\xAF"};

using layout::detail::VectorKernels;

const char* ParamName(VectorKernels kind) {
    switch (kind) {
        case VectorKernels::None: return "ByteAtATime";
        case VectorKernels::Avx2: return "Avx2";
        case VectorKernels::Avx512: return "Avx512";
    }
    return "Unknown";
}

const char* Name(VectorKernels kind) {
    switch (kind) {
        case VectorKernels::None: return "byte at a time";
        case VectorKernels::Avx2: return "AVX2";
        case VectorKernels::Avx512: return "AVX-512";
    }
    return "?";
}

}  // namespace

namespace layout::detail {
void PrintTo(VectorKernels kind, std::ostream* os) { *os << Name(kind); }
}  // namespace layout::detail

namespace {

// Runs the test body once for each kind of kernel up to the widest there is.
class ConvertLayoutLongText : public ::testing::TestWithParam<VectorKernels> {
protected:
    void SetUp() override {
        if (GetParam() > layout::detail::AvailableVectorKernels())
            GTEST_SKIP() << "this processor has no " << Name(GetParam());
        previous_ = layout::detail::LimitVectorKernels(GetParam());
    }
    void TearDown() override { layout::detail::LimitVectorKernels(previous_); }

private:
    VectorKernels previous_ = VectorKernels::Avx512;
};

INSTANTIATE_TEST_SUITE_P(Kernels, ConvertLayoutLongText,
                         ::testing::Values(VectorKernels::None, VectorKernels::Avx2, VectorKernels::Avx512),
                         [](const auto& kind) { return std::string(ParamName(kind.param)); });

TEST_P(ConvertLayoutLongText, LengthsAroundBlockEdges) {
    std::mt19937 rng(1215);
    const std::size_t lengths[] = {31, 32, 33, 34, 63, 64, 65, 66, 95, 96, 97, 127, 128, 129, 130, 1000, 4099};
    std::vector<std::string> mixed = kCyrillicAtoms;
    mixed.insert(mixed.end(), kLatinAtoms.begin(), kLatinAtoms.end());
    mixed.insert(mixed.end(), kOddAtoms.begin(), kOddAtoms.end());
    const std::vector<std::string>& all = mixed;
    for (const auto* atoms : {&kCyrillicAtoms, &kLatinAtoms, &all}) {
        for (std::size_t length : lengths) {
            for (int round = 0; round < 8; ++round) ExpectEveryWay(Join(*atoms, rng, length));
        }
    }
}

TEST_P(ConvertLayoutLongText, EveryByteAtEveryPosition) {
    std::mt19937 rng(7);
    for (const auto* atoms : {&kCyrillicAtoms, &kLatinAtoms}) {
        const std::string base = Join(*atoms, rng, 100);
        for (std::size_t at = 0; at < base.size(); ++at) {
            for (int b = 0; b < 256; ++b) {
                std::string text = base;
                text[at] = static_cast<char>(b);
                for (auto enc : {TextEncoding::Utf8, TextEncoding::Windows1251})
                    for (auto dir : {kToCyr, kToLat})
                        ASSERT_TRUE(MatchesReference(text, dir, enc)) << "byte " << b << " at " << at;
            }
        }
    }
}

TEST_P(ConvertLayoutLongText, EveryTwoByteCharacterAtEveryPlaceInABlock) {
    std::mt19937 rng(3);
    const std::string base = Join(kCyrillicAtoms, rng, 80);
    for (int lead = 0xC2; lead <= 0xDF; ++lead) {
        for (int second = 0x80; second <= 0xBF; ++second) {
            const std::string ch{static_cast<char>(lead), static_cast<char>(second)};
            for (std::size_t at : {0u, 1u, 15u, 16u, 30u, 31u, 32u, 33u, 47u, 62u, 63u, 64u, 65u}) {
                std::string text = base.substr(0, at) + ch + base.substr(at);
                EXPECT_TRUE(MatchesReference(text, kToLat, TextEncoding::Utf8)) << "at " << at;
            }
        }
    }
}

}  // namespace
