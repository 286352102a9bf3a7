// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The window's command line: --help and --version, answered before the
// application object exists, so that they work where there is no display
// (Qt ends the program when it finds no platform to show windows on). Any
// other argument is Qt's (-platform, -style...).
#pragma once

#include <iosfwd>
#include <optional>

// The exit status when ARGV asks for --help or --version, with the answer
// written on OUT; nullopt when the window is to open.
std::optional<int> AnswerInformationOptions(int argc, const char *const *argv, std::ostream &out);
