// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "LineDecision.h"

#include <algorithm>
#include <array>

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
    if (PinNonWords(chain, count, choices)) {  // and decide again without them
        FindPaths(chain, count);
        Choose(chain, count, choices);
        KeepUnknownAlone(chain, count, choices);
    }
    KeepShortFormsAlone(chain, count, choices);
    KeepSignsOfKeptWords(chain, count, choices);
    KeepTrails(chain, count, choices, lineEnds);
    NoteLine(chain, count, choices);
    Link(chain, count, choices);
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
    // A step's cost depends only on whether each side is converted and on
    // its language, so the states fall into four groups (typed English,
    // typed Russian, converted English, converted Russian: the states 0 to
    // 3 stand for them) and the best step into a state is the best over the
    // cheapest state of each group: 16 sums a word, not 36 for each way.
    const auto group = [](int s) { return s < 2 ? s : 2 + s % 2; };
    const auto groupMins = [](const int* v) {
        return std::array<int, 4>{v[0], v[1], std::min(v[2], v[4]), std::min(v[3], v[5])};
    };
    for (std::size_t i = 1; i < n; ++i) {
        const std::array<int, 4> m = groupMins(alpha_[i - 1].of);
        std::array<int, 4> into;
        for (int g = 0; g < 4; ++g)
            into[static_cast<std::size_t>(g)] = std::min(std::min(m[0] + Step(0, g), m[1] + Step(1, g)),
                                                         std::min(m[2] + Step(2, g), m[3] + Step(3, g)));
        for (int s = 0; s < kStates; ++s)
            alpha_[i].of[s] = cost_[i].of[s] >= kImpossible
                                  ? kImpossible
                                  : std::min(into[static_cast<std::size_t>(group(s))] + cost_[i].of[s], kImpossible);
    }
    beta_[n - 1] = Costs{};
    for (std::size_t i = n - 1; i-- > 0;) {
        int next[kStates];
        for (int q = 0; q < kStates; ++q) next[q] = cost_[i + 1].of[q] + beta_[i + 1].of[q];
        const std::array<int, 4> m = groupMins(next);
        std::array<int, 4> from;
        for (int g = 0; g < 4; ++g)
            from[static_cast<std::size_t>(g)] = std::min(std::min(Step(g, 0) + m[0], Step(g, 1) + m[1]),
                                                         std::min(Step(g, 2) + m[2], Step(g, 3) + m[3]));
        for (int s = 0; s < kStates; ++s) beta_[i].of[s] = std::min(from[static_cast<std::size_t>(group(s))], kImpossible);
    }
}

