// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Quote.h"

#include <glib.h>

#include <memory>

namespace shortcut {
namespace {

struct GFree {
    void operator()(void* p) const { g_free(p); }
};
struct StrvFree {
    void operator()(gchar** p) const { g_strfreev(p); }
};

bool Plain(std::string_view word) {
    if (word.empty()) return false;
    for (char c : word) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' ||
                          c == '@';
        if (!safe) return false;
    }
    return true;
}

}  // namespace

std::string ShellWord(std::string_view word) {
    if (Plain(word)) return std::string(word);
    const std::string text(word);
    const std::unique_ptr<gchar, GFree> quoted(g_shell_quote(text.c_str()));
    return quoted.get();
}

std::optional<std::string> FirstShellWord(std::string_view command) {
    const std::string text(command);
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(text.c_str(), nullptr, &argv, nullptr)) return std::nullopt;
    const std::unique_ptr<gchar*, StrvFree> owner(argv);
    return std::string(argv[0]);
}

std::string DesktopExec(std::string_view program) {
    // The desktop entry format's reserved characters: an argument holding any of
    // them is written in double quotes, inside which ", `, $ and \ take a
    // backslash.
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string argument;
    if (program.find_first_of(kReserved) == std::string_view::npos) {
        argument = program;
    } else {
        argument = "\"";
        for (char c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
            argument += c;
        }
        argument += '"';
    }
    // Then the rules of every string value of the file, and of Exec's field
    // codes.
    std::string value;
    for (char c : argument) {
        if (c == '\\') value += "\\\\";
        else if (c == '\n') value += "\\n";
        else if (c == '\t') value += "\\t";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value;
}

}  // namespace shortcut
