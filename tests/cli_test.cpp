// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Tests of tavrimo-fix through run(): what it writes to standard output and
// standard error, and the status it returns, for each option, for files and
// standard input, for byte-exact input, across chunk boundaries, and for
// every kind of error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Io.h"
#include "cli/Run.h"
#include "layout/AutoLayout.h"
#include "layout/ConvertLayout.h"
#include "layout/Kernels.h"

namespace {

namespace fs = std::filesystem;
using layout::ConversionDirection;
using layout::TextEncoding;

// Ends the expected error text of every table row with status 2. The refusal of a forced kernel
// kind also returns 2 but is expected without this hint, as RefusesKernelsItCannotRun checks.
constexpr char kHint[] = "Try 'tavrimo-fix --help' for more information.\n";
// What --version prints, as GNU programs do: name and version, copyright, licence.
const std::string kVersionText = std::string("tavrimo-fix (Tavrimo) ") + TAVRIMO_VERSION + "\n" +
    "Copyright (C) 2026 the Tavrimo developers.\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// A scratch folder with a few input files, made once for all tests.
class Files {
public:
    Files() {
        // mkdtemp overwrites the six X's in the buffer it is given, so the template must be a
        // writable string, and dir_ can be set from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "tavrimo-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        dir_ = pattern;
        Write("latin.txt", "ghbdtn\n");
        Write("cyrillic.txt", "руддщ\n");
        Write("empty.txt", "");
        Write("cp1251.txt", "\xEF\xF0\xE8\xE2\xE5\xF2\r\n");  // привет in Windows-1251
        // A directory can be named like a file but not read as one; the "directory as FILE" row
        // uses it to get "Is a directory" while the next file is still converted.
        fs::create_directory(dir_ / "folder");
    }
    // Removes the whole tree, so files that tests add later, such as self.txt, need no cleanup of
    // their own.
    ~Files() { fs::remove_all(dir_); }

    // Const because it changes the disk and no member, which lets tests add files through the
    // const reference from TestFiles(). Binary mode keeps "\r\n" and other bytes as given, and the
    // temporary stream is closed at the end of the statement, so the bytes are in the file before
    // the next line runs.
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Replaces each "@name" in `s` with that file's path.
    std::string Expand(std::string s) const {
        // Each search starts after the path just put in, so an '@' inside the scratch folder's own
        // path is not expanded again. A name runs over letters, digits, '.' and '_' and stops at
        // anything else: in "@missing.txt: No such file" it ends at the colon. The file need not
        // exist, which is how a row can name one that was not written.
        for (std::size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at)) {
            std::size_t end = at + 1;
            // isalnum is undefined for negative values other than EOF, which a plain char above
            // 0x7F may be, hence the cast.
            while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '.' ||
                                      s[end] == '_'))
                ++end;
            const std::string path = Path(s.substr(at + 1, end - at - 1));
            s.replace(at, end - at, path);
            at += path.size();
        }
        return s;
    }

private:
    fs::path dir_;
};

