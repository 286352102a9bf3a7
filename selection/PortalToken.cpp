// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "PortalToken.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cli/Posix.h"

namespace selection {
namespace {

// Far more than any portal's token.
constexpr std::size_t kMaxTokenFile = 64 * 1024;

}  // namespace

std::string RestoreTokenPath() {
    // A relative XDG_STATE_HOME is ignored as if unset. With HOME=/home/user the result is
    // /home/user/.local/state/tavrimo/portal-restore-token.
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path dir;
    if (state != nullptr && state[0] == '/') {
        dir = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return {};
        dir = std::filesystem::path(home) / ".local" / "state";
    }
    return (dir / "tavrimo" / "portal-restore-token").string();
}

std::string ReadRestoreToken() {
    const std::string path = RestoreTokenPath();
    if (path.empty()) return {};
    const posix::UniqueFd fd = posix::OpenPrivateFile(path);
    std::string bytes;
    if (!fd || !posix::ReadAll(fd.Get(), bytes, kMaxTokenFile)) return {};
    // Drops the newline that SaveRestoreToken adds; without one, find gives npos and the whole
    // content is taken.
    return bytes.substr(0, bytes.find('\n'));
}

void SaveRestoreToken(const std::string& token) {
    const std::string path = RestoreTokenPath();
    if (path.empty() || token.empty()) return;
    std::error_code ec;
    // The error is not looked at, because without the directory the open below fails and ends the
    // attempt.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());
    // The mode applies only to a file that open creates, so O_EXCL insists on a new one. A
    // leftover of an interrupted run was removed just above.
    posix::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return;
    const bool ok = posix::WriteAll(fd.Get(), token + "\n");
    fd.Reset();
    // Until the rename succeeds the old token stays in place, whatever fails before it.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace selection
