// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "WordAnalysis.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "Characters.h"

namespace layout::detail {
namespace {

// --- Characters ---------------------------------------------------------------

enum Script : unsigned char { kNoScript, kLatin, kCyrillic, kForeign };

// Which alphabet a character's letter belongs to; kForeign for letters of
// any other (accented Latin, other Cyrillic, Greek, ...) and combining marks.
constexpr Script ScriptOfAny(char32_t c) {
    if (c < 0x80) return chars::IsLatinLetter(c) ? kLatin : kNoScript;
    if (chars::IsRussianLetter(c)) return kCyrillic;
    if (chars::IsOtherLatinLetter(c) || (c >= 0x300 && c <= 0x1FFF) ||
        (c >= 0x2C00 && c <= 0x2DFF) || (c >= 0x3040 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDFF) ||
        (c >= 0xFE70 && c <= 0xFEFC) || (c >= 0xFF21 && c <= 0xFFDC) || (c >= 0x20000 && c <= 0x3FFFF))
        return kForeign;
    return kNoScript;
}

// Format characters that show nothing: the byte-order mark (which Windows
// editors and clipboards put first), zero-width space, joiners and marks,
// bidirectional controls, the word joiner and the soft hyphen.
constexpr bool IsInvisible(char32_t c) {
    return c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

constexpr bool IsUpper(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0x410 && c <= 0x42F) || c == 0x401; }
constexpr bool IsLower(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 0x430 && c <= 0x44F) || c == 0x451; }
constexpr bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// The script of each character of ASCII and the Cyrillic block, which are
// nearly every character of the texts this is for.
template <char32_t Base>
constexpr std::array<Script, 128> MakeScriptBlock() {
    std::array<Script, 128> t{};
    for (char32_t i = 0; i < 128; ++i) t[i] = ScriptOfAny(Base + i);
    return t;
}
constexpr std::array<Script, 128> kAsciiScript = MakeScriptBlock<0x000>();
constexpr std::array<Script, 128> kCyrillicScript = MakeScriptBlock<0x400>();

inline Script ScriptOf(char32_t c) {
    if (c < 0x80) return kAsciiScript[c];
    if (c - 0x400 < 0x80) return kCyrillicScript[c - 0x400];
    return ScriptOfAny(c);
}

using chars::OtherReading;

// A number with a Russian unit after it, as prices and measures are written
// in chat: "1500р", "3,5кг", "10мин".
bool IsAmount(const char32_t* o, std::size_t n) {
    static constexpr std::u32string_view kUnits[] = {U"р", U"руб", U"к", U"т", U"тыс", U"кг", U"г", U"м",
                                                     U"км", U"см", U"мм", U"л", U"мл", U"ч", U"мин", U"сек",
                                                     U"шт", U"млн", U"млрд"};
    std::size_t digits = 0;
    while (digits < n && (IsDigit(o[digits]) || (digits > 0 && (o[digits] == ',' || o[digits] == '.'))))
        ++digits;
    if (digits == 0 || !IsDigit(o[digits - 1])) return false;
    if (digits < n && o[digits] == '-') ++digits;  // "95-м"
    while (n > digits && std::u32string_view(U".,?!)").find(o[n - 1]) != std::u32string_view::npos) --n;  // "380р?"
    std::u32string unit(o + digits, o + n);
    for (char32_t& ch : unit)
        if (ch >= 0x410 && ch <= 0x42F) ch += 0x20;
    return std::find(std::begin(kUnits), std::end(kUnits), unit) != std::end(kUnits);
}

// Whether the word's letters stand alone, each beside a digit and no
// letter: "B2B", "A4", "4K", "H264".
bool SingleLettersAmongDigits(const char32_t* c, std::size_t n) {
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (ScriptOf(c[i]) == kNoScript) continue;
        const bool prevLetter = i > 0 && ScriptOf(c[i - 1]) != kNoScript;
        const bool nextLetter = i + 1 < n && ScriptOf(c[i + 1]) != kNoScript;
        const bool digit = (i > 0 && IsDigit(c[i - 1])) || (i + 1 < n && IsDigit(c[i + 1]));
        if (prevLetter || nextLetter || !digit) return false;
        any = true;
    }
    return any;
}

// A number with a letter English puts after numbers itself: "4K", "10k",
// "2x", "12V", "27in" (not л, ч, м, шт).
bool IsLatinMultiplier(const char32_t* c, std::size_t n) {
    std::size_t i = 0;
    while (i < n && (IsDigit(c[i]) || c[i] == '.' || c[i] == ',')) ++i;
    const std::u32string_view unit(c + i, n - i);
    return unit == U"k" || unit == U"K" || unit == U"x" || unit == U"X" || unit == U"v" || unit == U"V" ||
           unit == U"in";
}

// URLs, e-mail addresses, paths and identifiers: kept unless plainly garbled.
// `c` is the word as typed, `o` its other reading.
bool LooksLikeCode(const char32_t* c, const char32_t* o, std::size_t n) {
    if (IsAmount(o, n)) return false;
    std::size_t lastDot = n + 1;  // after the last '.', 0 for none; found at the first '@'
    for (std::size_t i = 0; i < n; ++i) {
        // Most characters are small Latin letters, for which only a digit or
        // a degree sign before them counts (the last test below).
        if (c[i] >= 'a' && c[i] <= 'z') {
            if (i > 0 && (IsDigit(c[i - 1]) || c[i - 1] == U'\u00B0')) return true;
            continue;
        }
        // A digit beside a letter that was punctuation ("v1.2", "2015,")
        if (ScriptOf(c[i]) == kNoScript && ScriptOf(o[i]) != kNoScript &&
            ((i > 0 && IsDigit(c[i - 1])) || (i + 1 < n && IsDigit(c[i + 1]))))
            return true;
        const bool inner = i > 0 && i + 1 < n;
        if (c[i] == '\\' || c[i] == '=') return true;
        if (inner && c[i] == '_' && c[i - 1] != '_' && c[i + 1] != '_') return true;
        if (inner && c[i] == '@') {
            if (lastDot > n) {
                lastDot = 0;
                for (std::size_t j = i; j < n; ++j)
                    if (c[j] == '.') lastDot = j + 1;
            }
            if (lastDot > i) return true;
        }
        if (i + 2 < n && c[i] == ':' && c[i + 1] == '/' && c[i + 2] == '/') return true;
        if (i > 0 && IsLower(c[i - 1]) && IsUpper(c[i])) return true;
        // A digit or a degree sign before a letter, a letter before a digit:
        // "v1.2", "25°C", "4K", "mp3"
        if (i > 0 && (((IsDigit(c[i - 1]) || c[i - 1] == U'\u00B0') && ScriptOf(c[i]) != kNoScript) ||
                      (ScriptOf(c[i - 1]) != kNoScript && IsDigit(c[i]))))
            return true;
    }
    if (n >= 4 && (c[0] | 0x20) == 'w' && (c[1] | 0x20) == 'w' && (c[2] | 0x20) == 'w' && c[3] == '.')
        return true;
    if (n > 1 && c[0] == '-' && (ScriptOf(c[1]) != kNoScript || c[1] == '-')) return true;  // an option
    const bool rooted = n > 1 && (c[0] == '/' || (c[0] == '~' && c[1] == '/'));
    return rooted && std::find(c + 1, c + n, U'/') != c + n && ScriptOf(c[n - 1]) != kNoScript;
}