// The folder is made at the first call, inside a running test, so a failure of mkdtemp is reported
// there, and it is removed when the process exits normally. The table is built before that, at
// static initialisation, which is why its rows hold "@name" and not real paths.
const Files& TestFiles() {
    static const Files files;
    return files;
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the program in memory, with `input` as standard input. `env` carries the name of the kernel
// kind to force; the default forces none.
Result RunWith(const std::vector<std::string>& args, const std::string& input, const cli::Environment& env = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::Run(args, in, out, err, env);
    return {status, out.str(), err.str()};
}

// An input that hands out its bytes a few at a time, then fails if asked to.
class DribbleInput final : public cli::Input {
public:
    DribbleInput(std::string bytes, unsigned seed, int fail_with = 0)
        : bytes_(std::move(bytes)), rng_(seed), fail_with_(fail_with) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size, int& error) override {
        // The error comes only after every byte has been handed out, and again on each later call.
        // With fail_with_ at 0 this is skipped and the read below returns 0, the end of input.
        if (at_ == bytes_.size() && fail_with_ != 0) {
            error = fail_with_;
            return -1;
        }
        // Takes 1 to 7 bytes, but no more than the buffer holds or than are left: with 2 bytes
        // left and a draw of 5 it gives 2. At the end nothing is left, so n is 0. The seed fixes
        // the draws, so a failing run cuts its input at the same places when repeated.
        const std::size_t n = std::min({size, bytes_.size() - at_, std::size_t{1} + rng_() % 7});
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
    std::mt19937 rng_;
    int fail_with_;
};

// ---- The table of cases ------------------------------------------------------

struct Case {
    const char* name;
    std::vector<std::string> args;  // "@file" names a file of the scratch folder
    std::string in;                 // standard input
    std::string out;                // standard output, exactly
    std::string err;                // standard error, exactly; "@file" expanded
    int status;
};

// Rows are plain data, and kVersionText must be defined above them because it is built at run time
// and objects in one source file are initialised in order. The NUL row gives its lengths
// explicitly, since a string made from a bare literal would stop at the first NUL: "п\0р\0" is 6
// bytes, two for each letter and one for each NUL. Expected output is compared byte for byte, so a
// new row must spell out its line breaks.
const Case kCases[] = {
    // Directions and encodings.
    {"default is to Cyrillic", {}, "Ghbdtn? Rfr ltkf&\n", "Привет, Как дела?\n", "", 0},
    {"-c", {"-c"}, "ghbdtn", "привет", "", 0},
    {"--auto repairs each word its own way", {"--auto"}, "Ghbdtn? Я купил ноутбук, руддщ\r\n",
     "Привет, Я купил ноутбук, hello\r\n", "", 0},
    {"-a leaves correct text alone", {"-a"}, "Привет, мир! Hello, world!\n", "Привет, мир! Hello, world!\n", "", 0},
    {"-a on Windows-1251", {"-a", "-e", "cp1251"}, "Ghbdtn? \xC8\xE2\xE0\xED", "\xCF\xF0\xE8\xE2\xE5\xF2, \xC8\xE2\xE0\xED",
     "", 0},
    {"-a on files, each on its own", {"-a", "@latin.txt", "@cyrillic.txt"}, "", "привет\nhello\n", "", 0},
    {"--as-typed corrects each word as it ends", {"--as-typed"}, "ghbdtn vbh\nhello world\nb ghbitk\n",
     "привет мир\nhello world\nи пришел\n", "", 0},
    {"-t: CRLF lines, no final line break, Russian typed for English", {"-t"}, "ghbdtn\r\nруддщ цщкдв",
     "привет\r\nhello world", "", 0},
    {"-t passes what no key types", {"-t"}, "caf\xC3\xA9 \xFF ok\n", "caf\xC3\xA9 \xFF ok\n", "", 0},
    {"--to-cyrillic", {"--to-cyrillic"}, "ghbdtn", "привет", "", 0},
    {"-l", {"-l"}, "руддщб цщкдв", "hello, world", "", 0},
    {"--to-latin", {"--to-latin"}, "руддщ", "hello", "", 0},
    {"unique prefix of a long option", {"--to-l"}, "руддщ", "hello", "", 0},
    {"same direction twice is fine", {"-l", "--to-latin"}, "руддщ", "hello", "", 0},
    {"-e cp1251", {"-e", "cp1251"}, "ghbdtn", "\xEF\xF0\xE8\xE2\xE5\xF2", "", 0},
    {"--encoding=windows-1251 -l", {"--encoding=windows-1251", "-l"}, "\xF0\xF3\xE4\xE4\xF9", "hello", "", 0},
    {"encoding names ignore case", {"-eCP1251"}, "ghbdtn", "\xEF\xF0\xE8\xE2\xE5\xF2", "", 0},
    {"--encoding utf-8", {"--encoding", "utf-8"}, "ghbdtn", "привет", "", 0},
    {"cp1251 leaves bytes above 0x7F alone going to Cyrillic", {"-e", "cp1251"}, "\xC0\xFF\x98", "\xC0\xFF\x98", "", 0},

    // Files and standard input.
    {"files and - mixed, in order", {"@latin.txt", "-", "@latin.txt"}, "ghbdtn", "привет\nприветпривет\n", "", 0},
    {"options after files", {"@cyrillic.txt", "-l"}, "", "hello\n", "", 0},
    {"after --, -l is a file", {"--", "-l"}, "", "", "tavrimo-fix: -l: No such file or directory\n", 1},
    {"empty standard input", {}, "", "", "", 0},
    {"empty file", {"@empty.txt"}, "ignored", "", "", 0},
    {"Windows-1251 file", {"-l", "-e", "cp1251", "@cp1251.txt"}, "", "ghbdtn\r\n", "", 0},

    // Bytes without a row pass exactly, in both directions.
    {"CRLF", {}, "ghbdtn\r\nvbh\r\n", "привет\r\nмир\r\n", "", 0},
    {"no final newline", {"-l"}, "руддщ\nцщкдв", "hello\nworld", "", 0},
    {"NUL bytes", {}, std::string("g\0h\0", 4), std::string("п\0р\0", 6), "", 0},
    {"byte-order mark", {"-l"}, "\xEF\xBB\xBFруддщ", "\xEF\xBB\xBFhello", "", 0},
    {"invalid UTF-8 to Latin", {"-l"}, "\xC0\xAF\xD1\x80\xFF\xED\xA0\x80", "\xC0\xAFh\xFF\xED\xA0\x80", "", 0},
    {"invalid UTF-8 to Cyrillic", {}, "\xC0\xAFh\xFF", "\xC0\xAFр\xFF", "", 0},
    {"truncated character at the end", {"-l"}, "руд\xD0", "hel\xD0", "", 0},
    {"characters of neither layout", {"-l"}, "€ä😀 № ё", "€ä😀 # `", "", 0},
    {"characters of neither layout to Cyrillic", {}, "€ä😀 # `", "€ä😀 № ё", "", 0},

    // Errors with files: the others are still converted.
    {"missing file among good ones", {"@latin.txt", "@missing.txt", "@cyrillic.txt"}, "",
     "привет\nруддщ\n", "tavrimo-fix: @missing.txt: No such file or directory\n", 1},
    {"directory as FILE", {"@folder", "@latin.txt"}, "", "привет\n", "tavrimo-fix: @folder: Is a directory\n", 1},
    {"control characters in a name are escaped", {"bad\nname"}, "", "",
     "tavrimo-fix: bad\\012name: No such file or directory\n", 1},

    // Usage errors: a message, the hint, status 2, and nothing read or written.
    {"unknown short option", {"-x", "@latin.txt"}, "", "", std::string("tavrimo-fix: invalid option -- 'x'\n") + kHint, 2},
    {"unknown option in a cluster", {"-lx"}, "", "", std::string("tavrimo-fix: invalid option -- 'x'\n") + kHint, 2},
    {"unknown long option", {"--bogus"}, "", "", std::string("tavrimo-fix: unrecognized option '--bogus'\n") + kHint, 2},
    {"ambiguous long option", {"--to"}, "", "",
     std::string("tavrimo-fix: option '--to' is ambiguous; possibilities: '--to-cyrillic' '--to-latin'\n") + kHint, 2},
    {"argument to an option without one", {"--help=yes"}, "", "",
     std::string("tavrimo-fix: option '--help' doesn't allow an argument\n") + kHint, 2},
    {"-e without its argument", {"-e"}, "", "",
     std::string("tavrimo-fix: option requires an argument -- 'e'\n") + kHint, 2},
    {"--encoding without its argument", {"--encoding"}, "", "",
     std::string("tavrimo-fix: option '--encoding' requires an argument\n") + kHint, 2},
    {"unknown encoding", {"-e", "koi8-r"}, "", "",
     std::string("tavrimo-fix: unknown encoding 'koi8-r'; use utf-8 or cp1251 (windows-1251)\n") + kHint, 2},
    // Every piece of the command line a message quotes is escaped, and an
    // abbreviated option is named in full.
    {"control characters in an encoding are escaped", {"-e", "x\n\x1B[2J"}, "", "",
     std::string("tavrimo-fix: unknown encoding 'x\\012\\033[2J'; use utf-8 or cp1251 (windows-1251)\n") + kHint, 2},
    {"invalid UTF-8 and C1 controls in an option are escaped", {"--b\xFFo\xC2\x9B"}, "", "",
     std::string("tavrimo-fix: unrecognized option '--b\\377o\\302\\233'\n") + kHint, 2},
    {"a backslash in an option is doubled, Cyrillic kept", {"--ш\\012"}, "", "",
     std::string("tavrimo-fix: unrecognized option '--ш\\\\012'\n") + kHint, 2},
    {"a control character as a short option", {"-\x1B"}, "", "",
     std::string("tavrimo-fix: invalid option -- '\\033'\n") + kHint, 2},
    {"abbreviated option with an argument it takes none", {"--to-l=3"}, "", "",
     std::string("tavrimo-fix: option '--to-latin' doesn't allow an argument\n") + kHint, 2},
    {"abbreviated option without its argument", {"--enc"}, "", "",
     std::string("tavrimo-fix: option '--encoding' requires an argument\n") + kHint, 2},
    {"two directions", {"-c", "--to-latin"}, "ghbdtn", "",
     std::string("tavrimo-fix: options -c and -l cannot be given together; choose one direction\n") + kHint, 2},
    {"--as-typed with a direction", {"-c", "--as-typed"}, "", "",
     std::string("tavrimo-fix: options -c and -t cannot be given together; choose one direction\n") + kHint, 2},
    {"--as-typed in Windows-1251", {"--as-typed", "-e", "cp1251"}, "ghbdtn", "",
     std::string("tavrimo-fix: --as-typed reads UTF-8 only\n") + kHint, 2},
    {"--auto with a direction", {"--auto", "-l"}, "", "",
     std::string("tavrimo-fix: options -a and -l cannot be given together; choose one direction\n") + kHint, 2},

    // Help and version.
    {"--version", {"--version"}, "", kVersionText, "", 0},
    {"-V wins over files", {"@missing.txt", "-V"}, "", kVersionText, "", 0},
    {"a wrong command line wins over --help", {"--help", "--bogus"}, "", "",
     std::string("tavrimo-fix: unrecognized option '--bogus'\n") + kHint, 2},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would show the raw bytes of the struct instead of the row's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CliCase : public ::testing::TestWithParam<Case> {};

TEST_P(CliCase, WritesExactlyAndReturnsTheStatus) {
    const Case& c = GetParam();
    std::vector<std::string> args;
    // The arguments and the expected error text go through the same Expand, so a path quoted in a
    // message matches the path that was passed. Expected output is compared without expansion.
    for (const std::string& a : c.args) args.push_back(TestFiles().Expand(a));
    const Result r = RunWith(args, c.in);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, TestFiles().Expand(c.err));
    EXPECT_EQ(r.status, c.status);
}

// GoogleTest accepts only letters, digits and '_' in a test name and needs each to be unique.
// Other characters become '_', which could make two names equal, so the row's index is added: the
// second row, "-c", becomes "_c_1".
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Table, CliCase, ::testing::ValuesIn(kCases), CaseName);

