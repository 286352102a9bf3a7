// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// sway's IPC, spoken directly on the socket SWAYSOCK names (swaymsg's
// protocol, without starting swaymsg), and what tavrimo-fix-selection reads
// from its replies: the focused window's application, and the keyboard
// layouts configured.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selection {

// The message types used.
enum class SwayMessage : std::uint32_t { kRunCommand = 0, kGetTree = 4, kGetInputs = 100 };

// Sends one message with PAYLOAD to the sway at SOCKET and returns its
// reply (JSON), or nullopt with why when sway cannot be reached or does
// not answer within TIMEOUT.
std::optional<std::string> SwayRequest(const std::string& socket, SwayMessage type, std::string_view payload,
                                       std::chrono::milliseconds timeout, std::string& why);

// The focused window in the reply of `swaymsg -t get_tree -r`: its Wayland
// app_id, or for an X11 window under Xwayland its WM_CLASS class. Empty
// when nothing is focused; nullopt when the reply is not valid JSON.
std::optional<std::string> SwayFocusedApp(std::string_view treeJson);

// The index, in the first keyboard of `swaymsg -t get_inputs -r` that has
// it, of the layout whose name starts with LAYOUT_NAME ("Russian",
// "English (US)"), as `xkb_switch_layout` takes it; nullopt when no keyboard
// has it or the reply is not valid JSON.
std::optional<int> SwayLayoutIndex(std::string_view inputsJson, std::string_view layoutName);

// Whether every command in the reply to a kRunCommand message succeeded.
bool SwayCommandSucceeded(std::string_view replyJson);

}  // namespace selection
