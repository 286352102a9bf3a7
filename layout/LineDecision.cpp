// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "LineDecision.h"

#include <algorithm>

namespace layout::detail {

LineCosts LineCosts::From(const AutoLayoutSettings& s) {
    return {CostUnits(s.switchCost), CostUnits(s.returnCost),       CostUnits(s.languageCost),
            CostUnits(s.lineStartCost), CostUnits(s.margin), CostUnits(s.lineEndCommaCost),
            CostUnits(s.unknownAloneEvidence)};
}

int LineDecision::BestState(std::size_t i) const {
    int best = 0;
    for (int s = 1; s < kStates; ++s)
        if (alpha_[i].of[s] + beta_[i].of[s] < alpha_[i].of[best] + beta_[i].of[best]) best = s;
    return best;
}

LineDecision::LineDecision(const LineCosts& costs) : costs_(costs) {
    for (int from = 0; from < kStates; ++from)
        for (int to = 0; to < kStates; ++to)
            step_[from][to] = (IsConverted(from) == IsConverted(to) ? 0
                               : IsConverted(to)                ? costs.switchState
                                                                : costs.returnState) +
                              (LanguageOf(from) != LanguageOf(to) ? costs.switchLanguage : 0);
}

void LineDecision::Decide(const Chain& chain, std::size_t count, WordChoice* choices, bool lineEnds) {
    if (chain.empty()) return;
    count = std::min(count, chain.size());
    LoadCosts(chain, lineEnds);
    FindPaths(chain, count);
    Choose(chain, count, choices);
    KeepUnknownAlone(chain, count, choices);
    KeepTrails(chain, count, choices, lineEnds);
    Link(count, choices);
}

// Each word's costs, per state. A line seldom ends in a comma: a last word
// that would is dearer so ("at 6," typed on the Russian layout is "at 6?").
void LineDecision::LoadCosts(const Chain& chain, bool lineEnds) {
    const std::size_t n = chain.size();
    cost_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        for (int s = 0; s < kStates; ++s) cost_[i].of[s] = chain[i]->state[static_cast<std::size_t>(s)].cost;
    if (lineEnds)
        for (int s = 0; s < kStates; ++s)
            if (chain[n - 1]->state[static_cast<std::size_t>(s)].endsInComma) cost_[n - 1].of[s] += costs_.lineEndComma;
}

// The best cost of the words up to each word (alpha) and after it (beta),
// per state of the word.
void LineDecision::FindPaths(const Chain& chain, std::size_t count) {
    const std::size_t n = chain.size();
    alpha_.resize(n);
    beta_.resize(n);
    // A line of one word has no neighbours to tell its layout: its letters
    // decide, without the start's cost, when they are one run (not "пн-пт").
    const bool alone = !hasPrev_ && n == 1 && count >= 1 && chain[0]->letters.oneRun;
    for (int s = 0; s < kStates; ++s) {
        const int enter = hasPrev_ ? Step(prevState_, s) : IsConverted(s) && !alone ? costs_.lineStart : 0;
        alpha_[0].of[s] = cost_[0].of[s] + enter;
    }
    for (std::size_t i = 1; i < n; ++i)
        for (int s = 0; s < kStates; ++s) {
            if (cost_[i].of[s] >= kImpossible) {
                alpha_[i].of[s] = kImpossible;
                continue;
            }
            int best = kImpossible;
            for (int p = 0; p < kStates; ++p) best = std::min(best, alpha_[i - 1].of[p] + Step(p, s));
            alpha_[i].of[s] = std::min(best + cost_[i].of[s], kImpossible);
        }
    beta_[n - 1] = Costs{};
    for (std::size_t i = n - 1; i-- > 0;)
        for (int s = 0; s < kStates; ++s) {
            int best = kImpossible;
            for (int q = 0; q < kStates; ++q)
                best = std::min(best, Step(s, q) + cost_[i + 1].of[q] + beta_[i + 1].of[q]);
            beta_[i].of[s] = std::min(best, kImpossible);
        }
}

// A word changes when the best path through a state that changes it beats
// the best through one that keeps it by more than the margin.
void LineDecision::Choose(const Chain& chain, std::size_t count, WordChoice* choices) const {
    for (std::size_t i = 0; i < count; ++i) {
        const WordReadings& w = *chain[i];
        int keepBest = kImpossible, changeBest = kImpossible, keepState = 0, changeState = 0;
        for (int s = 0; s < kStates; ++s) {
            const int total = alpha_[i].of[s] + beta_[i].of[s];
            const bool changes = w.state[static_cast<std::size_t>(s)].changes;
            if (changes ? total < changeBest : total < keepBest) {
                (changes ? changeBest : keepBest) = total;
                (changes ? changeState : keepState) = s;
            }
        }
        WordChoice& c = choices[i];
        c.changeState = changeState;
        c.evidence = static_cast<float>(keepBest - changeBest) / kCostUnits;
        c.changed = keepBest - changeBest > costs_.margin;
        c.state = c.changed ? changeState : keepState;
        c.keepTrail = false;
    }
}

// A word no dictionary knows either way is not converted alone beside words
// typed right on the line's shape only: its own letters must read better
// converted ("dbt модели" stays, "вие" is no likelier).
void LineDecision::KeepUnknownAlone(const Chain& chain, std::size_t count, WordChoice* choices) const {
    const Neighbours near{*this, chain, count, choices};
    for (std::size_t i = 0; i < count; ++i) {
        WordChoice& c = choices[i];
        if (!c.changed || chain[i]->unknownEvidence >= costs_.unknownAlone) continue;
        if (!near.PrevChanged(i) && !near.NextChanged(i) && (near.HasPrev(i) || near.HasNext(i))) {
            c.changed = false;
            c.state = StateOf(false, chain[i]->letters.typedLanguage);
        }
    }
}

// A stretch of converted words between words typed right was typed in the
// line's layout, and so was the punctuation after it: "скачай еудупкфь, там"
// is "скачай telegram, там", "i'm at еру пнь, call you" is "at the gym, call
// you"; so was a sign that ends the line after such a stretch ("where's
// Gfif?" is "where's Паша?"). At the end of a stretch the line starts with,
// the punctuation belongs to it.
void LineDecision::KeepTrails(const Chain& chain, std::size_t count, WordChoice* choices, bool lineEnds) {
    const Neighbours near{*this, chain, count, choices};
    const std::size_t n = chain.size();
    bool afterKept = hasPrev_ && prevAfterKept_;  // the stretch so far began after a kept word
    Language keptLanguage = prevKeptLanguage_;      // the language of that word
    for (std::size_t i = 0; i < count; ++i) {
        WordChoice& c = choices[i];
        const WordReadings& w = *chain[i];
        if (!c.changed) {
            afterKept = false;
            if (w.letters.lettered) keptLanguage = w.letters.typedLanguage;
            continue;
        }
        afterKept = afterKept || (near.HasPrev(i) && !near.PrevChanged(i));
        if (c.state >= 4) continue;  // kept letters convert only what follows them
        const bool nextKept = near.HasNext(i) && !near.NextChanged(i);
        const bool endsLine = lineEnds && i + 1 == n && w.letters.sentenceEnd;
        // So was a comma before words typed right that go on the sentence
        // (a small letter), or that are in the converted word's language, so
        // that the layout was switched back before it: "шьщ, второй" is
        // "imo, второй", "пщщв ьщктштп, did you" is "good morning, did you";
        // "Рщц фку нщг, Привет" stays "How are you? Привет".
        const bool switchedBack =
            nextKept && w.letters.commaAfter &&
            (chain[i + 1]->letters.startsLower || LanguageOf(BestState(i + 1)) == LanguageOf(c.state));
        // Not so for a stretch in the language of the words around it,
        // typed on the other layout with its punctuation ("сдача с 5000
        // ,eltn& у меня" is "будет? у меня"), unless that is a comma or
        // ends a sentence, which reads as one either way ("is фе 6Ж05,
        // i'll" is "at 6:05, i'll", "can you ыутв ьу еру дштл?" ends in "?").
        const bool typedComma =
            w.letters.lettered && w.state[static_cast<std::size_t>(StateOf(false, w.letters.typedLanguage))].endsInComma;
        const bool sameLanguage = LanguageOf(c.state) == keptLanguage;
        c.keepTrail = (afterKept && (!sameLanguage || typedComma || w.letters.sentenceEnd) && (nextKept || endsLine)) ||
                      switchedBack;
    }
    prevAfterKept_ = afterKept;
    prevKeptLanguage_ = keptLanguage;
}

// The last decided word links the next piece of the line to this one.
void LineDecision::Link(std::size_t count, const WordChoice* choices) {
    if (count == 0) return;
    hasPrev_ = true;
    prevState_ = choices[count - 1].state;
    prevChanged_ = choices[count - 1].changed;
}

}  // namespace layout::detail
