// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "LastRepair.h"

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

constexpr std::string_view kMagic = "tavrimo-fix-selection last repair 1\n";
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// Reads a decimal number ending in '\n' at `at`.
template <typename Int>
bool ReadNumber(std::string_view s, std::size_t& at, Int& value) {
    const std::size_t end = s.find('\n', at);
    if (end == std::string_view::npos) return false;
    const auto [ptr, ec] = std::from_chars(s.data() + at, s.data() + end, value);
    if (ec != std::errc() || ptr != s.data() + end) return false;
    at = end + 1;
    return true;
}

bool ReadText(std::string_view s, std::size_t& at, std::string& text) {
    std::size_t size = 0;
    if (!ReadNumber(s, at, size) || size > s.size() - at) return false;
    text.assign(s.substr(at, size));
    at += size;
    return true;
}

}  // namespace

std::string LastRepairPath() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || *dir != '/') return {};
    return std::string(dir) + "/tavrimo-fix-selection.last";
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

    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0) {
        why = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    int error = posix::WriteAll(fd, bytes) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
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
