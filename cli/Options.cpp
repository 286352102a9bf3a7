// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "cli/Options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/Messages.h"
#include "cli/Version.h"

namespace cli {
namespace {

using layout::TextEncoding;

// Turns the arguments into an Options value or one error text, and builds the texts of --help and
// --version. ScanOptions walks the arguments by the two option tables and calls the handler in
// ParseOptions for each option, which fills in the options or returns why one is wrong. Long and
// short forms share a letter, so the handler has one case for both. A rule that spans several
// options is checked only after the scan, when their order no longer matters. The all-null last
// entry ends the table for getopt_long.
constexpr std::array<option, 8> kLongOptions{{
    {"to-cyrillic", no_argument, nullptr, 'c'},
    {"to-latin", no_argument, nullptr, 'l'},
    {"auto", no_argument, nullptr, 'a'},
    {"as-typed", no_argument, nullptr, 't'},
    {"encoding", required_argument, nullptr, 'e'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};
// The leading colon has a missing argument reported as ':' rather than '?'.
constexpr char kShortOptions[] = ":clate:hV";

std::string Lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
    // may be, hence the cast to unsigned char first.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

bool ParseEncoding(std::string_view name, TextEncoding& encoding) {
    // Lowercased once, so that "UTF-8" and "CP1251" match too. On an unknown name `encoding` keeps
    // its value.
    const std::string n = Lower(name);
    if (n == "utf-8" || n == "utf8") {
        encoding = TextEncoding::Utf8;
        return true;
    }
    if (n == "cp1251" || n == "windows-1251") {
        encoding = TextEncoding::Windows1251;
        return true;
    }
    return false;
}

// Gives the short letter of a mode for the conflict message, whichever form the user typed:
// --to-latin with --auto is reported as -l and -a. The letters must agree with those in the option
// tables.
char DirectionLetter(Mode mode) {
    switch (mode) {
        case Mode::LatinToCyrillic: return 'c';
        case Mode::CyrillicToLatin: return 'l';
        case Mode::Auto: return 'a';
        case Mode::AsTyped: return 't';
    }
    return '?';
}

}  // namespace

// The handler writes through `options`, a reference into `result`, so what was parsed before an
// error is still in the returned value; callers must look at `error` first.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& options = result.options;
    bool direction_given = false;
    const auto handle = [&](int letter, const char* argument) -> std::string {
        // Only the four direction letters go on past the switch with a new value here; the other
        // options return from inside it.
        Mode chosen = options.mode;
        switch (letter) {
            case 'c': chosen = Mode::LatinToCyrillic; break;
            case 'l': chosen = Mode::CyrillicToLatin; break;
            case 'a': chosen = Mode::Auto; break;
            case 't': chosen = Mode::AsTyped; break;
            case 'e':
                // The argument is there to be read because both tables mark 'e' as taking one.
                if (!ParseEncoding(argument, options.encoding))
                    return "unknown encoding '" + Printable(argument) + "'; use utf-8 or cp1251 (windows-1251)";
                return {};
            case 'h': options.help = true; return {};
            case 'V': options.version = true; return {};
        }
        // The flag is needed because `mode` starts as LatinToCyrillic: without it a lone -l would
        // clash with a -c nobody gave. Repeating one direction is allowed: -l -l passes, while -l
        // -a stops at the second with "options -l and -a".
        if (direction_given && chosen != options.mode)
            return std::string("options -") + DirectionLetter(options.mode) + " and -" + DirectionLetter(chosen) +
                   " cannot be given together; choose one direction";
        options.mode = chosen;
        direction_given = true;
        return {};
    };
    result.error = ScanOptions(kProgramName, args, kShortOptions, kLongOptions.data(), handle, options.files);
    // Checked after the scan so that "-t -e cp1251" and "-e cp1251 -t" are both refused. An error
    // from the scan itself is kept rather than replaced.
    if (result.error.empty() && options.mode == Mode::AsTyped && options.encoding != TextEncoding::Utf8)
        result.error = "--as-typed reads UTF-8 only";
    return result;
}

std::string HelpText() {
    // The raw literal is printed as it stands, line breaks and indentation included, and its text
    // starts right after the opening parenthesis so that no blank line comes first.
    return std::string(R"(Usage: tavrimo-fix [OPTION]... [FILE]...
Repair text typed on the wrong keyboard layout (US QWERTY <-> Russian
ЙЦУКЕН): convert each FILE in turn to standard output.

With no FILE, or when FILE is -, read standard input.

  -c, --to-cyrillic    Latin keys to Cyrillic: ghbdtn -> привет (the default)
  -l, --to-latin       Cyrillic to Latin keys: руддщ -> hello
  -a, --auto           find, word by word, what was typed on the wrong
                       layout, in either direction, and convert just that
  -t, --as-typed       type each line (UTF-8) through correction as you
                       type, the input method, into an empty field, and
                       print what the field holds after the line's Enter
  -e, --encoding=ENC   read and write ENC: utf-8 (the default) or cp1251,
                       also called windows-1251
  -h, --help           display this help and exit
  -V, --version        output version information and exit

Only the characters of the 73 keys that differ between the two layouts are
replaced. Everything else passes byte for byte: line endings, NUL bytes, a
byte-order mark, invalid UTF-8, characters of neither layout.

With --as-typed each line is taken as what the user's keys gave without the
input method: each letter is the key that types it on the layout that gives
that letter, each sign or digit the key that types it on the layout of the
letters before it, and a change of script inside the line is the user's own
switch of layout there. Every word is decided as it ends, with only the
words before it; a line is a message, ended with Enter.

Exit status:
  0  if OK,
  1  if a FILE could not be read or the output could not be written,
  2  if the command line was wrong.

A closed pipe downstream ends tavrimo-fix without a message: SIGPIPE ends
it as it ends other filters, or, where SIGPIPE is ignored, it exits with
status 1.

)") + "Report bugs to: <" + kBugReports + ">\nTavrimo home page: <" + kHomePage + ">\n";
}

// Making a std::string of the name first lets + join the rest. The adjacent literals after the
// last + are merged into one before it applies.
std::string VersionText() {
    return std::string(kProgramName) + " (Tavrimo) " + kVersion + "\n" +
           "Copyright (C) 2026 the Tavrimo developers.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace cli