// A hexadecimal number as code writes it, with any signs after it:
// "0x80070005", "0xDEADBEEF,". Its letters are digits, never a word typed on
// the wrong layout, whatever its line ("0ч80070005" is no text).
bool IsHexLiteral(const char32_t* c, std::size_t n) {
    if (n < 3 || c[0] != '0' || (c[1] | 0x20) != 'x') return false;
    const auto hex = [](char32_t ch) { return IsDigit(ch) || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'f'); };
    std::size_t i = 2;
    while (i < n && hex(c[i])) ++i;
    return i > 2 && std::all_of(c + i, c + n, [](char32_t ch) {
               return std::u32string_view(U",.;:?!)").find(ch) != std::u32string_view::npos;
           });
}

// An abbreviation of single Latin letters, each with its full stop, in or
// out of brackets: "d.w.z.", "e.g.,", "(z.B.". Converted, its stops would be
// the letter ю between the others ("вюцюяю"), which no Russian word is;
// Russian ones typed on US keys have slashes ("n/l/" is т.д.).
bool IsDottedAbbreviation(const char32_t* c, std::size_t n) {
    std::size_t i = n > 0 && c[0] == '(' ? 1 : 0, pairs = 0;
    for (; i + 1 < n && ScriptOf(c[i]) == kLatin && c[i + 1] == '.'; i += 2) ++pairs;
    return pairs >= 2 && std::all_of(c + i, c + n, [](char32_t ch) {
               return std::u32string_view(U",;:)").find(ch) != std::u32string_view::npos;
           });
}

// Emoticons, which either layout garbles into letters or signs: ":)" as
// "Ж)", ":D" as "ЖВ", "<3" as "Б3", "xD" as "чВ", ":)" as "^)".
bool IsEmoticon(const char32_t* r, std::size_t n) {
    if (n < 2 || n > 6) return false;
    // Every emoticon starts with one of these: most words are out at once.
    switch (r[0]) {
        case '<': case 'x': case 'X': case U'х': case U'Х': case '^': case ':': case ';': case '=': break;
        default: return false;
    }
    auto in = [](char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; };
    if (r[0] == '<' && std::all_of(r + 1, r + n, [](char32_t c) { return c == '3'; })) return true;  // "<3", "<333"
    if (n >= 2 && (r[0] == 'x' || r[0] == 'X') && std::all_of(r + 1, r + n, [](char32_t c) { return c == 'D'; }))
        return true;
    // The same typed on the Russian layout on purpose: "хД", "ХДД".
    if (n >= 2 && (r[0] == U'х' || r[0] == U'Х') && std::all_of(r + 1, r + n, [](char32_t c) { return c == U'Д'; }))
        return true;
    if (n == 3 && r[0] == '^' && (r[1] == '_' || r[1] == '.') && r[2] == '^') return true;
    std::size_t i = 0;
    if (i == n || !in(r[i], U":;=")) return false;
    ++i;
    if (i < n && in(r[i], U"-'^")) ++i;
    if (i == n) return false;
    return std::all_of(r + i, r + n, [&](char32_t c) { return in(c, U")(DPpOo3*|/\\[]"); });
}

// The letters that are words on their own: prepositions and conjunctions in
// Russian, the article and the pronoun in English. Other lone letters are
// rare in either language.
bool IsOneLetterWord(char32_t c, Language lang) {
    if (lang == Language::English) return c == 'a' || c == 'A' || c == 'I';
    return std::u32string_view(U"вВиИкКсСуУоОаАяЯ").find(c) != std::u32string_view::npos;
}

// The word's characters, without the invisible ones, and where each starts.
struct Chars {
    std::array<char32_t, kAutoMaxWordBytes> c;  // filled before use
    std::array<std::size_t, kAutoMaxWordBytes + 1> at;
    std::size_t n = 0;
    bool latin = false, cyrillic = false;
    bool hardSign = false;  // a ъ or Ъ, for HasBulgarianHardSign
    Alphabet foreign = Alphabet::None;  // of a letter outside Russian and English, when Decode stops at one
};

// The alphabet a letter outside Russian and English extends: accented Latin
// (ä, ß, ł, ç, ğ), or Cyrillic (і, ї, є, ґ, ў, қ, ј, љ); None for others.
constexpr Alphabet ForeignAlphabet(char32_t c) {
    if (c >= 0xC0 && c <= 0x24F) return Alphabet::Latin;
    if (c >= 0x400 && c <= 0x52F) return Alphabet::Cyrillic;
    return Alphabet::None;
}

// Decodes `word`; false when it cannot have another reading (invalid bytes,
// letters of another script).
bool Decode(std::string_view word, TextEncoding encoding, Chars& t) {
    const auto* s = reinterpret_cast<const unsigned char*>(word.data());
    for (std::size_t i = 0; i < word.size();) {
        char32_t cp = 0;
        std::size_t len = 1;
        if (encoding == TextEncoding::Utf8) {
            len = chars::DecodeUtf8(s + i, word.size() - i, cp);
            if (len == 0) return false;
        } else {
            cp = chars::From1251(s[i]);
        }
        if (cp < 0x80 || !IsInvisible(cp)) {
            switch (ScriptOf(cp)) {
                case kLatin: t.latin = true; break;
                case kCyrillic:
                    t.cyrillic = true;
                    t.hardSign = t.hardSign || cp == U'ъ' || cp == U'Ъ';
                    break;
                case kForeign: t.foreign = ForeignAlphabet(cp); return false;
                case kNoScript: break;
            }
            t.at[t.n] = i;
            t.c[t.n++] = cp;
        }
        i += len;
    }
    t.at[t.n] = word.size();
    return true;
}

// Whether a word typed in Cyrillic has a hard sign between two letters,
// the second not е, ё, ю, я, where Russian spelling never puts one and
// Bulgarian often does: "къде", "съм", "път", "България" are Bulgarian,
// not English typed on the Russian layout ("r]lt"). A hard sign at a
// word's end ("Коммерсантъ") is Russian of the old spelling, and one beside
// a sign or a letter that US keys type as a sign (х ъ ж э б ю) is a bracket
// of code typed on the wrong layout: "хшъхоъ" is [i][j].
bool HasBulgarianHardSign(const char32_t* c, std::size_t n) {
    const auto lower = [](char32_t ch) { return ch >= U'А' && ch <= U'Я' ? ch + 0x20 : ch; };
    const auto plain = [](char32_t ch) {  // a letter whose key is a letter on US keys too
        return ch >= U'а' && ch <= U'я' && std::u32string_view(U"хъжэбю").find(ch) == std::u32string_view::npos;
    };
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (lower(c[i]) != U'ъ') continue;
        const char32_t before = lower(c[i - 1]), after = lower(c[i + 1]);
        if (plain(before) && plain(after) && after != U'е' && after != U'я') return true;
    }
    return false;
}

