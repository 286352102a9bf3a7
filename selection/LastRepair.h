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
#include "cli/Posix.h"

namespace selection {

// The folder that holds the last repair and the lock of a run:
// $XDG_RUNTIME_DIR when it is set; otherwise `fallback` (the program uses
// $TMPDIR/tavrimo-UID, /tmp when TMPDIR is unset), made with mode 0700 when missing and used only when it
// is a real folder (no symbolic link) of this user's that nobody else may
// enter. Empty, with the reason in `why`, when there is none such: then
// nothing is kept, and a second press repairs again rather than undoes.
std::string StateFolder(const char* runtimeDir, const std::string& fallback, std::string& why);
std::string StateFolder(std::string& why);  // from the environment

// The last repair's file in `folder`.
std::string LastRepairPath(const std::string& folder);

// Removes the last repair kept at `path` once its undo window has passed,
// so that the text (a password typed on the wrong layout, say) stays no
// longer than it is of use: now when it already has, and otherwise from a
// detached process that waits for the end of the window and removes the
// file then, unless a later repair has replaced it.
void ForgetExpiredRepair(const std::string& path, std::int64_t nowMs);
void ForgetRepairWhenItExpires(const std::string& path, const LastRepair& repair);

// One run at a time: holds a lock on a file in the state folder for as
// long as the object lives (a POSIX record lock: a process forked from the
// run does not keep it). Acquire() is false, with why, when another run
// holds it or the file cannot be used.
class RunLock {
public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    bool Acquire(const std::string& folder, std::string& why);
    bool busy() const { return busy_; }  // false after Acquire: another run holds it

private:
    posix::UniqueFd fd_;
    bool busy_ = false;
};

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
