// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Repair.h"

#include <vector>

#include "layout/AutoLayout.h"

namespace selection {
namespace {

using layout::ConversionDirection;
using layout::TextEncoding;

bool IsLatinLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
// The Russian alphabet with Ё; other Cyrillic letters have no key in either layout.
bool IsCyrillicLetter(char32_t c) { return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451; }

// Reads the next UTF-8 character of `s` at `i`; bytes that are not valid
// text count as one character of neither alphabet.
char32_t NextChar(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return c;
}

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

std::optional<ConversionDirection> DirectionOfLetters(std::string_view text) {
    std::size_t latin = 0;
    std::size_t cyrillic = 0;
    std::optional<ConversionDirection> last;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextChar(text, i);
        if (IsLatinLetter(c)) {
            ++latin;
            last = ConversionDirection::LatinToCyrillic;
        } else if (IsCyrillicLetter(c)) {
            ++cyrillic;
            last = ConversionDirection::CyrillicToLatin;
        }
    }
    if (latin == cyrillic) return last;
    return latin > cyrillic ? ConversionDirection::LatinToCyrillic : ConversionDirection::CyrillicToLatin;
}

std::optional<RepairPlan> PlanRepair(std::string_view selected, const std::optional<LastRepair>& last,
                                     std::int64_t nowMs, std::optional<ConversionDirection> forced) {
    if (last && selected == last->produced && nowMs >= last->timeMs &&
        nowMs - last->timeMs <= kUndoWindowMs && last->original != last->produced) {
        RepairPlan plan;
        plan.replacement = last->original;
        plan.undo = true;
        const auto direction = DirectionOfLetters(last->original);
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
        forced = DirectionOfLetters(selected);
        if (!forced) return std::nullopt;
    }
    std::string converted = layout::ConvertLayout(selected, *forced, TextEncoding::Utf8);
    if (converted == selected) return std::nullopt;
    return RepairPlan{std::move(converted), LayoutFor(*forced), false};
}

}  // namespace selection
