// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// A desktop notification: the one way a program started by a keyboard
// shortcut, with no terminal, can tell the user why nothing happened.
#pragma once

#include <string_view>

namespace selection {

// Shows SUMMARY and BODY through org.freedesktop.Notifications on the
// session bus (icon "input-keyboard", default timeout). Returns false when
// there is no session bus or no notification service answered; the caller
// has already said the same on stderr, so that is not an error of its own.
bool NotifyUser(std::string_view summary, std::string_view body);

}  // namespace selection
