// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Inside the automatic mode: what a reading of a word costs in a language.
//
// A cost is -ln p of the reading in units of 1/kCostUnits nat: the lower,
// the likelier the text is written in that language. The decision compares
// the costs of a word's two readings (as typed, converted) and of their
// neighbours; it needs nothing else from the model.
#pragma once

#include <cmath>
#include <cstddef>

#include "layout/AutoLayout.h"

namespace layout::detail {

enum class Language : unsigned char { English, Russian };

constexpr Language OtherLanguage(Language lang) {
    return lang == Language::English ? Language::Russian : Language::English;
}

// Costs are counted in integers of this many units a nat.
inline constexpr int kCostUnits = 8;

inline int CostUnits(float nats) { return static_cast<int>(std::lround(nats * kCostUnits)); }
// A share of a cost in units, rounded as the costs are.
inline int Share(int units, float share) { return static_cast<int>(std::lround(static_cast<float>(units) * share)); }

// The model's own costs, in kCostUnits (from AutoLayoutSettings, where each
// is described).
struct ModelCosts {
    int separator;        // each run of signs the layouts change between letters
    int punctuationWord;  // a word of signs alone
    int commonShortWord;  // a two-letter word no dearer may be drawn out
    int drawnOut;         // a word drawn out, beyond the word

    static ModelCosts From(const AutoLayoutSettings& s);
};

// The cost of `cps[0..n)` (n <= kAutoMaxWordBytes) read as a word of `lang`:
// its leading and trailing punctuation, the runs of letters in between as
// words, and what separates them (`costs.separator` for each separator that
// the layouts change). Characters that both readings of the word share
// (`same[i]`: digits, hyphens, brackets) cost nothing, so that only what the
// layouts change is weighed. The same text always costs the same.
int ReadingCost(Language lang, const char32_t* cps, const bool* same, std::size_t n, const ModelCosts& costs);

// What the model knows of `cps[0..n)` as one word of `lang` (letters only,
// any case; an English apostrophe between letters belongs to the word). With
// any other character, or none, it is not known and costs 0.
struct WordInfo {
    bool known = false;         // a form of the dictionary, a word of the training text or a chat word
    bool name = false;          // the dictionary has it only capitalised ("Moscow", "Google")
    bool abbreviation = false;  // ... only in capitals ("PDF", "HDMI", "ЧП")
    int cost = 0;               // as a word of the language, the same as ReadingCost gives its letters
};
WordInfo LookUpWord(Language lang, const char32_t* cps, std::size_t n, const ModelCosts& costs);

}  // namespace layout::detail
