// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "layout/AutoLayout.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "LineDecision.h"
#include "WordAnalysis.h"

namespace layout {
namespace {

using detail::WordChoice;
using detail::WordReadings;

constexpr bool IsSpace(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0; }

// Bytes that may begin whitespace in each encoding.
constexpr std::array<bool, 256> MakeBreaks(unsigned char extra) {
    std::array<bool, 256> t{};
    for (unsigned b = 0; b < 0x80; ++b) t[b] = IsSpace(b);
    t[extra] = true;
    return t;
}
constexpr std::array<bool, 256> kUtf8Breaks = MakeBreaks(0xC2);  // of a no-break space
constexpr std::array<bool, 256> k1251Breaks = MakeBreaks(0xA0);

// A word of the text awaiting its decision, placed in the pending bytes.
struct Word {
    std::size_t begin = 0, size = 0;
    WordReadings reading;
    WordChoice choice;
};

}  // namespace

// The streaming buffer. Input arrives in `pending`; words are cut at
// whitespace, analysed as they end, decided when enough of the line is
// known, and written out in order. Its positions, all offsets in pending
// unless named otherwise, keep these rules between calls:
//
//   0 <= head <= scan <= pending.size()
//     pending[0, head) is written out (Compact drops it and sets head to 0);
//     pending[head, scan) is read but not written; pending[scan, end) is
//     not yet looked at. pendingStart is the input offset of pending[0] and
//     outputTotal the bytes written since the text began.
//   wordStart is npos between words; inside one, head <= wordStart < scan
//     is its first byte, except for an overlong word, whose bytes stream
//     out as they come (head may pass wordStart; overlongInput and
//     overlongOutput are where it began in the input and the output).
//   words[firstWord, end) are the ended words not yet written, in order,
//     each within [head, scan) and before wordStart; words[0, firstWord)
//     are written and dropped by Compact.
//   firstWord <= decided <= words.size(): words[firstWord, decided) have
//     their choice. undecidedChain counts the words from `decided` on that
//     have another reading; a window of kAutoWindowWords of them is decided
//     but for its last kAutoLookaheadWords.
//   A line break ends the line: everything before it is decided and written,
//     and the decision starts afresh.
struct AutoLayoutConverter::State {
    TextEncoding encoding;
    detail::WordCosts wordCosts;
    detail::LineDecision decision;
    std::vector<AutoWordDecision>* report = nullptr;

    std::string pending;
    std::size_t pendingStart = 0;
    std::size_t head = 0;
    std::size_t outputTotal = 0;
    std::size_t scan = 0;
    std::size_t wordStart = std::string::npos;
    bool overlong = false;
    std::size_t overlongInput = 0, overlongOutput = 0;
    std::vector<Word> words;
    std::size_t firstWord = 0;
    std::size_t decided = 0;
    std::size_t undecidedChain = 0;

    // The alphabet of the run of words the last decided word ends, when a
    // word of it has a letter outside Russian and English; None else.
    detail::Alphabet foreignRun = detail::Alphabet::None;
    // The line has a word with a Cyrillic letter outside Russian.
    bool foreignLine = false;
    int foreignStretch;  // from the settings
    // One past the last word with a letter outside Russian and English or
    // of capitals alone (which PinOtherLanguages looks at); 0 for none.
    std::size_t marked = 0;
    // The last word that is one Latin letter and nothing else; npos for none.
    std::size_t latinLetter = std::string::npos;
    std::vector<const WordReadings*> chain;  // scratch of Decide
    std::vector<WordChoice> choices;

    State(TextEncoding enc, const AutoLayoutSettings& s)
        : encoding(enc),
          wordCosts(detail::WordCosts::From(s)),
          decision(detail::LineCosts::From(s)),
          foreignStretch(static_cast<int>(s.foreignStretch)) {}

