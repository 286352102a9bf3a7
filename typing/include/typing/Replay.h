// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Typing a line as a person would, through the engine, into a field that
// does what the engine's actions say: how `tavrimo-fix --as-typed`, the
// tests and the benchmark drive the engine without a framework.
//
// A line is taken as what the user's keys gave without the engine: each
// letter is the key that types it on the layout that gives that letter, each
// sign or digit the key that types it on the layout of the letters before it
// (or, where that layout has no key for it, on the other one), and a change
// of script inside the line is the user's own switch of layout at that
// point. Characters no key of either layout types (é, «, an emoji, bytes that
// are not UTF-8) reach the field as they are, as a compose key or a paste
// would put them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "typing/Engine.h"

namespace typing {

// One thing the user does.
struct Stroke {
    Key key;
    // The user's own switch of layout before this key (their switch key).
    std::optional<Layout> userLayout;
    // What the key puts into the field when the engine passes it through:
    // the US layout's character, or the text of a character no key types.
    std::string passText;
};

// The strokes that type `line` (UTF-8, without its line break), as above.
// `start` is the layout the user starts in; nullopt for that of the line's
// first letter.
std::vector<Stroke> StrokesOfLine(std::string_view line, std::optional<Layout> start = std::nullopt);

// A text field as an application holds it: the text and a cursor at its
// end (arrow keys do not move it). With surrounding text, it tells the engine
// its text before each key.
class FakeField {
public:
    explicit FakeField(bool surroundingText = true, std::string text = {})
        : surrounding_(surroundingText), text_(std::move(text)) {}

    // Sends one stroke to `engine` and carries out what comes back.
    void Type(Engine& engine, const Stroke& stroke);
    // Carries out `actions` for a key whose pass-through gives `passText`.
    void Apply(const Actions& actions, const Key& key, std::string_view passText);

    const std::string& Text() const { return text_; }
    Field Describe(Purpose purpose = Purpose::Normal, std::string application = {}) const;

private:
    bool surrounding_;
    std::string text_;
};

// Types `line` into an empty field with surrounding text, then Enter, and
// returns the field's text without that last line break. The engine is
// given the focus first, so nothing of an earlier line carries over.
std::string ReplayLine(Engine& engine, std::string_view line, bool surroundingText = true);

}  // namespace typing
