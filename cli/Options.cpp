#include "cli/Options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "cli/Messages.h"
#include "cli/Version.h"

namespace cli {
namespace {

using layout::TextEncoding;

constexpr std::array<option, 7> kLongOptions{{
    {"to-cyrillic", no_argument, nullptr, 'c'},
    {"to-latin", no_argument, nullptr, 'l'},
    {"auto", no_argument, nullptr, 'a'},
    {"encoding", required_argument, nullptr, 'e'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};
// The leading colon has a missing argument reported as ':' rather than '?'.
constexpr char kShortOptions[] = ":clae:hV";

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

bool ParseEncoding(std::string_view name, TextEncoding& encoding) {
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

char DirectionLetter(Mode mode) {
    switch (mode) {
        case Mode::LatinToCyrillic: return 'c';
        case Mode::CyrillicToLatin: return 'l';
        case Mode::Auto: return 'a';
    }
    return '?';
}

// The long option that getopt_long took `name` for: an exact match, or the
// only option that `name` abbreviates. Null when there is none.
const option* LongOptionNamed(std::string_view name) {
    const option* found = nullptr;
    for (const option& o : kLongOptions) {
        if (o.name == nullptr) continue;
        const std::string_view full = o.name;
        if (full == name) return &o;
        if (full.substr(0, name.size()) == name) found = found == nullptr ? &o : nullptr;
    }
    return found;
}

// getopt_long was told to keep quiet; this says what it found wrong, in the
// words GNU tools use, with every piece of the command line quoted through
// Printable and an abbreviated option named in full. For a long option, and
// for a missing argument, the word at fault is the one just before optind.
std::string DescribeBadOption(int result, char* const* argv) {
    const std::string_view word = argv[optind - 1];
    const bool is_long = word.substr(0, 2) == "--";
    const std::string_view name = is_long ? word.substr(2, word.find('=') - 2) : std::string_view{};
    const option* known = is_long ? LongOptionNamed(name) : nullptr;
    const std::string full = known != nullptr ? known->name : Printable(name);
    const std::string letter = Printable(std::string(1, static_cast<char>(optopt)));
    if (result == ':') {
        if (is_long) return "option '--" + full + "' requires an argument";
        return "option requires an argument -- '" + letter + "'";
    }
    // Every long option has a letter; a known letter here means its long
    // form was given "=value" though it takes none.
    if (optopt != 0 && std::string_view("clahV").find(static_cast<char>(optopt)) != std::string_view::npos)
        return "option '--" + full + "' doesn't allow an argument";
    if (optopt != 0) return "invalid option -- '" + letter + "'";
    std::string candidates;
    int count = 0;
    for (const option& o : kLongOptions) {
        if (o.name != nullptr && std::string_view(o.name).substr(0, name.size()) == name) {
            candidates += std::string(" '--") + o.name + "'";
            ++count;
        }
    }
    if (count > 1) return "option '--" + Printable(name) + "' is ambiguous; possibilities:" + candidates;
    return "unrecognized option '" + Printable(word) + "'";
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& options = result.options;

    // getopt_long wants a mutable, null-terminated argv with the program's name first.
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.emplace_back(kProgramName);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    optind = 0;  // 0, not 1: glibc then starts a fresh scan
    opterr = 0;
    bool direction_given = false;
    for (;;) {
        const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions.data(), nullptr);
        if (c == -1) break;
        Mode chosen = options.mode;
        switch (c) {
            case 'c': chosen = Mode::LatinToCyrillic; break;
            case 'l': chosen = Mode::CyrillicToLatin; break;
            case 'a': chosen = Mode::Auto; break;
            case 'e':
                if (!ParseEncoding(optarg, options.encoding)) {
                    result.error = "unknown encoding '" + Printable(optarg) +
                                   "'; use utf-8 or cp1251 (windows-1251)";
                    return result;
                }
                continue;
            case 'h': options.help = true; continue;
            case 'V': options.version = true; continue;
            default:
                result.error = DescribeBadOption(c, argv.data());
                return result;
        }
        if (direction_given && chosen != options.mode) {
            result.error = std::string("options -") + DirectionLetter(options.mode) + " and -" +
                           DirectionLetter(chosen) + " cannot be given together; choose one direction";
            return result;
        }
        options.mode = chosen;
        direction_given = true;
    }
    for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[static_cast<std::size_t>(i)]);
    return result;
}

std::string HelpText() {
    return std::string(R"(Usage: tavrimo-fix [OPTION]... [FILE]...
Repair text typed on the wrong keyboard layout (US QWERTY <-> Russian
ЙЦУКЕН): convert each FILE in turn to standard output.

With no FILE, or when FILE is -, read standard input.

  -c, --to-cyrillic    Latin keys to Cyrillic: ghbdtn -> привет (the default)
  -l, --to-latin       Cyrillic to Latin keys: руддщ -> hello
  -a, --auto           find, word by word, what was typed on the wrong
                       layout, in either direction, and convert just that
  -e, --encoding=ENC   read and write ENC: utf-8 (the default) or cp1251,
                       also called windows-1251
  -h, --help           display this help and exit
  -V, --version        output version information and exit

Only the characters of the 73 keys that differ between the two layouts are
replaced. Everything else passes byte for byte: line endings, NUL bytes, a
byte-order mark, invalid UTF-8, characters of neither layout.

Exit status:
  0  if OK,
  1  if a FILE could not be read or the output could not be written,
  2  if the command line was wrong.

A closed pipe downstream ends tavrimo-fix without a message: SIGPIPE ends
it as it ends other filters, or, where SIGPIPE is ignored, it exits with
status 1.

)") + "Report bugs to: <" + kBugReports + ">\nTavrimo home page: <" + kHomePage + ">\n";
}

std::string VersionText() {
    return std::string(kProgramName) + " (Tavrimo) " + kVersion + "\n" +
           "Copyright (C) 2026 the Tavrimo developers.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace cli
