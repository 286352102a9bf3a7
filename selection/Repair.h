// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// What a press of the key does to a text, decided without any desktop: the
// repair itself, the undo of a repair just made, and the keyboard layout to
// make active afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Desktop.h"
#include "layout/ConvertLayout.h"

namespace selection {

// The repair made by the last press, kept so that the next press can take
// it back (LastRepair.h stores it between runs).
struct LastRepair {
    std::string produced;  // the text that press left selected
    std::string original;  // what it replaced
    std::int64_t timeMs = 0;  // when, in CLOCK_MONOTONIC milliseconds
};

// How long after a repair a press on its unchanged result brings the
// original back. Later, the press repairs the text as any other.
inline constexpr std::int64_t kUndoWindowMs = 8000;

struct RepairPlan {
    std::string replacement;
    KeyboardLayout layout = KeyboardLayout::Russian;  // to make active afterwards
    bool undo = false;  // the replacement is the original of the last repair
};

// Decides what `selected` (UTF-8) becomes:
//  - the original of `last`, when `selected` is exactly what `last`
//    produced and `nowMs` is within kUndoWindowMs of it;
//  - with `forced`, the whole text converted that way;
//  - otherwise the automatic mode's repair, which changes only the words
//    typed on the wrong layout; when it changes nothing, the whole text is
//    converted the way the majority of its letters calls for (Latin: to
//    Cyrillic; Cyrillic: to Latin; a tie goes by the last letter).
// Returns nothing when no conversion changes the text (no letters of
// either layout, say).
//
// The layout to make active is that of the letters the replacement is
// mostly made of (in the words that changed, for the automatic mode).
std::optional<RepairPlan> PlanRepair(std::string_view selected, const std::optional<LastRepair>& last,
                                     std::int64_t nowMs,
                                     std::optional<layout::ConversionDirection> forced = std::nullopt);

}  // namespace selection
