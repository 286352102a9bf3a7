// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "LastRepair.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "cli/Posix.h"

namespace selection {
namespace {

// Keeps one repair on disk between runs and lets one run work at a time. SaveLastRepair writes
// this header, the time, then both texts, each after its length in bytes, so a text may hold
// newlines; LoadLastRepair takes back just that form. Two removers share the loader: one deletes
// an expired file at once, the other waits in a detached process and uses the time to tell its own
// repair from a later one.
constexpr std::string_view kMagic = "tavrimo-fix-selection last repair 1\n";
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// Reads a decimal number ending in '\n' at `at`.
template <typename Int>
bool ReadNumber(std::string_view s, std::size_t& at, Int& value) {
    // from_chars must use up the whole line: "12\n" gives 12 and moves past the newline, while
    // "12x\n", an empty line or a number too big for Int fails and leaves the position alone.
    const std::size_t end = s.find('\n', at);
    if (end == std::string_view::npos) return false;
    const auto [ptr, ec] = std::from_chars(s.data() + at, s.data() + end, value);
    if (ec != std::errc() || ptr != s.data() + end) return false;
    at = end + 1;
    return true;
}

bool ReadText(std::string_view s, std::size_t& at, std::string& text) {
    std::size_t size = 0;
    // The length is compared with what is left, not added to the position, because a huge length
    // in a damaged file could make that sum wrap around.
    if (!ReadNumber(s, at, size) || size > s.size() - at) return false;
    text.assign(s.substr(at, size));
    at += size;
    return true;
}

}  // namespace

std::string StateFolder(const char* runtimeDir, const std::string& fallback, std::string& why) {
    if (runtimeDir != nullptr && *runtimeDir == '/') return runtimeDir;
    if (posix::OpenPrivateFolder(fallback)) return fallback;
    if (errno == EPERM || errno == ELOOP || errno == ENOTDIR)
        why = fallback + " is not a folder of this user's alone";
    else
        why = "cannot use " + fallback + ": " + std::strerror(errno);
    return {};
}

std::string StateFolder(std::string& why) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    std::string folder = StateFolder(std::getenv("XDG_RUNTIME_DIR"), base + "/tavrimo-" + std::to_string(::geteuid()), why);
    if (folder.empty()) why = "XDG_RUNTIME_DIR is not set, and " + why;
    return folder;
}

std::string LastRepairPath(const std::string& folder) { return folder + "/tavrimo-fix-selection.last"; }

void ForgetExpiredRepair(const std::string& path, std::int64_t nowMs) {
    const std::optional<LastRepair> last = LoadLastRepair(path);
    // A time later than now comes from before a reboot, as the monotonic clock starts again with
    // the system. At exactly kUndoWindowMs of age the file stays.
    if (last && (nowMs < last->timeMs || nowMs - last->timeMs > kUndoWindowMs)) ::unlink(path.c_str());
}

void ForgetRepairWhenItExpires(const std::string& path, const LastRepair& repair) {
    // The caller returns here; the child alone goes on, and ends in _exit so that it neither runs
    // the caller's exit handlers nor flushes its buffered output a second time.
    if (posix::DetachChild() != posix::Detached::kChild) return;
    ::close_range(3, ~0U, 0);  // the display connections, pipes and the lock are not its to hold
    // The end of the window, and a little more: a press at its last
    // moment still finds the file.
    std::int64_t left = repair.timeMs + kUndoWindowMs + 100 - MonotonicNowMs();
    while (left > 0) {
        const timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
        ::nanosleep(&wait, nullptr);
        // A signal can cut nanosleep short, so the time left is taken from the clock again.
        left = repair.timeMs + kUndoWindowMs + 100 - MonotonicNowMs();
    }
    // Read again after the wait: a file with another time belongs to another repair and must stay.
    const std::optional<LastRepair> last = LoadLastRepair(path);
    if (last && last->timeMs == repair.timeMs) ::unlink(path.c_str());
    ::_exit(0);
}

bool RunLock::Acquire(const std::string& folder, std::string& why) {
    const std::string path = folder + "/tavrimo-fix-selection.lock";
    fd_ = posix::OpenPrivateFile(path, posix::PrivateOpen::kReadWriteCreate);
    if (!fd_) {
        why = "cannot use " + path + ": " + std::strerror(errno);
        return false;
    }
    struct flock lock {};
    // Start and length stay zero, which locks the whole file. Closing any other descriptor this
    // process has on the same file would drop the lock too.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_.Get(), F_SETLK, &lock) == 0) return true;
    busy_ = errno == EACCES || errno == EAGAIN;
    why = busy_ ? "another run of tavrimo-fix-selection is still at work; this press is left out"
                : "cannot lock " + path + ": " + std::strerror(errno);
    return false;
}

std::optional<LastRepair> LoadLastRepair(const std::string& path) {
    std::string bytes;
    const posix::UniqueFd fd = posix::OpenPrivateFile(path);
    if (!fd || !posix::ReadAll(fd.Get(), bytes, kMaxFileBytes)) return std::nullopt;

    const std::string_view s = bytes;
    if (s.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    std::size_t at = kMagic.size();
    LastRepair repair;
    if (!ReadNumber(s, at, repair.timeMs) || !ReadText(s, at, repair.produced) ||
        !ReadText(s, at, repair.original) || at != s.size())
        return std::nullopt;
    return repair;
}

bool SaveLastRepair(const std::string& path, const LastRepair& repair, std::string& why) {
    std::string bytes(kMagic);
    bytes += std::to_string(repair.timeMs) + '\n';
    bytes += std::to_string(repair.produced.size()) + '\n' + repair.produced;
    bytes += std::to_string(repair.original.size()) + '\n' + repair.original;

    // Made beside the target, because rename replaces a file in one step only within one file
    // system.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0) {
        why = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    int error = posix::WriteAll(fd, bytes) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    // The first failure is already kept in error, as unlink may change errno.
    if (error != 0) {
        ::unlink(temporary.c_str());
        why = "cannot write " + path + ": " + std::strerror(error);
        return false;
    }
    return true;
}

std::int64_t MonotonicNowMs() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace selection
