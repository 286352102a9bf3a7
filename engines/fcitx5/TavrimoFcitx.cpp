// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Correction as you type in Fcitx5: an input method addon that hands each key
// to the core (through engines::Session, which keeps the keyboard alive when
// the core fails) and carries out what it answers on the input context.
//
// Fcitx5 sends a deletion of surrounding text to the application at once but
// holds commits and forwarded keys back until the key event returns, so the
// core's order (delete, then commit) is the order the application sees. A
// field without surrounding text gets its deletions as BackSpace presses,
// which travel in the same queue as the commits.
//
// Fcitx5's Wayland frontends work out the bytes a deletion covers from the
// surrounding text the application last reported, which lags behind fast
// typing; a deletion reaching past it is dropped. So the addon keeps what it
// committed itself since the focus came, and hands the frontend that text
// just before it deletes.
//
// text-input-v3 counts a deletion in bytes, but GTK 4 as Debian 12 has it
// (4.8) takes the count for characters: deleting the 5 letters of
// "руддщ" (10 bytes) took 10 characters, the line break before them
// included. Nothing Fcitx5 tells of a Wayland field says which toolkit it
// is, so the addon learns it from the field: the first deletion of other
// than ASCII text after the focus comes is made in bytes, and the text the
// field reports next says how it was counted. A field that counted
// characters gets back what it deleted too much at once (the text committed
// since is deleted and committed again after it), and from then on each
// deletion is handed to the frontend in characters. Forwarded BackSpace
// presses would not do: GTK 4 queues key events and applies commits first.
#include <fcitx-utils/key.h>
#include <fcitx-utils/log.h>
#include <fcitx-utils/utf8.h>
#include <fcitx/addonfactory.h>
#include <fcitx/addonmanager.h>
#include <fcitx/event.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/inputcontextproperty.h>
#include <fcitx/inputmethodengine.h>
#include <fcitx/instance.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../Session.h"

FCITX_DEFINE_LOG_CATEGORY(tavrimo_log, "tavrimo");
#define TAVRIMO_WARN() FCITX_LOGC(tavrimo_log, Warn)
#define TAVRIMO_INFO() FCITX_LOGC(tavrimo_log, Info)
#define TAVRIMO_DEBUG() FCITX_LOGC(tavrimo_log, Debug)

