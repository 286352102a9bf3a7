// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "CommandLine.h"

#include <ostream>
#include <string_view>

namespace {

// Ends in a blank line, so the bug-report and home-page lines written after it stand apart.
constexpr std::string_view kHelp = R"(Usage: tavrimo [QT-OPTION]...
Open a window that repairs text typed on the wrong keyboard layout (US
QWERTY <-> Russian ЙЦУКЕН): type or paste the text into the upper field,
and the lower field shows it as the same keys give it on the other layout.

      --help     display this help and exit
      --version  output version information and exit

Qt's own options, such as -platform and -style, are taken as well.
To repair text where it stands, in any window, see tavrimo-fix-selection;
for files and pipes, tavrimo-fix.

)";

}  // namespace

// The first of the two options found decides: "-style fusion --version --help" prints the version
// alone and returns 0.
std::optional<int> AnswerInformationOptions(int argc, const char *const *argv, std::ostream &out)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // What follows "--" is not examined, so "-- --help" gives nullopt.
        if (arg == "--") break;
        if (arg == "--help") {
            out << kHelp << "Report bugs to: <" TAVRIMO_BUGS_URL ">\n"
                << "Tavrimo home page: <" TAVRIMO_HOME_PAGE ">\n";
        } else if (arg == "--version") {
            // TAVRIMO_VERSION must be a string literal, since it is joined to its neighbours at
            // compile time.
            out << "tavrimo (Tavrimo) " TAVRIMO_VERSION "\n"
                   "Copyright (C) 2026 the Tavrimo developers.\n"
                   "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n";
        } else {
            // Passes over the return below, which only an answered option reaches.
            continue;
        }
        // Buffered text may fail only when flushed, as on a full disk; that, or an earlier failed
        // write, gives 1.
        return out.flush() ? 0 : 1;
    }
    return std::nullopt;
}
