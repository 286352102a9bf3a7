// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Repair.h"

#include <vector>

#include "layout/AutoLayout.h"

namespace selection {
namespace {

using layout::ConversionDirection;
using layout::TextEncoding;

KeyboardLayout LayoutFor(ConversionDirection direction) {
    return direction == ConversionDirection::LatinToCyrillic ? KeyboardLayout::Russian
                                                             : KeyboardLayout::English;
}

// The layout of the words the automatic mode changed: the direction most of
// their bytes went, a tie going by the last of them.
KeyboardLayout LayoutOfConvertedWords(const std::vector<layout::AutoWordDecision>& decisions) {
    std::size_t toCyrillic = 0;
    std::size_t toLatin = 0;
    ConversionDirection last = ConversionDirection::LatinToCyrillic;
    for (const layout::AutoWordDecision& d : decisions) {
        if (d.choice != layout::AutoChoice::Converted) continue;
        (d.direction == ConversionDirection::LatinToCyrillic ? toCyrillic : toLatin) += d.inputLength;
        last = d.direction;
    }
    if (toCyrillic == toLatin) return LayoutFor(last);
    return toCyrillic > toLatin ? KeyboardLayout::Russian : KeyboardLayout::English;
}

}  // namespace

std::optional<RepairPlan> PlanRepair(std::string_view selected, const std::optional<LastRepair>& last,
                                     std::int64_t nowMs, std::optional<ConversionDirection> forced) {
    if (last && selected == last->produced && nowMs >= last->timeMs &&
        nowMs - last->timeMs <= kUndoWindowMs && last->original != last->produced) {
        RepairPlan plan;
        plan.replacement = last->original;
        plan.undo = true;
        const auto direction = layout::DirectionOfLetters(last->original);
        // The layout the original was typed in: its letters' own, which is
        // the other of the direction they call for.
        plan.layout = direction == ConversionDirection::LatinToCyrillic ? KeyboardLayout::English
                                                                         : KeyboardLayout::Russian;
        return plan;
    }

    if (!forced) {
        std::vector<layout::AutoWordDecision> decisions;
        std::string repaired = layout::AutoConvertLayout(selected, TextEncoding::Utf8, decisions);
        if (repaired != selected) return RepairPlan{std::move(repaired), LayoutOfConvertedWords(decisions), false};
        forced = layout::DirectionOfLetters(selected);
        if (!forced) return std::nullopt;
    }
    std::string converted = layout::ConvertLayout(selected, *forced, TextEncoding::Utf8);
    if (converted == selected) return std::nullopt;
    return RepairPlan{std::move(converted), LayoutFor(*forced), false};
}

}  // namespace selection
