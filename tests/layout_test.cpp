// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Tests of the key table and the conversion, in all three encodings, against
// a hand-typed fixture of the table and independent encoders written here.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include "layout/ConvertLayout.h"
#include "layout/LayoutTable.h"
#include "test_encodings.h"
#include "test_streaming.h"

using layout::ConversionDirection;
using layout::ConvertLayout;
using layout::TextEncoding;
constexpr auto kToCyr = ConversionDirection::LatinToCyrillic;
constexpr auto kToLat = ConversionDirection::CyrillicToLatin;
using test_encodings::DecodeUtf8;
using test_encodings::To1251;
using test_encodings::Utf8;

namespace {

// ---- Independent encoders -----------------------------------------------------

std::u16string ToUtf16(const std::string& utf8) {
    std::u16string out;
    for (char32_t cp : DecodeUtf8(utf8)) {
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // The 20 bits left after the subtraction are split ten and ten between the high and
            // the low surrogate. U+1F600 leaves 0xF600: its upper ten bits are 0x3D and its lower
            // ten 0x200, which gives the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    return out;
}

// The Windows-1251 byte of one character.
unsigned char Byte1251(char32_t cp) {
    const std::string b = To1251(Utf8(cp));
    // 0 stands for "not exactly one byte". A table row whose character came out that way would be
    // compared with cp1251 == 0 and not with a stray first byte.
    return b.size() == 1 ? static_cast<unsigned char>(b[0]) : 0;
}

// ---- The hand-typed table ------------------------------------------------------

struct FixtureRow {
    char key;
    char32_t layout;
    // The character's bytes just as the fixture file has them, so the tests expect what was typed
    // there and not a re-encoding of the decoded value.
    std::string layoutUtf8;
};

// A row is one byte for the key, a tab, and one UTF-8 character: "g\tп" is four bytes long. The
// checks use EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns rows; reading therefore goes on after a failed check.
std::vector<FixtureRow> LoadFixture() {
    std::ifstream in(TAVRIMO_TEST_DATA "/layout_pairs.txt");
    EXPECT_TRUE(in) << "cannot open the fixture";
    std::vector<FixtureRow> rows;
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 can match only at the start of the line, so this skips lines that
        // begin with two hyphens. A row for the '-' key would still be read, since a tab follows
        // its hyphen.
        if (line.rfind("--", 0) == 0) continue;
        EXPECT_EQ(line.size() >= 3 && line[1] == '\t', true) << "bad fixture line: " << line;
        std::string ch = line.substr(2);
        std::u32string cps = DecodeUtf8(ch);
        // The whole rest of the line must be a single code point, so even a trailing space after
        // the character is reported.
        EXPECT_EQ(cps.size(), 1u) << line;
        rows.push_back({line[0], cps[0], ch});
    }
    return rows;
}

// The file is read once, on the first call, and the rows are shared by the tests after that. A bad
// fixture line is thus reported inside whichever test asks first, not in each test that uses the
// rows.
const std::vector<FixtureRow>& Fixture() {
    static const std::vector<FixtureRow> rows = LoadFixture();
    return rows;
}

// ---- Helpers running one UTF-8 case through every encoding -------------------

void ExpectAllEncodings(const std::string& input, ConversionDirection dir, const std::string& expected) {
    SCOPED_TRACE("input \"" + input + "\"");
    EXPECT_EQ(ConvertLayout(input, dir, TextEncoding::Utf8), expected) << "UTF-8";
    // No encoding is passed here: the u16string argument alone selects the UTF-16 conversion.
    EXPECT_EQ(ConvertLayout(ToUtf16(input), dir), ToUtf16(expected)) << "UTF-16";
    EXPECT_EQ(ConvertLayout(To1251(input), dir, TextEncoding::Windows1251), To1251(expected))
        << "Windows-1251";
}

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

}  // namespace

// ---- Worked examples and edge cases -------------------------------------------