// Marks the states whose text ends in a comma, from the last character of
// the word (`last`, starting at byte `lastAt`) as each state reads it.
void MarkCommas(WordReadings& w, char32_t last, std::size_t lastAt) {
    // Only a comma, or a key either layout types a comma with, can end in one.
    const bool typedComma = last == ',';
    const bool commaConverted[2] = {OtherReading(last, DirectionOf(StateOf(true, Language::English))) == ',',
                                    OtherReading(last, DirectionOf(StateOf(true, Language::Russian))) == ','};
    if (!typedComma && !commaConverted[0] && !commaConverted[1]) return;
    for (int s = 0; s < kStates; ++s) {
        StateReading& r = w.state[static_cast<std::size_t>(s)];
        if (r.cost >= kImpossible) continue;
        const bool converted = r.changes && r.begin <= lastAt && lastAt < r.end;
        r.endsInComma = converted ? commaConverted[s % 2] : typedComma;
    }
}

// Sets a state's reading unless it has a cheaper one.
void SetState(WordReadings& w, int state, int cost, bool changes, std::size_t begin, std::size_t end) {
    StateReading& r = w.state[static_cast<std::size_t>(state)];
    if (cost >= r.cost) return;
    r.cost = cost;
    r.changes = changes;
    r.begin = static_cast<std::uint16_t>(begin);
    r.end = static_cast<std::uint16_t>(end);
}

// Whether the token is one or two digits, a caret and one or two digits,
// with any signs after them: a time or a score ("19^30", "4^0", "7^45&").
bool IsCaretPair(const char32_t* c, std::size_t n) {
    std::size_t i = 0;
    while (i < n && i < 2 && IsDigit(c[i])) ++i;
    if (i == 0 || i + 1 >= n || c[i] != '^' || !IsDigit(c[i + 1])) return false;
    std::size_t j = i + 2;
    if (j < n && IsDigit(c[j])) ++j;
    for (; j < n; ++j)
        if (IsDigit(c[j])) return false;
    return true;
}

// A token without letters: each reading is weighed by the signs it holds
// (the model knows how often each follows a word), and it converts in the
// direction of its line when that changes it.
WordReadings AnalyseSigns(const Chars& t, std::size_t size, const WordCosts& costs) {
    WordReadings w;
    w.letters.lettersEnd = static_cast<std::uint16_t>(size);
    std::array<char32_t, kAutoMaxWordBytes> r;
    std::array<bool, kAutoMaxWordBytes> same;  // no layout types it otherwise: digits, hyphens, brackets
    bool any = false;
    for (std::size_t i = 0; i < t.n; ++i) {
        same[i] = OtherReading(t.c[i], ConversionDirection::LatinToCyrillic) == t.c[i] &&
                  OtherReading(t.c[i], ConversionDirection::CyrillicToLatin) == t.c[i];
        any = any || !same[i];
    }
    if (!any) return w;  // "2024", "-": nothing to convert
    const bool typedEmoticon = IsEmoticon(t.c.data(), t.n);
    // A question mark between digits is no number of either language: it is
    // the decimal comma typed on US keys ("98?7" is 98,7).
    bool oddNumber = false;
    std::size_t oddFirst = t.n, oddLast = 0;
    for (std::size_t i = 1; i + 1 < t.n; ++i)
        if (t.c[i] == '?' && IsDigit(t.c[i - 1]) && IsDigit(t.c[i + 1])) {
            oddNumber = true;
            oddFirst = std::min(oddFirst, i);
            oddLast = i;
        }
    // A caret between two short numbers is likelier a time or a score typed
    // on US keys than a power: enough for one alone ("22^30" is 22:30, "4^0"
    // is 4:0), not to turn a formula ("x = 2^10").
    const bool caretTime = IsCaretPair(t.c.data(), t.n);
    for (Language lang : {Language::English, Language::Russian}) {
        int typed = ReadingCost(lang, t.c.data(), same.data(), t.n, costs.model);
        if (typedEmoticon) typed = std::min(typed, costs.emoticon);
        SetState(w, StateOf(false, lang), typed, false, 0, 0);
        const int state = StateOf(true, lang);
        bool differs = false;
        for (std::size_t i = 0; i < t.n; ++i) {
            r[i] = OtherReading(t.c[i], DirectionOf(state));
            differs = differs || r[i] != t.c[i];
        }
        // A comma or a full stop after a number was typed as one, not as the
        // letter of its key: "18^00," is 18:00, (not 18:00б).
        std::size_t end = size;
        if (t.n >= 2 && (t.c[t.n - 1] == ',' || t.c[t.n - 1] == '.') && IsDigit(t.c[t.n - 2]) &&
            ScriptOf(r[t.n - 1]) != kNoScript) {
            r[t.n - 1] = t.c[t.n - 1];
            end = t.at[t.n - 1];
            differs = !std::equal(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(t.n), t.c.begin());
        }
        if (!differs) continue;
        // A letter glued to a digit ("3.14" as "3ю14", "20," as "20б") is no
        // word at all; like a lone letter of a word, "[" as х or ";" as ж
        // needs its line.
        std::size_t letters = 0;
        bool glued = false;
        for (std::size_t i = 0; i < t.n; ++i) {
            if (ScriptOf(r[i]) == kNoScript) continue;
            ++letters;
            glued = glued || (i > 0 && IsDigit(r[i - 1])) || (i + 1 < t.n && IsDigit(r[i + 1]));
        }
        if (glued) continue;
        // "№" goes before a number ("#5" is №5); "#" alone or before a sign
        // marks a comment or a heading, in either language.
        bool numberSign = false;
        for (std::size_t i = 0; i < t.n; ++i)
            numberSign = numberSign || (r[i] == U'\u2116' && (i + 1 == t.n || !IsDigit(r[i + 1])));
        if (numberSign) continue;
        int converted = ReadingCost(lang, r.data(), same.data(), t.n, costs.model);
        if (letters == 1) converted += costs.loneLetter;
        // Signs alone are weak evidence: they follow a garbled line, but never
        // turn a correct one ("(//)" stays in Russian, "20?" alone stays).
        converted = std::max(converted, typed - costs.signEvidence);
        // Except what is plainly one thing typed on the wrong layout: an
        // emoticon that was no emoticon as typed ("^)" is :)), a decimal
        // comma typed as a question mark.
        if (!typedEmoticon && IsEmoticon(r.data(), t.n)) converted = std::min(converted, costs.emoticon);
        if (oddNumber) converted -= costs.codeShape;
        if (caretTime && lang == Language::Russian) converted -= costs.signEvidence;
        SetState(w, state, converted + costs.convertBias, true, 0, end);
        w.hasOther = true;
    }
    // Only the decimal comma, when the signs around the number were typed
    // right: "317?60," is 317,60,.
    if (oddNumber) {
        const int typed = w.state[StateOf(false, Language::Russian)].cost;
        SetState(w, StateOf(true, Language::Russian), typed - costs.signEvidence - costs.codeShape + costs.convertBias,
                 true, t.at[oddFirst], t.at[oddLast + 1]);
        w.hasOther = true;
    }
    if (w.hasOther) MarkCommas(w, t.c[t.n - 1], t.at[t.n - 1]);
    return w;
}

