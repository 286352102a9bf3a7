// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The IBus engine through a real ibus-daemon (started by ibus_session.sh on
// a private D-Bus session bus, with only our component): an input context
// as an application makes it, with the surrounding-text capability or
// without, takes lines key by key; the commit, delete-surrounding and
// forward-key signals are applied to a field, which reports its text back,
// and keys the engine lets through are typed as the US layout would.
#include <ibus.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestField.h"

namespace {

using engines_test::FieldKind;
using engines_test::TestField;

class Client {
public:
    Client(IBusBus* bus, const char* name, FieldKind kind) {
        ic_ = ibus_bus_create_input_context(bus, name);
        if (!ic_) return;
        g_signal_connect(ic_, "commit-text", G_CALLBACK(+[](IBusInputContext*, IBusText* text, Client* self) {
            self->events.push_back(std::string("commit ") + ibus_text_get_text(text));
            self->field.Insert(ibus_text_get_text(text));
        }), this);
        g_signal_connect(ic_, "delete-surrounding-text",
                         G_CALLBACK(+[](IBusInputContext*, gint offset, guint count, Client* self) {
            self->events.push_back("delete " + std::to_string(count));
            EXPECT_TRUE(self->field.Delete(offset, count)) << "deletion outside the text";
        }), this);
        g_signal_connect(ic_, "forward-key-event",
                         G_CALLBACK(+[](IBusInputContext*, guint keyval, guint, guint state, Client* self) {
            if (state & IBUS_RELEASE_MASK) return;
            EXPECT_EQ(keyval, static_cast<guint>(IBUS_KEY_BackSpace)) << "forwarded " << keyval;
            self->events.push_back("backspace");
            self->field.PressAsApplication('\b');
        }), this);
        g_signal_connect(ic_, "update-property", G_CALLBACK(+[](IBusInputContext*, IBusProperty* property, Client* self) {
            if (std::string(ibus_property_get_key(property)) == "InputMode") {
                self->layoutShown = ibus_text_get_text(ibus_property_get_symbol(property));
            }
        }), this);
        guint caps = IBUS_CAP_FOCUS | IBUS_CAP_PROPERTY;
        if (kind != FieldKind::NoSurroundingText) caps |= IBUS_CAP_SURROUNDING_TEXT;
        ibus_input_context_set_capabilities(ic_, caps);
        guint purpose = IBUS_INPUT_PURPOSE_FREE_FORM, hints = 0;
        if (kind == FieldKind::Password) purpose = IBUS_INPUT_PURPOSE_PASSWORD;
        if (kind == FieldKind::Pin) purpose = IBUS_INPUT_PURPOSE_PIN;
        if (kind == FieldKind::Terminal) purpose = IBUS_INPUT_PURPOSE_TERMINAL;
        if (kind == FieldKind::Number) purpose = IBUS_INPUT_PURPOSE_NUMBER;
        if (kind == FieldKind::Url) purpose = IBUS_INPUT_PURPOSE_URL;
        if (kind == FieldKind::Sensitive) hints = IBUS_INPUT_HINT_PRIVATE;
        ibus_input_context_set_content_type(ic_, purpose, hints);
        ibus_input_context_focus_in(ic_);
        // The daemon starts the engine's process the first time and says
        // nothing when it is there, but the engine, once enabled, asks for
        // the text around the cursor: wait for that, for at most 20 s.
        ibus_input_context_set_engine(ic_, "tavrimo");
        for (int i = 0; i < 1000 && !(Engine() == "tavrimo" && ibus_input_context_needs_surrounding_text(ic_));
             ++i) {
            Settle();
            g_usleep(20000);
        }
        Settle();
        Report();
    }
    ~Client() {
        if (!ic_) return;
        ibus_input_context_focus_out(ic_);
        ibus_proxy_destroy(IBUS_PROXY(ic_));
        g_object_unref(ic_);
        Settle();
    }

    bool Ready() const { return ic_ != nullptr; }
    std::string Engine() const {
        IBusEngineDesc* desc = ibus_input_context_get_engine(ic_);
        return desc ? ibus_engine_desc_get_name(desc) : "";
    }

    // Types `keys` (see engines_test::TypeKeys).
    void Type(std::string_view keys) {
        const auto send = [this](const engines_test::UsKey& key, bool ctrl, bool release) {
            const guint state = (key.shift ? IBUS_SHIFT_MASK : 0) | (ctrl ? IBUS_CONTROL_MASK : 0) |
                                (release ? IBUS_RELEASE_MASK : 0);
            // The reply comes after the signals the key caused: once it is
            // here, running the main loop until it is idle delivers them all.
            const bool handled = ibus_input_context_process_key_event(ic_, key.keysym, key.evdev, state) != FALSE;
            Settle();
            return handled;
        };
        const char missing = engines_test::TypeKeys(keys, field, events, send, [this] { Report(); });
        ASSERT_EQ(missing, '\0') << "no US key types '" << missing << "'";
    }

