// Inside the automatic mode: the decision over a line.
//
// The words of a line that have another reading form a chain; each is either
// "as typed" or "converted", and each state has its word's cost (from the
// analysis). Neighbours pay for differing: a switch of state, and a switch
// of language, cost extra. A word is converted when the cheapest path
// through its converted state beats the cheapest path through its typed
// state by more than a margin: a wrong change is worse than a missed one.
//
// The chain may be decided in pieces (the streaming buffer keeps a bounded
// window): the last decided word then links the next piece to the one before.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "WordAnalysis.h"
#include "layout/AutoLayout.h"

namespace layout::detail {

// The costs of the decision, in kCostUnits (from AutoLayoutSettings).
struct LineCosts {
    int switchState;  // between "as typed" and "converted" on adjacent words
    int switchLanguage;  // between English and Russian on adjacent words
    int lineStart;    // for a line that starts converted
    int margin;       // evidence a conversion needs beyond the best path's

    static LineCosts From(const AutoLayoutSettings& s);
};

struct WordChoice {
    bool converted = false;
    // How much cheaper the best path through the converted state is than the
    // best through the typed state, in nats.
    float evidence = 0.0f;
};

class LineDecision {
public:
    explicit LineDecision(const LineCosts& costs) : costs_(costs) {}

    // Decides the first `count` words of `chain` (all undecided words of the
    // line that have another reading, in order), writing their choices to
    // `choices[0..count)`; the words after them are context only. The last
    // of them links the next call to this one.
    void Decide(const std::vector<const WordReadings*>& chain, std::size_t count, WordChoice* choices);
    // Starts a new line: nothing before the next word.
    void EndLine() { hasPrev_ = false; }

private:
    LineCosts costs_;
    bool hasPrev_ = false;  // the last decided word of the line, for the next piece
    int prevState_ = 0;
    Language prevLang_ = Language::English;
    std::vector<std::array<int, 2>> alpha_, beta_;  // best costs up to and after each word, per state
};

}  // namespace layout::detail
