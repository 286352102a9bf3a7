// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The sway test's hands on the clipboard, through the data-control
// protocol, where wl-copy offers only one format:
//   wayland_clipboard set TYPE FILE [TYPE FILE...]
//       offers every TYPE with the bytes of its FILE at once, from a
//       detached process, until another program takes the clipboard;
//   wayland_clipboard dump
//       prints each format offered, sorted, with its size and a digest of
//       its bytes, so that two dumps are equal when the contents are.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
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
        std::cerr << "wayland_clipboard: " << (args.empty() ? "usage: set TYPE FILE... | dump" : why) << '\n';
        return 2;
    }
    if (args[0] == "set" && args.size() % 2 == 1) {
        selection::ClipboardFormats formats;
        for (std::size_t i = 1; i < args.size(); i += 2) {
            std::ifstream in(args[i + 1], std::ios::binary);
            if (!in) {
                std::cerr << "wayland_clipboard: cannot read " << args[i + 1] << '\n';
                return 2;
            }
            formats.emplace_back(args[i], std::string(std::istreambuf_iterator<char>(in), {}));
        }
        if (clipboard.Offer(DataControl::Which::Clipboard, formats, false, why) &&
            (formats.empty() || clipboard.KeepInBackground(why)))
            return 0;
    } else if (args[0] == "dump" && args.size() == 1) {
        std::vector<std::string> types = clipboard.Types(DataControl::Which::Clipboard);
        std::sort(types.begin(), types.end());
        for (const std::string& type : types) {
            std::string bytes;
            const auto deadline = DataControl::Clock::now() + std::chrono::seconds(5);
            if (clipboard.Read(DataControl::Which::Clipboard, type, std::size_t{1} << 30, deadline, bytes, why) !=
                DataControl::ReadResult::kOk) {
                std::cerr << "wayland_clipboard: " << type << ": " << why << '\n';
                return 1;
            }
            std::printf("%s %zu %016llx\n", type.c_str(), bytes.size(),
                        static_cast<unsigned long long>(Fnv1a(bytes)));
        }
        return 0;
    } else {
        why = "usage: set TYPE FILE... | dump";
    }
    std::cerr << "wayland_clipboard: " << why << '\n';
    return 1;
}