TEST(Cli, HelpListsEveryOptionAndTheExitStatuses) {
    // Opening the named file, which these tests do not create, would leave a message in err and
    // status 1, so the two checks below also show that help wins over the files.
    const Result r = RunWith({"-h", "not-read.txt"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // rfind with position 0 can match only at the very start, so this tests for a prefix without
    // searching the rest of the text.
    EXPECT_EQ(r.out.rfind("Usage: tavrimo-fix [OPTION]... [FILE]...\n", 0), 0u) << r.out;
    for (const char* needle : {"-c, --to-cyrillic", "-l, --to-latin", "-a, --auto", "-t, --as-typed", "-e, --encoding=ENC",
                               "-h, --help", "-V, --version", "Exit status:", "  0  if OK",
                               "  1  if a FILE could not be read or the output could not be written",
                               "  2  if the command line was wrong"})
        EXPECT_NE(r.out.find(needle), std::string::npos) << needle;
    // It ends, as GNU programs' help does, with where to report bugs and the home page.
    const std::string ending = "\nReport bugs to: <https://github.com/tavrimo/tavrimo/issues>\n"
                               "Tavrimo home page: <https://github.com/tavrimo/tavrimo>\n";
    // An output shorter than the ending would make the unsigned subtraction below wrap round and
    // substr throw, so the test has to stop here first.
    ASSERT_GE(r.out.size(), ending.size());
    EXPECT_EQ(r.out.substr(r.out.size() - ending.size()), ending);
}

// ---- Forcing the kernels -------------------------------------------------------

// Every kind the processor runs gives the same bytes, through chunks of the
// real size; the run leaves the library on its fastest kind.
TEST(Cli, EveryForcedKernelKindGivesTheSameOutput) {
    // The phrase is 47 bytes long and mixes one-, two- and three-byte characters. It is added
    // whole until the input passes two chunks and 77 bytes, so the data spans at least three
    // chunks and the last is a partial one.
    std::string in;
    while (in.size() < 2 * cli::kChunkSize + 77) in += "Ghbdtn? Rfr ltkf& №5 руддщ, цщкдв! ";
    for (const char* mode : {"-c", "-l", "-a"}) {
        const Result fastest = RunWith({mode}, in);
        ASSERT_EQ(fastest.status, 0);
        for (layout::KernelKind kind : layout::RunnableKernels()) {
            const Result r = RunWith({mode}, in, {std::string(layout::KernelName(kind))});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            // Compared inside EXPECT_TRUE so that a mismatch prints the mode and the kernel kind,
            // not two strings of several chunks each.
            EXPECT_TRUE(r.out == fastest.out) << mode << " with " << layout::KernelName(kind);
        }
    }
    // This relies on RunnableKernels() listing the fastest kind last. Each run above forced a
    // kind, so the check fails if a run leaves its choice behind for later callers in the process.
    const layout::KernelKind best = layout::RunnableKernels().back();
    EXPECT_EQ(layout::ActiveKernels(), best);
    EXPECT_EQ(RunWith({}, "ghbdtn", {""}).out, "привет") << "empty means the fastest";
}

// The kind named is the kind that runs while the input is read.
TEST(Cli, ConvertsWithTheForcedKernels) {
    class NotingInput final : public cli::Input {
    public:
        // The first call gives the single byte 'q' and the second returns 0 to end the input. The
        // active kind is noted before either return, so both calls leave an entry.
        std::ptrdiff_t Read(char* buffer, std::size_t, int&) override {
            seen.push_back(layout::ActiveKernels());
            if (seen.size() > 1) return 0;
            buffer[0] = 'q';
            return 1;
        }
        std::vector<layout::KernelKind> seen;
    };
    for (layout::KernelKind kind : layout::RunnableKernels()) {
        NotingInput in;
        std::ostringstream out, err;
        cli::StreamOutput output(out);
        EXPECT_EQ(cli::Run({"-c"}, in, output, err, {std::string(layout::KernelName(kind))}), 0);
        EXPECT_EQ(out.str(), "й");
        // Two entries are expected, one for the read with data and one for the read that finds the
        // end, both with the forced kind; a third read or a switch between them fails the test.
        EXPECT_EQ(in.seen, std::vector<layout::KernelKind>(2, kind)) << layout::KernelName(kind);
    }
}

TEST(Cli, RefusesKernelsItCannotRun) {
    struct Refusal {
        std::string value;
        std::string why;
    };
    // "AVX2" in capitals is refused although "avx2" is a known name: unlike encoding names, kernel
    // names are matched with their case.
    std::vector<Refusal> refusals = {{"AVX2", "unknown kernels; use scalar, avx2 or avx512"},
                                     {"sse", "unknown kernels; use scalar, avx2 or avx512"}};
    for (layout::KernelKind kind : {layout::KernelKind::Avx2, layout::KernelKind::Avx512}) {
        const std::string name(layout::KernelName(kind));
        // Whether a kind was built is asked first, so a kind that is neither built nor runnable is
        // expected to be refused with the message about the build. On a machine that runs both
        // kinds nothing is added, and only the two unknown names are tried.
        if (!layout::KernelsBuilt(kind)) refusals.push_back({name, "this build has no " + name + " kernels"});
        else if (!layout::KernelsRunnable(kind))
            refusals.push_back({name, "this processor cannot run the " + name + " kernels"});
    }
    for (const Refusal& r : refusals) {
        // The option and the input are good, so the forced name is the only reason for status 2
        // and for the empty output.
        const Result got = RunWith({"-l"}, "руддщ", {r.value});
        EXPECT_EQ(got.status, 2) << r.value;
        EXPECT_EQ(got.out, "") << r.value;
        EXPECT_EQ(got.err, "tavrimo-fix: TAVRIMO_FORCE_KERNELS=" + r.value + ": " + r.why + "\n");
    }
}

// ---- Chunks ----------------------------------------------------------------------

TEST(Cli, CyrillicCharacterAcrossTheChunkBoundary) {
    // "привет" placed so that its first bytes straddle the edge of the first
    // chunk, at each offset a two-byte character can be cut.
    for (std::size_t before = cli::kChunkSize - 3; before <= cli::kChunkSize + 1; ++before) {
        // With three bytes before the edge, п fits and р is cut after its first byte; with two,
        // the edge falls between п and р; with one, п itself is cut. The last two offsets put the
        // word at the start of the second chunk and one byte into it.
        const std::string pad(before, '1');
        const Result r = RunWith({"-l"}, pad + "привет\n");
        EXPECT_EQ(r.out, pad + "ghbdtn\n") << before;
        EXPECT_EQ(r.status, 0);
    }
    // And № (three bytes) to Latin and back.
    const std::string pad(cli::kChunkSize - 2, ' ');
    // The first № takes the last two bytes of the first chunk and one byte of the second, so two
    // bytes must be carried over, not one.
    EXPECT_EQ(RunWith({"-l"}, pad + "№№").out, pad + "##");
    // Here the output outgrows the input: each '#' is one byte and becomes three, so a first chunk
    // of kChunkSize bytes turns into kChunkSize + 4.
    EXPECT_EQ(RunWith({"-c"}, pad + "##").out, pad + "№№");
}

TEST(Cli, LineLongerThanAChunk) {
    std::string in;
    std::string want;
    // There is no line break anywhere, so a conversion that waited for one would have to hold the
    // whole text. Each pass adds 11 bytes to `in` but 20 to `want`, so the -l run, which reads
    // `want`, covers more than five chunks.
    while (in.size() < 3 * cli::kChunkSize + 5) {
        in += "ghbdtn vbh ";
        want += "привет мир ";
    }
    for (const char* args : {"-c", "-l"}) {
        const bool to_latin = args[1] == 'l';
        const Result r = RunWith({args}, to_latin ? want : in);
        EXPECT_EQ(r.out, to_latin ? in : want) << args;
        EXPECT_EQ(r.status, 0);
    }
}

// Reads that stop anywhere, a byte or a few at a time, give the one-shot
// conversion: the bytes of a character cut by a read are carried to the next.
TEST(Cli, ShortReadsGiveTheWholeConversion) {
    // "\xD0" and "\xE2\x84" are characters cut short, the second being № without its last byte. No
    // piece begins with a continuation byte, so they stay incomplete whatever follows and must
    // come out unchanged in UTF-8. In Windows-1251 every one of these bytes stands alone.
    const std::string pieces[] = {"ghbdtn", "привет", "№", "#", "\xD0", "\xE2\x84", "\xFF", "\r\n", "€", "😀", " "};
    std::mt19937 rng(4);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        for (int k = 0; k < 200; ++k) text += pieces[rng() % std::size(pieces)];
        for (const char* direction : {"-c", "-l"}) {
            for (const char* encoding : {"utf-8", "cp1251"}) {
                // All four runs of a round use the round number as seed, so the round in the
                // failure message is enough to repeat both the text and its cuts.
                DribbleInput in(text, static_cast<unsigned>(round));
                std::ostringstream out_stream;
                cli::StreamOutput out(out_stream);
                std::ostringstream err;
                ASSERT_EQ(cli::Run({direction, "-e", encoding}, in, out, err), 0);
                const auto dir = direction[1] == 'c' ? ConversionDirection::LatinToCyrillic
                                                     : ConversionDirection::CyrillicToLatin;
                const auto enc = encoding[0] == 'u' ? TextEncoding::Utf8 : TextEncoding::Windows1251;
                // The expected text comes from the library's own one-shot call, so this checks
                // only that cutting the input changes nothing; the table of cases is what pins the
                // conversion itself.
                ASSERT_EQ(out_stream.str(), layout::ConvertLayout(text, dir, enc))
                    << "round " << round << " " << direction << " " << encoding;
            }
        }
    }
}

// The automatic mode holds back undecided words itself; reads that cut words
// and characters anywhere still give the one-shot repair.
TEST(Cli, AutoModeAcrossShortReads) {
    // "\xFF" has no space after it, so it sticks to the next word, and "\n" and ", " can follow
    // one another. This gives the automatic mode words with odd neighbours as well as plain ones.
    const std::string pieces[] = {"ghbdtn ", "Rfr ltkf& ", "привет ", "руддщ ", "world ", "\n", ", ", "3.14 ", "\xFF"};
    std::mt19937 rng(9);
    for (int round = 0; round < 20; ++round) {
        std::string text;
        for (int k = 0; k < 60; ++k) text += pieces[rng() % std::size(pieces)];
        DribbleInput in(text, static_cast<unsigned>(round));
        std::ostringstream out_stream;
        cli::StreamOutput out(out_stream);
        std::ostringstream err;
        ASSERT_EQ(cli::Run({"--auto"}, in, out, err), 0);
        ASSERT_EQ(out_stream.str(), layout::AutoConvertLayout(text, TextEncoding::Utf8)) << "round " << round;
    }
}

// --as-typed holds a line until its line break: reads that cut lines and
// characters anywhere give the same lines as one read.
TEST(Cli, AsTypedAcrossShortReads) {
    const std::string text = "ghbdtn vbh\nRfr ltkf&\r\nруддщ цщкдв\n\nb ghbitk ljvjq\nпривет";
    const Result whole = RunWith({"--as-typed"}, text);
    // The reference is first checked against a literal, otherwise the loop could pass by comparing
    // two equally wrong results. The text has a CRLF line, an empty line and a last line without a
    // break, which must be written out when the input ends.
    ASSERT_EQ(whole.out, "привет мир\nКак дела?\r\nhello world\n\nи пришел домой\nпривет");
    for (unsigned seed = 0; seed < 10; ++seed) {
        DribbleInput in(text, seed);
        std::ostringstream out_stream;
        cli::StreamOutput out(out_stream);
        std::ostringstream err;
        ASSERT_EQ(cli::Run({"--as-typed"}, in, out, err), 0);
        EXPECT_EQ(out_stream.str(), whole.out) << "seed " << seed;
    }
}

// ---- Read and write errors ------------------------------------------------------

TEST(Cli, ReadErrorKeepsWhatCameBeforeIt) {
    // The lone lead byte at the end was held back for its next byte; the
    // error must not swallow it.
    DribbleInput in("руддщ\xD1", 1, EIO);
    std::ostringstream out_stream;
    cli::StreamOutput out(out_stream);
    std::ostringstream err;
    // Status 1 records the failed read of "-", and the file after it is still processed.
    EXPECT_EQ(cli::Run({"-l", "-", TestFiles().Path("latin.txt")}, in, out, err), 1);
    // The held byte comes out before the next file begins and is not joined to its first letter.
    // latin.txt is plain ASCII, so -l leaves it as it is.
    EXPECT_EQ(out_stream.str(), "hello\xD1" "ghbdtn\n");  // and the next file is still read
    EXPECT_EQ(err.str(), "tavrimo-fix: standard input: Input/output error\n");
}

// Runs with `fd` as standard output; the caller opens and closes it.
Result RunToDescriptor(const std::vector<std::string>& args, const std::string& input, int fd) {
    std::istringstream in_stream(input);
    cli::StreamInput in(in_stream);
    cli::FdOutput out(fd);
    std::ostringstream err;
    const int status = cli::Run(args, in, out, err);
    // The output went to the descriptor, so `out` is left empty and callers must check the
    // descriptor's target themselves.
    return {status, "", err.str()};
}

TEST(Cli, FullDiskIsAnError) {
    // On Linux /dev/full opens normally but every write to it fails with ENOSPC, which stands for
    // a full disk without filling one.
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--help"}, {"--version"}, {TestFiles().Path("latin.txt")}}) {
        // The descriptor is shared by all four runs. Help and version are among them because their
        // text must also be checked for write errors, not only converted input.
        const Result r = RunToDescriptor(args, "ghbdtn", fd);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tavrimo-fix: error writing standard output: No space left on device\n");
    }
    ::close(fd);
}

