// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Correction as you type in IBus: tavrimo-ibus-engine, the process that
// ibus-daemon starts (with --ibus) from the component file tavrimo.xml. Each
// input context gets an engine object whose keys go to the core through
// engines::Session, which keeps the keyboard alive when the core fails.
//
// Run by hand (without --ibus) it registers the component itself, for trying
// it on a running ibus-daemon without installing it.
#define G_LOG_DOMAIN "tavrimo"

#include <ibus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../Session.h"

namespace {

constexpr char kEngineName[] = "tavrimo";
constexpr char kBusName[] = "io.github.tavrimo.Tavrimo.IBus";
// How long a key may wait for the core before it is typed as on US keys.
constexpr std::chrono::milliseconds kDeadline{300};
// How often, at most, typing looks whether the settings file changed (a
// change of focus always looks).
constexpr std::chrono::seconds kSettingsCheck{1};
// evdev's code of BackSpace, for deletions as key presses.
constexpr guint kEvdevBackSpace = 14;

// What the whole process shares: the worker that runs the core, and the
// settings, read again when the file changes.
struct Process {
    engines::Guard guard{kDeadline};
    engines::SettingsFile file{typing::SettingsPath()};
    typing::Settings settings;
    std::chrono::steady_clock::time_point lastCheck;
    unsigned generation = 0;  // counts the readings, so each engine sees a new one
};
Process* process = nullptr;

void CheckSettings(bool now) {
    if (!now && std::chrono::steady_clock::now() - process->lastCheck < kSettingsCheck) return;
    process->lastCheck = std::chrono::steady_clock::now();
    std::vector<std::string> messages;
    if (!process->file.Reload(process->settings, messages)) return;
    for (const std::string& message : messages) g_warning("%s", message.c_str());
    ++process->generation;
}

// ---- The engine object -----------------------------------------------------

struct TavrimoEngine {
    IBusEngine parent;
    // Owned; made in init, since GObject gives raw memory.
    engines::Session* session;
    std::string* client;  // the application, as the focus said it
    unsigned generation;  // of the settings the session has
    bool focused;
    // The layout the engine types with, shown by the panel (GNOME Shell
    // shows an "InputMode" property's symbol as the input source's label).
    IBusProperty* layout;
};
struct TavrimoEngineClass {
    IBusEngineClass parent;
};

G_DEFINE_TYPE(TavrimoEngine, tavrimo_engine, IBUS_TYPE_ENGINE)

TavrimoEngine* Self(IBusEngine* engine) { return reinterpret_cast<TavrimoEngine*>(engine); }

bool HasSurroundingText(IBusEngine* engine) {
    return (engine->client_capabilities & IBUS_CAP_SURROUNDING_TEXT) != 0;
}

// Whether the client is one of GTK's IBus modules ("gtk3-im:gedit"). They
// put a forwarded key in GTK's event queue but hand a commit over at once:
// BackSpace presses would reach the program after the word they were to
// delete, when it reports no surrounding text.
bool IsGtkModule(std::string_view client) {
    return client.starts_with("gtk") && client.substr(0, client.find(':')).ends_with("-im");
}

// Programs that take a deletion of surrounding text though they report no
// text: Firefox tells GTK at its first key that it has none, yet deletes.
// (Chromium takes neither a deletion nor, in step, BackSpace presses.)
bool TakesDeletionsBlind(std::string_view program) { return program == "firefox-esr" || program == "firefox"; }

// The byte offset of character `chars` in UTF-8 `text`, at most its end (a
// client may report a cursor past its text).
std::size_t ByteOffset(const std::string& text, guint chars) {
    const char* begin = text.c_str();
    const auto length = static_cast<guint>(g_utf8_strlen(begin, -1));
    return static_cast<std::size_t>(g_utf8_offset_to_pointer(begin, std::min(chars, length)) - begin);
}

// What IBus knows of the focused field.
typing::Field FieldOf(IBusEngine* engine) {
    typing::Field field;
    guint purpose = IBUS_INPUT_PURPOSE_FREE_FORM, hints = 0;
    ibus_engine_get_content_type(engine, &purpose, &hints);
    switch (purpose) {
        case IBUS_INPUT_PURPOSE_PASSWORD: field.purpose = typing::Purpose::Password; break;
        case IBUS_INPUT_PURPOSE_PIN: field.purpose = typing::Purpose::Pin; break;
        case IBUS_INPUT_PURPOSE_TERMINAL: field.purpose = typing::Purpose::Terminal; break;
        case IBUS_INPUT_PURPOSE_DIGITS:
        case IBUS_INPUT_PURPOSE_NUMBER:
        case IBUS_INPUT_PURPOSE_PHONE: field.purpose = typing::Purpose::Number; break;
        case IBUS_INPUT_PURPOSE_URL: field.purpose = typing::Purpose::Url; break;
        case IBUS_INPUT_PURPOSE_EMAIL: field.purpose = typing::Purpose::Email; break;
        default: break;
    }
    field.sensitive = (hints & IBUS_INPUT_HINT_PRIVATE) != 0;
    field.hasSurroundingText = HasSurroundingText(engine);
    if (field.hasSurroundingText) {
        IBusText* text = nullptr;
        guint cursor = 0, anchor = 0;
        ibus_engine_get_surrounding_text(engine, &text, &cursor, &anchor);
        if (text) {
            field.surroundingText = ibus_text_get_text(text);
            field.cursor = ByteOffset(field.surroundingText, cursor);
        }
    }
    // "gtk3-im:gedit", "QIBusInputContext", "xim": the part after the colon.
    const std::string& client = *Self(engine)->client;
    field.application = client.substr(client.find(':') + 1);
    field.deletesInStep = !IsGtkModule(client) || TakesDeletionsBlind(field.application);
    return field;
}

// Shows the session's layout on the panel.
void ShowLayout(IBusEngine* engine) {
    TavrimoEngine* self = Self(engine);
    const bool russian = self->session->CurrentLayout() == typing::Layout::Russian;
    ibus_property_set_symbol(self->layout, ibus_text_new_from_static_string(russian ? "RU" : "EN"));
    ibus_property_set_label(self->layout,
                            ibus_text_new_from_static_string(russian ? "Layout: Russian" : "Layout: English"));
    ibus_engine_update_property(engine, self->layout);
}

void FocusIn(IBusEngine* engine) {
    TavrimoEngine* self = Self(engine);
    CheckSettings(true);
    if (self->generation != process->generation) {
        self->session->Configure(process->settings);
        self->generation = process->generation;
    }
    self->focused = true;
    const typing::Field field = FieldOf(engine);
    g_debug("field: purpose %d%s, %s", static_cast<int>(field.purpose), field.sensitive ? " (sensitive)" : "",
            field.hasSurroundingText ? "with surrounding text" : "no surrounding text");
    self->session->FocusIn(field);
    // The panel forgets an engine's properties when the focus leaves it.
    IBusPropList* properties = ibus_prop_list_new();
    ibus_prop_list_append(properties, self->layout);
    ibus_engine_register_properties(engine, properties);
    ShowLayout(engine);
}

typing::Key KeyOf(guint keyval, guint keycode, guint state) {
    const typing::Modifiers modifiers{
        .shift = (state & IBUS_SHIFT_MASK) != 0,
        .ctrl = (state & IBUS_CONTROL_MASK) != 0,
        .alt = (state & IBUS_MOD1_MASK) != 0,
        .super = (state & (IBUS_SUPER_MASK | IBUS_MOD4_MASK)) != 0,
    };
    // IBus gives evdev codes (an X keycode less 8).
    return engines::KeyFromFramework(static_cast<std::uint16_t>(keycode), keyval, ibus_keyval_to_unicode(keyval),
                                     modifiers, (state & IBUS_LOCK_MASK) != 0, (state & IBUS_RELEASE_MASK) != 0);
}

gboolean ProcessKeyEvent(IBusEngine* engine, guint keyval, guint keycode, guint state) {
    TavrimoEngine* self = Self(engine);
    CheckSettings(false);
    if (self->generation != process->generation) {
        self->session->Configure(process->settings);
        self->generation = process->generation;
    }
    const typing::Actions actions =
        self->session->KeyPressed(KeyOf(keyval, keycode, state), keycode != 0 ? keycode : keyval);
    gboolean handled = TRUE;
    for (const typing::Action& action : actions) {
        switch (action.kind) {
            case typing::Action::Kind::Commit:
                g_debug("key %#x: commit '%s'", keyval, action.text.c_str());
                ibus_engine_commit_text(engine, ibus_text_new_from_string(action.text.c_str()));
                break;
            case typing::Action::Kind::DeleteBefore: {
                const std::string& client = *self->client;
                const bool surrounding =
                    HasSurroundingText(engine) ||
                    (IsGtkModule(client) && TakesDeletionsBlind(std::string_view(client).substr(client.find(':') + 1)));
                g_debug("key %#x: delete %zu (%s)", keyval, action.count,
                        surrounding ? "surrounding text" : "BackSpace presses");
                if (surrounding) {
                    ibus_engine_delete_surrounding_text(engine, -static_cast<gint>(action.count),
                                                        static_cast<guint>(action.count));
                } else {
                    for (std::size_t i = 0; i < action.count; ++i) {
                        ibus_engine_forward_key_event(engine, IBUS_KEY_BackSpace, kEvdevBackSpace, 0);
                        ibus_engine_forward_key_event(engine, IBUS_KEY_BackSpace, kEvdevBackSpace,
                                                      IBUS_RELEASE_MASK);
                    }
                }
                break;
            }
            case typing::Action::Kind::SwitchLayout: ShowLayout(engine); break;
            case typing::Action::Kind::PassThrough:
                if ((state & IBUS_RELEASE_MASK) == 0) g_debug("key %#x: let through", keyval);
                handled = FALSE;
                break;
        }
    }
    return handled;
}

void FocusInId(IBusEngine* engine, const gchar*, const gchar* client) {
    g_debug("focus in: %s", client ? client : "");
    *Self(engine)->client = client ? client : "";
    FocusIn(engine);
}

void FocusOutId(IBusEngine* engine, const gchar*) {
    Self(engine)->focused = false;
    Self(engine)->session->FocusOut();
}

void Reset(IBusEngine* engine) {
    g_debug("reset");
    Self(engine)->session->Reset();
}

void Enable(IBusEngine* engine) {
    // Tells the input context that this engine reads the text around the
    // cursor, so that the application starts sending it.
    ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr);
}

