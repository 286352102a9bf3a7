// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "cli/Posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace posix {
namespace {

// Waits until FD is ready for EVENTS; false with errno set (ETIMEDOUT when
// TIMEOUT, if not negative, passed first).
bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
        // Hang-up and error conditions also count as ready; the read or write that follows then
        // reports them.
        if (n > 0) return true;
        if (n == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        // An interrupted wait starts again with the whole timeout.
        if (errno != EINTR) return false;
    }
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Release empties `other` before Reset stores the descriptor, so the two never both own it;
    // Reset closes the one held until now.
    if (this != &other) Reset(other.Release());
    return *this;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        // errno means something only after a negative result, so 0, the end of the file, is
        // returned without looking at it.
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool ReadAll(int fd, std::string& bytes, std::size_t maxBytes, std::chrono::milliseconds idleTimeout) {
    char buffer[65536];
    for (;;) {
        // The wait starts anew before each read, so the timeout limits a silence, not the whole
        // transfer. A negative one skips the wait.
        if (idleTimeout >= std::chrono::milliseconds::zero() && !WaitReady(fd, POLLIN, idleTimeout)) return false;
        const ssize_t n = ReadSome(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            if (!WaitReady(fd, POLLIN, kNoTimeout)) return false;
            continue;
        }
        const auto got = static_cast<std::size_t>(n);
        // Compared with the room left, so no sum can overflow: with a limit of 100 and 90 held, 11
        // more fail and are not appended. `bytes` must not exceed the limit on entry, as the
        // subtraction is unsigned.
        if (got > maxBytes - bytes.size()) {
            errno = EFBIG;
            return false;
        }
        bytes.append(buffer, got);
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            // write(2) may take only part; the loop goes on with the rest.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n == 0) {
            errno = EIO;  // retrying a write that took nothing could go on for ever
            return false;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitReady(fd, POLLOUT, kNoTimeout)) return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

namespace {

// Keeps FD only when it is of this user's and nobody else's, and of the
// kind (S_IFREG, S_IFDIR) asked for; EPERM otherwise.
UniqueFd KeepWhenPrivate(UniqueFd fd, mode_t kind) {
    if (!fd) return fd;
    struct stat st {};
    // Asks about the open descriptor, not the path, so what is checked is what the caller gets.
    if (::fstat(fd.Get(), &st) != 0) return {};
    // 077 covers the group's and others' permission bits: mode 0600 passes, while 0640 leaves 040
    // and is refused.
    if ((st.st_mode & S_IFMT) != kind || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        errno = EPERM;
        return {};
    }
    return fd;
}

}  // namespace

UniqueFd OpenPrivateFile(const std::string& path, PrivateOpen how) {
    const int access = how == PrivateOpen::kRead ? O_RDONLY : O_RDWR | O_CREAT;
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from hanging on a FIFO before its kind is checked. 0600 applies only to a file created
    // here.
    return KeepWhenPrivate(UniqueFd(::open(path.c_str(), access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600)),
                           S_IFREG);
}

UniqueFd OpenPrivateFolder(const std::string& path) {
    // A folder that already exists goes through the same checks as a new one.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return KeepWhenPrivate(UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                           S_IFDIR);
}

Detached DetachChild() {
    const pid_t first = ::fork();
    if (first < 0) return Detached::kFailed;
    if (first > 0) {
        // The first child only starts the second and ends: reaped here at once.
        int status = 0;
        while (::waitpid(first, &status, 0) < 0) {
            if (errno != EINTR) return Detached::kFailed;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Detached::kParent;
        // The child's errno is lost with its process, so one is set here.
        errno = EAGAIN;
        return Detached::kFailed;
    }
    ::setsid();
    // The second child does not lead the session setsid made, so it cannot gain a controlling
    // terminal by opening one.
    const pid_t second = ::fork();
    // _exit skips exit handlers and stdio flushing, which would otherwise repeat output buffered
    // before the fork. The status tells the waiting caller whether the second fork worked.
    if (second != 0) ::_exit(second > 0 ? 0 : 1);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    // A number of 0 to 2 means /dev/null already sits in a standard slot and must stay open.
    if (null > 2) ::close(null);
    return Detached::kChild;
}

}  // namespace posix
