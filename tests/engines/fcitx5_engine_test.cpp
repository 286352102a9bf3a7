// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The Fcitx5 engine inside a real Fcitx5 instance, with no display: the
// instance loads only Debian's testing addons (test frontend, input method
// and UI) and ours, from the build tree. Lines are typed key by key into an
// input context that behaves as an application's field: it applies
// commits, deletions of surrounding text and forwarded BackSpace presses in
// the order Fcitx5 delivers them, types the keys the engine lets through as
// the US layout would, and reports its text back as surrounding text.
#include <fcitx-utils/key.h>
#include <fcitx-utils/log.h>
#include <fcitx-utils/testing.h>
#include <fcitx/addonmanager.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/inputmethodgroup.h>
#include <fcitx/inputmethodmanager.h>
#include <fcitx/instance.h>
#include <gtest/gtest.h>
#include <testfrontend_public.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestField.h"

namespace {

using engines_test::TestField;
using fcitx::CapabilityFlag;
using fcitx::CapabilityFlags;

// An application's field as Fcitx5 sees it.
class FieldContext final : public fcitx::InputContext {
public:
    FieldContext(fcitx::InputContextManager& manager, const std::string& program, CapabilityFlags caps)
        : InputContext(manager, program) {
        created();
        setCapabilityFlags(caps);
        Report();
        focusIn();
    }
    ~FieldContext() override { destroy(); }

    const char* frontend() const override { return wayland ? "wayland_v2" : "tavrimo-test"; }

    // Types `keys` (see engines_test::TypeKeys).
    void Type(std::string_view keys) {
        const auto send = [this](const engines_test::UsKey& key, bool ctrl, bool release) {
            fcitx::KeyStates states;
            if (key.shift) states |= fcitx::KeyState::Shift;
            if (ctrl) states |= fcitx::KeyState::Ctrl;
            fcitx::KeyEvent event(this, fcitx::Key(static_cast<fcitx::KeySym>(key.keysym), states, key.evdev + 8),
                                  release);
            keyEvent(event);
            return event.accepted();
        };
        const char missing = engines_test::TypeKeys(keys, field, events, send, [this] { Report(); });
        ASSERT_EQ(missing, '\0') << "no US key types '" << missing << "'";
    }

    TestField field;
    std::vector<std::string> events;  // "delete", "commit", "backspace", in the order they came
    // As on Wayland: a deletion is turned into bytes from the text last
    // reported (what Fcitx5's Wayland frontends do), then taken from the real
    // text; in bytes, or in characters as GTK 4.8 takes it.
    bool wayland = false;
    bool countsChars = false;
    // The application reports its text this many keys late (on Wayland).
    std::size_t lag = 0;

protected:
    void commitStringImpl(const std::string& text) override {
        events.push_back("commit " + text);
        field.Insert(text);
    }
    void deleteSurroundingTextImpl(int offset, unsigned int size) override {
        events.push_back("delete " + std::to_string(size));
        if (!wayland) {
            EXPECT_TRUE(field.Delete(offset, size)) << "deletion outside the text: " << offset << "," << size;
            return;
        }
        // What the Wayland frontend works out from the reported text.
        const std::string& reported = surroundingText().text();
        const long cursor = static_cast<long>(surroundingText().cursor());
        const auto chars = static_cast<long>(TestField::Chars(reported));
        if (offset > 0 || cursor + offset < 0 || cursor > chars) {
            events.push_back("deletion dropped");
            return;
        }
        // The bytes from the deletion's first character to the cursor.
        std::size_t start = 0, end = 0, seen = 0;
        for (std::size_t i = 0; i <= reported.size(); ++i) {
            if (i == reported.size() || (static_cast<unsigned char>(reported[i]) & 0xC0) != 0x80) {
                if (static_cast<long>(seen) == cursor + offset) start = i;
                if (static_cast<long>(seen) == cursor) end = i;
                ++seen;
            }
        }
        ASSERT_LE(end - start, field.cursor);
        if (countsChars) {
            const std::size_t count = std::min(end - start, field.CursorChars());
            field.Delete(-static_cast<long>(count), count);
            return;
        }
        field.text.erase(field.cursor - (end - start), end - start);
        field.cursor -= end - start;
    }
    void forwardKeyImpl(const fcitx::ForwardKeyEvent& key) override {
        if (key.isRelease()) return;
        ASSERT_EQ(key.rawKey().sym(), FcitxKey_BackSpace) << "forwarded " << key.rawKey().toString();
        events.push_back("backspace");
        field.PressAsApplication('\b');
    }
    void updatePreeditImpl() override {}

private:
    void Report() {
        if (!capabilityFlags().test(CapabilityFlag::SurroundingText)) return;
        reports_.push_back(field);
        if (reports_.size() <= lag) return;
        const TestField& then = reports_[reports_.size() - 1 - lag];
        const auto cursor = static_cast<unsigned int>(then.CursorChars());
        surroundingText().setText(then.text, cursor, cursor);
        updateSurroundingText();
    }