TEST(ConvertLayout, LatinToCyrillicExamples) {
    // Many signs are both a key and the result of another key, so a second look at the output
    // would spoil it. In the sentence case '&' must end as '?', although '?' is itself a key that
    // gives ','.
    const Case cases[] = {
        {"word", "ghbdtn", "привет"},
        {"sentence, each position looked up once", "Ghbdtn? Rfr ltkf&", "Привет, Как дела?"},
        {"apostrophe key gives э", "'nj", "это"},
        {"low line has no row", "_nj", "_то"},
        {"signs without a row", "2 + 2 = 4", "2 + 2 = 4"},
        {"empty", "", ""},
        {"digit row", "`~@#^&", "ёЁ\"№:?"},
        {"punctuation keys", "?/|,.;:\"[]{}<>", ",./бюжЖЭхъХЪБЮ"},
        {"solidus gives a full stop, never ю", "//", ".."},
        {"unlisted keys pass", "1234567890!$%*()-=+\\ \t\r\n", "1234567890!$%*()-=+\\ \t\r\n"},
        {"Cyrillic already there stays", "ghbdtn мир", "привет мир"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectAllEncodings(c.input, kToCyr, c.expected);
    }
}

TEST(ConvertLayout, CyrillicToLatinIsTheTablesInverse) {
    // The same sign can stand on both sides of the table. Here '"' is read as a layout character
    // and becomes '@', while Э is what produces a '"' in the output.
    const Case cases[] = {
        {"phrase", "руддщб цщкдв", "hello, world"},
        {"э and Э", "эЭ", "'\""},
        {"numero", "№5", "#5"},
        {"layout signs", ".,\"/:?", "/?@|^&"},
        {"Ё and ё", "Ёлка ёж", "~krf `;"},
        {"Latin and digits pass", "abc 123 XYZ", "abc 123 XYZ"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectAllEncodings(c.input, kToLat, c.expected);
    }
    // Cyrillic letters of other languages have no key (Windows-1251 is
    // covered byte by byte below).
    EXPECT_EQ(ConvertLayout("Ѣ ї ґ", kToLat, TextEncoding::Utf8), "Ѣ ї ґ");
    EXPECT_EQ(ConvertLayout(u"Ѣ ї ґ", kToLat), u"Ѣ ї ґ");
}

// ---- The whole table against the hand-typed fixture -----------------------------

TEST(LayoutTable, MatchesTheHandTypedFixtureRowByRow) {
    const auto& rows = Fixture();
    // The loop indexes both tables with the same i, so the sizes must agree before it starts. Rows
    // are compared by position: a row added to or moved in LayoutTable needs the same change in
    // the fixture file.
    ASSERT_EQ(rows.size(), layout::LayoutTable.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        const auto& row = layout::LayoutTable[i];
        EXPECT_EQ(row.key, static_cast<unsigned char>(rows[i].key));
        EXPECT_EQ(row.unicode, rows[i].layout);
        EXPECT_EQ(row.cp1251, Byte1251(rows[i].layout));
        // Sending every row both ways also requires keys and layout characters to be unique. If
        // two rows shared a key, the conversion could give only one of their characters and the
        // other row would fail.
        ExpectAllEncodings(std::string(1, rows[i].key), kToCyr, rows[i].layoutUtf8);
        ExpectAllEncodings(rows[i].layoutUtf8, kToLat, std::string(1, rows[i].key));
    }
}

TEST(ConvertLayout, Windows1251OnEveryByte) {
    // The expectations come from the hand-typed rows and not from LayoutTable, so a wrong table
    // entry cannot agree with itself. The row of g and п, for example, gives 0x67 to 0xEF in one
    // map and 0xEF to 0x67 in the other.
    std::map<unsigned char, unsigned char> toCyr, toLat;
    for (const auto& row : Fixture()) {
        auto key = static_cast<unsigned char>(row.key);
        toCyr[key] = Byte1251(row.layout);
        toLat[Byte1251(row.layout)] = key;
    }
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const std::string in(1, static_cast<char>(byte));
        // The count comes first because operator[] on a missing byte would insert 0 and return it,
        // while a byte without a row is expected to come out unchanged.
        const auto expectCyr = toCyr.count(byte) ? toCyr[byte] : byte;
        const auto expectLat = toLat.count(byte) ? toLat[byte] : byte;
        // The encoding argument is left out on purpose of these calls' expectations: they hold
        // only while byte strings default to Windows-1251.
        EXPECT_EQ(ConvertLayout(in, kToCyr), std::string(1, static_cast<char>(expectCyr))) << "byte " << b;
        EXPECT_EQ(ConvertLayout(in, kToLat), std::string(1, static_cast<char>(expectLat))) << "byte " << b;
    }
}

TEST(ConvertLayout, Utf16OnEveryCodeUnit) {
    std::map<char16_t, char16_t> toCyr, toLat;
    for (const auto& row : Fixture()) {
        toCyr[static_cast<char16_t>(row.key)] = static_cast<char16_t>(row.layout);
        toLat[static_cast<char16_t>(row.layout)] = static_cast<char16_t>(row.key);
    }
    std::u16string all;
    // The counter is wider than a code unit because a char16_t would wrap from 0xFFFF to 0 and the
    // loop would never end. In this rising order only 0xDBFF followed by 0xDC00 forms a valid
    // pair; the other surrogates stand alone and must still pass.
    for (char32_t u = 0; u <= 0xFFFF; ++u) all.push_back(static_cast<char16_t>(u));  // surrogates too
    const std::u16string cyr = ConvertLayout(all, kToCyr);
    const std::u16string lat = ConvertLayout(all, kToLat);
    // Every unit must become exactly one unit. The loop below relies on that, as it reads both
    // results at the input's index.
    ASSERT_EQ(cyr.size(), all.size());
    ASSERT_EQ(lat.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const char16_t u = all[i];
        // The unary plus promotes the unit to an integer, so that a failure prints its number in
        // hex.
        EXPECT_EQ(cyr[i], toCyr.count(u) ? toCyr[u] : u) << "unit " << std::hex << +u;
        EXPECT_EQ(lat[i], toLat.count(u) ? toLat[u] : u) << "unit " << std::hex << +u;
    }
    // A surrogate pair around table characters stays a pair.
    const std::u16string pair = u"g\U0001F600h";
    EXPECT_EQ(ConvertLayout(pair, kToCyr), u"п\U0001F600р");
    EXPECT_EQ(ConvertLayout(u"п\U0001F600р", kToLat), pair);
}

// ---- UTF-8 that is not valid -----------------------------------------------------

TEST(ConvertLayout, InvalidUtf8PassesByteForByte) {
    struct Bytes {
        const char* name;
        std::string input, toCyr, toLat;
    };
    // The overlong cases catch a decoder that only strips prefix bits: F0 82 84 96 would then give
    // 0x2000 + 0x100 + 0x16 = U+2116, the №, and turn into '#'. Strings with a NUL need their
    // length given, 5 for "ф\0и" with its two-byte letters. When adding cases, note that a \x
    // escape swallows every hex digit after it; g is not one, but a to f are.
    const Bytes cases[] = {
        {"lone continuation", "\x80g\xBF", "\x80п\xBF", "\x80g\xBF"},
        {"truncated Cyrillic at end", "g\xD0", "п\xD0", "g\xD0"},
        {"lead before ASCII", "\xD0g\xD1", "\xD0п\xD1", "\xD0g\xD1"},
        {"truncated numero", "\xE2\x84", "\xE2\x84", "\xE2\x84"},
        {"numero cut by ASCII", "\xE2\x84.", "\xE2\x84ю", "\xE2\x84/"},
        {"overlong solidus", "\xC0\xAF", "\xC0\xAF", "\xC0\xAF"},
        {"overlong numero", "\xF0\x82\x84\x96", "\xF0\x82\x84\x96", "\xF0\x82\x84\x96"},
        // П (U+041F) in three and four bytes instead of two: no letter.
        {"overlong Cyrillic", "\xE0\x90\x9F\xF0\x80\x90\x9F", "\xE0\x90\x9F\xF0\x80\x90\x9F",
         "\xE0\x90\x9F\xF0\x80\x90\x9F"},
        {"encoded surrogate", "\xED\xA0\x80", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"bytes never in UTF-8", "\xFF\xFE\xC1\xF5", "\xFF\xFE\xC1\xF5", "\xFF\xFE\xC1\xF5"},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"NUL", std::string("a\0b", 3), std::string("ф\0и", 5), std::string("a\0b", 3)},
        {"Cyrillic among junk", "\xFF\xD0\xBF\xFF", "\xFF\xD0\xBF\xFF", "\xFFg\xFF"},
    };
    for (const Bytes& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertLayout(c.input, kToCyr, TextEncoding::Utf8), c.toCyr);
        EXPECT_EQ(ConvertLayout(c.input, kToLat, TextEncoding::Utf8), c.toLat);
    }
}

