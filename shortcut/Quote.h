// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// A program's path made into the command line each store runs, by that
// store's own quoting rules, so that a path with spaces or quotes runs that
// program and nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shortcut {

// One word for the shell and for GLib's g_shell_parse_argv, which GNOME,
// Cinnamon, MATE and Xfce use to split a custom shortcut's command:
// "/usr/bin/x" stays as it is, "/opt/my dir/x" becomes '/opt/my dir/x'.
std::string ShellWord(std::string_view word);

// The first word of a command line as g_shell_parse_argv reads it; nullopt
// when it does not parse. How a shortcut of ours is told from the user's.
std::optional<std::string> FirstShellWord(std::string_view command);

// The value of a desktop entry's Exec key that runs PROGRAM with no
// arguments: quoted where the desktop entry format asks for it,
// then escaped as a string value is ('\\' for '\'), '%' doubled.
std::string DesktopExec(std::string_view program);

}  // namespace shortcut
