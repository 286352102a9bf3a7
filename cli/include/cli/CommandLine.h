// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The command-line scan both programs share: getopt_long over a vector of
// arguments, with GNU's wording for what is wrong and every piece of the
// user's input quoted through Printable (cli/Messages.h).
#pragma once

#include <getopt.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What a program's option parser returns: the options, or why the command
// line is wrong (without the program's name; empty when it is valid).
template <typename Options>
struct ParsedCommandLine {
    Options options;
    std::string error;
};

// Called for each option found, with its letter and its argument (null if
// none); returns why the option is wrong, or an empty string.
using OptionHandler = std::function<std::string(int letter, const char* argument)>;

// Scans `args` (the words after the program's name) for the options of
// `shortOptions` (which must start with ':') and `longOptions` (ended by a
// null entry; every long option has a letter). Options and operands may be
// mixed; "--" ends the options. Operands are appended to `operands` in
// order. Returns the first error, without the program's name; empty when the
// command line is well formed. Uses getopt's global state, so one scan at a
// time.
std::string ScanOptions(std::string_view program, const std::vector<std::string>& args,
                        const char* shortOptions, const option* longOptions,
                        const OptionHandler& handle, std::vector<std::string>& operands);

}  // namespace cli