void SetSurroundingText(IBusEngine* engine, IBusText* text, guint cursor, guint anchor) {
    // IBusEngine's own handler keeps the text for ibus_engine_get_surrounding_text.
    IBUS_ENGINE_CLASS(tavrimo_engine_parent_class)->set_surrounding_text(engine, text, cursor, anchor);
    if (!Self(engine)->focused) return;
    const std::string utf8 = ibus_text_get_text(text);
    g_debug("surrounding text '%s', cursor %u", utf8.c_str(), cursor);
    Self(engine)->session->SurroundingText(utf8, ByteOffset(utf8, cursor));
}

// The purpose or the capabilities changed: GTK says the purpose after the
// focus, and a browser stops offering surrounding text at its first key.
void FieldChanged(IBusEngine* engine) {
    if (!Self(engine)->focused) return;
    const typing::Field field = FieldOf(engine);
    g_debug("field: purpose %d%s, %s", static_cast<int>(field.purpose), field.sensitive ? " (sensitive)" : "",
            field.hasSurroundingText ? "with surrounding text" : "no surrounding text");
    Self(engine)->session->FieldChanged(field);
}
void SetContentType(IBusEngine* engine, guint purpose, guint hints) {
    IBUS_ENGINE_CLASS(tavrimo_engine_parent_class)->set_content_type(engine, purpose, hints);
    FieldChanged(engine);
}
void SetCapabilities(IBusEngine* engine, guint) { FieldChanged(engine); }

