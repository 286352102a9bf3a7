// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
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
#include "layout/Kernels.h"
#include "test_encodings.h"
#include "test_streaming.h"

namespace {

using layout::ConversionDirection;
using layout::ConvertLayout;
using layout::TextEncoding;
constexpr auto kToCyr = ConversionDirection::LatinToCyrillic;
constexpr auto kToLat = ConversionDirection::CyrillicToLatin;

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
            to_cyrillic_utf8[row.key] = test_encodings::Utf8(row.unicode);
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

}  // namespace

namespace layout {
void PrintTo(KernelKind kind, std::ostream* os) { *os << KernelName(kind); }
}  // namespace layout

namespace {

using layout::KernelKind;

// Runs the test body once for each kind of kernel this processor runs.
class ConvertLayoutLongText : public ::testing::TestWithParam<KernelKind> {
protected:
    void SetUp() override {
        if (!layout::KernelsRunnable(GetParam()))
            GTEST_SKIP() << "cannot run the " << layout::KernelName(GetParam()) << " kernels here";
        ASSERT_TRUE(layout::UseKernels(GetParam()));
    }
    void TearDown() override { layout::UseKernels(std::nullopt); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, ConvertLayoutLongText,
                         ::testing::Values(KernelKind::Scalar, KernelKind::Avx2, KernelKind::Avx512),
                         [](const auto& kind) { return std::string(layout::KernelName(kind.param)); });

// Converts `text` with LayoutConverter, in pieces that end where `cuts`
// say; each piece is a string of its own, so that a kernel reading past a
// piece's end reads nothing of the text.
std::string InPieces(const std::string& text, ConversionDirection dir, TextEncoding enc,
                     const std::vector<std::size_t>& cuts) {
    layout::LayoutConverter converter(dir, enc);
    return test_streaming::FeedInPieces(converter, text, cuts);
}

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

// Every chunk size up to 200 bytes, across the vector widths: the chunks
// end inside characters at every place a block can, and every kind of
// kernel must give what the whole text gives.
TEST_P(ConvertLayoutLongText, ChunksOfEverySizeGiveTheWholeTextsResult) {
    std::mt19937 rng(33);
    std::vector<std::string> mixed = kCyrillicAtoms;
    mixed.insert(mixed.end(), kOddAtoms.begin(), kOddAtoms.end());
    const std::vector<std::string>& odd = mixed;
    for (const auto* atoms : {&kCyrillicAtoms, &kLatinAtoms, &odd}) {
        const std::string text = Join(*atoms, rng, 700);
        for (std::size_t size = 1; size <= 200; ++size) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = size; at < text.size(); at += size) cuts.push_back(at);
            for (auto enc : {TextEncoding::Utf8, TextEncoding::Windows1251})
                for (auto dir : {kToCyr, kToLat})
                    ASSERT_EQ(InPieces(text, dir, enc, cuts), Reference(text, dir, enc))
                        << "chunks of " << size << " bytes";
        }
    }
}

// A chunk that ends inside a character, at each of its bytes, with the
// character at every place of the first blocks: a kernel that looks past the
// end of its chunk, or takes the cut for the end of the text, gives bytes
// that differ from the whole text's. The text before it is Latin or Cyrillic
// so that the vector kernels run up to it.
TEST_P(ConvertLayoutLongText, ChunkEndingInsideACharacterAtEveryPlace) {
    const std::string characters[] = {"№", "€", "😀", "ї", "\xD0\x80", "п"};
    for (const std::string& filler : {std::string("x"), std::string("п")}) {
        for (std::size_t at = 0; at <= 140; ++at) {
            std::string before = at % filler.size() ? "x" : "";
            while (before.size() < at) before += filler;
            for (const std::string& ch : characters) {
                const std::string text = before + ch + std::string(80, 'y');
                for (auto dir : {kToCyr, kToLat}) {
                    const std::string whole = Reference(text, dir, TextEncoding::Utf8);
                    for (std::size_t cut = at + 1; cut < at + ch.size(); ++cut)
                        ASSERT_EQ(InPieces(text, dir, TextEncoding::Utf8, {cut}), whole)
                            << "chunk of " << cut << " bytes ending inside " << ch << " at byte " << at;
                }
            }
        }
    }
}

}  // namespace
