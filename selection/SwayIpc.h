// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// What tavrimo-fix-selection reads from sway's IPC replies (swaymsg -r):
// the focused window's application, and the keyboard layouts configured.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace selection {

// The focused window in the reply of `swaymsg -t get_tree -r`: its Wayland
// app_id, or for an X11 window under Xwayland its WM_CLASS class. Empty
// when nothing is focused; nullopt when the reply is not valid JSON.
std::optional<std::string> SwayFocusedApp(std::string_view treeJson);

// The index, in the first keyboard of `swaymsg -t get_inputs -r` that has
// it, of the layout whose name starts with LAYOUT_NAME ("Russian",
// "English (US)"), as `xkb_switch_layout` takes it; nullopt when no keyboard
// has it or the reply is not valid JSON.
std::optional<int> SwayLayoutIndex(std::string_view inputsJson, std::string_view layoutName);

}  // namespace selection