void Finalize(GObject* object) {
    TavrimoEngine* self = Self(IBUS_ENGINE(object));
    delete self->session;
    delete self->client;
    g_object_unref(self->layout);
    G_OBJECT_CLASS(tavrimo_engine_parent_class)->finalize(object);
}

void tavrimo_engine_class_init(TavrimoEngineClass* klass) {
    IBusEngineClass* engine = IBUS_ENGINE_CLASS(klass);
    engine->process_key_event = ProcessKeyEvent;
    engine->focus_in_id = FocusInId;
    engine->focus_out_id = FocusOutId;
    engine->reset = Reset;
    engine->enable = Enable;
    engine->set_surrounding_text = SetSurroundingText;
    engine->set_content_type = SetContentType;
    engine->set_capabilities = SetCapabilities;
    G_OBJECT_CLASS(klass)->finalize = Finalize;
}

void tavrimo_engine_init(TavrimoEngine* self) {
    self->session = new engines::Session(process->guard, process->settings);
    self->client = new std::string;
    self->generation = process->generation;
    self->focused = false;
    self->layout = IBUS_PROPERTY(g_object_ref_sink(ibus_property_new(
        "InputMode", PROP_TYPE_NORMAL, ibus_text_new_from_static_string("Layout: English"), "input-keyboard",
        ibus_text_new_from_static_string("The layout Tavrimo types with"), TRUE, TRUE, PROP_STATE_UNCHECKED,
        nullptr)));
    ibus_property_set_symbol(self->layout, ibus_text_new_from_static_string("EN"));
}

