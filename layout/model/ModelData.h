// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The language model's data, as tools/automodel/make_model.py generates it
// into ModelData.cpp: constant arrays, read in place, nothing built at start.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout::detail {

// One language. Symbols: English a-z, then the apostrophe; Russian а-я, then
// ё. The last symbol, `symbols - 1`, marks the edges of a word. Costs are
// -ln p in units of 1/8 nat.
struct LanguageData {
    int symbols;
    // Cost of each symbol after the kNgramOrder - 1 before it, at the index
    // whose digits in base `symbols` are those symbols, oldest first; a
    // word starts after kNgramOrder - 1 edge marks and ends with one.
    const unsigned char* ngrams;
    // The vocabulary as a minimal acyclic automaton: 64-bit records, one for
    // each arc, describing the state it leads to (record 0
    // describes the start): bits 0-33 the symbols with an arc from it, bits
    // 34-55 the record of its first arc, bits 56-63 the output of a word
    // that ends there (0: none). A state's arcs are in the order of their
    // symbols, so the arc of symbol s is first + the set bits below s.
    const std::uint64_t* automaton;
    std::size_t records;
    // A word's output: its class in bits 0-5, kNameWord and kAbbreviation
    // above. Class 1 is a word of the dictionary seen too seldom to have a
    // count: it costs its n-grams plus vocabularyCost, or vocabularyFlatCost
    // when that is less (a name or brand of odd spelling is still a word).
    // Classes 2-63 cost classCosts[class]. Any other string costs its
    // n-grams plus unknownCost.
    const unsigned short* classCosts;
    int vocabularyCost;
    int vocabularyFlatCost;
    int unknownCost;
    const unsigned char* lead;    // [128] of a character before the letters;
    const unsigned char* trail;   // [0] of none, [1] of any non-ASCII character
};

// What the generator and the program share; the generated file asserts each
// against the generator's own value.
inline constexpr int kNgramOrder = 4;
inline constexpr int kEnglishSymbols = 28;    // a-z, the apostrophe, the edge
inline constexpr int kEnglishApostrophe = 26;
inline constexpr int kRussianSymbols = 34;    // а-я, ё, the edge
inline constexpr int kArcLabelBits = 34;      // automaton records: the symbols with an arc,
inline constexpr int kFirstArcShift = 34;     // the first arc's record,
inline constexpr int kFirstArcBits = 22;
inline constexpr int kOutputShift = 56;       // the output
inline constexpr unsigned kWordClassMask = 0x3F;
inline constexpr unsigned kNameWord = 0x40;      // the dictionary has it only capitalised
inline constexpr unsigned kAbbreviation = 0x80;  // ... only in capitals

extern const LanguageData kEnglishData;
extern const LanguageData kRussianData;

}  // namespace layout::detail
