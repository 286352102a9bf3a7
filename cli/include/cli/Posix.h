// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The few POSIX calls both programs need, each written once: a read and a
// write that retry when a signal interrupts them, a whole read and a whole
// write, an owner of a file descriptor, the one way to open a file that
// only this user may have written, and the one way to leave a child
// running on its own. Failures leave errno set, as the system calls do.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace posix {

// Closes its descriptor when it goes; -1 holds none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// read(2), retried when a signal interrupts it: the bytes read, 0 at the
// end, -1 with errno set.
ssize_t ReadSome(int fd, char* buffer, std::size_t size);

// Appends everything FD gives until its end to BYTES. False with errno set
// when a read fails (EFBIG: more than MAX_BYTES; ETIMEDOUT: nothing came
// for IDLE_TIMEOUT, when one is given); BYTES then holds what did come.
// A descriptor in non-blocking mode is waited for.
constexpr std::chrono::milliseconds kNoTimeout{-1};
bool ReadAll(int fd, std::string& bytes, std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
             std::chrono::milliseconds idleTimeout = kNoTimeout);

// Writes all of BYTES, however few bytes each write(2) takes, retrying when
// a signal interrupts it and waiting when a non-blocking descriptor is
// full. False with errno set when a write fails (EIO when one writes
// nothing).
bool WriteAll(int fd, std::string_view bytes);

// Opens PATH only when it is a regular file of this user's (the effective
// user) that nobody else may read or write, and is not a symbolic link:
// what a file of secrets of ours must be. The checks are made on the
// opened file, so it cannot be swapped between the check and the open. An
// empty owner with errno set (ELOOP for a link, EPERM for a file that
// fails a check) otherwise. Opening never waits (a FIFO in its place does
// not block). kRead opens for reading; kReadWriteCreate for reading and
// writing, made with mode 0600 when missing (a lock file, say).
enum class PrivateOpen { kRead, kReadWriteCreate };
UniqueFd OpenPrivateFile(const std::string& path, PrivateOpen how = PrivateOpen::kRead);

// The same for a folder: makes PATH with mode 0700 when it is missing, and
// opens it only when it is a folder of this user's, not a symbolic link,
// that nobody else may enter. An empty owner with errno set otherwise
// (ELOOP or ENOTDIR for a link or a file, EPERM for a folder that fails a
// check).
UniqueFd OpenPrivateFolder(const std::string& path);

// Starts a process that runs on its own: forked twice, so that it is
// nobody's child to wait for or reap, out of this program's session and
// terminal, so that a Ctrl+C in the terminal that ran us does not end it,
// and with its standard streams on /dev/null, so that a caller reading our
// output does not wait for it too. Other descriptors are left open: what
// the process is to keep is the caller's choice. Returns kChild in that
// process, kParent in the caller once it has started, kFailed with errno
// set.
enum class Detached { kFailed, kParent, kChild };
Detached DetachChild();

}  // namespace posix