// --- A word with letters, in stages ---------------------------------------------
//
// Decode (above), then: its letters either way (ReadLetters); what the model
// makes of each reading (WeighReadings); what the dictionary knows of them
// (WeighEvidence); the shapes of codes, numbers and emoticons
// (AdjustForShape); the states that keep its letters (AddKeptLetters).

// What the letters of a word are, as typed and in its other reading.
struct Letters {
    const char32_t* c;  // the word as typed
    std::size_t n;
    Script script;  // of its letters as typed
    Language typed, other;
    ConversionDirection toOther;
    std::size_t first, last;  // its first and last letter as typed
    // An English possessive after a Russian name typed on US keys keeps its
    // "'s" ("Vfrcbv's place" is "Максим's place"): only the characters
    // before `stem` may convert.
    bool possessive;
    std::size_t stem;
    // The other reading's letters, which may start or end at a sign typed as
    // a letter (">kz" is "Юля", ",jho" is "борщ"); none when otherLetters
    // is false.
    bool otherLetters;
    std::size_t otherFirst, otherLast;
    // The other reading has a letter anywhere: otherLetters, or the "'s" of
    // a possessive, which reads as "эы".
    bool otherHasLetter;
    std::ptrdiff_t capitals;  // between first and last
    bool oneRun;              // nothing but letters between first and last
    bool acronym;             // two to five capitals and no small letter
    bool code;                // typed on Latin keys, it looks like a URL, path or identifier (LooksLikeCode)
    bool codeSigns;           // it holds a sign of options, calls and code names: - ( # +
    std::array<char32_t, kAutoMaxWordBytes> whole;  // the other reading
    std::array<bool, kAutoMaxWordBytes> same;       // the character the same in both
};

// The signs of options, calls, code names and format directives, - ( # + %,
// as a mask of the characters below 64.
constexpr std::uint64_t kCodeSigns = std::uint64_t{1} << '-' | std::uint64_t{1} << '(' | std::uint64_t{1} << '#' |
                                     std::uint64_t{1} << '+' | std::uint64_t{1} << '%';

Letters ReadLetters(const Chars& t) {
    Letters l;
    l.c = t.c.data();
    l.n = t.n;
    const char32_t* c = l.c;
    const std::size_t n = l.n;
    l.script = t.latin ? kLatin : kCyrillic;
    l.typed = t.latin ? Language::English : Language::Russian;
    l.other = OtherLanguage(l.typed);
    l.toOther = DirectionOf(StateOf(true, l.other));
    l.first = 0;
    l.last = n - 1;
    while (ScriptOf(c[l.first]) != l.script) ++l.first;
    while (ScriptOf(c[l.last]) != l.script) --l.last;
    l.possessive = t.latin && n >= 4 && (c[n - 2] == '\'' || c[n - 2] == U'\u2019') &&
                   (c[n - 1] == 's' || c[n - 1] == 'S') && ScriptOf(c[n - 3]) == kLatin;
    l.stem = l.possessive ? n - 2 : n;
    const Script otherScript = l.script == kLatin ? kCyrillic : kLatin;
    l.otherFirst = 0;
    l.otherLast = n;
    l.codeSigns = false;
    l.capitals = 0;
    bool small = false;  // a small letter between first and last
    bool signs = false;  // a character that is no letter between them
    // One pass for all of it: this runs for every word.
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t ch = c[i];
        const char32_t o = OtherReading(ch, l.toOther);
        l.whole[i] = o;
        l.same[i] = ch == o;
        l.codeSigns = l.codeSigns || (ch < 64 && (kCodeSigns >> ch & 1));
        if (i < l.stem && ScriptOf(o) == otherScript) {
            if (l.otherLast == n) l.otherFirst = i;
            l.otherLast = i;
        }
        if (i >= l.first && i <= l.last) {
            const bool upper = IsUpper(ch), lower = IsLower(ch);
            l.capitals += upper;
            small = small || lower;
            signs = signs || !(upper || lower);
        }
    }
    l.otherLetters = l.otherLast != n;
    l.otherHasLetter = l.otherLetters || l.possessive;
    l.acronym = l.capitals >= 2 && l.capitals <= 5 && !small;
    l.oneRun = !signs;
    l.code = t.latin && LooksLikeCode(c, l.whole.data(), n);
    return l;
}

// The two readings as the model weighs them: as typed, and the best of the
// converted ones.
struct Readings {
    int typed;
    int converted;
    std::size_t convertBegin, convertEnd;  // the bytes the converted one converts
    std::size_t lettersEnd;                // the character after its letters
};

Readings WeighReadings(const Chars& t, const Letters& l, const WordCosts& costs) {
    const char32_t* c = l.c;
    const std::size_t n = l.n;
    const bool* same = l.same.data();
    Readings r;
    r.typed = ReadingCost(l.typed, c, same, n, costs.model);
    // A letter between digits that the other layout types as a sign is a
    // time or a number typed on the wrong layout: "7Ж30", "3ю50".
    if (!l.otherHasLetter)
        for (std::size_t i = 1; i + 1 < n; ++i)
            if (IsDigit(c[i - 1]) && ScriptOf(c[i]) != kNoScript && IsDigit(c[i + 1])) {
                r.typed += costs.codeShape;
                break;
            }
    if (IsEmoticon(c, n)) r.typed = std::min(r.typed, costs.emoticon);  // "xD", ":P"

    // The whole word converted, or only from its first to its last letter,
    // since the punctuation before, after or both may have been typed on the
    // right layout: "ghbdtn," is "привет,". Any part of the signs before and
    // after the letters may have been typed right and be kept ("pyf.," is
    // "знаю,": its "." is ю, its "," a comma).
    r.converted = ReadingCost(l.other, l.whole.data(), same, n, costs.model);
    r.convertBegin = 0;
    r.convertEnd = t.at[n];
    r.lettersEnd = l.otherLetters ? std::max(l.last, l.otherLast) + 1 : l.last + 1;
    // Signs typed right are a few at either end: only the cuts within
    // kEdgeSigns of the letters are tried, besides none at all, so that the
    // work stays linear in the word's length (a word of 126 signs around one
    // letter would otherwise be weighed 16,000 times).
    constexpr std::size_t kEdgeSigns = 4;
    const auto tried = [](std::size_t at, std::size_t edge, std::size_t inner) {
        return at == edge || (at > inner ? at - inner : inner - at) <= kEdgeSigns;
    };
    std::array<char32_t, kAutoMaxWordBytes> mid;  // filled before use
    for (std::size_t b = 0; b <= l.first; ++b) {
        if (!tried(b, 0, l.first)) continue;
        for (std::size_t e = l.last + 1; e <= n; ++e) {
            if (!tried(e, n, l.last + 1)) continue;
            if (b == 0 && e == n) continue;  // the whole word, above
            bool differs = false;  // something kept that the layouts type differently
            for (std::size_t i = 0; i < n && !differs; ++i) differs = (i < b || i >= e) && !same[i];
            if (!differs) continue;
            for (std::size_t i = 0; i < n; ++i) mid[i] = i >= b && i < e ? l.whole[i] : c[i];
            // A comma typed after a word on US keys is a comma: on those keys
            // the Russian comma is "?", and "," the key of б, which seldom
            // ends a word; so "ytf, not yet" is "неа, not yet".
            const bool comma = t.latin && b == 0 && e + 1 == n && c[e] == ',';
            const int cost = ReadingCost(l.other, mid.data(), same, n, costs.model) + (comma ? 0 : costs.keepEdges);
            if (cost < r.converted) {
                r.converted = cost;
                r.convertBegin = t.at[b];
                r.convertEnd = t.at[e];
                r.lettersEnd = e;
            }
        }
    }
    if (l.possessive) {
        const int cost = ReadingCost(l.other, l.whole.data(), same, l.stem, costs.model);
        if (cost < r.converted) {
            r.converted = cost;
            r.convertBegin = 0;
            r.convertEnd = t.at[l.stem];
        }
    }
    return r;
}

