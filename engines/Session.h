// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// What both engines keep per input context: the core's Engine, called only
// through the Guard, and the answer for a key when the core failed: the
// character the US layout gives (committed), or the key let through.
//
// A call the guard gave up on may still be running with the engine; the
// engine is shared with that call, so it lives until the call returns, and
// what it answers is dropped. Calls made meanwhile fail (this session's and
// every other's on the same guard), so after any failed call the engine is
// out of step with the field: before its next use it is told again the
// settings and the field it missed (a password field must not be taken for
// the field before it), the layout last shown, and that it lost track of the
// word being typed, whose keys it may not all have seen. That word is then
// left as typed: a key the engine never saw must not be deleted or typed
// twice by a correction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Guard.h"
#include "typing/Engine.h"
#include "typing/Settings.h"

namespace engines {

class Session {
public:
    Session(Guard& guard, const typing::Settings& settings);

    // The actions for a key; never throws. `keyId` names the physical key
    // (the framework's key code, or its keysym without one): the release of
    // a key whose press the engine took is taken too, with no action (an
    // empty list), so that the application sees no release without a press.
    // Fcitx5 on Wayland hands such releases to the compositor through a
    // virtual keyboard, and sway then moves the focus out and back in.
    typing::Actions KeyPressed(const typing::Key& key, std::uint32_t keyId);
    void FocusIn(const typing::Field& field);
    void FieldChanged(const typing::Field& field);
    void FocusOut();
    void SurroundingText(const std::string& text, std::size_t cursor);
    void Reset();
    void Configure(const typing::Settings& settings);

    // The engine's layout as of its last answer.
    typing::Layout CurrentLayout() const { return layout_; }

private:
    // Runs `call` with the engine through the guard; false when it failed.
    template <typename Call>
    bool Guarded(Call call);

    Guard& guard_;
    std::shared_ptr<typing::Engine> engine_;
    typing::Settings settings_;            // as last given
    std::optional<typing::Field> field_;  // the focused field; none after a focus out
    typing::Layout layout_ = typing::Layout::English;
    bool outOfStep_ = false;  // a call failed: the engine missed what it said
    std::vector<std::uint32_t> taken_;  // keys held down whose press the engine took
};

// A key as the framework reports it: its evdev code (0 when unknown), its
// keysym and the character that keysym stands for (0 for none). The code
// says which key it is, whatever layout the desktop reads it with, when it
// agrees with the keysym: a real keyboard on the US or the Russian layout,
// whose keysym is the key's character on one of them. A virtual keyboard
// (wtype, an on-screen keyboard) sends codes of a keymap of its own: then
// the keysym says it.
typing::Key KeyFromFramework(std::uint16_t evdev, std::uint32_t keysym, char32_t keysymChar,
                             const typing::Modifiers& modifiers, bool capsLock, bool release);

// The answer for a key when the core cannot give one: a key that types a
// character on the US layout, without Ctrl, Alt or Super, commits that
// character; every other key passes through.
typing::Actions UsLayoutActions(const typing::Key& key);

// The settings file, read again when it changed (its inode, size or time of
// change differ from the last read).
class SettingsFile {
public:
    explicit SettingsFile(std::string path);

    // Reads the file if it changed since the last call (the first call
    // always reads). True when it was read: `settings` then holds what it
    // says, with defaults for what it got wrong, and `messages` one line for
    // each problem (typing::DescribeProblem: "PATH:3: unknown key 'foo' (ignored)").
    bool Reload(typing::Settings& settings, std::vector<std::string>& messages);

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool read_ = false;
    std::string stamp_;  // what identified the file at the last read
};

}  // namespace engines
