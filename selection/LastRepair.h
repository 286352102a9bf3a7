// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Where the last repair is kept between runs: one file in the user's
// runtime folder ($XDG_RUNTIME_DIR, a tmpfs only the user can enter),
// readable by the user alone, and gone at logout. It holds text the user
// typed, so it is written with mode 0600 and read only when it is a regular
// file of the user's with no access for anybody else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Repair.h"

namespace selection {

// The file in $XDG_RUNTIME_DIR; empty when that is not set, and then
// nothing is kept (a second press repairs again rather than undoes).
std::string LastRepairPath();

// The repair kept at `path`; nothing when there is none, or when the file
// is not the user's own, is readable by others, or is not in the format
// SaveLastRepair writes.
std::optional<LastRepair> LoadLastRepair(const std::string& path);

// Replaces the file at `path` with `repair`, atomically. False with the
// system's reason in `why`.
bool SaveLastRepair(const std::string& path, const LastRepair& repair, std::string& why);

// Now, as LastRepair::timeMs counts it: CLOCK_MONOTONIC, which the same for
// every process of the session and never jumps with the wall clock.
std::int64_t MonotonicNowMs();

}  // namespace selection