    std::vector<TestField> reports_;  // the field after each key
};

// One Fcitx5 instance for the whole program, as a desktop has one; settings
// in a scratch XDG_CONFIG_HOME that the tests rewrite.
class Fcitx5Engine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config_ = std::filesystem::temp_directory_path() /
                  ("tavrimo-fcitx5-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(config_ / "tavrimo");
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        WriteSettings("");
        fcitx::Log::setLogStream(log_);
        fcitx::setupTestingEnvironment(TAVRIMO_ENGINES_BUILD_DIR, {"fcitx5"}, {"fcitx5/data"});
        static char arg0[] = "fcitx5_engine_test", arg1[] = "--disable=all",
                    arg2[] = "--enable=testim,testfrontend,testui,tavrimo";
        static char* argv[] = {arg0, arg1, arg2};
        instance_ = new fcitx::Instance(3, argv);
        instance_->addonManager().registerDefaultLoader(nullptr);
        instance_->initialize();
        auto group = instance_->inputMethodManager().currentGroup();
        group.inputMethodList().clear();
        group.inputMethodList().emplace_back("tavrimo");
        group.setDefaultInputMethod("tavrimo");
        instance_->inputMethodManager().setGroup(group);
    }
    static void TearDownTestSuite() {
        delete instance_;
        fcitx::Log::setLogStream(std::cerr);
        std::filesystem::remove_all(config_);
    }

    static void WriteSettings(const std::string& text) {
        std::ofstream(config_ / "tavrimo" / "tavrimo.conf") << text;
    }

    // A focused field of `program` with these capabilities; our input method
    // on, except in a password field, which Fcitx5 itself gives to the plain
    // keyboard layout.
    std::unique_ptr<FieldContext> Field(CapabilityFlags caps, const std::string& program = "gedit") {
        auto ic = std::make_unique<FieldContext>(instance_->inputContextManager(), program, caps);
        if (!caps.test(CapabilityFlag::Password)) {
            EXPECT_EQ(instance_->inputMethod(ic.get()), "tavrimo");
        }
        return ic;
    }

    static inline std::filesystem::path config_;
    static inline std::ostringstream log_;
    static inline fcitx::Instance* instance_ = nullptr;
};

const CapabilityFlags kSurrounding{CapabilityFlag::SurroundingText};

// Fcitx5 has no PIN purpose: GTK's Fcitx5 module says a PIN field is a
// password field.
CapabilityFlags CapsFor(engines_test::FieldKind kind) {
    using engines_test::FieldKind;
    switch (kind) {
        case FieldKind::Normal: return kSurrounding;
        case FieldKind::NoSurroundingText: return CapabilityFlags(CapabilityFlag::NoFlag);
        case FieldKind::Password:
        case FieldKind::Pin: return kSurrounding | CapabilityFlag::Password;
        case FieldKind::Sensitive: return kSurrounding | CapabilityFlag::Sensitive;
        case FieldKind::Terminal: return kSurrounding | CapabilityFlag::Terminal;
        case FieldKind::Number: return kSurrounding | CapabilityFlag::Number;
        case FieldKind::Url: return kSurrounding | CapabilityFlag::Url;
    }
    return CapabilityFlags(CapabilityFlag::NoFlag);
}

TEST_F(Fcitx5Engine, TypesLinesAsAPersonDoes) {
    for (const engines_test::TypingCase& c : engines_test::kTypingCases) {
        SCOPED_TRACE(c.name);
        auto ic = Field(CapsFor(c.kind));
        ic->Type(c.typed);
        EXPECT_EQ(ic->field.text, c.field);
    }
}