// A byte that is never valid in UTF-8, put anywhere, comes out in its place
// and leaves the conversion of the text on either side as it was.
TEST(ConvertLayout, OneBadByteAnywhereStaysLocal) {
    const std::string text = "Ghbdtn, мир № 5 — ok";
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (char bad : {'\xFF', '\xC0', '\xF8'}) {
            std::string broken = text;
            broken[i] = bad;
            const std::string before = broken.substr(0, i), after = broken.substr(i + 1);
            for (auto dir : {kToCyr, kToLat}) {
                // The expected side is built with ConvertLayout too, so this checks that damage
                // does not spread, not that the mapping is right. Replacing the middle byte of №
                // (E2 84 96) leaves E2 at the end of one half and 96 at the start of the other,
                // and both must pass as they are.
                EXPECT_EQ(ConvertLayout(broken, dir, TextEncoding::Utf8),
                          ConvertLayout(before, dir, TextEncoding::Utf8) + bad +
                              ConvertLayout(after, dir, TextEncoding::Utf8))
                    << "position " << i << " direction " << static_cast<int>(dir);
            }
        }
    }
}

// ---- Streaming --------------------------------------------------------------

namespace {

// The length is a minimum: the last atom is added whole, so a four-byte one can overshoot by
// three. Broken atoms may also meet and form a real character, as "\xD0" followed by "\x80" does.
std::string RandomText(std::mt19937& rng, std::size_t length) {
    static const std::vector<std::string> atoms = {
        "g", "h", "Q", "'", "\"", "&", "/", ".", ",", "?", " ", "\n", "1",
        "п", "Р", "ё", "Ё", "э", "№", "—", "€", "\xF0\x9F\x98\x80",
        "\x80", "\xD0", "\xE2\x84", "\xFF", "\xC0\xAF", "\xED\xA0\x80"};
    // The seed fixes the numbers mt19937 gives, but the standard leaves their mapping by this
    // distribution to the library, so the texts of a given round may differ between standard
    // libraries.
    std::uniform_int_distribution<std::size_t> pick(0, atoms.size() - 1);
    std::string s;
    while (s.size() < length) s += atoms[pick(rng)];
    return s;
}

std::string ConvertInPieces(const std::string& text, ConversionDirection dir, TextEncoding enc,
                            const std::vector<std::size_t>& cuts) {
    // A new converter for each call, so bytes held back from one text cannot reach the next.
    layout::LayoutConverter converter(dir, enc);
    return test_streaming::FeedInPieces(converter, text, cuts);
}

}  // namespace

