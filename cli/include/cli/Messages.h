// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// How tavrimo-fix words its messages: its name, written once, and the one
// way a piece of user input (a file name, an option, its argument) is
// quoted in them.
#pragma once

#include <string>
#include <string_view>

namespace cli {

inline constexpr std::string_view kProgramName = "tavrimo-fix";
// Every message on standard error starts with this.
inline constexpr std::string_view kMessagePrefix = "tavrimo-fix: ";

// User input made fit for one line of a message: control characters (C0,
// DEL and C1) and bytes that are not valid UTF-8 become octal escapes such
// as \012, and a backslash becomes \\, so that nothing the user typed can
// break the line or send the terminal a command. Printable text, Cyrillic
// included, stays as it is.
std::string Printable(std::string_view text);

}  // namespace cli