// The factory makes each engine itself, to have the application's name with
// the focus (FocusInId).
IBusEngine* CreateEngine(IBusFactory* factory, const gchar* name, gpointer) {
    static unsigned serial = 0;
    if (std::strcmp(name, kEngineName) != 0) return nullptr;
    gchar* path = g_strdup_printf("/org/freedesktop/IBus/Engine/Tavrimo/%u", ++serial);
    GObject* engine = static_cast<GObject*>(g_object_new(
        tavrimo_engine_get_type(), "engine-name", name, "object-path", path, "connection",
        ibus_service_get_connection(IBUS_SERVICE(factory)), "has-focus-id", TRUE, nullptr));
    g_free(path);
    return IBUS_ENGINE(engine);
}

// ---- The process -----------------------------------------------------------

IBusComponent* Component(const char* program) {
    IBusComponent* component = ibus_component_new(
        kBusName, "Corrects words typed on the wrong keyboard layout", TAVRIMO_VERSION, "GPL-3.0-or-later",
        "The Tavrimo developers", TAVRIMO_HOMEPAGE, program, "tavrimo");
    ibus_component_add_engine(component, ibus_engine_desc_new(
        kEngineName, "Tavrimo", "English and Russian, corrected as you type", "ru", "GPL-3.0-or-later",
        "The Tavrimo developers", "input-keyboard", "us"));
    return component;
}

void Quit(IBusBus*, gpointer) { ibus_quit(); }

// ibus-daemon sends its engines' output to /dev/null unless it runs with
// --verbose: messages go to the desktop's journal as well, when it has one
// (journalctl -t tavrimo-ibus-engine).
GLogWriterOutput WriteLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    g_log_writer_journald(level, fields, count, nullptr);
    return g_log_writer_standard_streams(level, fields, count, nullptr);
}

// What --help prints; help2man makes the manual page from it.
constexpr char kHelp[] = R"(Usage: tavrimo-ibus-engine [--ibus]
The IBus engine of Tavrimo: corrects words typed on the wrong keyboard
layout (US QWERTY or Russian) as they are typed, and switches the layout.

ibus-daemon starts it, with --ibus, from the component file
/usr/share/ibus/component/tavrimo.xml when the input method "Tavrimo" is
chosen (GNOME: Settings, Keyboard, Input Sources). Run without --ibus, it
registers that component with the running ibus-daemon itself, to try it
without installing it.

Options:
  --ibus       started by ibus-daemon: take the component's bus name
  --help       show this help and exit
  --version    show the version and exit

Settings are read from $XDG_CONFIG_HOME/tavrimo/tavrimo.conf
(~/.config/tavrimo/tavrimo.conf) at start and when the file changes; a bad
line is reported on standard error and in the journal
(journalctl -t tavrimo-ibus-engine), and its setting keeps its default.

Exit status:
  0  ibus-daemon went away (the normal end)
  1  ibus-daemon cannot be reached, or refused the engine
  2  an unknown option
)";

}  // namespace

int main(int argc, char** argv) {
    bool fromDaemon = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ibus") == 0 || std::strcmp(argv[i], "-i") == 0) {
            fromDaemon = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kHelp, stdout);
            std::printf("\nReport bugs to: %s\n", TAVRIMO_BUGS_URL);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tavrimo-ibus-engine (Tavrimo) %s\n", TAVRIMO_VERSION);
            return 0;
        } else {
            std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", argv[0], argv[i]);
            return 2;
        }
    }
    g_set_prgname("tavrimo-ibus-engine");
    g_log_set_writer_func(WriteLog, nullptr, nullptr);
    ibus_init();
    IBusBus* bus = ibus_bus_new();
    if (!ibus_bus_is_connected(bus)) {
        g_printerr("%s: cannot reach ibus-daemon (is it running? IBUS_ADDRESS=%s)\n", argv[0],
                   ibus_get_address() ? ibus_get_address() : "");
        return 1;
    }
    Process shared;
    process = &shared;
    CheckSettings(true);
    g_signal_connect(bus, "disconnected", G_CALLBACK(Quit), nullptr);
    IBusFactory* factory = ibus_factory_new(ibus_bus_get_connection(bus));
    g_signal_connect(factory, "create-engine", G_CALLBACK(CreateEngine), nullptr);
    ibus_factory_add_engine(factory, kEngineName, tavrimo_engine_get_type());
    if (fromDaemon) {
        if (ibus_bus_request_name(bus, kBusName, 0) == 0) {
            g_printerr("%s: cannot own the name %s on the IBus bus\n", argv[0], kBusName);
            return 1;
        }
    } else if (!ibus_bus_register_component(bus, Component(argv[0]))) {
        g_printerr("%s: ibus-daemon refused the component\n", argv[0]);
        return 1;
    }
    ibus_main();
    g_object_unref(factory);
    g_object_unref(bus);
    return 0;
}