namespace {

using fcitx::CapabilityFlag;
using fcitx::InputContext;

// How long a key may wait for the core before it is typed as on US keys.
constexpr std::chrono::milliseconds kDeadline{300};
// How often, at most, typing looks whether the settings file changed (a
// change of focus always looks).
constexpr std::chrono::seconds kSettingsCheck{1};

// The surrounding text's cursor, which Fcitx5 counts in characters, in bytes.
std::size_t CursorBytes(const fcitx::SurroundingText& around) {
    return static_cast<std::size_t>(fcitx::utf8::ncharByteLength(around.text().begin(), around.cursor()));
}

// Characters (code points) in UTF-8 text.
std::size_t Chars(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// How much of what it committed the addon keeps, in bytes: more than the
// longest word it would correct.
constexpr std::size_t kCommittedKept = 1024;

// Removes characters from the start of `text` down to half the kept size.
void DropFirstChars(std::string& text) {
    std::size_t from = text.size() - kCommittedKept / 2;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    text.erase(0, from);
}

// Removes the last `count` characters of `text`; false when it has fewer.
bool DropLastChars(std::string& text, std::size_t count) {
    std::size_t end = text.size();
    for (; count > 0 && end > 0; --count) {
        do --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    }
    text.resize(end);
    return count == 0;
}

// The first `count` characters of `text` from its end, in bytes.
std::size_t LastCharsBytes(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    for (; count > 0 && start > 0; --count) {
        do --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    }
    return text.size() - start;
}

// Whether the field is reached through one of Fcitx5's Wayland frontends
// (input-method-v1 or -v2), which carry a deletion to text-input in bytes.
bool OnWayland(const InputContext& ic) { return std::string_view(ic.frontend()).starts_with("wayland"); }

// Whether one of two texts before the cursor ends with the other: a field
// reports a window of its text, which may start anywhere before the cursor.
bool SameEnd(std::string_view a, std::string_view b) { return a.ends_with(b) || b.ends_with(a); }

// How a Wayland field counts the length of a deletion.
enum class DeletionUnit { Unknown, Bytes, Characters };

// A deletion of other than ASCII text whose unit the field has not yet
// shown. The field's reports lag behind fast typing: the text before the
// cursor when the deletion came is known from the first report that ends
// with what the addon committed until then.
struct DeletionProbe {
    std::string typed;       // what the addon committed until the deletion (since the field was last known)
    std::size_t bytes = 0;   // the bytes of the characters deleted
    bool known = false;      // whether the text before the deletion was reported; then:
    std::string asBytes;     // the text before the cursor when the field counted bytes (right)
    std::string asChars;     // ... when it counted characters (too much deleted)
    std::string lost;        // what counting characters deleted too much
    std::string committed;   // what the addon committed since the deletion
    std::vector<std::size_t> commitEnds;  // where each of those commits ends in it
    bool repairing = false;  // the field counted characters and is getting `lost` back

    void Committed(std::string_view text) {
        committed += text;
        commitEnds.push_back(committed.size());
    }
    // Whether `before` is the text before the cursor after one of the
    // commits since the deletion, had the deletion left `left`.
    bool After(std::string_view before, std::string_view left) const {
        return std::any_of(commitEnds.begin(), commitEnds.end(), [&](std::size_t end) {
            return SameEnd(before, std::string(left).append(committed, 0, end));
        });
    }

    // Takes `before` as the text before the cursor when the deletion came;
    // false when counting characters would reach past it.
    bool Know(std::string_view before) {
        if (Chars(before) < bytes) return false;
        const std::size_t tooMuch = LastCharsBytes(before, bytes);
        asBytes = before.substr(0, before.size() - bytes);
        asChars = before.substr(0, before.size() - tooMuch);
        lost = before.substr(asChars.size(), tooMuch - bytes);
        known = true;
        return true;
    }
};

// What Fcitx5 knows of the focused field.
typing::Field FieldOf(const InputContext& ic) {
    typing::Field field;
    const fcitx::CapabilityFlags caps = ic.capabilityFlags();
    if (caps.test(CapabilityFlag::Password)) field.purpose = typing::Purpose::Password;
    else if (caps.test(CapabilityFlag::Terminal)) field.purpose = typing::Purpose::Terminal;
    else if (caps.test(CapabilityFlag::Digit) || caps.test(CapabilityFlag::Number) ||
             caps.test(CapabilityFlag::Dialable))
        field.purpose = typing::Purpose::Number;
    else if (caps.test(CapabilityFlag::Url)) field.purpose = typing::Purpose::Url;
    else if (caps.test(CapabilityFlag::Email)) field.purpose = typing::Purpose::Email;
    field.sensitive = caps.test(CapabilityFlag::Sensitive);
    const fcitx::SurroundingText& around = ic.surroundingText();
    field.hasSurroundingText = caps.test(CapabilityFlag::SurroundingText) && around.isValid();
    if (field.hasSurroundingText) {
        field.surroundingText = around.text();
        field.cursor = CursorBytes(around);
    }
    field.application = ic.program();
    return field;
}

typing::Key KeyOf(const fcitx::KeyEvent& event) {
    const fcitx::Key& raw = event.rawKey();
    const fcitx::KeyStates states = raw.states();
    const typing::Modifiers modifiers{
        .shift = states.test(fcitx::KeyState::Shift),
        .ctrl = states.test(fcitx::KeyState::Ctrl),
        .alt = states.test(fcitx::KeyState::Alt),
        .super = states.test(fcitx::KeyState::Super) || states.test(fcitx::KeyState::Super2),
    };
    return engines::KeyFromFramework(raw.code() > 8 ? static_cast<std::uint16_t>(raw.code() - 8) : 0,
                                     static_cast<std::uint32_t>(raw.sym()),
                                     static_cast<char32_t>(fcitx::Key::keySymToUnicode(raw.sym())), modifiers,
                                     states.test(fcitx::KeyState::CapsLock), event.isRelease());
}

// The state of one input context.
class State final : public fcitx::InputContextProperty {
public:
    State(engines::Guard& guard, const typing::Settings& settings) : session(guard, settings) {}
    engines::Session session;
    // The capabilities the session's field was made from: the field is
    // told again when they change.
    fcitx::CapabilityFlags caps;
    // What the addon committed since the focus came, less what it deleted;
    // emptied when a key it let through may have changed the text.
    std::string committed;
    // How the field counts a deletion, as far as it showed it since the focus
    // came (Wayland frontends only), and the deletion that is to show it.
    DeletionUnit unit = DeletionUnit::Unknown;
    std::optional<DeletionProbe> probe;

    // A new field: its unit is to be learnt.
    void ForgetDeletions() {
        unit = DeletionUnit::Unknown;
        probe.reset();
    }
};

class TavrimoEngine final : public fcitx::InputMethodEngineV2 {
public:
    explicit TavrimoEngine(fcitx::Instance* instance)
        : instance_(instance),
          settingsFile_(typing::SettingsPath()),
          factory_([this](InputContext&) { return new State(guard_, settings_); }) {
        instance_->inputContextManager().registerProperty("tavrimoState", &factory_);
        CheckSettings();
        TAVRIMO_INFO() << "settings from " << settingsFile_.Path();
        surrounding_ = instance_->watchEvent(
            fcitx::EventType::InputContextSurroundingTextUpdated, fcitx::EventWatcherPhase::PostInputMethod,
            [this](fcitx::Event& event) {
                InputContext* ic = static_cast<fcitx::InputContextEvent&>(event).inputContext();
                if (!Ours(ic)) return;
                const fcitx::SurroundingText& around = ic->surroundingText();
                if (!around.isValid()) return;
                State& state = StateOf(*ic);
                if (!ReportIsTheEngines(*ic, state, std::string_view(around.text()).substr(0, CursorBytes(around))))
                    return;
                state.session.SurroundingText(around.text(), CursorBytes(around));
            });
    }

    void keyEvent(const fcitx::InputMethodEntry&, fcitx::KeyEvent& event) override {
        InputContext& ic = *event.inputContext();
        if (std::chrono::steady_clock::now() - lastCheck_ >= kSettingsCheck) CheckSettings();
        State& state = StateOf(ic);
        if (state.caps != ic.capabilityFlags()) {
            // GTK says the purpose after the focus: a new field only if it differs.
            state.caps = ic.capabilityFlags();
            state.session.FieldChanged(FieldOf(ic));
        }
        const fcitx::Key& raw = event.rawKey();
        const auto keyId = static_cast<std::uint32_t>(raw.code() != 0 ? raw.code() : raw.sym());
        const typing::Actions actions = state.session.KeyPressed(KeyOf(event), keyId);
        bool passThrough = false;
        for (const typing::Action& action : actions) {
            switch (action.kind) {
                case typing::Action::Kind::Commit:
                    ic.commitString(action.text);
                    if (state.probe) state.probe->Committed(action.text);
                    state.committed += action.text;
                    if (state.committed.size() > kCommittedKept) DropFirstChars(state.committed);
                    break;
                case typing::Action::Kind::DeleteBefore: DeleteBefore(ic, state, action.count); break;
                case typing::Action::Kind::SwitchLayout: instance_->showInputMethodInformation(&ic); break;
                case typing::Action::Kind::PassThrough: passThrough = true; break;
            }
        }
        if (!passThrough) {
            event.filterAndAccept();
        } else if (!event.isRelease() && !event.rawKey().isModifier()) {
            state.committed.clear();
            state.probe.reset();  // what the key does to the text is the application's
        }
    }

    void activate(const fcitx::InputMethodEntry&, fcitx::InputContextEvent& event) override {
        CheckSettings();
        FocusIn(*event.inputContext());
    }
    void deactivate(const fcitx::InputMethodEntry&, fcitx::InputContextEvent& event) override {
        StateOf(*event.inputContext()).session.FocusOut();
    }
    void reset(const fcitx::InputMethodEntry&, fcitx::InputContextEvent& event) override {
        State& state = StateOf(*event.inputContext());
        state.committed.clear();
        state.probe.reset();
        state.session.Reset();
    }

    std::string subMode(const fcitx::InputMethodEntry&, InputContext& ic) override {
        return StateOf(ic).session.CurrentLayout() == typing::Layout::Russian ? "Русский" : "English";
    }
    std::string subModeLabelImpl(const fcitx::InputMethodEntry&, InputContext& ic) override {
        return StateOf(ic).session.CurrentLayout() == typing::Layout::Russian ? "ru" : "en";
    }

private:
    State& StateOf(InputContext& ic) { return *ic.propertyFor(&factory_); }

    bool Ours(InputContext* ic) {
        const fcitx::InputMethodEntry* entry = instance_->inputMethodEntry(ic);
        return entry && entry->addon() == "tavrimo";
    }

    void FocusIn(InputContext& ic) {
        TAVRIMO_DEBUG() << "focus in: " << ic.program() << " (" << ic.frontend() << ")";
        State& state = StateOf(ic);
        state.committed.clear();
        state.ForgetDeletions();
        state.caps = ic.capabilityFlags();
        state.session.FocusIn(FieldOf(ic));
    }

    void DeleteBefore(InputContext& ic, State& state, std::size_t count) {
        const std::string committed = state.committed;
        const bool known = DropLastChars(state.committed, count);
        state.probe.reset();  // a second deletion before the field showed the first
        if (ic.capabilityFlags().test(CapabilityFlag::SurroundingText) && ic.surroundingText().isValid()) {
            if (OnWayland(ic) && state.unit == DeletionUnit::Unknown) state.probe = Probe(ic, committed, count);
            if (OnWayland(ic) && state.unit == DeletionUnit::Characters) {
                // The frontend's byte count of ASCII stand-ins is the count of characters.
                const auto end = static_cast<unsigned int>(count);
                ic.surroundingText().setText(std::string(count, '.'), end, end);
            } else if (known) {
                const auto end = static_cast<unsigned int>(Chars(committed));
                ic.surroundingText().setText(committed, end, end);
            }
            ic.deleteSurroundingText(-static_cast<int>(count), static_cast<unsigned int>(count));
            return;
        }
        const fcitx::Key backSpace(FcitxKey_BackSpace);
        for (std::size_t i = 0; i < count; ++i) {
            ic.forwardKey(backSpace, false);
            ic.forwardKey(backSpace, true);
        }
    }

    // The deletion of the last `count` characters of `committed` (what the
    // addon committed since the field was last known), when it will show
    // how the field counts: when they are other than ASCII.
    static std::optional<DeletionProbe> Probe(const InputContext& ic, const std::string& committed, std::size_t count) {
        DeletionProbe probe;
        probe.typed = committed;
        probe.bytes = LastCharsBytes(committed, count);
        if (probe.bytes == count || Chars(committed) < count) return std::nullopt;
        const fcitx::SurroundingText& around = ic.surroundingText();
        const std::string_view before = std::string_view(around.text()).substr(0, CursorBytes(around));
        if (before.ends_with(committed) && !probe.Know(before)) return std::nullopt;
        return probe;
    }

    // Whether the engine is to see the field's report of `before`, the text
    // before the cursor: not the text of a field that deleted too much, which
    // the addon gives back here, nor the field's reports until it has.
    bool ReportIsTheEngines(InputContext& ic, State& state, std::string_view before) {
        if (!state.probe) return true;
        DeletionProbe& probe = *state.probe;
        if (!probe.known) {
            if (before.ends_with(probe.typed) && !probe.Know(before)) state.probe.reset();
            return true;
        }
        const bool asBytes = probe.After(before, probe.asBytes);
        const bool asChars = probe.After(before, probe.asChars);
        if (probe.repairing) {
            if (asBytes && !asChars) {
                state.probe.reset();  // all given back
                return true;
            }
            if (asChars || SameEnd(before, probe.asChars)) return false;
            state.probe.reset();  // text the addon does not know: the engine's to sort out
            return true;
        }
        if (asBytes == asChars) {
            // Not yet told apart (a report from before the deletion, the
            // deletion alone, or too short a window): the text of a field
            // that deleted too much is not shown.
            return !SameEnd(before, probe.asChars) || SameEnd(before, probe.asBytes);
        }
        if (asBytes) {
            state.unit = DeletionUnit::Bytes;
            state.probe.reset();
            return true;
        }
        TAVRIMO_DEBUG() << "the field counts a deletion in characters: giving back '" << probe.lost << "'";
        state.unit = DeletionUnit::Characters;
        // Everything committed since the deletion is in the field (later
        // reports may still be on their way): it is taken out and committed
        // again after what was lost.
        const auto count = static_cast<unsigned int>(Chars(probe.committed));
        if (count > 0) {
            ic.surroundingText().setText(std::string(count, '.'), count, count);
            ic.deleteSurroundingText(-static_cast<int>(count), count);
        }
        ic.commitString(probe.lost + probe.committed);
        probe.repairing = true;
        return false;
    }

    // Reads the settings file if it changed, says each problem in the log,
    // and gives every input context the new settings.
    void CheckSettings() {
        lastCheck_ = std::chrono::steady_clock::now();
        std::vector<std::string> messages;
        if (!settingsFile_.Reload(settings_, messages)) return;
        for (const std::string& message : messages) TAVRIMO_WARN() << message;
        instance_->inputContextManager().foreach([this](InputContext* ic) {
            StateOf(*ic).session.Configure(settings_);
            return true;
        });
    }

    fcitx::Instance* instance_;
    engines::Guard guard_{kDeadline};
    engines::SettingsFile settingsFile_;
    typing::Settings settings_;
    std::chrono::steady_clock::time_point lastCheck_;
    fcitx::FactoryFor<State> factory_;
    std::unique_ptr<fcitx::HandlerTableEntry<fcitx::EventHandler>> surrounding_;
};

class TavrimoFactory final : public fcitx::AddonFactory {
    fcitx::AddonInstance* create(fcitx::AddonManager* manager) override {
        return new TavrimoEngine(manager->instance());
    }
};

}  // namespace

FCITX_ADDON_FACTORY(TavrimoFactory);
