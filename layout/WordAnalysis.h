// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Inside the automatic mode: the analysis of one word on its own.
//
// A word is the bytes between two runs of whitespace. Read on its own, it
// may stand in one of six states: as typed, converted, or converted with its
// letters kept, in a line of English or of Russian. The analysis finds the text of each converted state
// and what every state costs; the line then chooses (LineDecision.h).
//
//   as typed, its own language   the word as it is ("hello", "привет")
//   converted, the other         the word, or its letters, put through the
//                                 table ("ghbdtn," -> "привет,")
//   letters kept, either         its letters as typed, the punctuation
//                                 after them converted: a name or brand
//                                 typed right inside a garbled line
//                                 ("Telegram?" -> "Telegram,")
//
// A token without letters ("19^00", "20?", "#5") has no language of its
// own: it is as cheap as typed in either, and converts in the direction of
// the line it stands in ("19:00" in Russian). Invisible format characters
// (byte-order mark, zero-width space, joiners, soft hyphen) are skipped by
// the analysis: they neither end nor split a word, and pass unchanged.
//
// A word has no other reading, and stays whatever its neighbours, when it
// holds letters of both alphabets or of any other script, bytes that are
// not valid text, more than kAutoMaxWordBytes bytes, or no character that
// the layouts type differently ("2024", "-").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LanguageModel.h"
#include "layout/AutoLayout.h"

namespace layout::detail {

// The costs of the analysis, in kCostUnits (from AutoLayoutSettings, where
// each is described).
struct WordCosts {
    ModelCosts model;
    int convertBias, keepEdges, loneLetter, emoticon;
    int knownWord, knownOther, knownName, knownAcronym, kinWord, knownReach, commonWord, acronymWord;
    int shapeEvidence, shapeCap;
    float shapeFactor;
    int codeShape, amountEvidence, signEvidence;
    int keepLetters, keptName, keptLatinAcronym, keptCyrillicAcronym;

    static WordCosts From(const AutoLayoutSettings& s);
};

// The states, indexed 2 * kind + (language == Russian): as typed, converted,
// and converted with the letters kept, which stands in a converted line as
// a converted word does.
inline constexpr int kStates = 6;
constexpr int StateOf(bool converted, Language lang) {
    return 2 * static_cast<int>(converted) + static_cast<int>(lang == Language::Russian);
}
constexpr int KeptLettersState(Language lang) { return 4 + static_cast<int>(lang == Language::Russian); }
constexpr bool IsConverted(int state) { return state >= 2; }
constexpr Language LanguageOf(int state) { return state % 2 ? Language::Russian : Language::English; }
// A converted state reads the keys in the layout of its language.
constexpr ConversionDirection DirectionOf(int state) {
    return LanguageOf(state) == Language::Russian ? ConversionDirection::LatinToCyrillic
                                                   : ConversionDirection::CyrillicToLatin;
}

// The cost of a state the word cannot be in.
inline constexpr int kImpossible = 1 << 24;

// One state of a word: what it costs, and the text it gives.
struct StateReading {
    int cost = kImpossible;
    bool changes = false;      // its text differs from the word as typed
    bool endsInComma = false;  // its text ends in a comma
    // The bytes [begin, end) of the word it converts (DirectionOf the state).
    std::uint16_t begin = 0, end = 0;
};

// An alphabet a word's letters outside Russian and English extend.
enum class Alphabet : unsigned char { None, Latin, Cyrillic };

// What the line asks of a word's letters as typed.
struct LetterTraits {
    bool lettered = false;  // it has letters, of typedLanguage's alphabet
    Language typedLanguage = Language::English;
    // Its letters are one run with no sign between them and at most one
    // capital: a word its letters alone can decide, unlike a date ("пн-пт")
    // or an acronym.
    bool oneRun = false;
    bool startsLower = false;  // its first letter is a small one
    bool commaAfter = false;   // a comma alone follows its letters
    // What follows its letters ends a sentence ("?", "!", "...", "."): at
    // the end of a line, such a sign after a word converted alone was typed
    // for the line ("where's Gfif?" is "where's Паша?").
    bool sentenceEnd = false;
    // Where its converted letters end: a word converted alone inside a line
    // of the other language keeps what follows ("скачай еудупкфь, там" is
    // "скачай telegram, там"), since the line's punctuation was typed for it.
    std::uint16_t lettersEnd = 0;
    // No word of either language: a code, a hash, an option, a number with
    // letters in it. It converts only in a line typed wholly on the wrong
    // layout, and only when its own reading is likelier so.
    bool nonWord = false;
    // A lone letter or an acronym ("C", "b", "CV"): inside text of the other
    // alphabet it is what was meant, never a look-alike of that alphabet.
    bool shortForm = false;
    bool signInNumber = false;  // a sign the layouts change after its letters, before a digit ("/a/b/77")
    bool oneLetterWord = false;  // a lone letter that is a word converted ("F" is А, "b" is и)
    bool capitalsOnly = false;  // one to three capitals and nothing else: a plate's letters
    // The word has a letter outside Russian and English ("ї", "ö"): it and
    // the words of its alphabet around it are another language (no other
    // reading for itself).
    Alphabet foreign = Alphabet::None;
};

struct WordReadings {
    bool hasOther = false;  // false: the word stays, whatever its neighbours
    std::array<StateReading, kStates> state;
    LetterTraits letters;
    // For a word neither dictionary knows in either reading: how much
    // cheaper its own converted reading is than as typed, in cost units;
    // kImpossible for any other word.
    int unknownEvidence = kImpossible;
};

// Analyses `word` (no whitespace in it) in `encoding`.
WordReadings AnalyseWord(std::string_view word, TextEncoding encoding, const WordCosts& costs);

}  // namespace layout::detail