TEST(LayoutConverter, ChunksGiveTheOneShotResult) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 300; ++round) {
        const std::string text = RandomText(rng, 1 + rng() % 200);
        std::vector<std::size_t> cuts;
        // The first cut is at 0, which asks for an empty first piece; later ones lie 1 to 7 bytes
        // apart, close enough to split one character more than once.
        for (std::size_t at = 0; at < text.size(); at += 1 + rng() % 7) cuts.push_back(at);
        for (auto enc : {TextEncoding::Utf8, TextEncoding::Windows1251}) {
            for (auto dir : {kToCyr, kToLat}) {
                ASSERT_EQ(ConvertInPieces(text, dir, enc, cuts), ConvertLayout(text, dir, enc))
                    << "round " << round;
            }
        }
    }
}

TEST(LayoutConverter, HoldsBackOnlyWhatMayBeginACharacter) {
    layout::LayoutConverter converter(kToLat, TextEncoding::Utf8);
    // The text already in the string must survive, which shows that Append and Finish add to their
    // output and do not replace it.
    std::string out = "kept:";
    converter.Append("\xD1\x80\xD0", out);  // р, and the first byte of another
    EXPECT_EQ(out, "kept:h");
    converter.Append("\xB9", out);  // й
    EXPECT_EQ(out, "kept:hq");
    converter.Append("\xE2", out);  // three bytes, in three chunks: №
    converter.Append("\x84", out);
    EXPECT_EQ(out, "kept:hq");
    converter.Append("\x96z\xD1", out);
    EXPECT_EQ(out, "kept:hq#z");
    converter.Finish(out);  // a beginning that never became a character passes as it is
    EXPECT_EQ(out, "kept:hq#z\xD1");
    // Had Finish passed the held D1 on but also kept it, this text would begin with a second stray
    // D1 before its h.
    converter.Append("\xD1\x80", out);  // ready for a new text
    converter.Finish(out);
    EXPECT_EQ(out, "kept:hq#z\xD1h");
}

