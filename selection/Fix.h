// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// One press of the key, over any Desktop: reads the selection (or selects
// the line before the cursor), decides the repair, puts it in place, gives
// the clipboard back, switches the layout, and keeps what it did for the
// next press. main() is a thin shell that picks the Desktop.
#pragma once

#include <cstdint>
#include <string>

#include "Desktop.h"
#include "Options.h"

namespace selection {

struct FixResult {
    int status = kExitOk;  // one of the kExit* values
    // For the user, one line each: what went wrong (also shown as a
    // notification when `notify` is set), or remarks worth a line on stderr.
    std::string message;
    bool notify = false;
};

// `statePath` is where the last repair is kept (LastRepair.h); empty to
// keep none. `nowMs` is MonotonicNowMs() in the program.
FixResult FixSelection(Desktop& desktop, const Options& options, const std::string& statePath,
                       std::int64_t nowMs);

}  // namespace selection
