// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Inside the automatic mode: the decision over a line.
//
// The words of a line that have another reading form a chain; each stands
// in one of the states of WordAnalysis.h (as typed or converted, in English
// or in Russian), each state with its word's cost. Neighbours pay for
// differing: a switch between typed and converted, and a switch of
// language, cost extra, so that short, ambiguous and letterless words follow
// the words around them. A word changes when the cheapest path through a
// state that changes it beats the cheapest path through one that keeps it
// by more than a margin: a wrong change is worse than a missed one.
//
// The chain may be decided in pieces (the streaming buffer keeps a bounded
// window): the last decided word then links the next piece to the one before.
#pragma once

#include <cstddef>
#include <vector>

#include "WordAnalysis.h"
#include "layout/AutoLayout.h"

namespace layout::detail {

// The costs of the decision, in kCostUnits (from AutoLayoutSettings, where
// each is described).
struct LineCosts {
    int switchState;     // from typed to converted on adjacent words
    int returnState;     // from converted back to typed
    int switchLanguage;  // between English and Russian on adjacent words
    int lineStart;       // for a line that starts converted
    int margin;          // evidence a change needs beyond the best path's
    int lineEndComma;    // for a last word that ends in a comma
    int unknownAlone;    // what a word no dictionary knows must gain to convert alone

    static LineCosts From(const AutoLayoutSettings& s);
};

struct WordChoice {
    bool changed = false;
    int state = 0;  // the state the word's text is taken from
    // The best state that changes the word, and how much cheaper the best
    // path through it is than the best through a state that keeps it, in nats.
    int changeState = 0;
    float evidence = 0.0f;
    // Converted alone between words kept as typed: what follows its letters
    // stays as typed.
    bool keepTrail = false;
};

class LineDecision {
public:
    explicit LineDecision(const LineCosts& costs);

    // Decides the first `count` words of `chain` (all undecided words of the
    // line that have another reading, in order), writing their choices to
    // `choices[0..count)`; the words after them are context only. The last
    // of them links the next call to this one. `lineEnds`: the chain's last
    // word is the last of its line.
    void Decide(const std::vector<const WordReadings*>& chain, std::size_t count, WordChoice* choices,
                bool lineEnds = false);
    // The last word decided by Decide was kept as typed after all, in
    // `state`, by a rule of the caller's: the next piece links to that.
    void KeepLast(int state) {
        prevState_ = state;
        prevChanged_ = false;
        prevAfterKept_ = false;
        lineKept_ = true;
    }
    // Starts a new line: nothing before the next word.
    void EndLine() {
        hasPrev_ = false;
        lineKept_ = lineChanged_ = false;
    }

private:
    struct Costs {
        int of[kStates];
    };
    using Chain = std::vector<const WordReadings*>;
    // The neighbours of a word in the piece being decided: whether there is
    // one, and whether it is changed (the word before may be in the piece
    // decided before; the one after, beyond the words decided now, goes by
    // the best path).
    struct Neighbours {
        const LineDecision& d;
        const Chain& chain;
        std::size_t count;
        const WordChoice* choices;
        bool HasPrev(std::size_t i) const { return i > 0 || d.hasPrev_; }
        bool PrevChanged(std::size_t i) const { return i > 0 ? choices[i - 1].changed : d.hasPrev_ && d.prevChanged_; }
        bool HasNext(std::size_t i) const { return i + 1 < chain.size(); }
        // Whether the word before or after is a word with letters of `lang`
        // kept as typed.
        bool PrevKeptIn(std::size_t i, Language lang) const;
        bool NextKeptIn(std::size_t i, Language lang) const;
        // Whether the word before stands in a line of `lang`, as typed or converted.
        bool PrevIn(std::size_t i, Language lang) const;
        bool NextChanged(std::size_t i) const {
            return i + 1 < count ? choices[i + 1].changed
                                 : HasNext(i) && chain[i + 1]->state[static_cast<std::size_t>(d.BestState(i + 1))].changes;
        }
    };

    int Step(int from, int to) const { return step_[from][to]; }
    // The steps of Decide.
    void LoadCosts(const Chain& chain, bool lineEnds);
    void FindPaths(const Chain& chain, std::size_t count);
    void Choose(const Chain& chain, std::size_t count, WordChoice* choices) const;
    void KeepUnknownAlone(const Chain& chain, std::size_t count, WordChoice* choices) const;
    bool PinNonWords(const Chain& chain, std::size_t count, const WordChoice* choices);
    void NoteLine(const Chain& chain, std::size_t count, const WordChoice* choices);
    void KeepShortFormsAlone(const Chain& chain, std::size_t count, WordChoice* choices) const;
    void KeepSignsOfKeptWords(const Chain& chain, std::size_t count, WordChoice* choices) const;
    void KeepTrails(const Chain& chain, std::size_t count, WordChoice* choices, bool lineEnds);
    void Link(const Chain& chain, std::size_t count, const WordChoice* choices);
    int BestState(std::size_t i) const;  // on the best path through the last Decide

    LineCosts costs_;
    int step_[kStates][kStates];  // the cost between the states of adjacent words
    bool hasPrev_ = false;  // the last decided word of the line, for the next piece
    int prevState_ = 0;
    bool prevChanged_ = false;
    bool prevLettered_ = false;
    Language prevTyped_ = Language::English;
    // Of the line's words decided before, no non-words: one was kept as typed, one changed.
    bool lineKept_ = false, lineChanged_ = false;
    bool prevAfterKept_ = false;  // it ends a converted stretch that began after a kept word
    Language prevKeptLanguage_ = Language::English;  // the language of the last kept word
    std::vector<Costs> cost_;          // each word's costs in this line, per state
    std::vector<Costs> alpha_, beta_;  // best costs up to and after each word, per state
};

}  // namespace layout::detail
