// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "cli/CommandLine.h"

#include "cli/Messages.h"

namespace cli {
namespace {

// The long option that getopt_long took `name` for: an exact match, or the
// only option that `name` abbreviates. Null when there is none.
const option* LongOptionNamed(const option* options, std::string_view name) {
    const option* found = nullptr;
    for (const option* o = options; o->name != nullptr; ++o) {
        const std::string_view full = o->name;
        if (full == name) return o;
        if (full.substr(0, name.size()) == name) found = found == nullptr ? o : nullptr;
    }
    return found;
}

// getopt_long was told to keep quiet; this says what it found wrong, in the
// words GNU tools use, an abbreviated option named in full. For a long
// option, and for a missing argument, the word at fault is the one just
// before optind.
std::string DescribeBadOption(int result, char* const* argv, const char* shortOptions,
                              const option* longOptions) {
    const std::string_view word = argv[optind - 1];
    const bool is_long = word.substr(0, 2) == "--";
    const std::string_view name = is_long ? word.substr(2, word.find('=') - 2) : std::string_view{};
    const option* known = is_long ? LongOptionNamed(longOptions, name) : nullptr;
    const std::string full = known != nullptr ? known->name : Printable(name);
    const std::string letter = Printable(std::string(1, static_cast<char>(optopt)));
    if (result == ':') {
        if (is_long) return "option '--" + full + "' requires an argument";
        return "option requires an argument -- '" + letter + "'";
    }
    // Every long option has a letter; a known letter here means its long
    // form was given "=value" though it takes none.
    if (optopt != 0 && optopt != ':' && std::string_view(shortOptions).find(static_cast<char>(optopt)) != std::string_view::npos)
        return "option '--" + full + "' doesn't allow an argument";
    if (optopt != 0) return "invalid option -- '" + letter + "'";
    std::string candidates;
    int count = 0;
    for (const option* o = longOptions; o->name != nullptr; ++o) {
        if (std::string_view(o->name).substr(0, name.size()) == name) {
            candidates += std::string(" '--") + o->name + "'";
            ++count;
        }
    }
    if (count > 1) return "option '--" + Printable(name) + "' is ambiguous; possibilities:" + candidates;
    return "unrecognized option '" + Printable(word) + "'";
}

}  // namespace

std::string ScanOptions(std::string_view program, const std::vector<std::string>& args,
                        const char* shortOptions, const option* longOptions,
                        const OptionHandler& handle, std::vector<std::string>& operands) {
    // getopt_long wants a mutable, null-terminated argv with the program's name first.
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.emplace_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    optind = 0;  // 0, not 1: glibc then starts a fresh scan
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv.data(), shortOptions, longOptions, nullptr);
        if (c == -1) break;
        if (c == '?' || c == ':') return DescribeBadOption(c, argv.data(), shortOptions, longOptions);
        std::string error = handle(c, optarg);
        if (!error.empty()) return error;
    }
    for (int i = optind; i < argc; ++i) operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    return {};
}

}  // namespace cli
