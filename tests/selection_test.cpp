// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Tests of tavrimo-fix-selection's core: what a press decides (the repair,
// the fallback to a whole conversion, the undo of the last repair, the
// layout to switch to), how the last repair is kept between runs, the
// command line, and one press over a fake desktop that records every step,
// to show what is typed, and that the clipboard is given back, in each case.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Fix.h"
#include "LastRepair.h"
#include "Options.h"
#include "Repair.h"

namespace {

namespace fs = std::filesystem;
using layout::ConversionDirection;
using selection::KeyboardLayout;
using selection::LastRepair;
using selection::RepairPlan;

// ---- What a press decides -----------------------------------------------------

struct PlanCase {
    const char* name;
    const char* selected;
    std::optional<ConversionDirection> forced;
    const char* expected;  // nullptr: nothing to repair
    KeyboardLayout layout;
};

TEST(PlanRepair, RepairsOrConvertsTheWholeTextAndPicksTheLayout) {
    const PlanCase cases[] = {
        {"wholly garbled Russian", "ghbdtn vbh", {}, "привет мир", KeyboardLayout::Russian},
        {"wholly garbled English", "руддщ цщкдв", {}, "hello world", KeyboardLayout::English},
        {"only the garbled word changes", "я купил ghjlerns и пошел домой", {}, "я купил продукты и пошел домой",
         KeyboardLayout::Russian},
        {"garbled English inside English", "hello руддщ world", {}, "hello hello world", KeyboardLayout::English},
        // Correct text: the automatic mode keeps it, so the press converts it all.
        {"correct English goes to Cyrillic", "hello world", {}, "руддщ цщкдв", KeyboardLayout::Russian},
        {"correct Russian goes to Latin", "мама мыла раму", {}, "vfvf vskf hfve", KeyboardLayout::English},
        {"mixed: the majority of letters", "мама мыла hi", {}, "vfvf vskf hi", KeyboardLayout::English},
        {"a tie goes by the last letter", "ab где", {}, "ab ult", KeyboardLayout::English},
        {"forced direction", "ghbdtn vbh", ConversionDirection::CyrillicToLatin, nullptr, KeyboardLayout::English},
        {"forced to Cyrillic", "ok", ConversionDirection::LatinToCyrillic, "щл", KeyboardLayout::Russian},
        {"no letters of either layout", "12 + 7 = 19", {}, nullptr, KeyboardLayout::Russian},
        {"letters of neither layout", "Ελλάδα", {}, nullptr, KeyboardLayout::Russian},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RepairPlan> plan = selection::PlanRepair(c.selected, std::nullopt, 0, c.forced);
        if (c.expected == nullptr) {
            EXPECT_FALSE(plan.has_value()) << plan->replacement;
            continue;
        }
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->replacement, c.expected);
        EXPECT_EQ(plan->layout, c.layout);
        EXPECT_FALSE(plan->undo);
    }
}

// A partly garbled line: a fresh repair of its repair converts the whole
// line, so only a real undo gives the original back.
constexpr const char* kGarbled = "я купил ghjlerns и пошел домой";
constexpr const char* kRepaired = "я купил продукты и пошел домой";

TEST(PlanRepair, APressOnTheUnchangedResultWithinTheWindowBringsTheOriginalBack) {
    const LastRepair last{kRepaired, kGarbled, 10'000};
    const std::int64_t inWindow = last.timeMs + selection::kUndoWindowMs;
    ASSERT_NE(selection::PlanRepair(kRepaired, std::nullopt, inWindow)->replacement, kGarbled);

    const auto undo = selection::PlanRepair(kRepaired, last, inWindow);
    ASSERT_TRUE(undo.has_value());
    EXPECT_TRUE(undo->undo);
    EXPECT_EQ(undo->replacement, kGarbled);
    EXPECT_EQ(undo->layout, KeyboardLayout::Russian);  // the layout most of the original was typed in

    // Too late, changed, or a clock gone backwards (another boot): a repair as any other.
    for (const auto& [selected, now] : {std::pair{kRepaired, inWindow + 1}, std::pair{"я купил продукты!", inWindow},
                                        std::pair{kRepaired, last.timeMs - 1}}) {
        SCOPED_TRACE(std::string(selected) + " at " + std::to_string(now));
        const auto plan = selection::PlanRepair(selected, last, now);
        ASSERT_TRUE(plan.has_value());
        EXPECT_FALSE(plan->undo);
    }
}

// ---- The last repair between runs ----------------------------------------------

class StateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavrimo-selection-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir_ = pattern;
        path_ = (dir_ / "last").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
};

