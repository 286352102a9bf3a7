// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The command line of tavrimo-fix, parsed into what a run needs.
#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "layout/ConvertLayout.h"

namespace cli {

// What is done to the text; each mode has its own option.
enum class Mode {
    LatinToCyrillic,  // -c, the default: "ghbdtn" -> "привет"
    CyrillicToLatin,  // -l: "руддщ" -> "hello"
    Auto,             // -a: the direction chosen word by word
    AsTyped,          // --as-typed: each line typed through correction as you type
};

struct Options {
    Mode mode = Mode::LatinToCyrillic;
    layout::TextEncoding encoding = layout::TextEncoding::Utf8;  // input and output alike
    bool help = false;
    bool version = false;
    std::vector<std::string> files;  // in order; "-" is standard input; none means standard input
};

using ParseResult = ParsedCommandLine<Options>;

// Parses the arguments that follow the program's name, with getopt_long:
// options and FILEs may be mixed, and "--" ends the options. Uses getopt's
// global state, so one parse at a time.
ParseResult ParseOptions(const std::vector<std::string>& args);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

}  // namespace cli
