// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Correction as you type: the input method's behaviour, with no framework in
// it. The Fcitx5 and IBus engines are thin glue around this class: they turn
// their key events into Key, their input context into Field, and carry out
// the Actions it returns, in order. Make one Engine per input context: it
// holds that field's state (what was typed, the undo, words left alone),
// about 15 KiB; the language model is constant data all engines share. An
// Engine is not to be used from two threads at once.
//
// The engine is one input method holding both layouts (US QWERTY and Russian
// ЙЦУКЕН) and a current layout of its own; the key table (layout/LayoutTable.h)
// gives each key's character in each. Keys it types are committed by it, so
// the frameworks' own keyboard layout should be the US one.
//
// A word ends at a space, Enter or Tab (a sign typed at its end is part of
// it: "ghbdtn?" is decided whole and gives "привет,"). It is then decided
// with the words before it on the line (layout/TypedWord.h); there is no
// right-hand context while typing. A word typed on the wrong layout is
// replaced, with the blank that ended it, by its conversion, and the current
// layout is switched so the next word comes out right. A word that needs the
// words after it waits for them: a short word (one to three letters) whose
// conversion is in doubt, and a word ending in a sign the other layout types
// as another sign ("b ghbitk ljvjq" gives "и пришел домой" when the third
// word ends). Enter and Tab decide everything still waiting.
//
// BackSpace right after a correction brings back what was typed and the
// layout, and that word is left alone in this field from then on; so is a
// corrected word the user deletes with BackSpace. Passwords, PINs, number
// fields and sensitive fields get every key passed through; address fields,
// terminals (unless the settings say otherwise) and applications on the off
// list are typed on the current layout but never corrected. When in doubt,
// the engine does nothing: after a click or an arrow key the word typed next
// is not decided, since its start may be text the engine never saw. The
// repair key still fixes a missed word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "typing/Settings.h"

namespace typing {

enum class Layout { English, Russian };

// Keys with a name that the engine treats on their own. Everything else
// with a character in no layout of the table (function keys, media keys,
// characters of other scripts) is NamedKey::Other and passes through.
enum class NamedKey {
    None,  // a character key: Key::us and Key::russian say what it types
    BackSpace, Delete, Left, Right, Up, Down, Home, End, PageUp, PageDown,
    Enter, Escape, Tab, Space,
    Shift, Control, Alt, Super,  // the modifier keys themselves
    Other,
};

// One key press or release, as the framework reports it.
struct Key {
    NamedKey named = NamedKey::None;
    // What the key types in the Shift state it was pressed in: U+0000 for
    // none. For keys outside the table (digits, '-', '=') both are the same.
    char32_t us = 0;
    char32_t russian = 0;
    // The X keysym the framework reports (Fcitx5 and IBus both use X
    // keysyms); the toggle and layout keys are matched on it.
    std::uint32_t keysym = 0;
    Modifiers modifiers;
    bool release = false;
};

// A key by the character it types on the US layout ('g', 'G', '7', '?'),
// filled in from the key table; a blank, '\n' and '\t' give Space, Enter and
// Tab. A character that no US key types gives NamedKey::Other.
Key KeyFromUs(char32_t us, Modifiers modifiers = {});
// A named key (NamedKey::Space gives a blank on both layouts).
Key KeyFromName(NamedKey named, Modifiers modifiers = {});
// A key by its evdev code (what IBus hands over; an X keycode less 8) and
// the Shift state, on the US keyboard's positions. Codes of no key on the
// main block give NamedKey::Other.
Key KeyFromEvdev(std::uint16_t code, Modifiers modifiers, bool capsLock = false, bool release = false);
// A key by its X keysym on the US layout (what Fcitx5 hands over), or on a
// Russian keymap (the key that types it); the keypad's digits and signs,
// which NumLock decides, are known by keysym only.
Key KeyFromKeysym(std::uint32_t keysym, Modifiers modifiers, bool release = false);

// The field's input purpose, as the frameworks report it (text-input-v3's
// content purpose, IBus's and Fcitx5's equivalents).
enum class Purpose {
    Normal,
    Password,  // every key passes through untouched: the US layout's characters
    Pin,       // the same
    Number,    // the same (digits, numbers, phone numbers: '.' must stay '.')
    Url,       // typed on the current layout, never corrected
    Email,     // the same
    Terminal,  // corrected only when Settings::terminals is on
};

// What the framework says about the focused field. A framework that knows
// the text around the cursor gives it here and through
// Engine::SurroundingText before each key; without it the engine keeps its
// own record of what it typed since the focus came, which a click it does
// not see can make wrong, so the frameworks call Engine::Reset on one.
struct Field {
    Purpose purpose = Purpose::Normal;
    bool sensitive = false;  // a hint that the text is private: left alone
    // Whether the field reports the text around the cursor; without it, the
    // engine keeps its own record of what it typed since the focus came.
    bool hasSurroundingText = false;
    // Without surrounding text: whether the framework can still delete
    // before the cursor in step with its commits (BackSpace presses that
    // XIM delivers in order, or a program that takes a deletion though it
    // reports no text). A field that can do neither is typed on the current
    // layout but not corrected: GTK's input method modules queue forwarded
    // BackSpace presses behind the commits.
    bool deletesInStep = true;
    std::string surroundingText;  // UTF-8
    std::size_t cursor = 0;       // bytes into surroundingText
    std::string application;      // application id or program name
};

// What the framework is to do, in order.
struct Action {
    enum class Kind {
        Commit,        // insert `text` at the cursor
        DeleteBefore,  // delete `count` characters (code points) before the cursor;
                       // a field without surrounding text gets that many BackSpace presses
        SwitchLayout,  // the engine's layout is now `layout`: show it
        PassThrough,   // hand this key on to the application untouched
    };
    Kind kind = Kind::PassThrough;
    std::string text;
    std::size_t count = 0;
    Layout layout = Layout::English;

    friend bool operator==(const Action&, const Action&) = default;
};
using Actions = std::vector<Action>;

class Engine {
public:
    explicit Engine(const Settings& settings = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // A key pressed or released in the focused field. A key the engine does
    // not use gives one PassThrough; a key it types gives a Commit and no
    // PassThrough. The engine never throws: on any failure the key passes
    // through.
    Actions KeyPressed(const Key& key);

    // A field takes the focus; what was remembered of the previous one
    // (undo, words left alone) is forgotten.
    void FocusIn(const Field& field);
    // The framework tells more of the focused field (GTK says the purpose
    // after the focus; browsers stop reporting surrounding text at the first
    // key). When its purpose, hints and application are as before, the word
    // being typed is kept; otherwise it is a new field, as for FocusIn.
    void FieldChanged(const Field& field);
    void FocusOut();
    // The field reports new text around the cursor (after a click, or after
    // our own commits). Text that no longer ends with the word being typed
    // means the cursor moved: the word is dropped undecided.
    void SurroundingText(std::string_view text, std::size_t cursor);
    // The framework resets the context (a click, a new line it made): the
    // word being typed is dropped undecided.
    void Reset();

    // New settings (the file changed); the current word is kept.
    void Configure(const Settings& settings);

    Layout CurrentLayout() const;
    // The user's own choice of layout (a menu, the framework's switch key).
    void SetLayout(Layout layout);
    // Whether correction is on: the settings, the toggle key, and the field.
    bool Correcting() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace typing
