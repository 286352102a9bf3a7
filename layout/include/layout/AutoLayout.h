// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The automatic mode: finds, word by word, what was typed on the wrong
// layout, in either direction, and converts just that.
//
// A word is a run of characters between whitespace (blank, tab, line breaks,
// no-break space); whitespace and line structure pass unchanged. A word of
// Latin key characters may have been meant as Russian, a word of Cyrillic
// letters as English; either way its other reading is the whole word put
// through ConvertLayout ("Ghbdtn?" -> "Привет,", "руддщ" -> "hello"), or,
// when that reads better, only the part from its first to its last letter,
// so that "ghbdtn," gives "привет,". A name or brand typed right inside a
// converted line keeps its letters, and the punctuation after it follows the
// line ("Telegram?" -> "Telegram," inside garbled Russian). A token without
// letters whose keys differ between the layouts (a time, a price, a decimal,
// "#5", an emoticon) takes the reading of the line it stands in: "19^00"
// gives "19:00" in a converted Russian line and stays in a correct one.
// Invisible format characters (a byte-order mark, zero-width spaces and
// joiners, a soft hyphen) neither end nor split a word and pass unchanged.
// A word with letters of both alphabets or of any other script, with bytes
// that are not valid text, longer than kAutoMaxWordBytes, or without a
// character the layouts type differently ("2024") has no other reading and
// stays.
//
// Each reading is scored by a language model of its alphabet (English for
// Latin, Russian for Cyrillic), and a line is decided as a whole by the
// cheapest path over its words, each as typed or converted, in an English or
// a Russian line, with costs for switching, so that short, ambiguous and
// letterless words follow their neighbours. A word is changed only when its
// evidence clears a margin: a wrong change is worse than a missed one. URLs,
// e-mail addresses, paths and identifiers need plain evidence.
//
// Memory is bounded whatever the input: a line is decided in windows of at
// most kAutoWindowWords words, each window deciding all but its last
// kAutoLookaheadWords words, which it keeps as context for the next; a run of
// more than kAutoMaxPendingBytes bytes without a decision (a very long word or
// gap) is decided at once. The result therefore depends only on the text,
// never on how it was cut into chunks.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "layout/ConvertLayout.h"

