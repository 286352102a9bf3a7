// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The clipboard formats every backend names, each list written once: the
// text formats a selection is read in, and the X11 targets that are about
// a selection rather than data in it (which Xwayland offers on Wayland
// too). Reading one of those asks its owner to do something (MULTIPLE,
// DELETE, INSERT_SELECTION) instead of giving bytes, so none is ever saved.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace selection {

inline constexpr const char* kUtf8Text = "text/plain;charset=utf-8";

// The text formats, the best first.
inline constexpr std::array<const char*, 3> kTextTypes = {kUtf8Text, "UTF8_STRING", "text/plain"};

inline constexpr std::array<const char*, 8> kMetaTargets = {
    "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY", "INCR"};

inline bool IsMetaTarget(std::string_view type) {
    return std::any_of(kMetaTargets.begin(), kMetaTargets.end(), [&](const char* meta) { return type == meta; });
}

// The best text format among TYPES; empty when there is none.
inline std::string PreferredTextType(const std::vector<std::string>& types) {
    for (const char* preferred : kTextTypes)
        if (std::find(types.begin(), types.end(), preferred) != types.end()) return preferred;
    return {};
}

}  // namespace selection