TEST(Cli, FailingStreamIsAnError) {
    std::istringstream in("ghbdtn");
    std::ostringstream out;
    // The stream is broken before the run starts. A stream keeps no errno to report, so the
    // message expected is the general one for EIO.
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(cli::Run({}, in, out, err), 1);
    EXPECT_EQ(err.str(), "tavrimo-fix: error writing standard output: Input/output error\n");
}

TEST(Cli, ClosedPipeEndsQuietly) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // With SIGPIPE ignored the write fails with EPIPE, as it does for a
    // program started with SIGPIPE ignored; by default the signal ends it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const Result r = RunToDescriptor({"-", TestFiles().Path("missing.txt")}, "ghbdtn", fds[1]);
    // The signal setting belongs to the whole process, so it is put back before the checks and
    // later tests see the earlier one.
    std::signal(SIGPIPE, previous);
    ::close(fds[1]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "") << "nothing to say, and the missing file is never reached";
}

TEST(Cli, InputFileIsOutputFile) {
    const std::string path = TestFiles().Path("self.txt");
    // The file must exist before the open below, which does not pass O_CREAT. Writing it afresh
    // also drops anything appended by an earlier repetition in the same process.
    TestFiles().Write("self.txt", "ghbdtn\n");
    // O_APPEND puts the output after the text already there. If the file were read as well, the
    // program would be reading its own output, and "привет" would appear in the result checked
    // below.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const Result r = RunToDescriptor({path, "-"}, "vbh\n", fd);
    ::close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavrimo-fix: " + path + ": input file is output file\n");
    std::ifstream back(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "ghbdtn\nмир\n")
        << "the file is left as it was, the other input still converted";
}

}  // namespace
