// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Where tavrimo-fix reads and writes its bytes. The program works on file
// descriptors with read(2) and write(2), so that every failure has the
// system's reason; the stream forms let tests and other callers run it over
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// A file as the system knows it, to tell when an input is the output itself.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

class Input {
public:
    virtual ~Input() = default;
    // Reads up to `size` bytes into `buffer`: returns how many, 0 at the end,
    // or -1 with `error` set to an errno value.
    virtual std::ptrdiff_t Read(char* buffer, std::size_t size, int& error) = 0;
    // The regular file this reads, when it still has bytes ahead of the
    // reading position; an input that is also the output never ends.
    virtual std::optional<FileId> UnreadRegularFile() const { return std::nullopt; }
};

class Output {
public:
    virtual ~Output() = default;
    // Writes all of `bytes`, or returns false with `error` set to an errno value.
    virtual bool Write(std::string_view bytes, int& error) = 0;
    // Hands on whatever is still held back; false with `error` set on failure.
    virtual bool Flush(int& /*error*/) { return true; }
    // The regular file this writes to, if it is one.
    virtual std::optional<FileId> RegularFile() const { return std::nullopt; }
};

// A file descriptor to read; closes it at the end only when it owns it.
class FdInput final : public Input {
public:
    explicit FdInput(int fd, bool owned = false);
    ~FdInput() override;
    FdInput(const FdInput&) = delete;
    FdInput& operator=(const FdInput&) = delete;

    // Opens a FILE for reading. A directory is refused with EISDIR. Returns
    // null with `error` set when the file cannot be read.
    static std::unique_ptr<FdInput> Open(const std::string& path, int& error);

    std::ptrdiff_t Read(char* buffer, std::size_t size, int& error) override;
    std::optional<FileId> UnreadRegularFile() const override;

private:
    int fd_;
    bool owned_;
};

// A file descriptor to write; never closed here.
class FdOutput final : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    bool Write(std::string_view bytes, int& error) override;
    std::optional<FileId> RegularFile() const override;

private:
    int fd_;
};

// Streams know no reason for a failure: theirs are reported as EIO.
class StreamInput final : public Input {
public:
    explicit StreamInput(std::istream& in) : in_(in) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size, int& error) override;

private:
    std::istream& in_;
};

class StreamOutput final : public Output {
public:
    explicit StreamOutput(std::ostream& out) : out_(out) {}
    bool Write(std::string_view bytes, int& error) override;
    bool Flush(int& error) override;

private:
    std::ostream& out_;
};

}  // namespace cli