// The short commands and acronyms of everyday work that chat in Russian
// names in Latin letters, written for this program from the commands of
// coreutils, procps, openssh and the package managers and from the roles
// and terms of software teams: two or three letters each, in small
// letters. The dictionary knows most of them, but too rarely or too
// shortly for their letters alone to carry a conversion.
bool IsShortTechWord(const char32_t* w, std::size_t n) {
    static constexpr std::u32string_view kWords[] = {
        // commands
        U"ls", U"cd", U"id", U"rm", U"du", U"df", U"ps", U"cp", U"mv", U"ln", U"vi", U"wc", U"dd", U"su",
        U"ssh", U"scp", U"npm", U"pip", U"apt", U"git", U"vim", U"sed", U"awk", U"cat", U"top", U"tar", U"dnf",
        U"yum", U"gcc", U"pwd", U"env", U"kill",
        // roles and terms of teams
        U"pr", U"mr", U"qa", U"pm", U"po", U"cv", U"ui", U"ux", U"hr", U"ci", U"cd", U"os", U"vm", U"db",
        U"api", U"sdk", U"ide", U"cli", U"vpn", U"dns", U"ssl", U"url", U"sql", U"css", U"cto", U"ceo",
    };
    // The words packed a byte a letter, sorted, for a binary search.
    static constexpr auto kKeys = [] {
        std::array<std::uint32_t, std::size(kWords)> keys{};
        for (std::size_t i = 0; i < keys.size(); ++i)
            for (const char32_t ch : kWords[i]) keys[i] = keys[i] << 8 | static_cast<std::uint32_t>(ch);
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    if (n < 2 || n > 4) return false;
    std::uint32_t key = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (w[i] >= 0x80) return false;
        key = key << 8 | static_cast<std::uint32_t>(w[i] | 0x20);
    }
    return std::binary_search(kKeys.begin(), kKeys.end(), key);
}

// The commonest words of the Cyrillic languages beside Russian that are
// written with Russian's letters alone but are no Russian words, so that
// nothing else in a line marks its language: "це", "хто", "ви", "якщо"
// (Ukrainian), "какво", "утре", "сте" (Bulgarian), "шта", "данас"
// (Serbian), "гэта", "яшчэ" (Belarusian), "зошто", "денес" (Macedonian).
// Written for this program from the pronouns, conjunctions, question
// words, adverbs of time and place, and forms of "be", "want", "can" and
// "know" of each language's grammar, less the words Russian spells the same
// (the dictionary keeps those as Russian anyway). In small letters, sorted.
bool IsKinWord(const char32_t* w, std::size_t n) {
    static constexpr std::u32string_view kWords[] = {
        // Ukrainian
        U"або", U"але", U"багато", U"бачиш", U"бачу", U"бо", U"буде", U"будемо", U"був", U"була", U"було",
        U"були", U"вдома", U"вже", U"ви", U"вибач", U"вибачте", U"вона", U"вони", U"воно", U"гаразд", U"гарно",
        U"де", U"додому", U"дуже", U"дякую", U"завжди", U"звичайно", U"зробити", U"зробив", U"його", U"йому",
        U"каже", U"кава", U"кави", U"куди", U"мабуть", U"мене", U"ми", U"можна", U"напевно", U"поки", U"робити",
        U"робиш", U"роблю", U"сказав", U"справи", U"також", U"тепер", U"теж", U"ти", U"тобто", U"трохи",
        U"треба", U"хвилин", U"хвилину", U"хочете", U"хочеш", U"хто", U"це", U"цей", U"цим", U"цього", U"цю",
        U"ця", U"чекаю", U"чи", U"чого", U"чому", U"що", U"щоб", U"щось", U"який", U"яка", U"яке", U"якщо",
        // Belarusian
        U"ведаю", U"вось", U"гэта", U"гэты", U"дзе", U"дзякуй", U"ён", U"няма", U"трэба", U"ужо",
        U"хачу", U"яна", U"яны", U"яшчэ",
        // Bulgarian
        U"ако", U"аз", U"вие", U"винаги", U"днес", U"дойда", U"здравей", U"здрасти", U"знаеш", U"знам",
        U"защо", U"защото", U"искам", U"какво", U"като", U"кога", U"които", U"който", U"което", U"която",
        U"малко", U"мога", U"нещо", U"никога", U"ние", U"нищо", U"обичам", U"още", U"са", U"сега", U"си",
        U"сме", U"сте", U"така", U"тези", U"това", U"трябва", U"тя", U"утре", U"хайде", U"хубаво", U"ще",
        // Serbian
        U"био", U"била", U"било", U"бити", U"волим", U"данас", U"желим", U"зашто", U"када", U"како", U"лепо",
        U"мислим", U"нешто", U"ништа", U"овде", U"посао", U"смо", U"увек", U"шта",
        // Macedonian
        U"благодарам", U"денес", U"зошто", U"каде", U"многу", U"сакам",
    };
    // Each word packed six bits a letter (а to я 1 to 32, ё 33), sorted, for
    // a binary search; ten letters at most.
    constexpr auto pack = [](const char32_t* letters, std::size_t count) -> std::uint64_t {
        std::uint64_t key = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char32_t ch = letters[i];
            if (ch >= U'А' && ch <= U'Я') ch += 0x20;
            if (ch == U'Ё') ch = U'ё';
            const std::uint64_t code = ch >= U'а' && ch <= U'я' ? ch - U'а' + 1 : ch == U'ё' ? 33 : 0;
            if (code == 0) return 0;
            key = key << 6 | code;
        }
        return key;
    };
    static constexpr std::size_t kMaxLetters = 10;
    static constexpr auto kKeys = [&] {
        std::array<std::uint64_t, std::size(kWords)> keys{};
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = pack(kWords[i].data(), kWords[i].size());
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    static_assert(std::all_of(std::begin(kWords), std::end(kWords),
                              [](std::u32string_view word) { return !word.empty() && word.size() <= kMaxLetters; }));
    static_assert(std::all_of(kKeys.begin(), kKeys.end(), [](std::uint64_t k) { return k != 0; }),
                  "every kin word is in small Russian letters");
    // The first two letters of kin words, as a set of 12-bit keys: most
    // words typed in Cyrillic are ruled out by these alone.
    static constexpr auto kStarts = [&] {
        std::array<std::uint64_t, 64> starts{};
        for (const std::u32string_view word : kWords) {
            const std::uint64_t start = pack(word.data(), std::min<std::size_t>(word.size(), 2));
            starts[start >> 6] |= std::uint64_t{1} << (start & 63);
        }
        return starts;
    }();
    if (n == 0 || n > kMaxLetters) return false;
    const std::uint64_t start = pack(w, std::min<std::size_t>(n, 2));
    if (!(kStarts[start >> 6] >> (start & 63) & 1)) return false;
    const std::uint64_t key = pack(w, n);
    return key != 0 && std::binary_search(kKeys.begin(), kKeys.end(), key);
}