TEST_F(StateFolder, KeepsAnyBytesForTheUserAlone) {
    // Line breaks, NUL and bytes that are not UTF-8 come back as they were.
    const LastRepair kept{std::string("при\nвет\0x", 13), "ghb\ndtn\xff", 123456789012};
    std::string why;
    ASSERT_TRUE(selection::SaveLastRepair(path_, kept, why)) << why;
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto loaded = selection::LoadLastRepair(path_);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->produced, kept.produced);
    EXPECT_EQ(loaded->original, kept.original);
    EXPECT_EQ(loaded->timeMs, kept.timeMs);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(StateFolder, IgnoresAFileOthersCanReadOrThatIsDamaged) {
    std::string why;
    ASSERT_TRUE(selection::SaveLastRepair(path_, {"b", "a", 1}, why)) << why;
    ASSERT_TRUE(selection::LoadLastRepair(path_).has_value());
    ::chmod(path_.c_str(), 0644);
    EXPECT_FALSE(selection::LoadLastRepair(path_).has_value());
    ::chmod(path_.c_str(), 0600);
    // Another user's (root alone can make one, and read it): not ours to undo.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0) << std::strerror(errno);  // nobody
        EXPECT_FALSE(selection::LoadLastRepair(path_).has_value());
        ASSERT_EQ(::chown(path_.c_str(), 0, 0), 0);
    }

    std::string bytes;
    std::getline(std::ifstream(path_), bytes, '\0');
    for (const std::string& damaged : {bytes.substr(0, bytes.size() - 1), bytes + "x", std::string("junk"),
                                       std::string()}) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_FALSE(selection::LoadLastRepair(path_).has_value()) << damaged;
    }
    EXPECT_FALSE(selection::LoadLastRepair((dir_ / "missing").string()).has_value());
    EXPECT_FALSE(selection::SaveLastRepair((dir_ / "no/such/folder").string(), {"b", "a", 1}, why));
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
}

