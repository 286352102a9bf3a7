// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The presses that move over pasted text: one too many selects a character
// the user did not change, one too few leaves part of the repair unselected.
#include <gtest/gtest.h>

#include "CursorPositions.h"

TEST(CursorPositions, CountsWhatTheArrowKeysStepOver) {
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t positions;
    } const cases[] = {
        {"empty", "", 0},
        {"ASCII", "hello world", 11},
        {"Cyrillic, two bytes each", "привет мир", 10},
        {"e with a combining diaeresis is one", "\xD0\xB5\xCC\x88ж", 2},
        {"CR LF is one line break", "a\r\nb", 3},
        {"a lone LF and a lone CR each count", "a\nb\rc", 5},
        {"four-byte emoji with a variation selector", "\xF0\x9F\x98\x80\xEF\xB8\x8F!", 2},
        {"invalid bytes count one each", "\xFF\xFE" "a", 3},
        {"a truncated sequence at the end", "a\xD0", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(selection::CursorPositions(c.text), c.positions) << c.name;
}
