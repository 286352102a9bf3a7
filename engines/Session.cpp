// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Session.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "Characters.h"

namespace engines {

namespace {

// A letter in lower case (Latin and Cyrillic), so that Shift and Caps Lock
// do not matter when code and keysym are compared.
char32_t Folded(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= U'\u0410' && c <= U'\u042F') return c + 0x20;
    // Ё lies outside the А–Я range and 0x50, not 0x20, below its small letter, so it needs its own
    // case.
    if (c == U'\u0401') return U'\u0451';
    return c;
}

}  // namespace

typing::Key KeyFromFramework(std::uint16_t evdev, std::uint32_t keysym, char32_t keysymChar,
                             const typing::Modifiers& modifiers, bool capsLock, bool release) {
    typing::Key bySym = typing::KeyFromKeysym(keysym, modifiers, release);
    if (evdev == 0) return bySym;
    typing::Key byCode = typing::KeyFromEvdev(evdev, modifiers, capsLock, release);
    if (byCode.keysym == 0) byCode.keysym = keysym;  // a key the core has no name for (Pause, F9)
    // A character key agrees when the keysym's character is what this code types on either layout:
    // the code typing "a" and "ф" accepts keysyms for a, A, ф and Ф. Zero is ruled out first, or a
    // keysym without a character could match a code that lacks one too. A named key also agrees
    // when the keysym is merely Other.
    const bool agree = byCode.named == typing::NamedKey::None
        ? keysymChar != 0 && (Folded(keysymChar) == Folded(byCode.us) || Folded(keysymChar) == Folded(byCode.russian))
        : byCode.named == bySym.named || bySym.named == typing::NamedKey::Other;
    return agree ? byCode : bySym;
}

typing::Actions UsLayoutActions(const typing::Key& key) {
    typing::Action action;
    const typing::Modifiers& m = key.modifiers;
    if (!key.release && key.named == typing::NamedKey::None && key.us != 0 && !m.ctrl && !m.alt &&
        !m.super) {
        action.kind = typing::Action::Kind::Commit;
        layout::chars::AppendUtf8(key.us, action.text);
    }
    // A release, a shortcut or a key without a US character leaves the action as constructed,
    // which has to mean PassThrough.
    return {action};
}

Session::Session(Guard& guard, const typing::Settings& settings)
    : guard_(guard), engine_(std::make_shared<typing::Engine>(settings)), settings_(settings) {}

// After a failure two jobs run in turn, the catch-up and then the call, each with its own
// deadline. If the catch-up fails, the call is dropped and outOfStep_ stays set for the next
// attempt.
template <typename Call>
bool Session::Guarded(Call call) {
    if (outOfStep_) {
        // Everything is captured by value, since a late job may run on while this session changes
        // its members or is destroyed.
        const bool caughtUp = guard_.Run([engine = engine_, settings = settings_, field = field_, layout = layout_] {
            engine->Configure(settings);
            if (field) {
                engine->FocusIn(*field);
                engine->Reset();  // the field said may lag behind the keys typed
            } else {
                engine->FocusOut();
            }
            engine->SetLayout(layout);
        });
        if (!caughtUp) return false;
        outOfStep_ = false;
    }
    if (guard_.Run([engine = engine_, call = std::move(call)]() mutable { call(*engine); })) return true;
    outOfStep_ = true;
    return false;
}

typing::Actions Session::KeyPressed(const typing::Key& key, std::uint32_t keyId) {
    const auto taken = std::find(taken_.begin(), taken_.end(), keyId);
    if (key.release && taken != taken_.end()) {
        taken_.erase(taken);
        return {};
    }
    // The engine's answer is read only when the call returned: a late call
    // still writes it, and must find it its own.
    auto answer = std::make_shared<typing::Actions>();
    typing::Actions actions;
    if (Guarded([key, answer](typing::Engine& engine) { *answer = engine.KeyPressed(key); })) {
        actions = std::move(*answer);
    }
    // An empty answer from the engine is treated like a failed call, so only the release of a
    // taken key returns an empty list.
    if (actions.empty()) actions = UsLayoutActions(key);
    bool passThrough = false;
    for (const typing::Action& action : actions) {
        // The US fallback never switches, so layout_ keeps the engine's last answer for the next
        // catch-up to restore.
        if (action.kind == typing::Action::Kind::SwitchLayout) layout_ = action.layout;
        if (action.kind == typing::Action::Kind::PassThrough) passThrough = true;
    }
    // Auto-repeat presses a held key again; it is recorded once, because the release erases a
    // single entry.
    if (!key.release && !passThrough && taken == taken_.end()) taken_.push_back(keyId);
    return actions;
}

void Session::FocusIn(const typing::Field& field) {
    // Stored before the call, so that if it fails the next catch-up still tells the engine of this
    // field.
    field_ = field;
    Guarded([field](typing::Engine& engine) { engine.FocusIn(field); });
}

void Session::FieldChanged(const typing::Field& field) {
    field_ = field;
    Guarded([field](typing::Engine& engine) { engine.FieldChanged(field); });
}

void Session::FocusOut() {
    field_.reset();
    // Releases that arrive after the focus left are no longer swallowed; they go to the engine
    // like other keys.
    taken_.clear();
    Guarded([](typing::Engine& engine) { engine.FocusOut(); });
}

void Session::SurroundingText(const std::string& text, std::size_t cursor) {
    if (field_) {
        field_->hasSurroundingText = true;
        field_->surroundingText = text;
        field_->cursor = cursor;
    }
    Guarded([text, cursor](typing::Engine& engine) { engine.SurroundingText(text, cursor); });
}

void Session::Reset() {
    // Nothing is recorded for a missed reset: the catch-up resets a focused field anyway.
    Guarded([](typing::Engine& engine) { engine.Reset(); });
}

void Session::Configure(const typing::Settings& settings) {
    settings_ = settings;
    Guarded([settings](typing::Engine& engine) { engine.Configure(settings); });
}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

bool SettingsFile::Reload(typing::Settings& settings, std::vector<std::string>& messages) {
    struct stat st{};
    // A missing file has a stamp of its own, so its removal or return counts as a change, while
    // its continued absence does not repeat the messages.
    std::string stamp = "none";
    if (!path_.empty() && stat(path_.c_str(), &st) == 0) {
        stamp = std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
                std::to_string(st.st_size) + ':' + std::to_string(st.st_ctim.tv_sec) + '.' +
                std::to_string(st.st_ctim.tv_nsec);
    }
    if (read_ && stamp == stamp_) return false;
    read_ = true;
    // The stamp was taken before loading: a file changed during the load differs from it at the
    // next call and is read again.
    stamp_ = stamp;
    std::vector<typing::SettingsProblem> problems;
    settings = path_.empty() ? typing::Settings{} : typing::LoadSettings(path_, problems);
    if (path_.empty()) {
        messages.push_back("no settings file: neither XDG_CONFIG_HOME nor HOME is an absolute folder; "
                           "using the defaults");
    }
    for (const typing::SettingsProblem& problem : problems) {
        messages.push_back(typing::DescribeProblem(path_, problem));
    }
    return true;
}

}  // namespace engines
