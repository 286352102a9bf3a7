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
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x300 && c <= 0x1FFF) ||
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
    for (std::size_t i = 0; i < n; ++i) {
        // A digit beside a letter that was punctuation ("v1.2", "2015,")
        if (ScriptOf(c[i]) == kNoScript && ScriptOf(o[i]) != kNoScript &&
            ((i > 0 && IsDigit(c[i - 1])) || (i + 1 < n && IsDigit(c[i + 1]))))
            return true;
        const bool inner = i > 0 && i + 1 < n;
        if (c[i] == '\\' || c[i] == '=') return true;
        if (inner && c[i] == '_' && c[i - 1] != '_' && c[i + 1] != '_') return true;
        if (inner && c[i] == '@' && std::find(c + i, c + n, U'.') != c + n) return true;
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

// Emoticons, which either layout garbles into letters or signs: ":)" as
// "Ж)", ":D" as "ЖВ", "<3" as "Б3", "xD" as "чВ", ":)" as "^)".
bool IsEmoticon(const char32_t* r, std::size_t n) {
    if (n < 2 || n > 6) return false;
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

bool HasLetter(const char32_t* r, std::size_t n) {
    return std::any_of(r, r + n, [](char32_t c) { return ScriptOf(c) != kNoScript; });
}

// Chosen on the tuning set beside texts about layouts, which name lone
// letters of the other alphabet: 3 nats halve those changes for a loss of
// 0.05% of garbled English words. Not paid for a letter that is a word of
// the other language ("d" for в, "b" for и).
constexpr int kLoneLetterCost = 3 * kCostUnits;
// What a word the dictionary knows, against one it does not, is worth
// beyond the costs of the two (chosen on the tuning parts).
constexpr int kKnownWordBonus = 6 * kCostUnits;
// What a word known only as converted is worth beyond that (chosen on the
// tuning parts: 16 nats repair most words typed alone on the wrong layout
// and change no correctly typed word there or in the development set; more
// starts to convert the neighbours of such words).
constexpr int kKnownOtherBonus = 16 * kCostUnits;
// What a name of the other language, capitalised as typed, is worth beyond
// that: names are what people most often type alone on the wrong layout
// ("say hi to Jkz" is Оля), and a string no dictionary holds that reads as
// one is seldom anything else.
constexpr int kKnownNameBonus = 4 * kCostUnits;
// Beyond this difference between a word's readings no line changes its
// choice: a word alone inside a line of the other language pays two
// switches of layout and two of language, about 24 nats.
constexpr int kKnownWordReach = 30 * kCostUnits;
// A word at least this common (about one in 13,000): a short lowercase word
// that reads as one (ики is brb) is evidence like a longer word.
constexpr int kCommonWord = 19 * kCostUnits / 2;
// How much better than as typed the letters of a word neither dictionary
// knows must read converted before that counts as a word's evidence.
constexpr int kShapeEvidence = 8 * kCostUnits;
// An emoticon costs about as much as a frequent word.
constexpr int kEmoticonCost = 2 * kCostUnits;
// What a number with a Russian unit after it is worth against the same
// typed with a Latin letter.
constexpr int kAmountEvidence = 3 * kCostUnits;
// The most a token without letters may favour its converted reading.
constexpr int kSignEvidence = 9 * kCostUnits / 2;

// The word's characters, without the invisible ones, and where each starts.
struct Chars {
    std::array<char32_t, kAutoMaxWordBytes> c;  // filled before use
    std::array<std::size_t, kAutoMaxWordBytes + 1> at;
    std::size_t n = 0;
    bool latin = false, cyrillic = false;
};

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
        if (!IsInvisible(cp)) {
            switch (ScriptOf(cp)) {
                case kLatin: t.latin = true; break;
                case kCyrillic: t.cyrillic = true; break;
                case kForeign: return false;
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

// Marks the states whose text ends in a comma, from the last character of
// the word (`last`, starting at byte `lastAt`) as each state reads it.
void MarkCommas(WordReadings& w, char32_t last, std::size_t lastAt) {
    for (int s = 0; s < kStates; ++s) {
        if (w.cost[s] >= kImpossible) continue;
        const bool converted = w.changes[s] && w.begin[s] <= lastAt && lastAt < w.end[s];
        w.endsInComma[s] = (converted ? OtherReading(last, DirectionOf(s)) : last) == ',';
    }
}

void SetState(WordReadings& w, int state, int cost, bool changes, std::size_t begin, std::size_t end) {
    if (cost >= w.cost[state]) return;
    w.cost[state] = cost;
    w.changes[state] = changes;
    w.begin[state] = static_cast<std::uint16_t>(begin);
    w.end[state] = static_cast<std::uint16_t>(end);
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
void AnalyseSigns(const Chars& t, std::size_t size, const WordCosts& costs, WordReadings& w) {
    w.lettersEnd = static_cast<std::uint16_t>(size);
    std::array<char32_t, kAutoMaxWordBytes> r;
    std::array<bool, kAutoMaxWordBytes> same;  // no layout types it otherwise: digits, hyphens, brackets
    bool any = false;
    for (std::size_t i = 0; i < t.n; ++i) {
        same[i] = OtherReading(t.c[i], ConversionDirection::LatinToCyrillic) == t.c[i] &&
                  OtherReading(t.c[i], ConversionDirection::CyrillicToLatin) == t.c[i];
        any = any || !same[i];
    }
    if (!any) return;  // "2024", "-": nothing to convert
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
        int typed = ReadingCost(lang, t.c.data(), same.data(), t.n, costs.separator);
        if (typedEmoticon) typed = std::min(typed, kEmoticonCost);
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
        int converted = ReadingCost(lang, r.data(), same.data(), t.n, costs.separator);
        if (letters == 1) converted += kLoneLetterCost;
        // Signs alone are weak evidence: they follow a garbled line, but never
        // turn a correct one ("(//)" stays in Russian, "20?" alone stays).
        converted = std::max(converted, typed - kSignEvidence);
        // Except what is plainly one thing typed on the wrong layout: an
        // emoticon that was no emoticon as typed ("^)" is :)), a decimal
        // comma typed as a question mark.
        if (!typedEmoticon && IsEmoticon(r.data(), t.n)) converted = std::min(converted, kEmoticonCost);
        if (oddNumber) converted -= costs.codeShape;
        if (caretTime && lang == Language::Russian) converted -= kSignEvidence;
        SetState(w, state, converted + costs.convertBias, true, 0, end);
        w.hasOther = true;
    }
    // Only the decimal comma, when the signs around the number were typed
    // right: "317?60," is 317,60,.
    if (oddNumber) {
        const int typed = w.cost[StateOf(false, Language::Russian)];
        SetState(w, StateOf(true, Language::Russian), typed - kSignEvidence - costs.codeShape + costs.convertBias,
                 true, t.at[oddFirst], t.at[oddLast + 1]);
        w.hasOther = true;
    }
    if (w.hasOther) MarkCommas(w, t.c[t.n - 1], t.at[t.n - 1]);
}

}  // namespace

WordCosts WordCosts::From(const AutoLayoutSettings& s) {
    return {CostUnits(s.keepEdgesCost), CostUnits(s.codeShapeCost), CostUnits(s.convertBias),
            CostUnits(s.keepLettersCost), CostUnits(4.0f)};
}

WordReadings AnalyseWord(std::string_view word, TextEncoding encoding, const WordCosts& costs) {
    WordReadings w;
    const std::size_t size = word.size();
    Chars t;
    if (size > kAutoMaxWordBytes || !Decode(word, encoding, t) || t.n == 0 || (t.latin && t.cyrillic)) return w;
    if (!t.latin && !t.cyrillic) {
        AnalyseSigns(t, size, costs, w);
        return w;
    }
    const std::size_t n = t.n;
    const char32_t* c = t.c.data();
    const auto& at = t.at;
    const Script script = t.latin ? kLatin : kCyrillic;
    const Language typed = t.latin ? Language::English : Language::Russian;
    const Language other = OtherLanguage(typed);
    const int otherState = StateOf(true, other);
    w.lettered = true;
    w.typedLanguage = typed;
    std::size_t first = 0, last = n - 1;
    while (ScriptOf(c[first]) != script) ++first;
    while (ScriptOf(c[last]) != script) --last;

    // Filled before use: the word's other reading, and a mix of the two.
    std::array<char32_t, kAutoMaxWordBytes> whole, mid;
    std::array<bool, kAutoMaxWordBytes> same;
    for (std::size_t i = 0; i < n; ++i) {
        whole[i] = OtherReading(c[i], DirectionOf(otherState));
        same[i] = c[i] == whole[i];
    }
    int typedCost = ReadingCost(typed, c, same.data(), n, costs.separator);
    // A letter between digits that the other layout types as a sign is a
    // time or a number typed on the wrong layout: "7Ж30", "3ю50".
    if (!HasLetter(whole.data(), n))
        for (std::size_t i = 1; i + 1 < n; ++i)
            if (IsDigit(c[i - 1]) && ScriptOf(c[i]) != kNoScript && IsDigit(c[i + 1])) {
                typedCost += costs.codeShape;
                break;
            }
    if (IsEmoticon(c, n)) typedCost = std::min(typedCost, kEmoticonCost);  // "xD", ":P"

    // The other language: the whole word converted, or only from its first
    // to its last letter, since the punctuation before, after or both may
    // have been typed on the right layout: "ghbdtn," is "привет,".
    int converted = ReadingCost(other, whole.data(), same.data(), n, costs.separator);
    std::size_t convertBegin = 0, convertEnd = size;
    // An English possessive after a Russian name typed on US keys keeps its
    // "'s": "Vfrcbv's place" is "Максим's place".
    const bool possessive = t.latin && n >= 4 && (c[n - 2] == '\'' || c[n - 2] == U'\u2019') &&
                            (c[n - 1] == 's' || c[n - 1] == 'S') && ScriptOf(c[n - 3]) == kLatin;
    const std::size_t stem = possessive ? n - 2 : n;  // the characters that may convert
    // The other reading's letters may start or end at a sign typed as a
    // letter: ">kz" is "Юля", ",jho" is "борщ".
    const Script otherScript = script == kLatin ? kCyrillic : kLatin;
    std::size_t otherFirst = 0, otherLast = n;
    for (std::size_t i = 0; i < stem; ++i)
        if (ScriptOf(whole[i]) == otherScript) {
            if (otherLast == n) otherFirst = i;
            otherLast = i;
        }
    const bool otherLetters = otherLast != n;
    // Any part of the signs before and after the letters may have been typed
    // right and be kept ("pyf.," is "знаю,": its "." is ю, its "," a comma).
    // Where a converted word alone ends, before the line's punctuation:
    std::size_t lettersEnd = otherLetters ? std::max(last, otherLast) + 1 : last + 1;
    for (std::size_t b = 0; b <= first; ++b) {
        for (std::size_t e = last + 1; e <= n; ++e) {
            if (b == 0 && e == n) continue;  // the whole word, above
            bool differs = false;  // something kept that the layouts type differently
            for (std::size_t i = 0; i < n && !differs; ++i) differs = (i < b || i >= e) && !same[i];
            if (!differs) continue;
            for (std::size_t i = 0; i < n; ++i) mid[i] = i >= b && i < e ? whole[i] : c[i];
            // A comma typed after a word on US keys is a comma: on those keys
            // the Russian comma is "?", and "," the key of б, which seldom
            // ends a word; so "ytf, not yet" is "неа, not yet".
            const bool comma = t.latin && b == 0 && e + 1 == n && c[e] == ',';
            const int cost = ReadingCost(other, mid.data(), same.data(), n, costs.separator) +
                             (comma ? 0 : costs.keepEdges);
            if (cost < converted) {
                converted = cost;
                convertBegin = at[b];
                convertEnd = at[e];
                lettersEnd = e;
            }
        }
    }
    if (possessive) {
        const int cost = ReadingCost(other, whole.data(), same.data(), stem, costs.separator);
        if (cost < converted) {
            converted = cost;
            convertBegin = 0;
            convertEnd = at[stem];
        }
    }
    // What the dictionary knows of the letters either way. A word of the
    // dictionary, a name or a chat word on one side and none on the other is
    // the plainest evidence there is: it carries a word typed alone on the
    // wrong layout ("have you met Jktu" is "Олег"). A name or an abbreviation
    // as typed is kept more cheaply inside a converted line, one as
    // converted ("МФЦ" for "VAW") is not. Words whose readings differ by more
    // than any line could outweigh are not looked up: the answer would not
    // change their choice, and the look-ups are a good part of the time.
    const auto capitals = std::count_if(c + first, c + last + 1, IsUpper);
    const bool acronym = capitals >= 2 && capitals <= 5 && std::none_of(c + first, c + last + 1, IsLower);
    const bool close = std::abs(typedCost - converted) < kKnownWordReach;
    const WordInfo typedWord =
        close || IsUpper(c[first]) ? LookUpWord(typed, c + first, last + 1 - first) : WordInfo{};
    WordInfo otherWord = otherLetters && (close || acronym)
                             ? LookUpWord(other, whole.data() + otherFirst, otherLast + 1 - otherFirst)
                             : WordInfo{};
    // Else over the letters as typed, when a sign after them is a letter
    // on the other layout that was typed as a sign: "Ceplfkm," is Суздаль,.
    if (otherLetters && (close || acronym) && !otherWord.known && (otherFirst != first || otherLast != last)) {
        const WordInfo inner = LookUpWord(other, whole.data() + first, last + 1 - first);
        if (inner.known) {
            otherWord = inner;
            otherFirst = first;
            otherLast = last;
        }
    }
    // Only words of three letters or more are evidence.
    const bool evidenceWord = close && last - first >= 2;
    const bool otherEvidence = close && otherLetters && otherLast - otherFirst >= 2;
    if (evidenceWord && typedWord.known && !otherWord.known) typedCost -= kKnownWordBonus;
    // A name or an abbreviation typed all in lowercase ("ehf") still beats
    // a string no dictionary holds ("github" in Russian text), but not a
    // known word as converted ("ура").
    // Nor does a word whose other reading starts at a sign typed before it
    // as a letter: "<the!" is "Беру!", not "the" after a bracket.
    const bool typedKnown = typedWord.known && !(capitals == 0 && (typedWord.name || typedWord.abbreviation)) &&
                            !(otherLetters && otherFirst < first);
    // An acronym typed in capitals that its language knows as one ("ИП",
    // "PDF") is kept unless its line says otherwise, even when its letters
    // read as a commoner word of the other language.
    if (acronym && typedWord.abbreviation) typedCost -= kKnownWordBonus / 2;
    SetState(w, StateOf(false, typed), typedCost, false, 0, 0);

    if (IsEmoticon(whole.data(), n) && !IsEmoticon(c, n)) converted = std::min(converted, kEmoticonCost);
    // Known converted and unknown as typed is worth more than the other way
    // round: an unknown string is rarely typed on purpose, and such a word
    // typed alone inside a line of the other language ("закрыл задачу в
    // ошкф", "have you met Jktu") must pay for two switches of layout and
    // two of language.
    // Not so for a word of several capitals, an acronym or a brand, which
    // either layout types as a string no dictionary holds ("HFT", "PDFs"),
    // nor for a short lowercase word,
    // which a rare word or a word of old spelling often reads as, unless
    // that is an abbreviation ("в зва" is pdf).
    // So is an acronym unknown as typed whose letters are a known word or
    // acronym of the other language: "нужен МЗТ" is VPN.
    // Not so for Latin capitals: those no dictionary holds are as often an
    // English acronym of their own as a Russian one typed on US keys ("the
    // XDR format" is no ЧВК); the line decides.
    if (otherEvidence && otherWord.known && !typedKnown && !(t.latin && acronym)) {
        converted -= kKnownWordBonus;
        if (capitals <= 1 && (otherLast - otherFirst >= 3 || IsUpper(whole[otherFirst]) || otherWord.abbreviation ||
                              otherWord.cost <= kCommonWord)) converted -= kKnownOtherBonus;
        else if (acronym && !typedWord.known) converted -= kKnownOtherBonus;
        if (capitals == 1 && IsUpper(c[first]) && otherWord.name && !typedWord.known) converted -= kKnownNameBonus;
    }
    // A string that neither dictionary holds, but whose letters read far
    // better converted, is a word typed on the wrong layout: a brand or a
    // word no list has ("смонтируй в сфзсге" is capcut, "we brought back
    // xehx[tkf" is чурчхела). On the tuning parts no correctly typed word of
    // four letters or more reads better converted by more than 7 nats, and
    // most garbled ones do by more than 20.
    const int shape = typedCost - converted - kShapeEvidence;
    if (close && shape > 0 && !typedWord.known && !otherWord.known && otherLetters && otherLast - otherFirst >= 3)
        converted -= std::min(2 * shape, kKnownWordBonus + kKnownOtherBonus / 2);
    converted += costs.convertBias;
    // A lone letter says little about its language; it needs its neighbours'
    // plain support ("b" for и in a garbled line, not "р" in an English one).
    // Not so when it was a sign: "7Ж30" is "7:30".
    const bool lone = first == last;
    if (lone && HasLetter(whole.data(), n) && !IsOneLetterWord(whole[first], other)) converted += kLoneLetterCost;
    if (t.latin && LooksLikeCode(c, whole.data(), n)) {
        // Single letters between digits are no words in either reading
        // ("B2B", "A4", "4K" are not "И2И", "Ф4", "4Л"), though a Russian
        // one-letter word would weigh as one.
        if (SingleLettersAmongDigits(c, n)) {
            typedCost = std::min(typedCost, converted);
            SetState(w, StateOf(false, typed), typedCost, false, 0, 0);
        }
        converted += costs.codeShape;
    }
    // A number with a Russian unit ("500h" is 500р) is likelier than the
    // same with a Latin letter, a price in roubles most of all; a line of
    // English keeps it.
    // A comma typed after it on US keys is a comma: "1490h," is 1490р,.
    const std::size_t amount = t.latin && n > 2 && c[n - 1] == ',' ? n - 1 : n;
    if (t.latin && IsAmount(whole.data(), amount) && !IsLatinMultiplier(c, amount)) {
        converted = std::min(converted, typedCost - kAmountEvidence + costs.convertBias);
        if (amount < n) {  // the comma stays one, whatever else "рб" could be
            convertBegin = 0;
            convertEnd = at[amount];
        }
    }
    SetState(w, otherState, converted, true, convertBegin, convertEnd);
    if (close && !typedWord.known && !otherWord.known) w.unknownEvidence = typedCost - converted;
    w.lettersEnd = static_cast<std::uint16_t>(at[lettersEnd]);
    w.commaAfter = lettersEnd + 1 == n && c[n - 1] == ',';
    w.startsLower = IsLower(c[first]);
    // Not when the sign is a letter's key on the other layout: "gthtpdjy." is "перезвоню".
    w.sentenceEnd = last + 1 < n && std::all_of(c + last + 1, c + n, [&](char32_t ch) {
        return (ch == '.' || ch == '?' || ch == '!' || ch == U'\u2026') &&
               ScriptOf(OtherReading(ch, DirectionOf(otherState))) == kNoScript;
    });
    w.oneRun = capitals <= 1 && std::all_of(c + first, c + last + 1, [&](char32_t ch) { return ScriptOf(ch) == script; });

    // Either language, converted: the letters kept. In a line of the other
    // language the signs after them are converted too, unless that makes
    // them letters: a brand typed on US keys inside garbled Russian was typed
    // right by chance, its comma was not ("Telegram?" is "Telegram,"). In a
    // line of its own language the word was typed after a switch of layout,
    // and so was what follows it. Names and brands have more than one letter;
    // a lone one kept would be a letter of the other alphabet.
    // Acronyms (two to five capitals) are kept across languages more often
    // than names: "PDF", "HDMI" and "МТС" in either text.
    if (!lone) {
        int keep = costs.keepLetters;
        // A known English word capitalised inside a line of the other
        // language ("Steam", "Apple") is most likely a name.
        const bool capitalised = t.latin && typedWord.known && capitals == 1 && IsUpper(c[first]);
        if (typedWord.name || typedWord.abbreviation || capitalised) keep = costs.keepLetters / 2;
        // Russian text is full of Latin acronyms, English text seldom holds
        // Cyrillic ones: "взял DJI на прокат" is no ВОШ.
        else if (acronym && !otherWord.abbreviation) keep = t.latin ? costs.keepLetters / 2 : costs.keepLetters * 3 / 4;
        const int kept = typedCost + keep + costs.convertBias;
        bool changes = false, letters = false;
        for (std::size_t i = last + 1; i < n; ++i) {
            const char32_t r = OtherReading(c[i], DirectionOf(otherState));
            changes = changes || r != c[i];
            letters = letters || ScriptOf(r) != kNoScript;
        }
        // The signs after the letters weigh about the same either way; the
        // line decides.
        SetState(w, KeptLettersState(other), kept, changes && !letters, at[last + 1], size);
        SetState(w, KeptLettersState(typed), kept, false, 0, 0);
    }
    w.hasOther = true;
    MarkCommas(w, c[n - 1], at[n - 1]);
    return w;
}

}  // namespace layout::detail
