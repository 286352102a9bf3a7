// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "cli/Io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <istream>
#include <limits>
#include <ostream>

#include "cli/Posix.h"

namespace cli {
namespace {

// Carries bytes in and out, over file descriptors or over C++ streams, and turns each failure into
// an errno value in `error`. The descriptor classes go through posix::ReadSome and posix::WriteAll
// and pass on the system's errno, while the stream classes can only give EIO. For descriptors,
// fstat also yields a device and inode pair, and only for regular files, so that a caller can
// compare an input with the output before reading.
std::optional<FileId> RegularFileOf(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

FdInput::FdInput(int fd, bool owned) : fd_(fd), owned_(owned) {
    struct stat st {};
    // Tell the system the file is read once, front to back, as cat does.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

FdInput::~FdInput() {
    if (owned_) ::close(fd_);
}

std::unique_ptr<FdInput> FdInput::Open(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // Owned from here on, so the early returns below close the descriptor. They copy errno first,
    // since that close may change it.
    auto input = std::make_unique<FdInput>(fd, /*owned=*/true);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        return nullptr;
    }
    // open(2) with O_RDONLY succeeds on a directory; without this check the failure would come
    // only at the first read.
    if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
        return nullptr;
    }
    return input;
}

std::ptrdiff_t FdInput::Read(char* buffer, std::size_t size, int& error) {
    const ssize_t n = posix::ReadSome(fd_, buffer, size);
    if (n < 0) error = errno;
    return n;
}

std::optional<FileId> FdInput::UnreadRegularFile() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    const std::optional<FileId> id = RegularFileOf(st);
    if (!id) return std::nullopt;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    // With 100 bytes in the file, position 40 gives the id, but position 100 gives none, as does
    // an empty file. A failed lseek gives none either.
    if (at < 0 || at >= st.st_size) return std::nullopt;
    return id;
}

bool FdOutput::Write(std::string_view bytes, int& error) {
    if (posix::WriteAll(fd_, bytes)) return true;
    error = errno;
    return false;
}

std::optional<FileId> FdOutput::RegularFile() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return RegularFileOf(st);
}

std::ptrdiff_t StreamInput::Read(char* buffer, std::size_t size, int& error) {
    if (!in_.good()) {
        if (in_.bad()) {
            error = EIO;
            return -1;
        }
        return 0;
    }
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max());
    in_.read(buffer, static_cast<std::streamsize>(size < kMax ? size : kMax));
    if (in_.bad()) {
        error = EIO;
        return -1;
    }
    // A short last read sets eofbit and failbit but not badbit: 10 bytes left of 64 asked for
    // return 10, and the next call returns 0 at the good() check.
    return static_cast<std::ptrdiff_t>(in_.gcount());
}

bool StreamOutput::Write(std::string_view bytes, int& error) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out_) return true;
    error = EIO;
    return false;
}

bool StreamOutput::Flush(int& error) {
    if (out_.flush()) return true;
    error = EIO;
    return false;
}

}  // namespace cli
