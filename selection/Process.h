// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Running the small helper programs the shortcut stores drive (gsettings,
// xfconf-query, kwriteconfig): argument vectors, never a shell, so no text
// is ever parsed as a command.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace selection {

struct ProcessResult {
    bool started = false;   // false: the program was not found or could not run
    bool timedOut = false;  // killed after the time allowed
    int exitCode = -1;      // when it exited by itself
    std::string out;        // its standard output, byte for byte
    std::string err;        // its standard error

    bool Ok() const { return started && !timedOut && exitCode == 0; }
};

// Runs ARGV[0] (looked up in PATH) with INPUT on its standard input and
// waits until it exits or TIMEOUT passes, when it is killed.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::string_view input,
                         std::chrono::milliseconds timeout);

// Whether PROGRAM is found in PATH.
bool ProgramInPath(std::string_view program);

}  // namespace selection