    void Decide(std::size_t count, bool lineEnds = false);
    void PinOtherLanguages();
    void KeepInTextOfOtherLanguages(std::size_t count);
    void EndLine();
    bool IsPlateNumber(std::size_t i) const;
    bool HasDigit(std::size_t i) const;
    bool SetApart(std::size_t i) const;
    void Emit(std::size_t end, std::string& out);
    void Compact();
    void Scan(bool last, std::string& out);
    void EndWord(std::size_t end, std::string& out);
    void Report(AutoChoice choice, const Word* w, std::size_t inOffset, std::size_t inSize,
                std::size_t outOffset, std::size_t outSize) const;
};

// Decides the first `count` undecided words that have another reading, by
// the cheapest paths through all undecided words read so far.
void AutoLayoutConverter::State::Decide(std::size_t count, bool lineEnds) {
    PinOtherLanguages();
    if (lineEnds) foreignRun = detail::Alphabet::None;  // the next line starts afresh
    chain.clear();
    for (std::size_t i = decided; i < words.size(); ++i)
        if (words[i].reading.hasOther) chain.push_back(&words[i].reading);
    const std::size_t n = chain.size();
    count = std::min(count, n);
    choices.resize(count);
    // The last word of the chain ends the line only when no word without
    // another reading ("-", "2024") follows it.
    lineEnds = lineEnds && !words.empty() && words.back().reading.hasOther;
    decision.Decide(chain, count, choices.data(), lineEnds);
    KeepInTextOfOtherLanguages(count);
    undecidedChain -= count;
    std::size_t next = 0;  // of chain
    for (; decided < words.size(); ++decided) {
        Word& w = words[decided];
        if (!w.reading.hasOther) continue;
        if (next == count) break;  // the first chain word left undecided
        w.choice = choices[next++];
    }
}

namespace {

// The alphabet of a word's letters, or of its letters outside Russian and
// English; None for a word without letters.
detail::Alphabet AlphabetOf(const WordReadings& r) {
    if (!r.letters.lettered) return r.letters.foreign;
    return r.letters.typedLanguage == detail::Language::English ? detail::Alphabet::Latin
                                                                : detail::Alphabet::Cyrillic;
}

// Leaves a word only the states that keep it as typed.
void PinAsTyped(WordReadings& r) {
    for (detail::StateReading& s : r.state)
        if (s.changes) s.cost = detail::kImpossible;
}

}  // namespace

// Whether words[i] is set apart from the word after it: by a tab or two
// blanks or more, or by an equals sign.
bool AutoLayoutConverter::State::SetApart(std::size_t i) const {
    const Word& w = words[i];
    const Word& next = words[i + 1];
    const std::string_view gap = std::string_view(pending).substr(w.begin + w.size, next.begin - w.begin - w.size);
    return gap.find('\t') != std::string_view::npos || std::count(gap.begin(), gap.end(), ' ') >= 2 ||
           std::string_view(pending).substr(next.begin, next.size) == "=";
}

// Whether words[i] holds a digit.
bool AutoLayoutConverter::State::HasDigit(std::size_t i) const {
    const std::string_view w = std::string_view(pending).substr(words[i].begin, words[i].size);
    return std::any_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether words[i] is a number of three or four digits, as on a licence plate.
bool AutoLayoutConverter::State::IsPlateNumber(std::size_t i) const {
    const std::string_view w = std::string_view(pending).substr(words[i].begin, words[i].size);
    return (w.size() == 3 || w.size() == 4) &&
           std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The words the line shows to be of another language, or no words, stay as
// typed whatever their readings: every word of a run of one alphabet in
// which a word has a letter outside Russian and English ("ціна 450 грн,
// торг" is Ukrainian, "ich bin müde" German; words without letters do not
// end a run), and the letters of a licence plate beside its number ("АВ
// 4521 ЕК"). The words decided before stay as they were.
void AutoLayoutConverter::State::PinOtherLanguages() {
    // Most text has no such word: then there is nothing to pin.
    if (marked <= decided && foreignRun == detail::Alphabet::None) return;
    std::size_t runStart = decided;
    detail::Alphabet run = foreignRun, foreign = foreignRun;
    const auto pinRun = [&](std::size_t end) {
        if (foreign == detail::Alphabet::None || foreign != run) return;
        for (std::size_t j = runStart; j < end; ++j)
            if (AlphabetOf(words[j].reading) == run) PinAsTyped(words[j].reading);
    };
    for (std::size_t i = decided; i < words.size(); ++i) {
        WordReadings& r = words[i].reading;
        // (words before `decided` may be of the line before)
        if (r.letters.capitalsOnly &&
            ((i > decided && IsPlateNumber(i - 1)) || (i + 1 < words.size() && IsPlateNumber(i + 1))))
            PinAsTyped(r);
        // A lone letter or an acronym beside a word of the other alphabet
        // with such a letter is of that text too: "Вітамін C".
        for (const std::size_t j : {i - 1, i + 1})
            if (r.letters.shortForm && j >= decided && j < words.size() && words[j].reading.letters.foreign != detail::Alphabet::None &&
                words[j].reading.letters.foreign != AlphabetOf(r))
                PinAsTyped(r);
        const detail::Alphabet a = AlphabetOf(r);
        // Signs alone ("-", "—") end a run, as does the end of a sentence.
        const bool signs = a == detail::Alphabet::None && !HasDigit(i);
        if (a == detail::Alphabet::None && !signs) continue;
        if (a != run || signs) {
            pinRun(i);
            runStart = i;
            run = a;
            foreign = detail::Alphabet::None;
        }
        if (r.letters.foreign == a && a != detail::Alphabet::None) foreign = a;
        if (r.letters.sentenceEnd) {
            pinRun(i + 1);
            runStart = i + 1;
            run = detail::Alphabet::None;
            foreign = detail::Alphabet::None;
        }
    }
    pinRun(words.size());
    foreignRun = foreign == run ? foreign : detail::Alphabet::None;
}

// Ends a line: the decision starts afresh.
void AutoLayoutConverter::State::EndLine() {
    decision.EndLine();
    foreignLine = false;
}

// A word converted alone or with one more (foreign-stretch words), between
// words kept as typed, in a line with a Cyrillic letter outside Russian, is
// a word of that line's language, not one typed on the wrong layout:
// Ukrainian "Якщо fuser запущено від імені" is no "Zroj fuser", and "chfn"
// there no "срат" (the Russian table is not the layout of such text).
// Longer stretches are whole phrases typed so.
void AutoLayoutConverter::State::KeepInTextOfOtherLanguages(std::size_t count) {
    if (!foreignLine) return;
    for (std::size_t k = 0; k < count;) {
        if (!choices[k].changed) {
            ++k;
            continue;
        }
        std::size_t end = k + 1;  // the stretch of changed words [k, end)
        while (end < count && choices[end].changed) ++end;
        const std::size_t begin = k;
        k = end;
        const bool bounded = (end < count || end == chain.size()) && (begin > 0 || end < chain.size());
        if (!bounded || end - begin > static_cast<std::size_t>(foreignStretch)) continue;
        for (std::size_t j = begin; j < end; ++j) {
            choices[j].changed = false;
            choices[j].state = detail::StateOf(false, chain[j]->letters.typedLanguage);
            choices[j].keepTrail = false;
        }
        if (end == count) decision.KeepLast(choices[count - 1].state);
    }
}

void AutoLayoutConverter::State::Report(AutoChoice choice, const Word* w, std::size_t inOffset,
                                        std::size_t inSize, std::size_t outOffset,
                                        std::size_t outSize) const {
    if (!report) return;
    AutoWordDecision d;
    d.inputOffset = inOffset;
    d.inputLength = inSize;
    d.outputOffset = outOffset;
    d.outputLength = outSize;
    d.choice = choice;
    if (w && w->reading.hasOther) {
        d.direction = detail::DirectionOf(w->choice.changeState);
        d.evidence = w->choice.evidence;
    }
    report->push_back(d);
}

// Writes pending[head..end) with the decided words in it.
void AutoLayoutConverter::State::Emit(std::size_t end, std::string& out) {
    std::size_t at = head;
    for (; firstWord < decided && words[firstWord].begin < end; ++firstWord) {
        const Word& w = words[firstWord];
        // A word kept as typed goes out with the bytes around it, in one
        // piece, unless its decision is reported.
        if (!w.choice.changed && !report) continue;
        out.append(pending, at, w.begin - at);
        outputTotal += w.begin - at;
        const std::size_t before = out.size();
        if (w.choice.changed) {
            const int state = w.choice.state;
            const detail::StateReading& r = w.reading.state[static_cast<std::size_t>(state)];
            const std::size_t b = w.begin + r.begin;
            const std::size_t e = w.begin + (w.choice.keepTrail ? std::min(r.end, w.reading.letters.lettersEnd) : r.end);
            out.append(pending, w.begin, b - w.begin);
            AppendConvertedLayout(std::string_view(pending).substr(b, e - b), detail::DirectionOf(state),
                                  encoding, true, out);
            out.append(pending, e, w.begin + w.size - e);
        } else {
            out.append(pending, w.begin, w.size);
        }
        const std::size_t written = out.size() - before;
        Report(w.choice.changed     ? AutoChoice::Converted
               : w.reading.hasOther ? AutoChoice::AsTyped
                                    : AutoChoice::NoOtherReading,
               &w, pendingStart + w.begin, w.size, outputTotal, written);
        outputTotal += written;
        at = w.begin + w.size;
    }
    out.append(pending, at, end - at);
    outputTotal += end - at;
    head = end;
}

// Forgets what has been written: moves the rest to the front.
void AutoLayoutConverter::State::Compact() {
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(firstWord));
    decided -= firstWord;
    marked = marked > firstWord ? marked - firstWord : 0;
    latinLetter = latinLetter != std::string::npos && latinLetter >= firstWord ? latinLetter - firstWord
                                                                                : std::string::npos;
    firstWord = 0;
    for (Word& w : words) w.begin -= head;
    pending.erase(0, head);
    pendingStart += head;
    scan -= head;
    if (wordStart != std::string::npos) wordStart = wordStart > head ? wordStart - head : 0;
    head = 0;
}

void AutoLayoutConverter::State::EndWord(std::size_t end, std::string& out) {
    if (overlong) {  // its bytes are written already; write the rest
        Emit(end, out);
        const std::size_t size = pendingStart + head - overlongInput;
        Report(AutoChoice::NoOtherReading, nullptr, overlongInput, size, overlongOutput, size);
        overlong = false;
        wordStart = std::string::npos;
        return;
    }
    Word w;
    w.begin = wordStart;
    w.size = end - wordStart;
    wordStart = std::string::npos;
    w.reading = AnalyseWord(std::string_view(pending).substr(w.begin, w.size), encoding, wordCosts);
    words.push_back(w);
    const std::size_t i = words.size() - 1;
    const detail::LetterTraits& a = w.reading.letters;
    if (a.foreign != detail::Alphabet::None || a.capitalsOnly) {
        marked = i + 1;
        foreignLine = foreignLine || a.foreign == detail::Alphabet::Cyrillic;
    }
    // A Latin letter alone set apart from the word after it, by a tab,
    // blanks or an equals sign ("c<tab>поточний каталог", "R = працює",
    // "C  :Перемикач"), is a key or a variable named, as in a table or a
    // list: never a word typed on the wrong layout ("F потом" is one).
    if (i > 0 && latinLetter == i - 1 && latinLetter >= decided && SetApart(latinLetter))
        PinAsTyped(words[latinLetter].reading);
    if (w.size == 1) {
        const char letter = static_cast<char>(pending[w.begin] | 0x20);
        if (letter >= 'a' && letter <= 'z') latinLetter = i;
    }
    if (w.reading.hasOther && ++undecidedChain >= kAutoWindowWords) {
        Decide(kAutoWindowWords - kAutoLookaheadWords);
        Emit(decided < words.size() ? words[decided].begin : end, out);
    }
}

// Reads pending from `scan` on, splitting words at whitespace.
void AutoLayoutConverter::State::Scan(bool last, std::string& out) {
    while (scan < pending.size()) {
        if (wordStart != std::string::npos && !overlong && scan - wordStart > kAutoMaxWordBytes) {
            // Too long to be a word of either language: it streams through.
            Decide(words.size());
            Emit(wordStart, out);
            overlong = true;
            overlongInput = pendingStart + head;
            overlongOutput = outputTotal;
        } else if (scan - head > kAutoMaxPendingBytes && !overlong) {
            // Long without a decision (many words without another reading,
            // or a long gap): decide what there is.
            Decide(words.size());
            Emit(wordStart != std::string::npos ? wordStart : scan, out);
        }
        const auto* s = reinterpret_cast<const unsigned char*>(pending.data());
        const unsigned char b = s[scan];
        std::size_t spaceLen = 0;
        if (b < 0x80) {
            spaceLen = IsSpace(b) ? 1 : 0;
        } else if (encoding == TextEncoding::Windows1251) {
            spaceLen = b == 0xA0 ? 1 : 0;
        } else if (b == 0xC2) {
            if (scan + 1 == pending.size() && !last) return;  // may be a no-break space
            spaceLen = scan + 1 < pending.size() && s[scan + 1] == 0xA0 ? 2 : 0;
        }
        if (spaceLen == 0) {  // inside a word: run on to its end or the next check
            if (wordStart == std::string::npos) wordStart = scan;
            std::size_t stop = pending.size();
            if (!overlong) stop = std::min({stop, wordStart + kAutoMaxWordBytes + 1, head + kAutoMaxPendingBytes + 1});
            const auto& breaks = encoding == TextEncoding::Utf8 ? kUtf8Breaks : k1251Breaks;
            for (++scan; scan < stop && !breaks[s[scan]];) ++scan;
            continue;
        }
        if (wordStart != std::string::npos) EndWord(scan, out);
        scan += spaceLen;
        if (b == '\n') {  // a line is decided on its own
            Decide(words.size(), true);
            Emit(scan, out);
            EndLine();
        }
    }
}

AutoLayoutConverter::AutoLayoutConverter(TextEncoding encoding, const AutoLayoutSettings& settings)
    : state_(std::make_unique<State>(encoding, settings)) {}

AutoLayoutConverter::~AutoLayoutConverter() = default;

void AutoLayoutConverter::ReportTo(std::vector<AutoWordDecision>* decisions) { state_->report = decisions; }

void AutoLayoutConverter::Append(std::string_view chunk, std::string& out) {
    State& st = *state_;
    // A slice at a time, so that the pending bytes stay bounded.
    constexpr std::size_t kSlice = 64 * 1024;
    for (std::size_t at = 0; at < chunk.size(); at += kSlice) {
        st.pending.append(chunk.substr(at, kSlice));
        st.Scan(false, out);
        if (st.overlong) st.Emit(st.scan, out);  // no need to hold it
        st.Compact();
    }
}

void AutoLayoutConverter::Finish(std::string& out) {
    State& st = *state_;
    st.Scan(true, out);
    if (st.wordStart != std::string::npos) st.EndWord(st.pending.size(), out);
    st.Decide(st.words.size(), true);
    st.Emit(st.pending.size(), out);
    st.Compact();
    st.EndLine();
    st.pendingStart = 0;
    st.outputTotal = 0;
}

std::string AutoConvertLayout(std::string_view text, TextEncoding encoding, const AutoLayoutSettings& settings) {
    AutoLayoutConverter converter(encoding, settings);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    converter.Append(text, out);
    converter.Finish(out);
    return out;
}

std::string AutoConvertLayout(std::string_view text, TextEncoding encoding,
                              std::vector<AutoWordDecision>& decisions, const AutoLayoutSettings& settings) {
    AutoLayoutConverter converter(encoding, settings);
    converter.ReportTo(&decisions);
    std::string out;
    converter.Append(text, out);
    converter.Finish(out);
    return out;
}

}  // namespace layout
