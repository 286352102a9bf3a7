// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// What keeps the keyboard alive whatever the core does: the guard gives up
// on a call that throws or hangs, fails at once while a hung call still
// runs, and takes calls again once it returns; a failed key is typed as the
// US layout gives it. And the settings file, read again only when it
// changed, with a message per bad line.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Guard.h"
#include "Session.h"
#include "TestField.h"

namespace {

using namespace std::chrono_literals;
using engines::Guard;
using typing::Action;

// Long enough that a call that returns at once never misses it.
constexpr auto kGenerous = 10s;

TEST(Guard, RunsACallAndSaysItReturned) {
    Guard guard(kGenerous);
    int ran = 0;
    EXPECT_TRUE(guard.Run([&] { ran = 42; }));
    EXPECT_EQ(ran, 42);
}

TEST(Guard, ACallThatThrowsFailsAndTheNextRuns) {
    Guard guard(kGenerous);
    EXPECT_FALSE(guard.Run([] { throw std::runtime_error("broken"); }));
    EXPECT_TRUE(guard.Run([] {}));
}

TEST(Guard, AHungCallCostsOneDeadlineThenCallsFailAtOnceUntilItReturns) {
    // Long enough that a call returning at once never misses it, short
    // enough to wait out once.
    Guard guard(2s);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EXPECT_FALSE(guard.Run([released] { released.wait(); }));

    // While it hangs: no waiting, and nothing to recover from yet.
    bool ran = false;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(guard.Run([&] { ran = true; }));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_FALSE(ran);

    // Once it returns, calls run again.
    release.set_value();
    while (!guard.Run([&] { ran = true; })) std::this_thread::yield();
    EXPECT_TRUE(ran);
}

TEST(UsLayoutActions, TypesWhatTheUsLayoutGivesAndLetsTheRestThrough) {
    const typing::Key shiftedG = typing::KeyFromUs(U'G', {.shift = true});
    const typing::Actions typed = engines::UsLayoutActions(shiftedG);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].kind, Action::Kind::Commit);
    EXPECT_EQ(typed[0].text, "G");

    typing::Key ctrlC = typing::KeyFromUs(U'c', {.ctrl = true});
    typing::Key release = typing::KeyFromUs(U'c');
    release.release = true;
    for (const typing::Key& key : {ctrlC, release, typing::KeyFromName(typing::NamedKey::BackSpace),
                                   typing::KeyFromName(typing::NamedKey::Enter)}) {
        const typing::Actions through = engines::UsLayoutActions(key);
        ASSERT_EQ(through.size(), 1u);
        EXPECT_EQ(through[0].kind, Action::Kind::PassThrough);
    }
}

// Types `keys` (as on US keys) through the session; all the actions.
typing::Actions TypeThrough(engines::Session& session, std::string_view keys) {
    typing::Actions all;
    for (char c : keys) {
        const typing::Key key = typing::KeyFromUs(static_cast<unsigned char>(c));
        for (const Action& action : session.KeyPressed(key, static_cast<unsigned char>(c))) all.push_back(action);
        typing::Key release = key;
        release.release = true;
        session.KeyPressed(release, static_cast<unsigned char>(c));
    }
    return all;
}

// While the core hangs, every key is typed as on US keys at once; once it
// returns, the engine is told what it missed: here, that the field is a
// password field, which it must then leave alone.
TEST(Session, TypesOnUsKeysWhileTheCoreHangsAndCatchesUpAfter) {
    Guard guard(2s);
    engines::Session session(guard, typing::Settings{});
    session.FocusIn(typing::Field{});

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EXPECT_FALSE(guard.Run([released] { released.wait(); }));  // the core hangs

    const auto before = std::chrono::steady_clock::now();
    const typing::Actions typed = TypeThrough(session, "gh");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0].kind, Action::Kind::Commit);
    EXPECT_EQ(typed[0].text, "g");
    EXPECT_EQ(typed[1].text, "h");
    typing::Field password;
    password.purpose = typing::Purpose::Password;
    session.FocusIn(password);  // never reaches the core

    release.set_value();
    while (!guard.Run([] {})) std::this_thread::yield();  // the hung call has returned
    for (const Action& action : TypeThrough(session, "ghbdtn ")) {
        EXPECT_EQ(action.kind, Action::Kind::PassThrough) << "the password field was not passed on";
    }
}