namespace layout {

inline constexpr std::size_t kAutoMaxWordBytes = 256;
inline constexpr std::size_t kAutoWindowWords = 256;
inline constexpr std::size_t kAutoLookaheadWords = 32;
inline constexpr std::size_t kAutoMaxPendingBytes = 64 * 1024;

// The costs and weights of the decision: every tuning number of the
// automatic mode, in nats (natural-log units of probability) unless
// kAutoSettings calls it a share or a factor. What each weighs is written
// once, in kAutoSettings below. The defaults were tuned on the tuning parts
// (eval/tune.py; see eval/README.md).
struct AutoLayoutSettings {
    // The line: adjacent words and the margin of a change.
    float switchCost = 9.0f;
    float returnCost = 3.0f;
    float languageCost = 6.0f;
    float lineStartCost = 2.0f;
    float margin = 1.5f;
    float lineEndCommaCost = 3.0f;
    float unknownAloneEvidence = 2.0f;
    // Other languages without letters of their own.
    float foreignStretch = 2.0f;
    // A word's readings, before the dictionary.
    float convertBias = 0.5f;
    float keepEdgesCost = 9.0f;
    float separatorCost = 4.0f;
    float loneLetterCost = 3.0f;
    float emoticonCost = 2.0f;
    // What the dictionary knows of a word's letters.
    float knownWordBonus = 6.0f;
    float knownOtherBonus = 16.0f;
    float knownNameBonus = 4.0f;
    float knownAcronymShare = 0.5f;
    float kinWordBonus = 10.0f;
    float knownWordReach = 30.0f;
    float commonWord = 9.5f;
    float acronymWord = 12.0f;
    float shapeEvidence = 8.0f;
    float shapeFactor = 2.0f;
    float shapeCap = 14.0f;
    // The shapes of codes, numbers and signs.
    float codeShapeCost = 10.0f;
    float amountEvidence = 3.0f;
    float signEvidence = 4.5f;
    // Letters kept inside a converted line.
    float keepLettersCost = 8.0f;
    float keptNameShare = 0.5f;
    float keptLatinAcronymShare = 0.5f;
    float keptCyrillicAcronymShare = 0.75f;
    // The language model's own.
    float punctuationWordCost = 6.0f;
    float commonShortWord = 10.0f;
    float drawnOutCost = 3.0f;
};

// One row of the table of settings: the option that sets it (eval's
// tavrimo-eval --NAME=VALUE, eval/tune.py), the field, and what it weighs.
struct AutoSetting {
    const char* option;
    float AutoLayoutSettings::*field;
    const char* weighs;
};

inline constexpr AutoSetting kAutoSettings[] = {
    {"switch", &AutoLayoutSettings::switchCost, "from as typed to converted on adjacent words"},
    {"return", &AutoLayoutSettings::returnCost, "from converted back to as typed on adjacent words"},
    {"language", &AutoLayoutSettings::languageCost, "between English and Russian on adjacent words"},
    {"line-start", &AutoLayoutSettings::lineStartCost, "a line that starts converted"},
    {"margin", &AutoLayoutSettings::margin, "evidence a change needs beyond the best path that keeps the word"},
    {"line-end-comma", &AutoLayoutSettings::lineEndCommaCost, "a line that ends in a comma (\"at 6,\" is \"at 6?\")"},
    {"unknown-alone", &AutoLayoutSettings::unknownAloneEvidence,
     "what a word no dictionary knows must gain by its letters to convert alone beside words kept"},
    {"foreign-stretch", &AutoLayoutSettings::foreignStretch,
     "the most words converted together between kept words that a line with і, ї, є, ў keeps as typed"},
    {"bias", &AutoLayoutSettings::convertBias, "every converted reading"},
    {"keep-edges", &AutoLayoutSettings::keepEdgesCost,
     "converting only from the first to the last letter, the signs around kept"},
    {"separator", &AutoLayoutSettings::separatorCost, "each run of signs the layouts change between letters"},
    {"lone-letter", &AutoLayoutSettings::loneLetterCost,
     "a converted letter alone that is no word of its language (\"b\" as и is one)"},
    {"emoticon", &AutoLayoutSettings::emoticonCost, "an emoticon, about a frequent word"},
    {"known-word", &AutoLayoutSettings::knownWordBonus, "a reading the dictionary knows against one it does not"},
    {"known-other", &AutoLayoutSettings::knownOtherBonus, "a word known only as converted, beyond known-word"},
    {"known-name", &AutoLayoutSettings::knownNameBonus,
     "a capitalised name known only as converted, beyond known-other (\"Jkz\" is Оля)"},
    {"known-acronym", &AutoLayoutSettings::knownAcronymShare,
     "share of known-word for an acronym in capitals its language knows (\"ИП\", \"PDF\")"},
    {"kin-word", &AutoLayoutSettings::kinWordBonus,
     "a common word of a Cyrillic language beside Russian that Russian lacks, typed in Cyrillic (\"це\", \"ви\"), "
     "as typed"},
    {"known-reach", &AutoLayoutSettings::knownWordReach,
     "readings further apart than this are not looked up: no line would change them"},
    {"common-word", &AutoLayoutSettings::commonWord,
     "the cost under which a short word is common enough to be evidence (ики is brb)"},
    {"acronym-word", &AutoLayoutSettings::acronymWord,
     "the cost under which Latin capitals in Cyrillic text may read as a Russian word (BYY is ИНН, FHS no АРЫ)"},
    {"shape", &AutoLayoutSettings::shapeEvidence,
     "how much better a word no dictionary knows must read converted before its letters count"},
    {"shape-factor", &AutoLayoutSettings::shapeFactor, "factor on what such letters gain beyond shape"},
    {"shape-cap", &AutoLayoutSettings::shapeCap, "the most such letters gain"},
    {"code", &AutoLayoutSettings::codeShapeCost, "converting a URL, address, path or identifier"},
    {"amount", &AutoLayoutSettings::amountEvidence, "a number with a Russian unit against a Latin letter (500h is 500р)"},
    {"sign", &AutoLayoutSettings::signEvidence, "the most a token without letters may favour its converted reading"},
    {"keep-letters", &AutoLayoutSettings::keepLettersCost,
     "a word's letters kept inside a converted line (\"Telegram,\" in Russian)"},
    {"kept-name", &AutoLayoutSettings::keptNameShare,
     "share of keep-letters for a name, an abbreviation or a capitalised known word"},
    {"kept-latin-acronym", &AutoLayoutSettings::keptLatinAcronymShare,
     "share of keep-letters for Latin capitals kept in Russian text"},
    {"kept-cyrillic-acronym", &AutoLayoutSettings::keptCyrillicAcronymShare,
     "share of keep-letters for Cyrillic capitals kept in English text"},
    {"punctuation-word", &AutoLayoutSettings::punctuationWordCost, "a word of signs alone (\"...\" typed as \"ююю\")"},
    {"common-short", &AutoLayoutSettings::commonShortWord,
     "the cost under which a two-letter word may be drawn out (\"lfff\" is дааа)"},
    {"drawn-out", &AutoLayoutSettings::drawnOutCost, "a word with a letter drawn out, beyond the word"},
};
// A field without its row would be out of the tuner's reach.
static_assert(sizeof(AutoLayoutSettings) == sizeof(kAutoSettings) / sizeof(kAutoSettings[0]) * sizeof(float),
              "every setting has its row in kAutoSettings");

enum class AutoChoice {
    NoOtherReading,  // passed unchanged: no reading in the other layout
    AsTyped,         // had another reading, kept as typed
    Converted,       // replaced by its other reading
};

// What was decided for one word, so a caller can explain or undo it.
struct AutoWordDecision {
    std::size_t inputOffset = 0;   // bytes from the start of the input
    std::size_t inputLength = 0;
    std::size_t outputOffset = 0;  // bytes from the start of the output
    std::size_t outputLength = 0;
    AutoChoice choice = AutoChoice::NoOtherReading;
    ConversionDirection direction = ConversionDirection::LatinToCyrillic;  // of the reading that changes it
    // How much cheaper the best path through a reading that changes the word
    // is than the best through one that keeps it, in nats; the word is
    // changed when this exceeds AutoLayoutSettings::margin. 0 for
    // NoOtherReading.
    float evidence = 0.0f;
};

// Repairs a whole text held as bytes in the given encoding (UTF-8 or
// Windows-1251). Bytes that are not valid text pass unchanged.
std::string AutoConvertLayout(std::string_view text, TextEncoding encoding,
                              const AutoLayoutSettings& settings = {});

// The same, also appending one decision for every word to `decisions`.
std::string AutoConvertLayout(std::string_view text, TextEncoding encoding,
                              std::vector<AutoWordDecision>& decisions,
                              const AutoLayoutSettings& settings = {});

// Streaming form for text that arrives in chunks, such as a filter reading
// its input: feeding a text in any pieces gives exactly the one-shot result.
// Output is held back only until the words before it are decided.
class AutoLayoutConverter {
public:
    explicit AutoLayoutConverter(TextEncoding encoding, const AutoLayoutSettings& settings = {});
    ~AutoLayoutConverter();
    AutoLayoutConverter(const AutoLayoutConverter&) = delete;
    AutoLayoutConverter& operator=(const AutoLayoutConverter&) = delete;

    // Appends to `out` the repaired text of every word decided so far.
    void Append(std::string_view chunk, std::string& out);
    // Ends the text: decides and appends the rest. The converter is then
    // ready for a new text.
    void Finish(std::string& out);
    // Where to append decisions from now on; nullptr (the default) for none.
    void ReportTo(std::vector<AutoWordDecision>* decisions);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace layout