// What the dictionary knows of the letters either way, and what that takes
// off each reading. A word of the dictionary, a name or a chat word on one
// side and none on the other is the plainest evidence there is: it carries
// a word typed alone on the wrong layout ("have you met Jktu" is "Олег").
struct Evidence {
    // The readings are near enough for a line to choose between them; words
    // further apart are not looked up: the answer would not change their
    // choice, and the look-ups are a good part of the time.
    bool close;
    WordInfo typedWord, otherWord;
    std::size_t otherFirst, otherLast;  // the letters of otherWord in the other reading
    int typedBonus, otherBonus;         // taken off each reading's cost
};

Evidence WeighEvidence(const Letters& l, const Readings& r, const WordCosts& costs) {
    const char32_t* c = l.c;
    Evidence e;
    e.close = std::abs(r.typed - r.converted) < costs.knownReach;
    e.typedWord = e.close || IsUpper(c[l.first]) ? LookUpWord(l.typed, c + l.first, l.last + 1 - l.first, costs.model)
                                                 : WordInfo{};
    e.otherFirst = l.otherFirst;
    e.otherLast = l.otherLast;
    const bool lookOther = l.otherLetters && (e.close || l.acronym);
    e.otherWord = lookOther ? LookUpWord(l.other, l.whole.data() + l.otherFirst, l.otherLast + 1 - l.otherFirst,
                                         costs.model)
                            : WordInfo{};
    // Else over the letters as typed, when a sign after them is a letter
    // on the other layout that was typed as a sign: "Ceplfkm," is Суздаль,.
    if (lookOther && !e.otherWord.known && (l.otherFirst != l.first || l.otherLast != l.last)) {
        const WordInfo inner = LookUpWord(l.other, l.whole.data() + l.first, l.last + 1 - l.first, costs.model);
        if (inner.known) {
            e.otherWord = inner;
            e.otherFirst = l.first;
            e.otherLast = l.last;
        }
    }
    // Only words of three letters or more are evidence.
    const bool typedEvidence = e.close && l.last - l.first >= 2;
    const bool otherEvidence = e.close && l.otherLetters && e.otherLast - e.otherFirst >= 2;
    // A short command or acronym of everyday work typed on the Russian
    // layout, unknown as typed ("ЗК" is PR, "ды" ls, "ыыр" ssh), is as
    // plain as a known word.
    // A word of a Cyrillic language beside Russian, in small letters or
    // with a capital first: "ви хочете" is Ukrainian, not "db" typed on the
    // Russian layout; its line decides whether it was garbled English.
    const bool kin = e.close && l.script == kCyrillic && !e.typedWord.known && l.oneRun && l.capitals <= 1 &&
                     (l.capitals == 0 || IsUpper(c[l.first])) && IsKinWord(c + l.first, l.last + 1 - l.first);
    const bool tech = !kin && e.close && l.script == kCyrillic && !e.typedWord.known && l.otherLetters &&
                      e.otherFirst == l.first && e.otherLast == l.last &&
                      IsShortTechWord(l.whole.data() + l.first, l.last + 1 - l.first);
    e.typedBonus = typedEvidence && e.typedWord.known && !e.otherWord.known ? costs.knownWord : 0;
    // An acronym typed in capitals that its language knows as one ("ИП",
    // "PDF") is kept unless its line says otherwise, even when its letters
    // read as a commoner word of the other language.
    if (l.acronym && e.typedWord.abbreviation) e.typedBonus += costs.knownAcronym;
    if (kin) e.typedBonus += costs.kinWord;
    // A name or an abbreviation typed all in lowercase ("ehf") does not
    // count as known against a known word as converted ("ура"); nor does a
    // word whose other reading starts at a sign typed before it as a letter:
    // "<the!" is "Беру!", not "the" after a bracket.
    const bool typedKnown = e.typedWord.known &&
                            !(l.capitals == 0 && (e.typedWord.name || e.typedWord.abbreviation)) &&
                            !(l.otherLetters && e.otherFirst < l.first);
    // Known converted and unknown as typed is worth more than the other way
    // round: an unknown string is rarely typed on purpose, and such a word
    // typed alone inside a line of the other language ("закрыл задачу в
    // ошкф", "have you met Jktu") must pay for two switches of layout and
    // two of language. Not so for a word of several capitals, an acronym or
    // a brand, which either layout types as a string no dictionary holds
    // ("HFT", "PDFs"), nor for a short lowercase word, which a rare word or a
    // word of old spelling often reads as, unless that is an abbreviation
    // ("в зва" is pdf) or common (ики is brb). So is an acronym unknown as
    // typed whose letters are a known word or acronym of the other language:
    // "нужен МЗТ" is VPN. Not so for Latin capitals: those no dictionary
    // holds are as often an English acronym of their own as a Russian one
    // typed on US keys ("the XDR format" is no ЧВК); the line decides.
    e.otherBonus = tech ? costs.knownOther : 0;
    if (!tech && otherEvidence && e.otherWord.known && !typedKnown && !(l.script == kLatin && l.acronym)) {
        e.otherBonus = costs.knownWord;
        if (l.capitals <= 1 && (e.otherLast - e.otherFirst >= 3 || IsUpper(l.whole[e.otherFirst]) ||
                                e.otherWord.abbreviation || e.otherWord.cost <= costs.commonWord))
            e.otherBonus += costs.knownOther;
        else if (l.acronym && !e.typedWord.known)
            e.otherBonus += costs.knownOther;
        if (l.capitals == 1 && IsUpper(c[l.first]) && e.otherWord.name && !e.typedWord.known)
            e.otherBonus += costs.knownName;
    }
    return e;
}

// The final costs of the two readings, after the shapes that are no words:
// emoticons, lone letters, codes and amounts.
struct Costs {
    int typed, converted;
    std::size_t convertBegin, convertEnd;
};