    TestField field;
    std::vector<std::string> events;
    std::string layoutShown;  // the symbol of the engine's "InputMode" property, as last updated

private:
    static void Settle() {
        while (g_main_context_iteration(nullptr, FALSE)) {}
    }
    void Report() {
        const auto cursor = static_cast<guint>(field.CursorChars());
        ibus_input_context_set_surrounding_text(ic_, ibus_text_new_from_string(field.text.c_str()), cursor, cursor);
    }

    IBusInputContext* ic_ = nullptr;
};

class IBusEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ibus_init();
        bus_ = ibus_bus_new();
    }
    static void TearDownTestSuite() { g_object_unref(bus_); }

    void SetUp() override { ASSERT_TRUE(ibus_bus_is_connected(bus_)) << "no ibus-daemon at " << ibus_get_address(); }

    static void WriteSettings(const std::string& text) {
        std::ofstream(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "tavrimo" / "tavrimo.conf") << text;
    }

    static inline IBusBus* bus_ = nullptr;
};

TEST_F(IBusEngine, TypesLinesAsAPersonDoes) {
    for (const engines_test::TypingCase& c : engines_test::kTypingCases) {
        SCOPED_TRACE(c.name);
        // A field without surrounding text, as an X11 program through XIM has.
        Client client(bus_, c.kind == FieldKind::NoSurroundingText ? "xim" : "gtk3-im:gedit", c.kind);
        ASSERT_TRUE(client.Ready());
        ASSERT_EQ(client.Engine(), "tavrimo");
        client.Type(c.typed);
        EXPECT_EQ(client.field.text, c.field);
    }
}

TEST_F(IBusEngine, DeletesBeforeItCommits) {
    Client client(bus_, "gtk3-im:gedit", FieldKind::Normal);
    client.Type("ghbdtn");
    client.events.clear();
    client.Type(" ");
    ASSERT_FALSE(client.events.empty());
    EXPECT_EQ(client.events.front(), "delete 6");
    EXPECT_EQ(client.field.text, "привет ");
    // The panel shows the layout the engine switched to.
    EXPECT_EQ(client.layoutShown, "RU");
}

// GTK's IBus module puts forwarded BackSpace presses in GTK's event queue
// and hands a commit over at once: in a GTK program that reports no
// surrounding text the presses would come after the word. Firefox takes a
// deletion of surrounding text all the same; other programs (Chromium) are
// left as typed.
TEST_F(IBusEngine, AGtkFieldWithoutSurroundingTextIsCorrectedOnlyByADeletionInStep) {
    struct Case {
        const char* client;
        const char* field;
        const char* firstEvent;  // after the word's keys
    };
    for (const Case& c : {Case{"gtk3-im:firefox-esr", "привет ", "delete 6"},
                          Case{"gtk3-im:chromium", "ghbdtn ", "commit  "}}) {
        SCOPED_TRACE(c.client);
        Client client(bus_, c.client, FieldKind::NoSurroundingText);
        client.Type("ghbdtn");
        client.events.clear();
        client.Type(" ");
        ASSERT_FALSE(client.events.empty());
        EXPECT_EQ(client.events.front(), c.firstEvent);
        EXPECT_EQ(client.field.text, c.field);
    }
}

TEST_F(IBusEngine, LetsKeysWithCtrlThrough) {
    Client client(bus_, "gtk3-im:gedit", FieldKind::Normal);
    client.Type("ghbdtn^a");
    ASSERT_FALSE(client.events.empty());
    EXPECT_EQ(client.events.back(), "let through ^a");
}

// The application's name comes with the focus ("gtk3-im:NAME"); the
// settings file is read again when the focus comes, and a bad line is said
// in the log (the engine's stderr, which ibus-daemon's log takes).
TEST_F(IBusEngine, ReadsTheSettingsFileWhenItChanges) {
    WriteSettings("no-such-setting = 1\noff-apps = Mousepad\n");
    {
        Client client(bus_, "gtk3-im:mousepad", FieldKind::Normal);
        client.Type("ghbdtn ");
        EXPECT_EQ(client.field.text, "ghbdtn ");
    }
    {
        Client client(bus_, "gtk3-im:gedit", FieldKind::Normal);
        client.Type("ghbdtn ");
        EXPECT_EQ(client.field.text, "привет ");
    }
    std::ifstream log(std::getenv("TAVRIMO_IBUS_LOG"));
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("tavrimo.conf:1: "), std::string::npos) << said;
    EXPECT_NE(said.find("no-such-setting"), std::string::npos) << said;
    WriteSettings("correct-as-you-type = false\n");
    {
        Client client(bus_, "gtk3-im:gedit", FieldKind::Normal);
        client.Type("ghbdtn ");
        EXPECT_EQ(client.field.text, "ghbdtn ");
    }
    WriteSettings("");
}

}  // namespace
