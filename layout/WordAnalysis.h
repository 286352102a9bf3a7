// Inside the automatic mode: the analysis of one word on its own.
//
// A word (the bytes between two runs of whitespace) has another reading when
// its letters are all of one alphabet, Latin or Russian, and it is valid
// text no longer than kAutoMaxWordBytes. The analysis finds that reading
// (the whole word converted, or only from its first to its last letter) and
// what each reading costs in its language; the line decides between them.
#pragma once

#include <cstddef>
#include <string_view>

#include "LanguageModel.h"
#include "layout/AutoLayout.h"

namespace layout::detail {

// The costs of the analysis, in kCostUnits (from AutoLayoutSettings).
struct WordCosts {
    int keepEdges;     // for converting only from the first to the last letter
    int codeShape;     // for converting what looks like a URL, path or identifier
    int convertBias;   // for every converted reading
    int separator;     // for each run of non-letters between letters the layouts change

    static WordCosts From(const AutoLayoutSettings& s);
};

struct WordReadings {
    bool hasOther = false;             // false: the word stays, whatever its neighbours
    Language lang = Language::English;  // of the word as typed
    int cost[2] = {0, 0};              // as typed, converted
    // The converted reading changes bytes [convertBegin, convertEnd) of the
    // word and keeps the rest: the whole word, or its letters and what lies
    // between them ("ghbdtn," is "привет,").
    std::size_t convertBegin = 0, convertEnd = 0;
};

// Analyses `word` (no whitespace in it) in `encoding`.
WordReadings AnalyseWord(std::string_view word, TextEncoding encoding, const WordCosts& costs);

}  // namespace layout::detail