TEST_F(StateFolder, FallsBackToAPrivateFolderAndRefusesOneOthersCouldReach) {
    std::string why;
    EXPECT_EQ(selection::StateFolder("/run/user/1000", "/unused", why), "/run/user/1000");

    const std::string fallback = (dir_ / "tavrimo").string();
    EXPECT_EQ(selection::StateFolder(nullptr, fallback, why), fallback) << why;
    struct stat st {};
    ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(selection::StateFolder("", fallback, why), fallback) << "an empty XDG_RUNTIME_DIR counts as unset";

    struct Case {
        const char* name;
        void (*plant)(const std::string& path, const fs::path& dir);
    };
    const Case refused[] = {
        {"others may enter it", [](const std::string& p, const fs::path&) { ::mkdir(p.c_str(), 0755); }},
        {"a symbolic link to a private folder",
         [](const std::string& p, const fs::path& dir) {
             ::mkdir((dir / "elsewhere").c_str(), 0700);
             fs::create_symlink(dir / "elsewhere", p);
         }},
        {"a file", [](const std::string& p, const fs::path&) { std::ofstream(p) << "x"; }},
        {"another user's", [](const std::string& p, const fs::path&) {
             ::mkdir(p.c_str(), 0700);
             if (::geteuid() == 0) [[maybe_unused]] const int r = ::chown(p.c_str(), 65534, 65534);
         }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string planted = (dir_ / (std::string("planted-") + std::to_string(&c - refused))).string();
        c.plant(planted, dir_);
        struct stat planted_st {};
        ASSERT_EQ(::lstat(planted.c_str(), &planted_st), 0);
        if (S_ISDIR(planted_st.st_mode) && planted_st.st_uid == ::geteuid() && (planted_st.st_mode & 077) == 0)
            GTEST_SKIP() << "not run as root: no folder of another user's to plant";
        why.clear();
        EXPECT_EQ(selection::StateFolder(nullptr, planted, why), "");
        EXPECT_NE(why.find("not a folder of this user's alone"), std::string::npos) << why;
    }
}

TEST_F(StateFolder, TheLastRepairGoesWhenItsUndoWindowEnds) {
    std::string why;
    const std::int64_t now = selection::MonotonicNowMs();
    // At the next run: an expired repair is removed, one still in its window kept.
    ASSERT_TRUE(selection::SaveLastRepair(path_, {"b", "a", now - selection::kUndoWindowMs - 1}, why)) << why;
    selection::ForgetExpiredRepair(path_, now);
    EXPECT_FALSE(fs::exists(path_));
    ASSERT_TRUE(selection::SaveLastRepair(path_, {"b", "a", now - 10}, why)) << why;
    selection::ForgetExpiredRepair(path_, now);
    EXPECT_TRUE(fs::exists(path_));

    // Without a next run: the detached process removes it at the window's end,
    // unless a later repair has taken its place.
    const std::string later = (dir_ / "later").string();
    // (The replaced one's window ends first, so that its process has looked
    // by the time the other file goes.)
    const LastRepair ending{"b", "a", now - selection::kUndoWindowMs + 400};
    const LastRepair replaced{"b", "a", now - selection::kUndoWindowMs + 100};
    ASSERT_TRUE(selection::SaveLastRepair(path_, ending, why)) << why;
    ASSERT_TRUE(selection::SaveLastRepair(later, replaced, why)) << why;
    selection::ForgetRepairWhenItExpires(path_, ending);
    selection::ForgetRepairWhenItExpires(later, replaced);
    ASSERT_TRUE(selection::SaveLastRepair(later, {"d", "c", now}, why)) << why;
    for (int i = 0; i < 500 && fs::exists(path_); ++i) ::usleep(10000);
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_TRUE(selection::LoadLastRepair(later).has_value());
}

TEST_F(StateFolder, OneRunAtATime) {
    // Another process (record locks are per process) finds the lock held
    // while a run holds it, and free once that run is over.
    const auto tryInChild = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            selection::RunLock other;
            std::string why;
            const bool got = other.Acquire(dir_.string(), why);
            ::_exit(got ? 0 : other.busy() ? 1 : 2);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    {
        selection::RunLock lock;
        std::string why;
        ASSERT_TRUE(lock.Acquire(dir_.string(), why)) << why;
        EXPECT_EQ(tryInChild(), 1);
    }
    EXPECT_EQ(tryInChild(), 0);

    // A lock file that is not a private file of ours (a link planted to one
    // elsewhere) is refused, not taken for a busy run.
    fs::remove(dir_ / "tavrimo-fix-selection.lock");
    std::ofstream(dir_ / "elsewhere") << "";
    ::chmod((dir_ / "elsewhere").c_str(), 0600);
    fs::create_symlink(dir_ / "elsewhere", dir_ / "tavrimo-fix-selection.lock");
    selection::RunLock lock;
    std::string why;
    EXPECT_FALSE(lock.Acquire(dir_.string(), why));
    EXPECT_FALSE(lock.busy());
    EXPECT_NE(why.find("cannot use"), std::string::npos) << why;
}

// ---- The command line ------------------------------------------------------------

TEST(Options, ParsesTheDirectionsAndRejectsWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // a part of the message; nullptr when valid
    };
    const Case cases[] = {
        {{}, nullptr},
        {{"-c"}, nullptr},
        {{"--to-latin"}, nullptr},
        {{"-c", "-c"}, nullptr},
        {{"--install-shortcut=<Super>k"}, nullptr},
        {{"-c", "-l"}, "cannot be given together"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"file.txt"}, "unexpected argument 'file.txt'"},
        {{"--install-shortcut", "-l"}, "takes no direction"},
        {{"--install-shortcut", "Ctrl+Alt+T", "--force"}, nullptr},
        {{"--uninstall-shortcut"}, nullptr},
        {{"--force"}, "--force goes with --install-shortcut"},
        {{"--uninstall-shortcut", "--force"}, "--force goes with --install-shortcut"},
        {{"--install-shortcut", "--uninstall-shortcut"}, "cannot be given together"},
        // What the user typed is quoted escaped; an abbreviation is named in full.
        {{"--b\x1B[2J"}, "unrecognized option '--b\\033[2J'"},
        {{"x\ny"}, "unexpected argument 'x\\012y'"},
        {{"--hel=1"}, "option '--help' doesn't allow an argument"},
    };
    for (const Case& c : cases) {
        const selection::ParseResult parsed = selection::ParseOptions(c.args);
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        if (c.error == nullptr) {
            EXPECT_EQ(parsed.error, "") << shown;
        } else {
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << shown << ": " << parsed.error;
        }
    }
    EXPECT_EQ(selection::ParseOptions({"-l"}).options.direction, ConversionDirection::CyrillicToLatin);
    EXPECT_EQ(selection::ParseOptions({"--install-shortcut=<Super>k"}).options.shortcutKey, "<Super>k");
    EXPECT_NE(selection::HelpText().find("Exit status"), std::string::npos);
    EXPECT_TRUE(selection::HelpText().ends_with(">\n") &&
                selection::HelpText().find("\nReport bugs to: <") != std::string::npos);
    // The GNU form: name and version, then the copyright and the licence.
    EXPECT_TRUE(selection::VersionText().starts_with(std::string("tavrimo-fix-selection (Tavrimo) ") +
                                                     TAVRIMO_VERSION + "\nCopyright (C) 2026 "));
    EXPECT_NE(selection::VersionText().find("\nLicense GPLv3+"), std::string::npos);
}

