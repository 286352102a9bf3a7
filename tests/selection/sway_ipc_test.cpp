// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// What tavrimo-fix-selection reads from sway's replies: the focused
// window's application (terminals get other keys) and the index of a
// layout for xkb_switch_layout. Replies trimmed from sway 1.7.
#include <gtest/gtest.h>

#include "SwayIpc.h"

namespace {

using selection::SwayFocusedApp;
using selection::SwayLayoutIndex;

TEST(SwayFocusedApp, FindsTheFocusedWindowAtAnyDepth) {
    struct Case {
        const char* name;
        const char* tree;
        std::optional<std::string> app;
    } const cases[] = {
        {"Wayland window in a nested container",
         R"json({"type":"root","focused":false,"nodes":[{"type":"workspace","focused":false,"nodes":[
             {"type":"con","focused":false,"app_id":"firefox","nodes":[]},
             {"type":"con","focused":false,"nodes":[{"type":"con","focused":true,"app_id":"foot","nodes":[]}]}]}]})json",
         "foot"},
        {"floating X11 window: its class",
         R"json({"focused":false,"nodes":[{"focused":false,"nodes":[],"floating_nodes":[
             {"focused":true,"app_id":null,"window_properties":{"class":"XTerm","instance":"xterm"}}]}]})json",
         "XTerm"},
        {"escapes in strings",
         R"json({"focused":false,"name":"a \"quoted\" \u0436 \ud83d\ude00","nodes":[{"focused":true,"app_id":"org.gnome.Terminal"}]})json",
         "org.gnome.Terminal"},
        {"an empty workspace has the focus", R"json({"focused":false,"nodes":[{"type":"workspace","focused":true,"nodes":[]}]})json",
         ""},
        {"truncated reply", R"json({"focused":false,"nodes":[{"focused":true,"app_id":"foot")json", std::nullopt},
        {"not JSON", "Error: unable to connect", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SwayFocusedApp(c.tree), c.app) << c.name;
}

TEST(SwayLayoutIndex, TakesTheFirstKeyboardThatHasTheLayout) {
    const char* inputs = R"json([
        {"identifier":"0:0:wtype","type":"keyboard","xkb_layout_names":["English (US)"]},
        {"identifier":"1:1:AT_Translated_Set_2_keyboard","type":"keyboard",
         "xkb_layout_names":["German","Russian","English (US)"],"xkb_active_layout_index":0},
        {"identifier":"2:7:SynPS/2_Synaptics_TouchPad","type":"pointer"}])json";
    EXPECT_EQ(SwayLayoutIndex(inputs, "Russian"), 1);
    EXPECT_EQ(SwayLayoutIndex(inputs, "English (US)"), 0);
    EXPECT_EQ(SwayLayoutIndex(inputs, "French"), std::nullopt);
    EXPECT_EQ(SwayLayoutIndex("[]", "Russian"), std::nullopt);
    EXPECT_EQ(SwayLayoutIndex("{\"type\":\"keyboard\"}", "Russian"), std::nullopt);  // not a list
}

}  // namespace
