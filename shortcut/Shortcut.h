// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The keyboard shortcut that runs tavrimo-fix-selection: the desktop found,
// its store opened, and the command line's --install-shortcut and
// --uninstall-shortcut carried out with their messages. The settings window
// uses the same Desktop and Store.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "Store.h"

namespace shortcut {

enum class Desktop { Gnome, Cinnamon, Mate, Kde, Xfce, Sway, I3, Other };

// The desktop of this session, from XDG_CURRENT_DESKTOP, SWAYSOCK and
// I3SOCK.
Desktop CurrentDesktop();
std::string_view DesktopName(Desktop desktop);

// The store of DESKTOP; null with the reason on WHY for the desktops whose
// shortcuts live in a file the user writes (sway, i3, others), or when the
// desktop's tools are missing.
std::unique_ptr<Store> OpenStore(Desktop desktop, std::string& why);

// What the user adds by hand where no store can be opened: sway's and i3's
// "bindsym KEY exec PROGRAM", elsewhere the command alone, the program's
// path quoted for the shell.
std::string LineToAdd(Desktop desktop, const Key& key, const std::string& program);

// Exit statuses of the two commands.
inline constexpr int kDone = 0;       // set, replaced or removed (or nothing there to remove)
inline constexpr int kNotDone = 1;    // nothing changed: the key is taken, the desktop is set by hand, or its settings failed
inline constexpr int kBadKey = 2;     // KEY names no usable key

// --install-shortcut [KEY] [--force]: KEY (empty: the default) runs
// PROGRAM, replacing a shortcut of ours set before. A key bound to
// something else is refused, naming what, unless FORCE. Messages start with
// PREFIX ("tavrimo-fix-selection: "); on the desktops set by hand the line
// to add is the one thing written on OUT.
int InstallCommand(std::string_view keyText, const std::string& program, bool force, std::string_view prefix,
                   std::ostream& out, std::ostream& err);
// --uninstall-shortcut: removes what InstallCommand added.
int UninstallCommand(const std::string& program, std::string_view prefix, std::ostream& out, std::ostream& err);

}  // namespace shortcut
