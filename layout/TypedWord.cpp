// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "layout/TypedWord.h"

#include <algorithm>
#include <optional>

#include "Characters.h"
#include "layout/ConvertLayout.h"

namespace layout {
namespace {

// The words of the line that count as context: a line's decision looks at
// its neighbours, and a few words back carry all of what it uses while
// keeping the cost of a key press flat on a long line.
constexpr std::size_t kContextWords = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The tail of `context` after its last line break, cut to its last
// kContextWords words at a blank.
std::string_view ContextTail(std::string_view context) {
    const std::size_t lineBreak = context.find_last_of('\n');
    if (lineBreak != std::string_view::npos) context.remove_prefix(lineBreak + 1);
    std::size_t words = 0;
    bool inWord = false;
    for (std::size_t i = context.size(); i-- > 0;) {
        if (IsBlank(context[i])) {
            if (inWord && ++words == kContextWords) return context.substr(i + 1);
            inWord = false;
        } else {
            inWord = true;
        }
    }
    return context;
}

// The next character of `s` at `i`, advancing past it; a byte that does
// not begin a valid character is one character of its own, no letter.
char32_t Next(std::string_view s, std::size_t& i) {
    char32_t c = 0;
    const std::size_t n = chars::DecodeUtf8(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i, c);
    i += n == 0 ? 1 : n;
    return n == 0 ? 0xFFFD : c;
}

bool IsLetter(char32_t c) { return chars::IsLatinLetter(c) || chars::IsRussianLetter(c); }

// Characters that are a letter in the word as typed or in its conversion:
// "x," is two letters, since it is "чб" on the other layout.
std::size_t LettersEitherWay(std::string_view word, ConversionDirection direction) {
    const std::string other = ConvertLayout(word, direction, TextEncoding::Utf8);
    std::size_t letters = 0;
    for (std::size_t i = 0, j = 0; i < word.size() && j < other.size();) {
        const bool typed = IsLetter(Next(word, i));
        const bool converted = IsLetter(Next(other, j));
        if (typed || converted) ++letters;
    }
    return letters;
}

// Whether `word` ends in a sign whose key types another sign on the other
// layout: "?" and ",", "&" and "?", "^" and ":", "/" and ".", "@" and '"'.
bool EndsInOpenSign(std::string_view word) {
    if (word.empty()) return false;
    std::size_t i = word.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80) --i;
    const std::string_view sign = word.substr(i);
    std::size_t at = 0;
    if (IsLetter(Next(sign, at))) return false;
    const std::string other = ConvertLayout(sign, ConversionDirection::LatinToCyrillic, TextEncoding::Utf8);
    const std::string back = ConvertLayout(sign, ConversionDirection::CyrillicToLatin, TextEncoding::Utf8);
    const auto signOtherThan = [&](const std::string& s) {
        std::size_t j = 0;
        return s != sign && !IsLetter(Next(s, j));
    };
    return signOtherThan(other) || signOtherThan(back);
}

// Which alphabets of other languages `text` has letters of: Cyrillic
// letters that are not Russian (і, ї, є, ґ, ў, ј, љ...), Latin letters that
// are not English (ä, é, ß, ł, ş...).
struct OtherLetters {
    bool cyrillic = false;
    bool latin = false;
};
OtherLetters FindOtherLetters(std::string_view text) {
    OtherLetters found;
    for (std::size_t i = 0; i < text.size() && !(found.cyrillic && found.latin);) {
        const char32_t c = Next(text, i);
        found.cyrillic = found.cyrillic || chars::IsOtherCyrillicLetter(c);
        found.latin = found.latin || chars::IsOtherLatinLetter(c);
    }
    return found;
}

}  // namespace

