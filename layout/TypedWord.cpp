// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "layout/TypedWord.h"

#include <algorithm>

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

// Decodes one UTF-8 character at `i`, advancing it; U+FFFD for a bad byte.
char32_t Next(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    const std::size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + extra > s.size()) return 0xFFFD;
    char32_t c = b & (0x3Fu >> extra);
    for (std::size_t k = 0; k < extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
    return c;
}

bool IsLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x410 && c <= 0x44F) || c == 0x401 ||
           c == 0x451;
}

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

    std::vector<AutoWordDecision> all;
    const std::string output = AutoConvertLayout(text, TextEncoding::Utf8, all, settings.line);
    const bool firstOfLine = std::none_of(all.begin(), all.end(),
                                          [&](const AutoWordDecision& d) { return d.inputOffset < start; });

    // The words of `words`, decided with the line before them.
    for (const AutoWordDecision& whole : all) {
        if (whole.inputOffset < start) continue;
        AutoWordDecision d = whole;
        d.inputOffset -= start;
        result.decisions.push_back(d);
    }
    const std::size_t count = result.decisions.size();
    // The run of words at the end that wait for the next word.
    const auto waits = [&](const AutoWordDecision& d) {
        if (d.choice == AutoChoice::NoOtherReading) return false;
        const std::string_view word = words.substr(d.inputOffset, d.inputLength);
        // A short word waits unless its conversion is beyond doubt: kept as
        // typed, the next word may still show it was meant the other way.
        const bool sure = d.evidence > settings.line.margin + settings.shortWordMargin;
        if (!sure && LettersEitherWay(word, d.direction) <= kTypedShortWordLetters) return true;
        // A sign the other layout types as another sign belongs to the
        // line's language, which the next word shows.
        return EndsInOpenSign(word);
    };
    if (!lineEnds)
        while (result.waiting < std::min(count, kTypedMaxWaiting) && waits(result.decisions[count - 1 - result.waiting]))
            ++result.waiting;

    std::size_t copied = 0;  // bytes of `words` accounted for in `repaired`
    for (std::size_t i = 0; i < count; ++i) {
        AutoWordDecision& d = result.decisions[i];
        const AutoWordDecision& whole = all[all.size() - count + i];
        const bool last = i + 1 == count;
        const bool waiting = i + result.waiting >= count;
        // Evidence beyond the margin: what the word needs, with nothing after it.
        float needed = settings.line.margin;
        if (last && firstOfLine && count == 1) needed += settings.firstWordMargin;
        if (last && !lineEnds &&
            LettersEitherWay(words.substr(d.inputOffset, d.inputLength), d.direction) <= kTypedShortWordLetters)
            needed += settings.shortWordMargin;
        if (waiting || (d.choice == AutoChoice::Converted && d.evidence <= needed)) d.choice = AutoChoice::AsTyped;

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