Costs AdjustForShape(const Chars& t, const Letters& l, const Readings& r, const Evidence& e,
                     const WordCosts& costs) {
    const char32_t* c = l.c;
    const std::size_t n = l.n;
    Costs k{r.typed - e.typedBonus, r.converted, r.convertBegin, r.convertEnd};
    if (IsEmoticon(l.whole.data(), n) && !IsEmoticon(c, n)) k.converted = std::min(k.converted, costs.emoticon);
    k.converted -= e.otherBonus;
    // A string that neither dictionary holds, but whose letters read far
    // better converted, is a word typed on the wrong layout: a brand or a
    // word no list has ("смонтируй в сфзсге" is capcut, "we brought back
    // xehx[tkf" is чурчхела). On the tuning parts no correctly typed word of
    // four letters or more reads better converted by more than 7 nats, and
    // most garbled ones do by more than 20.
    const int shape = k.typed - k.converted - costs.shapeEvidence;
    if (e.close && shape > 0 && !e.typedWord.known && !e.otherWord.known && l.otherLetters &&
        e.otherLast - e.otherFirst >= 3)
        k.converted -= std::min(Share(shape, costs.shapeFactor), costs.shapeCap);
    k.converted += costs.convertBias;
    // A lone letter says little about its language; it needs its neighbours'
    // plain support ("b" for и in a garbled line, not "р" in an English one).
    // Not so when it was a sign: "7Ж30" is "7:30".
    if (l.first == l.last && l.otherHasLetter && !IsOneLetterWord(l.whole[l.first], l.other))
        k.converted += costs.loneLetter;
    if (l.code) {
        // Single letters between digits are no words in either reading
        // ("B2B", "A4", "4K" are not "И2И", "Ф4", "4Л"), though a Russian
        // one-letter word would weigh as one.
        if (SingleLettersAmongDigits(c, n)) k.typed = std::min(k.typed, k.converted);
        k.converted += costs.codeShape;
    }
    // A number with a Russian unit ("500h" is 500р) is likelier than the
    // same with a Latin letter, a price in roubles most of all; a line of
    // English keeps it. A comma typed after it on US keys is a comma:
    // "1490h," is 1490р,.
    const std::size_t amount = t.latin && n > 2 && c[n - 1] == ',' ? n - 1 : n;
    if (t.latin && IsAmount(l.whole.data(), amount) && !IsLatinMultiplier(c, amount)) {
        k.converted = std::min(k.converted, k.typed - costs.amountEvidence + costs.convertBias);
        if (amount < n) {  // the comma stays one, whatever else "рб" could be
            k.convertBegin = 0;
            k.convertEnd = t.at[amount];
        }
    }
    return k;
}

// Either language, converted: the letters kept. In a line of the other
// language the signs after them are converted too, unless that makes them
// letters: a brand typed on US keys inside garbled Russian was typed right
// by chance, its comma was not ("Telegram?" is "Telegram,"). In a line of
// its own language the word was typed after a switch of layout, and so was
// what follows it. Names and brands have more than one letter; a lone one
// kept would be a letter of the other alphabet. Acronyms (two to five
// capitals) are kept across languages more often than names: "PDF", "HDMI"
// and "МТС" in either text.
void AddKeptLetters(const Chars& t, const Letters& l, const Evidence& e, int typedCost, const WordCosts& costs,
                    WordReadings& w) {
    if (l.first == l.last) return;
    int keep = costs.keepLetters;
    // A known English word capitalised inside a line of the other language
    // ("Steam", "Apple") is most likely a name.
    const bool capitalised = t.latin && e.typedWord.known && l.capitals == 1 && IsUpper(l.c[l.first]);
    if (e.typedWord.name || e.typedWord.abbreviation || capitalised) keep = costs.keptName;
    // Russian text is full of Latin acronyms, English text seldom holds
    // Cyrillic ones: "взял DJI на прокат" is no ВОШ.
    else if (l.acronym && !e.otherWord.abbreviation)
        keep = t.latin ? costs.keptLatinAcronym : costs.keptCyrillicAcronym;
    const int kept = typedCost + keep + costs.convertBias;
    bool changes = false, letters = false;
    for (std::size_t i = l.last + 1; i < l.n; ++i) {
        const char32_t r = OtherReading(l.c[i], l.toOther);
        changes = changes || r != l.c[i];
        letters = letters || ScriptOf(r) != kNoScript;
    }
    // The signs after the letters weigh about the same either way; the line
    // decides.
    SetState(w, KeptLettersState(l.other), kept, changes && !letters, t.at[l.last + 1], t.at[l.n]);
    SetState(w, KeptLettersState(l.typed), kept, false, 0, 0);
}

// Tokens typed on Latin keys that are no word of either language, whatever
// their letters read as: hashes and keys, numbers with letters in them ("250D", "v1.2",
// "x86_64"), codes ("C#", "F#", "C++"), options ("-d", "(-r)",
// "--force"), URLs, addresses, paths and identifiers. Not an amount ("500h"
// is 500р, "1500р") nor a time whose letters are signs ("7Ж30").
bool IsNonWord(const Letters& l, const WordCosts& costs) {
    const char32_t* c = l.c;
    const std::size_t n = l.n;
    // Typed in Cyrillic, a code's capitals may be signs typed with Shift
    // ("уккщкЖ" is "error:"), its digits a number's ("шз2л" is ip2k): only
    // Latin keys are weighed.
    if (l.script != kLatin) return false;
    bool shape = l.code;
    if (!shape && !l.codeSigns) return false;
    // A key chord: "C-x", "M-x", "(C-v)".
    const char32_t* key = std::find_if(c, c + n, [](char32_t ch) { return ScriptOf(ch) != kNoScript; });
    shape = shape || (key + 2 < c + n && IsUpper(key[0]) && key[1] == '-' && ScriptOf(key[2]) != kNoScript &&
                      (key == c || ScriptOf(key[-1]) == kNoScript));
    // A call: letters, then arguments in brackets ("gsub(r,s,t)"; not a
    // plural, "file(s)").
    const char32_t* open = std::find(c, c + n, U'(');
    shape = shape || (open != c && open + 3 < c + n && ScriptOf(open[-1]) != kNoScript && c[n - 1] == ')');
    for (std::size_t i = 1; i < n && !shape; ++i)
        shape = (c[i] == '#' || c[i] == '+') && ScriptOf(c[i - 1]) != kNoScript;
    // A format directive: "%d", "%-5s", "%02x", "%c,".
    if (c[0] == '%') {
        std::size_t i = 1;
        while (i < n && (IsDigit(c[i]) || c[i] == '-' || c[i] == '+' || c[i] == '.' || c[i] == '#')) ++i;
        shape = shape || (i < n && ScriptOf(c[i]) == kLatin);
    }
    std::size_t dash = 0;  // an option, after any brackets or quotes: "-d", "(-r)", "--force"
    while (dash < n && (c[dash] == '(' || c[dash] == '[' || c[dash] == '"' || c[dash] == '\'')) ++dash;
    shape = shape || (dash + 1 < n && c[dash] == '-' && (ScriptOf(c[dash + 1]) != kNoScript || c[dash + 1] == '-'));
    const std::size_t amount = n > 2 && c[n - 1] == ',' ? n - 1 : n;  // "1490h," is 1490р,
    if (!shape || !l.otherHasLetter || IsAmount(l.whole.data(), amount) || IsEmoticon(c, n) ||
        IsEmoticon(l.whole.data(), n))
        return false;
    // Unless its converted letters are words, each of two letters or more:
    // "ht;bv_nhfypfrwbb" is режим_транзакции, "BVZ_<L" ИМЯ_БД.
    bool words = false;
    for (std::size_t i = 0; i < n;) {
        if (ScriptOf(l.whole[i]) == kNoScript || ScriptOf(l.whole[i]) == l.script) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && ScriptOf(l.whole[j]) != kNoScript && ScriptOf(l.whole[j]) != l.script) ++j;
        if (j - i < 2 || !LookUpWord(l.other, l.whole.data() + i, j - i, costs.model).known) return true;
        words = true;
        i = j;
    }
    return !words;
}