// ---- One press over a fake desktop ---------------------------------------------

// Plays a window with some text selected (or none) and a line before the
// cursor, and writes down every step the press takes.
class FakeDesktop final : public selection::Desktop {
public:
    std::string selection;         // what is selected now
    std::string line;              // what Shift+Home would select
    bool terminal = false;
    std::string failAt;            // the step that fails, if any
    std::vector<std::string> log;  // the steps, in order
    std::string field;             // what the replacement left selected
    // What the window shows selected after the repair is reselected, when
    // not the repair: the original (a paste dropped), or another text.
    std::optional<std::string> held;
    // What the window shows selected after its own undo, when anything.
    std::optional<std::string> undone;

    bool FocusIsTerminal() override { return terminal; }
    bool SaveClipboard(std::string& why) override { return Step("save", why); }
    bool ReadSelection(std::string& text, std::string& why) override {
        text = selection;
        return Step("read", why);
    }
    bool SelectToLineStart(std::string& why) override {
        selection = line;
        return Step("select-line", why);
    }
    bool ReplaceSelection(std::string_view original, std::string_view replacement, std::string& why) override {
        if (!Step("replace " + std::string(original) + " -> " + std::string(replacement), why)) return false;
        field = replacement;
        selection.clear();
        return true;
    }
    bool SelectPasted(std::string_view pasted, std::string& why) override {
        selection = held.value_or(std::string(pasted));
        return Step("select " + std::string(pasted), why);
    }
    bool UndoPaste(std::string& why) override {
        if (!Step("undo", why)) return false;
        if (undone) selection = *undone;
        return true;
    }
    bool RestoreClipboard(std::string& why) override { return Step("restore", why); }
    bool SwitchLayout(KeyboardLayout target, std::string& why) override {
        return Step(target == KeyboardLayout::Russian ? "layout ru" : "layout us", why);
    }

private:
    bool Step(const std::string& step, std::string& why) {
        log.push_back(step);
        if (step.rfind(failAt, 0) != 0 || failAt.empty()) return true;
        why = "it broke";
        return false;
    }
};

std::string Joined(const std::vector<std::string>& steps) {
    std::string out;
    for (const std::string& s : steps) out += (out.empty() ? "" : " | ") + s;
    return out;
}

