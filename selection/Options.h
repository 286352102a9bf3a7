// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The command line of tavrimo-fix-selection, parsed into what a run needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "layout/ConvertLayout.h"

namespace selection {

// Exit statuses, as --help and the manual page give them.
inline constexpr int kExitOk = 0;                 // repaired, or nothing there to repair
inline constexpr int kExitFailed = 1;             // not repaired: no usable desktop, a step failed, or the
                                                  // window did not confirm the repair
inline constexpr int kExitUsageError = 2;         // the command line was wrong
inline constexpr int kExitClipboardChanged = 3;   // repaired, but the clipboard could not be restored

struct Options {
    // A direction forced for the whole text; none: the automatic mode.
    std::optional<layout::ConversionDirection> direction;
    bool installShortcut = false;
    std::string shortcutKey;  // for --install-shortcut; empty: the default key
    bool uninstallShortcut = false;
    bool force = false;       // --install-shortcut takes a key bound to something else
    bool help = false;
    bool version = false;
};

using ParseResult = cli::ParsedCommandLine<Options>;

// Parses the arguments that follow the program's name, with getopt_long.
// Uses getopt's global state, so one parse at a time.
ParseResult ParseOptions(const std::vector<std::string>& args);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

}  // namespace selection