// What the line asks of a word's letters as typed.
LetterTraits DescribeLetters(const Chars& t, const Letters& l, const Evidence& e, std::size_t lettersEnd,
                             const WordCosts& costs) {
    const char32_t* c = l.c;
    const std::size_t n = l.n;
    LetterTraits a;
    a.lettered = true;
    a.typedLanguage = l.typed;
    a.lettersEnd = static_cast<std::uint16_t>(t.at[lettersEnd]);
    a.commaAfter = lettersEnd + 1 == n && c[n - 1] == ',';
    a.startsLower = IsLower(c[l.first]);
    // Not when the sign is a letter's key on the other layout: "gthtpdjy." is "перезвоню".
    a.sentenceEnd = l.last + 1 < n && std::all_of(c + l.last + 1, c + n, [&](char32_t ch) {
        return (ch == '.' || ch == '?' || ch == '!' || ch == U'\u2026') &&
               ScriptOf(OtherReading(ch, l.toOther)) == kNoScript;
    });
    a.oneRun = l.capitals <= 1 && l.oneRun;
    a.nonWord = (l.code || l.codeSigns) && IsNonWord(l, costs);
    bool digitAfter = false;
    for (std::size_t i = n; a.nonWord && i-- > l.last + 1;) {
        a.signInNumber = a.signInNumber || (!l.same[i] && digitAfter);
        digitAfter = digitAfter || IsDigit(c[i]);
    }
    a.capitalsOnly = n <= 3 && std::all_of(c, c + n, IsUpper);
    if (l.first != l.last && !l.acronym) return a;
    // A lone letter or an acronym, whose other reading has the same letters
    // (not "JU\"", which is ОГЭ; a comma after it is a comma: "план B,"),
    // no digit, and is no emoticon ("Ж)" is ":)").
    const bool sameLetters = l.otherLetters && l.otherFirst == l.first && l.otherLast >= l.last &&
                             std::all_of(c + l.last + 1, c + l.otherLast + 1, [](char32_t ch) { return ch == ','; });
    if (!sameLetters || std::any_of(c, c + n, IsDigit) || IsEmoticon(l.whole.data(), n)) return a;
    // An acronym unknown as typed whose letters read as a word or acronym of
    // the other language is none (ЗДГП is PLUG); Latin capitals in Cyrillic
    // text must read as a Russian abbreviation or a listed or common word
    // (TUHY is ЕГРН, BYY ИНН; FHS is no АРЫ).
    const bool otherForm = e.otherWord.known && (l.script == kCyrillic || e.otherWord.abbreviation ||
                                                  e.otherWord.cost <= costs.acronymWord);
    a.shortForm = l.first == l.last || e.typedWord.known || !otherForm;
    a.oneLetterWord = l.first == l.last && IsOneLetterWord(l.whole[l.first], l.other);
    return a;
}

}  // namespace

WordCosts WordCosts::From(const AutoLayoutSettings& s) {
    WordCosts c;
    c.model = ModelCosts::From(s);
    c.convertBias = CostUnits(s.convertBias);
    c.keepEdges = CostUnits(s.keepEdgesCost);
    c.loneLetter = CostUnits(s.loneLetterCost);
    c.emoticon = CostUnits(s.emoticonCost);
    c.knownWord = CostUnits(s.knownWordBonus);
    c.knownOther = CostUnits(s.knownOtherBonus);
    c.knownName = CostUnits(s.knownNameBonus);
    c.knownAcronym = Share(c.knownWord, s.knownAcronymShare);
    c.kinWord = CostUnits(s.kinWordBonus);
    c.knownReach = CostUnits(s.knownWordReach);
    c.commonWord = CostUnits(s.commonWord);
    c.acronymWord = CostUnits(s.acronymWord);
    c.shapeEvidence = CostUnits(s.shapeEvidence);
    c.shapeFactor = s.shapeFactor;
    c.shapeCap = CostUnits(s.shapeCap);
    c.codeShape = CostUnits(s.codeShapeCost);
    c.amountEvidence = CostUnits(s.amountEvidence);
    c.signEvidence = CostUnits(s.signEvidence);
    c.keepLetters = CostUnits(s.keepLettersCost);
    c.keptName = Share(c.keepLetters, s.keptNameShare);
    c.keptLatinAcronym = Share(c.keepLetters, s.keptLatinAcronymShare);
    c.keptCyrillicAcronym = Share(c.keepLetters, s.keptCyrillicAcronymShare);
    return c;
}

WordReadings AnalyseWord(std::string_view word, TextEncoding encoding, const WordCosts& costs) {
    Chars t;
    if (word.size() > kAutoMaxWordBytes) return {};
    const bool decoded = Decode(word, encoding, t);
    if (!decoded || (t.hardSign && !t.latin && HasBulgarianHardSign(t.c.data(), t.n))) {
        WordReadings w;
        w.letters.foreign = decoded ? Alphabet::Cyrillic : t.foreign;
        return w;
    }
    if (t.n == 0 || (t.latin && t.cyrillic)) return {};
    if (!t.latin && !t.cyrillic) return AnalyseSigns(t, word.size(), costs);
    const Letters letters = ReadLetters(t);
    const Readings readings = WeighReadings(t, letters, costs);
    const Evidence evidence = WeighEvidence(letters, readings, costs);
    const Costs final = AdjustForShape(t, letters, readings, evidence, costs);
    WordReadings w;
    w.hasOther = true;
    SetState(w, StateOf(false, letters.typed), final.typed, false, 0, 0);
    if (!(t.latin && (IsHexLiteral(t.c.data(), t.n) || IsDottedAbbreviation(t.c.data(), t.n))))
        SetState(w, StateOf(true, letters.other), final.converted, true, final.convertBegin, final.convertEnd);
    AddKeptLetters(t, letters, evidence, final.typed, costs, w);
    MarkCommas(w, t.c[t.n - 1], t.at[t.n - 1]);
    w.letters = DescribeLetters(t, letters, evidence, readings.lettersEnd, costs);
    if (evidence.close && !evidence.typedWord.known && !evidence.otherWord.known)
        w.unknownEvidence = final.typed - final.converted;
    return w;
}

}  // namespace layout::detail