// A word changes when the best path through a state that changes it beats
// the best through one that keeps it by more than the margin.
void LineDecision::Choose(const Chain& chain, std::size_t count, WordChoice* choices) const {
    for (std::size_t i = 0; i < count; ++i) {
        const WordReadings& w = *chain[i];
        // The best of each kind, kept and changing, by index: 0 keeps, 1 changes.
        int best[2] = {kImpossible, kImpossible}, bestState[2] = {0, 0};
        for (int s = 0; s < kStates; ++s) {
            const int total = alpha_[i].of[s] + beta_[i].of[s];
            const int kind = w.state[static_cast<std::size_t>(s)].changes;
            if (total < best[kind]) {
                best[kind] = total;
                bestState[kind] = s;
            }
        }
        const int keepBest = best[0], changeBest = best[1], changeState = bestState[1], keepState = bestState[0];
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

// A non-word (a hash, a code, an option, a number with letters) converts
// only in a line typed wholly on the wrong layout, and there as the line's
// best path says: "пришло 7ad14f0e" and "флаг (-d)" stay. Elsewhere its
// states that change it are taken away (true when any was), so that the
// words around it are decided again without it.
bool LineDecision::PinNonWords(const Chain& chain, std::size_t count, const WordChoice* choices) {
    if (std::none_of(chain.begin(), chain.end(), [](const WordReadings* w) { return w->letters.nonWord; })) return false;
    const std::size_t n = chain.size();
    const auto changed = [&](std::size_t i) {
        return i < count ? choices[i].changed : chain[i]->state[static_cast<std::size_t>(BestState(i))].changes;
    };
    const auto word = [&](std::size_t i) { return chain[i]->letters.lettered && !chain[i]->letters.nonWord; };
    // Wholly garbled: a word, no non-word, changed, and none kept.
    bool anyKept = lineKept_, anyChanged = lineChanged_;
    for (std::size_t i = 0; i < n; ++i) {
        anyKept = anyKept || (word(i) && !changed(i));
        anyChanged = anyChanged || (word(i) && changed(i));
    }
    if (anyChanged && !anyKept) return false;
    bool pinned = false;
    for (std::size_t i = 0; i < n; ++i) {
        const WordReadings& w = *chain[i];
        if (!w.letters.nonWord || !changed(i)) continue;
        // Kept with its letters, only signs after them convert: "WhatsApp?"
        // is "WhatsApp," in Russian, "SM58?" "SM58,", unless a sign inside
        // a number would ("/a/b/77").
        for (int s = 0; s < kStates; ++s)
            if (w.state[static_cast<std::size_t>(s)].changes && (s < 4 || w.letters.signInNumber)) {
                pinned = pinned || cost_[i].of[s] < kImpossible;
                cost_[i].of[s] = kImpossible;
            }
    }
    return pinned;
}

// What the decided words tell of the line, for the pieces after them.
void LineDecision::NoteLine(const Chain& chain, std::size_t count, const WordChoice* choices) {
    for (std::size_t i = 0; i < count && !(lineKept_ && lineChanged_); ++i) {
        const bool word = chain[i]->letters.lettered && !chain[i]->letters.nonWord;
        lineKept_ = lineKept_ || (word && !choices[i].changed);
        lineChanged_ = lineChanged_ || (word && choices[i].changed);
    }
}

bool LineDecision::Neighbours::PrevIn(std::size_t i, Language lang) const {
    return i > 0 ? LanguageOf(choices[i - 1].state) == lang : d.hasPrev_ && LanguageOf(d.prevState_) == lang;
}

bool LineDecision::Neighbours::PrevKeptIn(std::size_t i, Language lang) const {
    if (i == 0) return d.hasPrev_ && !d.prevChanged_ && d.prevLettered_ && LanguageOf(d.prevState_) == lang;
    const LetterTraits& a = chain[i - 1]->letters;
    return !choices[i - 1].changed && a.lettered && a.typedLanguage == lang;
}

bool LineDecision::Neighbours::NextKeptIn(std::size_t i, Language lang) const {
    if (!HasNext(i) || NextChanged(i)) return false;
    const LetterTraits& a = chain[i + 1]->letters;
    return a.lettered && a.typedLanguage == lang;
}

// A lone letter or an acronym converted alone between words of the
// language it would convert to, kept as typed, is what was meant in that
// text, never a look-alike of its letters: "пишу на C, не на C++", "точки
// A и B", "обнови CV", "витамин D".
void LineDecision::KeepShortFormsAlone(const Chain& chain, std::size_t count, WordChoice* choices) const {
    const Neighbours near{*this, chain, count, choices};
    for (std::size_t i = 0; i < count; ++i) {
        WordChoice& c = choices[i];
        const WordReadings& w = *chain[i];
        if (!c.changed || !w.letters.lettered || !w.letters.shortForm) continue;
        const Language into = LanguageOf(c.state);
        if (into == w.letters.typedLanguage || (!near.HasPrev(i) && !near.HasNext(i))) continue;
        // A one-letter word that starts a line: "F потом" is "А потом".
        if (!near.HasPrev(i) && w.letters.oneLetterWord) continue;
        const bool before = !near.HasPrev(i) || near.PrevKeptIn(i, into);
        const bool after = !near.HasNext(i) || near.NextKeptIn(i, into);
        if (!before || !after) continue;
        c.changed = false;
        c.state = StateOf(false, w.letters.typedLanguage);
    }
}

// The signs after a word's letters belong to the stretch they end: a word
// kept with its letters inside a line of the other language ("в KFC? ns c
// yfvb&" is "KFC, ты с нами") converts its signs only when a word of that
// language comes before it; else they were typed for the word itself
// ("привет, ыщщт" is "привет, soon").
void LineDecision::KeepSignsOfKeptWords(const Chain& chain, std::size_t count, WordChoice* choices) const {
    const Neighbours near{*this, chain, count, choices};
    for (std::size_t i = 0; i < count; ++i) {
        WordChoice& c = choices[i];
        if (!c.changed || c.state < 4 || near.PrevIn(i, LanguageOf(c.state))) continue;
        c.changed = false;
        c.state = StateOf(false, chain[i]->letters.typedLanguage);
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
            if (w.letters.lettered) keptLanguage = LanguageOf(c.state);  // the line it stands in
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
        // A sentence goes on after a sign before a small letter: there the
        // sign was typed before the switch back, with the stretch ("залил
        // на GitHub yjdsq rjl? проверь" is "новый код, проверь").
        const bool sentenceEnds = w.letters.sentenceEnd && (endsLine || !nextKept || !chain[i + 1]->letters.startsLower);
        c.keepTrail = (afterKept && (!sameLanguage || typedComma || sentenceEnds) && (nextKept || endsLine)) ||
                      switchedBack;
    }
    prevAfterKept_ = afterKept;
    prevKeptLanguage_ = keptLanguage;
}

// The last decided word links the next piece of the line to this one.
void LineDecision::Link(const Chain& chain, std::size_t count, const WordChoice* choices) {
    if (count == 0) return;
    hasPrev_ = true;
    prevState_ = choices[count - 1].state;
    prevChanged_ = choices[count - 1].changed;
    prevLettered_ = chain[count - 1]->letters.lettered;
    prevTyped_ = chain[count - 1]->letters.typedLanguage;
}

}  // namespace layout::detail