// Holds the next call into the core on the guard's worker until released:
// that call misses its deadline, and every call after it fails at once.
class Hold {
public:
    void Next() {
        std::lock_guard lock(mutex_);
        next_ = true;
        open_ = false;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // The guard's seam: runs before each call.
    void BeforeCall() {
        std::unique_lock lock(mutex_);
        if (!std::exchange(next_, false)) return;
        opened_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool next_ = false, open_ = true;
};

// A field an application keeps, typed into through a session as the
// framework does it: the actions applied, a key let through typed by the
// application, and the text reported after each key when the field can.
struct TypedField {
    TypedField(Guard& guard, bool reports) : session(guard, typing::Settings{}), surrounding(reports) {
        typing::Field said;
        said.hasSurroundingText = reports;
        session.FocusIn(said);
    }

    // Types `keys` (engines_test::UsKeyFor); `before(i)` runs before the i-th.
    template <typename Before>
    void Type(std::string_view keys, Before before) {
        std::size_t i = 0;
        const auto send = [&](const engines_test::UsKey& key, bool, bool release) {
            if (!release) before(i++);
            const char32_t c = key.keysym < 0x100 ? static_cast<char32_t>(key.keysym) : 0;
            const typing::Key k = engines::KeyFromFramework(key.evdev, key.keysym, c, {.shift = key.shift}, false, release);
            bool handled = true;
            for (const Action& action : session.KeyPressed(k, key.evdev)) {
                switch (action.kind) {
                    case Action::Kind::Commit: field.Insert(action.text); break;
                    case Action::Kind::DeleteBefore:
                        if (!surrounding) {
                            for (std::size_t n = 0; n < action.count; ++n) field.PressAsApplication('\b');
                        } else {
                            EXPECT_TRUE(field.Delete(-static_cast<long>(action.count), action.count))
                                << "deletion outside the text";
                        }
                        break;
                    case Action::Kind::SwitchLayout: break;
                    case Action::Kind::PassThrough: handled = false; break;
                }
            }
            return handled;
        };
        const auto report = [&] {
            if (surrounding) session.SurroundingText(field.text, field.cursor);
        };
        std::vector<std::string> events;
        ASSERT_EQ(engines_test::TypeKeys(keys, field, events, send, report), '\0');
    }

    engines::Session session;
    bool surrounding;
    engines_test::TestField field;
};

// A call into the core that misses its deadline, at the first key of a
// word, inside it or at its end, in a field that reports its text and in
// one that does not: every key typed meanwhile reaches the field once, as
// the US layout gives it, and the words whose keys the engine may not all
// have seen are left as typed; the words after them are corrected again.
// The late call may return while another input context on the same guard
// types: the calls that context made meanwhile failed too, and the first
// context must still catch up.
TEST(Session, LosesNoKeyWhenACallMissesItsDeadline) {
    struct Row {
        const char* name;
        std::size_t late;      // the key whose call is held
        std::size_t released;  // the key before which it returns
        bool otherTypes;       // another input context types a key once it has returned
        const char* field;
        typing::Layout layout;
    };
    using typing::Layout;
    const char* typed = "ghbdtn ghbdtn ghbdtn ";
    const Row rows[] = {
        {"at the first key", 0, 3, false, "ghbdtn привет привет ", Layout::Russian},
        {"inside the word", 3, 5, false, "ghbdtn привет привет ", Layout::Russian},
        {"inside the word, another context typing after", 3, 5, true, "ghbdtn привет привет ", Layout::Russian},
        {"at the word's end", 6, 9, false, "ghbdtn ghbdtn привет ", Layout::Russian},
        // The engine's correction of the first word, made late, is dropped:
        // the field and the layout shown stay as the US keys gave them.
        {"at the word's end, returning in the third word", 6, 14, true, "ghbdtn ghbdtn ghbdtn ", Layout::English},
    };
    for (const bool surrounding : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (surrounding ? ", with surrounding text" : ", without"));
            Hold hold;
            Guard guard(2s, [&hold] { hold.BeforeCall(); });
            TypedField typing(guard, surrounding), other(guard, surrounding);
            typing.Type(typed, [&](std::size_t i) {
                if (i == row.late) hold.Next();
                if (i != row.released) return;
                hold.Release();
                while (!guard.Run([] {})) std::this_thread::yield();  // the late call has returned
                if (row.otherTypes) other.Type("g", [](std::size_t) {});
            });
            EXPECT_EQ(typing.field.text, row.field);
            EXPECT_EQ(typing.session.CurrentLayout(), row.layout);
        }
    }
}

