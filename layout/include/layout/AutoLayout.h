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

// The costs of the decision, in nats (natural-log units of probability).
// The defaults were tuned on the tuning parts (eval/tune.py; see eval/README.md).
struct AutoLayoutSettings {
    float switchCost = 9.0f;      // from "as typed" to "converted" on adjacent words
    float returnCost = 3.0f;      // from "converted" back to "as typed"
    float languageCost = 6.0f;    // between English and Russian on adjacent words
    float lineStartCost = 2.0f;   // for a line that starts converted
    float convertBias = 0.5f;     // for every converted word
    float keepEdgesCost = 9.0f;   // for converting only from the first to the last letter
    float codeShapeCost = 10.0f;  // for converting a URL, address, path or identifier
    float keepLettersCost = 8.0f; // for a word kept inside a converted line ("Telegram," in Russian)
    float margin = 1.5f;          // evidence a conversion needs beyond the best path's
};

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
