// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "LineDecision.h"

#include <algorithm>

namespace layout::detail {

LineCosts LineCosts::From(const AutoLayoutSettings& s) {
    return {CostUnits(s.switchCost), CostUnits(s.returnCost), CostUnits(s.languageCost), CostUnits(s.lineStartCost),
            CostUnits(s.margin)};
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

void LineDecision::Decide(const std::vector<const WordReadings*>& chain, std::size_t count, WordChoice* choices,
                          bool lineEnds) {
    const std::size_t n = chain.size();
    if (n == 0) return;
    alpha_.resize(n);
    beta_.resize(n);
    cost_.resize(n);
    for (std::size_t i = 0; i < n; ++i) std::copy(chain[i]->cost, chain[i]->cost + kStates, cost_[i].of);
    // A line seldom ends in a comma: a last word that would is dearer so
    // ("at 6," typed on the Russian layout is "at 6?").
    if (lineEnds)
        for (int s = 0; s < kStates; ++s)
            if (chain[n - 1]->endsInComma[s]) cost_[n - 1].of[s] += kLineEndComma;
    // A line of one word has no neighbours to tell its layout: its letters
    // decide, without the start's cost, when they are one run (not "пн-пт").
    const bool alone = !hasPrev_ && n == 1 && count >= 1 && chain[0]->oneRun;
    // Forward: the best cost of the words up to i, ending in each state.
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
    // Backward: the best cost of the words after i, given i's state.
    beta_[n - 1] = Costs{};
    for (std::size_t i = n - 1; i-- > 0;)
        for (int s = 0; s < kStates; ++s) {
            int best = kImpossible;
            for (int q = 0; q < kStates; ++q)
                best = std::min(best, Step(s, q) + cost_[i + 1].of[q] + beta_[i + 1].of[q]);
            beta_[i].of[s] = std::min(best, kImpossible);
        }
    count = std::min(count, n);
    for (std::size_t i = 0; i < count; ++i) {
        const WordReadings& w = *chain[i];
        int keepBest = kImpossible, changeBest = kImpossible, keepState = 0, changeState = 0;
        for (int s = 0; s < kStates; ++s) {
            const int total = alpha_[i].of[s] + beta_[i].of[s];
            if (w.changes[s] ? total < changeBest : total < keepBest) {
                (w.changes[s] ? changeBest : keepBest) = total;
                (w.changes[s] ? changeState : keepState) = s;
            }
        }
        WordChoice& c = choices[i];
        c.changeState = changeState;
        c.evidence = static_cast<float>(keepBest - changeBest) / kCostUnits;
        c.changed = keepBest - changeBest > costs_.margin;
        c.state = c.changed ? changeState : keepState;
    }
    // The neighbours of word i: whether there is one, and whether it is
    // changed (the word before may be in the piece decided before; the one
    // after, beyond the words decided now, goes by the best path).
    const auto hasPrevWord = [&](std::size_t i) { return i > 0 || hasPrev_; };
    const auto prevChanged = [&](std::size_t i) { return i > 0 ? choices[i - 1].changed : hasPrev_ && prevChanged_; };
    const auto hasNextWord = [&](std::size_t i) { return i + 1 < n; };
    const auto nextChanged = [&](std::size_t i) {
        return i + 1 < count ? choices[i + 1].changed : i + 1 < n && chain[i + 1]->changes[BestState(i + 1)];
    };
    // A word no dictionary knows either way is not converted alone beside
    // words typed right on the line's shape only: its own letters must read
    // better converted ("dbt модели" stays, "вие" is no likelier).
    for (std::size_t i = 0; i < count; ++i) {
        WordChoice& c = choices[i];
        if (!c.changed || chain[i]->unknownEvidence >= kUnknownAloneEvidence) continue;
        if (!prevChanged(i) && !nextChanged(i) && (hasPrevWord(i) || hasNextWord(i))) {
            c.changed = false;
            c.state = StateOf(false, chain[i]->typedLanguage);
        }
    }
    // A stretch of converted words between words typed right was typed in
    // the line's layout, and so was the punctuation after it: "скачай
    // еудупкфь, там" is "скачай telegram, там", "i'm at еру пнь, call you"
    // is "at the gym, call you"; so was a sign that ends the line after such
    // a stretch ("where's Gfif?" is "where's Паша?"). At the end of a
    // stretch the line starts with, the punctuation belongs to it.
    bool afterKept = hasPrev_ && prevAfterKept_;  // the stretch so far began after a kept word
    Language keptLanguage = prevKeptLanguage_;      // the language of that word
    for (std::size_t i = 0; i < count; ++i) {
        WordChoice& c = choices[i];
        if (!c.changed) {
            afterKept = false;
            if (chain[i]->lettered) keptLanguage = chain[i]->typedLanguage;
            continue;
        }
        afterKept = afterKept || (hasPrevWord(i) && !prevChanged(i));
        if (c.state >= 4) continue;  // kept letters convert only what follows them
        const bool nextKept = hasNextWord(i) && !nextChanged(i);
        const bool endsLine = lineEnds && i + 1 == n && chain[i]->sentenceEnd;
        // So was a comma before words typed right that go on the sentence
        // (a small letter), or that are in the converted word's language, so
        // that the layout was switched back before it: "шьщ, второй" is
        // "imo, второй", "пщщв ьщктштп, did you" is "good morning, did you";
        // "Рщц фку нщг, Привет" stays "How are you? Привет".
        const bool switchedBack =
            nextKept && chain[i]->commaAfter &&
            (chain[i + 1]->startsLower || LanguageOf(BestState(i + 1)) == LanguageOf(c.state));
        // Not so for a stretch in the language of the words around it,
        // typed on the other layout with its punctuation ("сдача с 5000
        // ,eltn& у меня" is "будет? у меня"), unless that is a comma or
        // ends a sentence, which reads as one either way ("is фе 6Ж05,
        // i'll" is "at 6:05, i'll", "can you ыутв ьу еру дштл?" ends in "?").
        const WordReadings& w = *chain[i];
        const bool typedComma = w.lettered && w.endsInComma[StateOf(false, w.typedLanguage)];
        const bool sameLanguage = LanguageOf(c.state) == keptLanguage;
        c.keepTrail = (afterKept && (!sameLanguage || typedComma || w.sentenceEnd) && (nextKept || endsLine)) ||
                      switchedBack;
    }
    prevAfterKept_ = afterKept;
    prevKeptLanguage_ = keptLanguage;
    if (count > 0) {
        hasPrev_ = true;
        prevState_ = choices[count - 1].state;
        prevChanged_ = choices[count - 1].changed;
    }
}

}  // namespace layout::detail
