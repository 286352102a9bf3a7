// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The portal's restore token: the user's consent to a remote-desktop
// session, kept between runs so that the next one starts without a dialog.
// It is a standing permission to press keys, so it lives in a file of the
// user's alone, $XDG_STATE_HOME/tavrimo/portal-restore-token (mode 0600),
// and is read only from such a file.
#pragma once

#include <string>

namespace selection {

// The file the token is kept in; empty when neither XDG_STATE_HOME nor
// HOME is an absolute path.
std::string RestoreTokenPath();

// The kept token; empty when there is none, or the file is not a regular
// file of the user's closed to everybody else.
std::string ReadRestoreToken();

// Replaces the kept token with TOKEN, atomically; an empty one is not kept.
// A failure is not an error: the next run asks again.
void SaveRestoreToken(const std::string& token);

}  // namespace selection