TEST(FixSelection, TakesEachStepInOrderAndGivesTheClipboardBackWhateverFails) {
    struct Case {
        const char* name;
        const char* selection;
        const char* line;
        bool terminal;
        const char* failAt;
        int status;
        const char* steps;
        const char* message;  // a part of it, "" for none
    };
    const Case cases[] = {
        {"a selection", "ghbdtn", "", false, "", 0,
         "save | read | replace ghbdtn -> привет | select привет | read | layout ru | restore", ""},
        {"nothing selected: the line before the cursor", "", "руддщ", false, "", 0,
         "save | read | select-line | read | replace руддщ -> hello | select hello | read | layout us | restore", ""},
        {"nothing selected and an empty line", "", "", false, "", 0, "save | read | select-line | read | restore",
         "nothing to repair"},
        {"nothing to convert", "2 + 2", "", false, "", 0, "save | read | restore", "nothing to repair"},
        {"a terminal pastes but cannot select", "ghbdtn", "", true, "", 0,
         "save | read | replace ghbdtn -> привет | layout ru | restore", ""},
        {"a terminal with nothing selected types nothing", "", "ghbdtn", true, "", 1, "save | read | restore",
         "select the text"},
        {"a whole line in a terminal: its line break is not typed", "ghbdtn\n", "", true, "", 0,
         "save | read | replace ghbdtn -> привет | layout ru | restore", ""},
        {"two lines in a terminal: nothing typed", "ls\nghbdtn", "", true, "", 1, "save | read | restore",
         "not several lines"},
        {"the clipboard cannot be saved: nothing else is tried", "ghbdtn", "", false, "save", 1, "save",
         "cannot keep the clipboard"},
        {"the selection cannot be read", "ghbdtn", "", false, "read", 1, "save | read | restore",
         "cannot read the selection"},
        {"the paste fails", "ghbdtn", "", false, "replace", 1, "save | read | replace ghbdtn -> привет | restore",
         "cannot paste"},
        {"the repair cannot be selected: not confirmed, a failure", "ghbdtn", "", false, "select ", 1,
         "save | read | replace ghbdtn -> привет | select привет | restore",
         "did not confirm the repair (it broke); check its text, and use its own undo"},
        {"the clipboard cannot be restored after a repair", "ghbdtn", "", false, "restore", 3,
         "save | read | replace ghbdtn -> привет | select привет | read | layout ru | restore", "clipboard could not"},
        {"the clipboard cannot be restored and nothing was repaired", "", "", false, "restore", 1,
         "save | read | select-line | read | restore", "clipboard could not"},
        {"no such layout: still a repair", "ghbdtn", "", false, "layout", 0,
         "save | read | replace ghbdtn -> привет | select привет | read | layout ru | restore",
         "layout left as it was"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        desktop.selection = c.selection;
        desktop.line = c.line;
        desktop.terminal = c.terminal;
        desktop.failAt = c.failAt;
        const selection::FixResult result = selection::FixSelection(desktop, {}, "", 0);
        EXPECT_EQ(Joined(desktop.log), c.steps);
        EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        EXPECT_EQ(result.message.empty(), std::string(c.message).empty()) << result.message;
        // A failure the user must hear of is also a notification.
        EXPECT_EQ(result.notify, result.status == 1 || std::string(c.failAt) == "restore") << result.message;
        EXPECT_EQ(result.status, c.status);
    }
}

TEST_F(StateFolder, ARepairTheWindowDoesNotHoldIsAFailureAndKeptForNoUndo) {
    struct Case {
        const char* name;
        const char* held;     // what the window shows selected after the paste
        const char* undone;   // ... and after its own undo; null: no undo key
        const char* message;  // a part of it
        std::string steps;
    };
    const char* const checked =
        "save | read | replace купил ghbdtn и -> купил привет и | select купил привет и | read";
    const std::string undone = std::string(checked) + " | undo | read | restore";
    const Case cases[] = {
        {"the paste was dropped", "купил ghbdtn и", nullptr, "did not take the repair: its text is as it was",
         std::string(checked) + " | restore"},
        {"the paste took the text before the selection with it; undo brings the original back", "привет и",
         "купил ghbdtn и", "it shows \"привет и\" selected, not the repair); its own undo put the original back",
         undone},
        {"the undo does not bring it back", "привет и", "привет", "after its undo (Ctrl+Z, pressed once) it shows \"привет\" selected, not the original",
         undone},
        {"nothing is selected afterwards and there is no undo key", "", nullptr, "it shows \"\" selected",
         std::string(checked) + " | undo | restore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        desktop.selection = "купил ghbdtn и";
        desktop.held = c.held;
        if (c.undone != nullptr) desktop.undone = c.undone;
        else desktop.failAt = "undo";
        const selection::FixResult result = selection::FixSelection(desktop, {}, path_, 1000);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.notify);
        EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        // The layout stays, and nothing is kept that a second press would
        // take for this repair.
        EXPECT_EQ(Joined(desktop.log), c.steps);
        EXPECT_FALSE(selection::LoadLastRepair(path_).has_value());
    }
}

TEST_F(StateFolder, ASecondPressUndoesAndAThirdRepairsAgain) {
    FakeDesktop desktop;
    desktop.selection = kGarbled;
    ASSERT_EQ(selection::FixSelection(desktop, {}, path_, 1000).status, 0);
    EXPECT_EQ(desktop.field, kRepaired);
    ASSERT_EQ(selection::FixSelection(desktop, {}, path_, 2000).status, 0);
    EXPECT_EQ(desktop.field, kGarbled);
    EXPECT_EQ(desktop.log.end()[-2], "layout ru");
    ASSERT_EQ(selection::FixSelection(desktop, {}, path_, 3000).status, 0);
    EXPECT_EQ(desktop.field, kRepaired);

    // With a direction forced, the press still undoes its own result.
    selection::Options toLatin;
    toLatin.direction = ConversionDirection::CyrillicToLatin;
    ASSERT_EQ(selection::FixSelection(desktop, toLatin, path_, 4000).status, 0);
    EXPECT_EQ(desktop.field, kGarbled);
}

}  // namespace