TEST(KeyFromFramework, TakesTheCodeWhenItAgreesWithTheKeysymElseTheKeysym) {
    struct Row {
        const char* name;
        std::uint16_t evdev;
        std::uint32_t keysym;
        char32_t keysymChar;
        bool shift;
        typing::NamedKey named;
        char32_t us;  // the US character of the key taken
    };
    using typing::NamedKey;
    const Row rows[] = {
        {"a US keyboard", 34, 'g', U'g', false, NamedKey::None, U'g'},
        {"with Shift", 34, 'G', U'G', true, NamedKey::None, U'G'},
        {"a Russian keymap: its letter", 34, 0x6d0 /* Cyrillic_pe */, U'п', false, NamedKey::None, U'g'},
        {"a Russian keymap: its full stop, on the US slash key", 53, '.', U'.', false, NamedKey::None, U'/'},
        {"a virtual keyboard's own keymap: a letter", 10, 'g', U'g', false, NamedKey::None, U'g'},
        {"a virtual keyboard's own keymap: BackSpace", 11, 0xff08, U'\b', false, NamedKey::BackSpace, 0},
        {"a virtual keyboard's letter on the code of Return", 28, 'g', U'g', false, NamedKey::None, U'g'},
        {"no code", 0, 'g', U'g', false, NamedKey::None, U'g'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const typing::Key key =
            engines::KeyFromFramework(row.evdev, row.keysym, row.keysymChar, {.shift = row.shift}, false, false);
        EXPECT_EQ(key.named, row.named);
        EXPECT_EQ(static_cast<std::uint32_t>(key.us), static_cast<std::uint32_t>(row.us));
    }
    // A key the core has no name for keeps the framework's keysym, which the
    // toggle key is matched on.
    EXPECT_EQ(engines::KeyFromFramework(119, 0xff13, 0, {.shift = true}, false, false).keysym, 0xff13u);
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tavrimo-settings-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        path_ = dir_ / "tavrimo.conf";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void Write(const std::string& text) { std::ofstream(path_) << text; }

    std::filesystem::path dir_, path_;
};

TEST_F(SettingsFileTest, ReadsAgainOnlyWhenTheFileChanged) {
    engines::SettingsFile file(path_.string());
    typing::Settings settings;
    std::vector<std::string> messages;
    // No file: the defaults, quietly.
    EXPECT_TRUE(file.Reload(settings, messages));
    EXPECT_EQ(settings, typing::Settings{});
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(file.Reload(settings, messages));

    Write("terminals = true\n");
    EXPECT_TRUE(file.Reload(settings, messages));
    EXPECT_TRUE(settings.terminals);
    EXPECT_FALSE(file.Reload(settings, messages));

    // A bad line is said with the file and line, and takes the default.
    Write("terminals = true\ntoggle-key = Ctrl+NoSuchKey\n");
    EXPECT_TRUE(file.Reload(settings, messages));
    EXPECT_TRUE(settings.terminals);
    EXPECT_EQ(settings.toggleKey, typing::Settings{}.toggleKey);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(path_.string() + ":2: ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("default"), std::string::npos) << messages[0];

    // Removed: the defaults again.
    std::filesystem::remove(path_);
    EXPECT_TRUE(file.Reload(settings, messages));
    EXPECT_EQ(settings, typing::Settings{});
}

}  // namespace
