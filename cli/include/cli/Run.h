// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// tavrimo-fix as a function: parses the arguments, converts each FILE (or
// standard input) to the output in chunks, reports errors, and returns the
// exit status. main() is a thin shell over it.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/Io.h"

namespace cli {

// Exit statuses, as --help and the manual page give them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;   // a FILE could not be read, or the output not written
inline constexpr int kExitUsageError = 2;  // the command line, or TAVRIMO_FORCE_KERNELS, was wrong

// Bytes asked of the input at a time. Memory stays a few of these whatever
// the input's size.
inline constexpr std::size_t kChunkSize = 64 * 1024;

// The environment variable that forces a kind of conversion kernels.
inline constexpr const char* kForceKernelsVariable = "TAVRIMO_FORCE_KERNELS";

// What a run takes from the process's environment. main() reads it, so that
// tests can give any.
struct Environment {
    // TAVRIMO_FORCE_KERNELS: "scalar", "avx2" or "avx512" runs those kernels
    // instead of the fastest this processor has; unset or empty for the
    // fastest. Any other value, or kernels this build lacks or the processor
    // cannot run, is a usage error.
    std::optional<std::string> forceKernels;
};

// `args` are the arguments after the program's name. FILEs are opened with
// open(2); "-" and no FILE at all mean `in`. Messages go to `err`, one line
// each. A closed pipe downstream (EPIPE) ends the run at once with status 1
// and no message.
int Run(const std::vector<std::string>& args, Input& in, Output& out, std::ostream& err,
        const Environment& env = {});

// The same over standard streams; `out` is flushed before returning.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const Environment& env = {});

}  // namespace cli