TypedWordsDecision DecideTypedWords(std::string_view context, std::string_view words, bool lineEnds,
                                    const TypedWordSettings& settings) {
    TypedWordsDecision result;
    const std::string_view tail = ContextTail(context);
    std::string text;
    text.reserve(tail.size() + 1 + words.size());
    text += tail;
    // The context's last word and the first of `words` are apart even when
    // the caller's context ends without a blank (the start of a field).
    if (!text.empty() && !IsBlank(text.back()) && !words.empty() && !IsBlank(words.front())) text += ' ';
    const std::size_t start = text.size();
    text += words;

    // A line that goes on does not end in the comma its last word ends in:
    // "ptktyst," is "зеленые," before the next word, not "зеленыеб".
    AutoLayoutSettings line = settings.line;
    if (!lineEnds) line.lineEndCommaCost = 0.0f;
    std::vector<AutoWordDecision> all;
    const std::string output = AutoConvertLayout(text, TextEncoding::Utf8, all, line);

    // The words of `words`, decided with the line before them.
    for (const AutoWordDecision& whole : all) {
        if (whole.inputOffset < start) continue;
        AutoWordDecision d = whole;
        d.inputOffset -= start;
        result.decisions.push_back(d);
    }
    // A line with letters of another language written in the same alphabet
    // (Ukrainian "інтерактивну", German "für") is in a language neither
    // layout is meant for: its words of that alphabet are left as typed,
    // even those that read as words on the other layout ("Див. інтерактивну
    // команду, щоб" keeps "щоб", which is "oj," on US keys).
    std::string_view lineBefore = context;
    if (const std::size_t lineBreak = lineBefore.find_last_of('\n'); lineBreak != std::string_view::npos)
        lineBefore.remove_prefix(lineBreak + 1);
    const OtherLetters other = [&] {
        const OtherLetters before = FindOtherLetters(lineBefore), typed = FindOtherLetters(words);
        return OtherLetters{before.cyrillic || typed.cyrillic, before.latin || typed.latin};
    }();
    for (AutoWordDecision& d : result.decisions) {
        const bool typedCyrillic = d.direction == ConversionDirection::CyrillicToLatin;
        if (d.choice == AutoChoice::Converted && (typedCyrillic ? other.cyrillic : other.latin))
            d.choice = AutoChoice::AsTyped;
    }
    const std::size_t count = result.decisions.size();
    const bool firstOfLine = std::all_of(tail.begin(), tail.end(), IsBlank);
    // The words at the end that wait. A word waits while fewer words than it
    // needs follow it that are not short themselves; every word after a
    // waiting one waits with it.
    const auto isShort = [&](const AutoWordDecision& d) {
        return d.choice != AutoChoice::NoOtherReading &&
               LettersEitherWay(words.substr(d.inputOffset, d.inputLength), d.direction) <= kTypedShortWordLetters;
    };
    // Whether the word before decisions[i], as it now stands, is Cyrillic;
    // nothing when no word with letters comes before it on the line.
    const auto cyrillicBefore = [&](std::size_t i) -> std::optional<bool> {
        for (std::size_t j = i; j-- > 0;) {
            const AutoWordDecision& p = result.decisions[j];
            const bool typedCyrillic = p.direction == ConversionDirection::CyrillicToLatin;
            if (p.choice == AutoChoice::Converted) return !typedCyrillic;
            if (p.choice == AutoChoice::AsTyped) return typedCyrillic;
            if (const auto letters = DirectionOfLetters(words.substr(p.inputOffset, p.inputLength)))
                return *letters == ConversionDirection::CyrillicToLatin;
        }
        for (std::size_t end = tail.size(); end > 0;) {
            while (end > 0 && IsBlank(tail[end - 1])) --end;
            std::size_t begin = end;
            while (begin > 0 && !IsBlank(tail[begin - 1])) --begin;
            if (const auto letters = DirectionOfLetters(tail.substr(begin, end - begin)))
                return *letters == ConversionDirection::CyrillicToLatin;
            end = begin;
        }
        return std::nullopt;
    };
    const auto wordsNeeded = [&](const AutoWordDecision& d) -> std::size_t {
        if (d.choice == AutoChoice::NoOtherReading) return 0;
        // A short word waits unless its conversion is beyond doubt: kept as
        // typed, the words after it may still show it was meant the other way,
        // all the more when it was kept despite evidence for the conversion
        // (a lone letter after words kept: "встреча d" before "10^30").
        if (isShort(d) && !(d.choice == AutoChoice::Converted &&
                            d.evidence > settings.line.margin + settings.shortWordMargin))
            return kTypedShortWordContext;
        // The first word of a line converted without plain evidence: the
        // next word may show another language ("хто буде", "купио сам").
        if (&d == &result.decisions.front() && firstOfLine && d.choice == AutoChoice::Converted &&
            d.evidence <= settings.line.margin + settings.firstWordMargin)
            return 1;
        // A word converted into the other alphabet than the word before it
        // without plain evidence: the line changes language here, or the
        // word is of a language neither layout is meant for, which the next
        // word shows ("la distinction entre" is French, not "утеку").
        if (d.choice == AutoChoice::Converted && d.evidence <= settings.line.margin + settings.switchWordMargin) {
            const std::optional<bool> before = cyrillicBefore(static_cast<std::size_t>(&d - result.decisions.data()));
            if (before && *before != (d.direction == ConversionDirection::LatinToCyrillic)) return 1;
        }
        // A sign the other layout types as another sign belongs to the
        // line's language, which the next word shows.
        return EndsInOpenSign(words.substr(d.inputOffset, d.inputLength)) ? 1 : 0;
    };
    if (!lineEnds) {
        std::size_t longAfter = 0;
        for (std::size_t i = count; i-- > 0;) {
            const AutoWordDecision& d = result.decisions[i];
            if (longAfter < wordsNeeded(d)) result.waiting = count - i;
            if (!isShort(d)) ++longAfter;
        }
        result.waiting = std::min(result.waiting, kTypedMaxWaiting);
    }

    std::size_t copied = 0;  // bytes of `words` accounted for in `repaired`
    for (std::size_t i = 0; i < count; ++i) {
        AutoWordDecision& d = result.decisions[i];
        const AutoWordDecision& whole = all[all.size() - count + i];
        // A waiting word stays as typed for now; the others are as the line
        // decided them.
        if (i + result.waiting >= count) d.choice = AutoChoice::AsTyped;

        result.repaired.append(words.substr(copied, d.inputOffset - copied));
        d.outputOffset = result.repaired.size();
        if (d.choice == AutoChoice::Converted) {
            result.repaired.append(output, whole.outputOffset, whole.outputLength);
        } else {
            result.repaired.append(words.substr(d.inputOffset, d.inputLength));
        }
        d.outputLength = result.repaired.size() - d.outputOffset;
        copied = d.inputOffset + d.inputLength;
    }
    result.repaired.append(words.substr(copied));
    return result;
}

}  // namespace layout
