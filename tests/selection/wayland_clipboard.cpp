// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The sway test's hands on the clipboard, through the data-control
// protocol, where wl-copy offers only one format:
//   wayland_clipboard set TYPE FILE [TYPE FILE...]
//       offers every TYPE with the bytes of its FILE at once, from a
//       detached process, until another program takes the clipboard;
//   wayland_clipboard dump [LIMIT]
//       prints each format offered, sorted, with its size and a digest of
//       its bytes, so that two dumps are equal when the contents are; a
//       format over LIMIT bytes (default 1 GiB) as "TYPE too large";
//   wayland_clipboard stall TYPE
//       offers TYPE from a process that never hands anything over, and
//       prints its process id (to kill it with).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "DataControl.h"

namespace {

std::uint64_t Fnv1a(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

}  // namespace

int main(int argc, char** argv) {
    using selection::DataControl;
    const std::vector<std::string> args(argv + 1, argv + argc);
    DataControl clipboard;
    std::string why;
    if (args.empty() || !clipboard.Open(why)) {
        std::cerr << "wayland_clipboard: " << (args.empty() ? "usage: set TYPE FILE... | dump [LIMIT] | stall TYPE" : why) << '\n';
        return 2;
    }
    if (args[0] == "set" && args.size() % 2 == 1) {
        selection::ClipboardFormats formats;
        for (std::size_t i = 1; i < args.size(); i += 2) {
            std::ifstream in(args[i + 1], std::ios::binary | std::ios::ate);
            std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
            if (!in || !in.seekg(0).read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
                std::cerr << "wayland_clipboard: cannot read " << args[i + 1] << '\n';
                return 2;
            }
            formats.emplace_back(args[i], std::move(bytes));
        }
        if (clipboard.Offer(DataControl::Which::Clipboard, formats, false, why) &&
            (formats.empty() || clipboard.KeepInBackground(why)))
            return 0;
    } else if (args[0] == "stall" && args.size() == 2) {
        if (!clipboard.Offer(DataControl::Which::Clipboard, {{args[1], "never sent"}}, false, why)) {
            std::cerr << "wayland_clipboard: " << why << '\n';
            return 1;
        }
        // The child keeps the connection and never reads from it: requests
        // for the data wait in its socket for ever.
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
            for (;;) pause();
        }
        std::printf("%d\n", static_cast<int>(child));
        std::fflush(stdout);
        _exit(child > 0 ? 0 : 1);  // leaves the connection as it is, to the child
    } else if (args[0] == "dump" && args.size() <= 2) {
        const std::size_t limit = args.size() == 2 ? std::stoull(args[1]) : std::size_t{1} << 30;
        std::vector<std::string> types = clipboard.Types(DataControl::Which::Clipboard);
        std::sort(types.begin(), types.end());
        for (const std::string& type : types) {
            std::string bytes;
            const auto deadline = DataControl::Clock::now() + std::chrono::seconds(5);
            const auto read = clipboard.Read(DataControl::Which::Clipboard, type, limit, deadline, bytes, why);
            if (read == DataControl::ReadResult::kTooLarge) {
                std::printf("%s too large\n", type.c_str());
                continue;
            }
            if (read != DataControl::ReadResult::kOk) {
                std::cerr << "wayland_clipboard: " << type << ": " << why << '\n';
                return 1;
            }
            std::printf("%s %zu %016llx\n", type.c_str(), bytes.size(),
                        static_cast<unsigned long long>(Fnv1a(bytes)));
        }
        return 0;
    } else {
        why = "usage: set TYPE FILE... | dump [LIMIT] | stall TYPE";
    }
    std::cerr << "wayland_clipboard: " << why << '\n';
    return 1;
}
