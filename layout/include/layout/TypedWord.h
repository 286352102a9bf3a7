// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The decision while typing: words that have just ended, decided with the
// words before them on the line only, since nothing after them is typed yet.
//
// The automatic mode (AutoLayout.h) decides a word with its neighbours on
// both sides; here the words just ended are the last of the line, so a
// word that needs its right-hand neighbour is not decided but waits: the
// caller asks again with the next word, and they are decided together.
// These wait:
//   - a short word whose two readings are both plausible ("b" is "b" or
//     "и"): "b ghbitk" gives "и пришел" when the second word ends;
//   - a word that ends in a sign the other layout types as another sign
//     ("KFC?" is "KFC," in a Russian line, "еудупкфь," is "telegram," there
//     but "telegram?" in an English one): "KFC? ns c yfvb&" gives "KFC, ты
//     с нами?".
//   - the first word of a line converted without plain evidence: with no
//     word before it, the next may show it is in another language, one
//     neither layout is meant for ("хто буде" is Ukrainian, not "[nj буде");
//     so does a word converted into the other alphabet than the word before
//     it ("la distinction entre des" is French, not "утеку").
// A run of such words at the end waits as a whole. A line with a letter of
// another language of either alphabet (і, є, ä, é) converts no word of that
// alphabet.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "layout/AutoLayout.h"

namespace layout {

// A word of no more letters than this waits for the next word when its
// decision is in doubt.
inline constexpr std::size_t kTypedShortWordLetters = 3;
// A short word in doubt waits until this many words that are not short
// follow it.
inline constexpr std::size_t kTypedShortWordContext = 2;
// At most this many words wait; the first of a longer run is decided.
inline constexpr std::size_t kTypedMaxWaiting = 6;

struct TypedWordSettings {
    AutoLayoutSettings line;  // the costs of the line decision
    // Evidence beyond the line decision's margin that a short word needs to
    // be converted at once, without waiting for the words after it.
    float shortWordMargin = 3.0f;
    // Evidence beyond the line decision's margin that the first word of a
    // line needs to be converted at once: with no word before it, the next
    // word shows a language neither layout is meant for ("хто буде", Swedish
    // "helt och", whose "helt" reads as the Russian "руде"). Only plain
    // garbage converts at once ("ghbdtn"); the rest is corrected with the
    // second word, which comes out on the same layout in the meantime.
    float firstWordMargin = 25.0f;
    // The same for a word converted into the other alphabet than the word
    // before it on the line: the next word shows whether the line changes
    // language there or is in a language neither layout is meant for ("la
    // distinction entre" is French, not "la distinction утеку").
    float switchWordMargin = 10.0f;
    // A word typed after the engine switched the layout shows on screen in
    // the new layout; it goes back to what its keys give on the layout the
    // user chose only when the decision keeps that reading by this much
    // evidence (nats): a word in doubt stays as the user saw it come out.
    float flipBackEvidence = 10.0f;
    // The same for keys that give a capital Latin letter: an acronym, a
    // brand or a name typed inside Russian text keeps its Latin letters more
    // often than a word does ("QR" right after "crbym" is QR, not "ЙК"; "DNS"
    // after "egfk" is DNS). Cyrillic capitals do not: in garbled English,
    // "ЧЕ1000" and "-Ы" are XT1000 and -S.
    float flipBackCapitalEvidence = 3.0f;
    // A word of more than kTypedShortWordLetters letters that the decision
    // keeps as its keys gave it, though by less than the above, also goes
    // back when the word alone, without the line, keeps that reading by this
    // much: its reading on screen is then no word ("ставить?" typed after
    // "update available," is not "cnfdbnm&"; "verb" after "рецепт сырников
    // без" stays "муки", since alone both read as words).
    float flipBackAloneEvidence = 8.0f;
};

struct TypedWordsDecision {
    // The decided words' text: `words` as typed, with every converted word
    // replaced by its conversion.
    std::string repaired;
    // One decision per word of `words`, offsets into `words` and `repaired`.
    std::vector<AutoWordDecision> decisions;
    // How many of the last words wait, left as typed in `repaired`: ask
    // again when the next word ends, with it appended to them.
    std::size_t waiting = 0;
};

// Decides `words` (UTF-8: one or more words as typed, with the blanks
// between them and any after the last), written after `context`, the text of
// the line before them as it now stands. With `lineEnds` set (Enter, the
// end of a message) no word waits.
TypedWordsDecision DecideTypedWords(std::string_view context, std::string_view words, bool lineEnds,
                                    const TypedWordSettings& settings = {});

}  // namespace layout
