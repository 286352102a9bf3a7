#include "LineDecision.h"

#include <algorithm>
#include <limits>

namespace layout::detail {

namespace {
constexpr int kInfinity = std::numeric_limits<int>::max() / 4;
}

LineCosts LineCosts::From(const AutoLayoutSettings& s) {
    return {CostUnits(s.switchCost), CostUnits(s.languageCost), CostUnits(s.lineStartCost), CostUnits(s.margin)};
}

void LineDecision::Decide(const std::vector<const WordReadings*>& chain, std::size_t count, WordChoice* choices) {
    const std::size_t n = chain.size();
    if (n == 0) return;
    alpha_.resize(n);
    beta_.resize(n);
    auto langOf = [&](std::size_t i, int s) { return s == 0 ? chain[i]->lang : OtherLanguage(chain[i]->lang); };
    auto step = [&](int s0, Language l0, int s1, Language l1) {
        return (s0 != s1 ? costs_.switchState : 0) + (l0 != l1 ? costs_.switchLanguage : 0);
    };
    for (int s = 0; s < 2; ++s)
        alpha_[0][static_cast<std::size_t>(s)] =
            chain[0]->cost[s] + (hasPrev_ ? step(prevState_, prevLang_, s, langOf(0, s))
                                          : (s == 1 ? costs_.lineStart : 0));
    for (std::size_t i = 1; i < n; ++i)
        for (int s = 0; s < 2; ++s) {
            int best = kInfinity;
            for (int p = 0; p < 2; ++p)
                best = std::min(best, alpha_[i - 1][static_cast<std::size_t>(p)] +
                                          step(p, langOf(i - 1, p), s, langOf(i, s)));
            alpha_[i][static_cast<std::size_t>(s)] = best + chain[i]->cost[s];
        }
    beta_[n - 1] = {0, 0};
    for (std::size_t i = n - 1; i-- > 0;)
        for (int s = 0; s < 2; ++s) {
            int best = kInfinity;
            for (int q = 0; q < 2; ++q)
                best = std::min(best, step(s, langOf(i, s), q, langOf(i + 1, q)) + chain[i + 1]->cost[q] +
                                          beta_[i + 1][static_cast<std::size_t>(q)]);
            beta_[i][static_cast<std::size_t>(s)] = best;
        }
    count = std::min(count, n);
    for (std::size_t i = 0; i < count; ++i) {
        const int asTyped = alpha_[i][0] + beta_[i][0];
        const int converted = alpha_[i][1] + beta_[i][1];
        choices[i].evidence = static_cast<float>(asTyped - converted) / kCostUnits;
        choices[i].converted = asTyped - converted > costs_.margin;
    }
    if (count > 0) {
        hasPrev_ = true;
        prevState_ = choices[count - 1].converted ? 1 : 0;
        prevLang_ = langOf(count - 1, prevState_);
    }
}

}  // namespace layout::detail