// Fcitx5 hands a deletion to the application at once and a commit only when
// the key event returns: the engine deletes first, so the order holds.
TEST_F(Fcitx5Engine, DeletesBeforeItCommits) {
    auto ic = Field(kSurrounding);
    ic->Type("ghbdtn");
    ic->events.clear();
    ic->Type(" ");
    ASSERT_FALSE(ic->events.empty());
    EXPECT_EQ(ic->events.front(), "delete 6");
    EXPECT_EQ(ic->field.text, "привет ");
}

// Fcitx5's Wayland frontends turn a deletion into bytes from the text the
// application last reported, which lags behind fast typing, and drop one
// that reaches past it: the engine hands them what it committed itself.
TEST_F(Fcitx5Engine, DeletesRightWhenTheReportedTextLagsBehind) {
    auto ic = Field(kSurrounding);
    ic->wayland = true;
    ic->lag = 3;
    ic->Type("ghbdtn vbh ");
    EXPECT_EQ(ic->field.text, "привет мир ");
    EXPECT_EQ(std::count(ic->events.begin(), ic->events.end(), "deletion dropped"), 0);
}

// text-input-v3 counts a deletion in bytes; GTK 4.8 takes the count for
// characters, and deleted the line break before "руддщ" with it. The first
// deletion of Cyrillic text shows which the field does: one that deleted too
// much gets it back at once and is handed counts in characters from then on
// (an undo and a later correction included); one that counts bytes is left
// as it is. A field whose reports lag shows it as well, once they catch up.
TEST_F(Fcitx5Engine, LearnsHowAWaylandFieldCountsADeletion) {
    for (const bool countsChars : {false, true}) {
        for (const std::size_t lag : {std::size_t{0}, std::size_t{2}}) {
            SCOPED_TRACE(std::string(countsChars ? "counts characters" : "counts bytes") + ", reports " +
                         std::to_string(lag) + " keys late");
            auto ic = Field(kSurrounding);
            ic->wayland = true;
            ic->countsChars = countsChars;
            ic->lag = lag;
            ic->Type("ghbdtn vbh\nhello world\nghbdtn \b1\ne nt,z Mac\n");
            EXPECT_EQ(ic->field.text, "привет мир\nhello world\nghbdtn 1\nу тебя Mac\n");
        }
    }
}

TEST_F(Fcitx5Engine, LetsKeysWithCtrlThrough) {
    auto ic = Field(kSurrounding);
    ic->Type("ghbdtn^a");
    EXPECT_EQ(ic->events.back(), "let through ^a");
}

// The settings file is read again at the next focus: a bad line is said in
// Fcitx5's log and the rest still holds; an application on the off list
// and correction turned off are left alone.
TEST_F(Fcitx5Engine, ReadsTheSettingsFileWhenItChanges) {
    WriteSettings("no-such-setting = 1\noff-apps = Mousepad\n");
    log_.str("");
    {
        auto ic = Field(kSurrounding, "mousepad");
        ic->Type("ghbdtn ");
        EXPECT_EQ(ic->field.text, "ghbdtn ");
    }
    EXPECT_NE(log_.str().find("tavrimo.conf:1: "), std::string::npos) << log_.str();
    EXPECT_NE(log_.str().find("no-such-setting"), std::string::npos) << log_.str();
    {
        auto ic = Field(kSurrounding, "gedit");
        ic->Type("ghbdtn ");
        EXPECT_EQ(ic->field.text, "привет ");
    }
    WriteSettings("correct-as-you-type = false\n");
    {
        auto ic = Field(kSurrounding, "gedit");
        ic->Type("ghbdtn ");
        EXPECT_EQ(ic->field.text, "ghbdtn ");
    }
    WriteSettings("");
}

// Debian's test frontend makes its own input context: each key the engine
// types is committed as it is pressed.
TEST_F(Fcitx5Engine, CommitsEachKeyThroughTheTestFrontend) {
    auto* frontend = instance_->addonManager().addon("testfrontend");
    ASSERT_NE(frontend, nullptr);
    const auto uuid = frontend->call<fcitx::ITestFrontend::createInputContext>("testapp");
    for (const char* c : {"h", "e", "y"}) frontend->call<fcitx::ITestFrontend::pushCommitExpectation>(c);
    for (const char* key : {"h", "e", "y"}) {
        frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key(key), false);
        frontend->call<fcitx::ITestFrontend::keyEvent>(uuid, fcitx::Key(key), true);
    }
    frontend->call<fcitx::ITestFrontend::destroyInputContext>(uuid);
    EXPECT_NE(log_.str().find("Commit: y"), std::string::npos) << log_.str();
}

}  // namespace