// ---- Round trip ------------------------------------------------------------------

TEST(ConvertLayout, KeyTextComesBackAfterARoundTrip) {
    // The round trip holds for text made of keys, not for any text: a п already in the input would
    // pass the first conversion unchanged and come back as g. The first text has every key once,
    // in table order; the random ones vary which keys are neighbours.
    std::string keys;
    for (const auto& row : layout::LayoutTable) keys.push_back(static_cast<char>(row.key));
    std::mt19937 rng(7);
    std::vector<std::string> texts = {keys};
    for (int i = 0; i < 50; ++i) {
        std::string s;
        for (int k = 0; k < 40; ++k) s.push_back(keys[rng() % keys.size()]);
        texts.push_back(s);
    }
    for (const std::string& s : texts) {
        for (auto enc : {TextEncoding::Utf8, TextEncoding::Windows1251})
            EXPECT_EQ(ConvertLayout(ConvertLayout(s, kToCyr, enc), kToLat, enc), s) << s;
        // Copying byte by byte into UTF-16 units is right only for ASCII, which the keys are.
        const std::u16string u(s.begin(), s.end());
        EXPECT_EQ(ConvertLayout(ConvertLayout(u, kToCyr), kToLat), u) << s;
    }
}

TEST(DirectionOfLetters, MajorityOfLettersThenTheLastOne) {
    using layout::DirectionOfLetters;
    constexpr auto toCyrillic = ConversionDirection::LatinToCyrillic;
    constexpr auto toLatin = ConversionDirection::CyrillicToLatin;
    // The expected value is the direction to convert in, so mostly Latin letters give
    // LatinToCyrillic. Having a row in the table does not make a sign a letter: '№' and ':' both
    // have one, yet the text holding only them, digits and a bracket gives no direction.
    const struct {
        const char* text;
        std::optional<ConversionDirection> expected;
    } cases[] = {
        {"ghbdtn", toCyrillic},
        {"руддщ", toLatin},
        {"Ёж and", toCyrillic},        // three Latin letters against two
        {"ab вг", toLatin},            // a tie: the last letter decides
        {"вг ab", toCyrillic},
        {"12:00 №5 :)", std::nullopt},  // no letter at all
        {"café ї", toCyrillic},         // é and ї are letters of neither layout
        {"\xD1\xFF\xFFz", toCyrillic},  // bytes that are not text are no letter
    };
    for (const auto& c : cases) EXPECT_EQ(DirectionOfLetters(c.text), c.expected) << c.text;
}
