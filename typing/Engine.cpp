// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "typing/Engine.h"

#include <algorithm>
#include <deque>
#include <set>

#include "Keys.h"
#include "layout/ConvertLayout.h"
#include "layout/TypedWord.h"

namespace typing {
namespace {

// A correction the engine made, while it stands in the line.
struct Correction {
    std::size_t start = 0;    // bytes into the line
    std::string typed;        // what the keys gave, the ending blank included
    std::string replacement;  // what replaced it
    Layout before = Layout::English;
};

// Recent states of the line, to tell a field's late report of text we typed
// ourselves from a change made by someone else (a click, a paste).
constexpr std::size_t kRecentStates = 16;
// The line is kept to about this many bytes; the decision reads only its
// last few words.
constexpr std::size_t kMaxLineBytes = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t CodePoints(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// A word as the keys that type it, whichever layout it came out in.
std::string AsKeys(std::string_view word) {
    return layout::ConvertLayout(word, layout::ConversionDirection::CyrillicToLatin, layout::TextEncoding::Utf8);
}

bool Matches(const Key& key, const KeyCombo& combo) {
    std::uint32_t sym = key.keysym;
    if (sym >= 'A' && sym <= 'Z') sym = sym - 'A' + 'a';
    return combo.keysym != 0 && sym == combo.keysym && key.modifiers == combo.modifiers;
}

Action Commit(std::string text) { return {Action::Kind::Commit, std::move(text), 0, Layout::English}; }
Action DeleteBefore(std::size_t count) { return {Action::Kind::DeleteBefore, {}, count, Layout::English}; }
Action Switch(Layout layout) { return {Action::Kind::SwitchLayout, {}, 0, layout}; }
Action PassThrough() { return {}; }

}  // namespace

// The engine's view of the field. Its positions keep these rules:
//
//   line is the text before the cursor on the current line as the engine
//     knows it: what the field reported, then what was typed since.
//   0 <= settled <= line.size(): line[0, settled) is decided (or was there
//     before); line[settled, end) are the words typed since, a short word
//     waiting for the next among them, and the word being typed.
//   unsureStart: the first word after `settled` may continue text the
//     engine does not know (after a click or an arrow key): it is not decided.
//   corrections are in line order, each within line; `undo` is set only
//     right after a correction, until the next key.
struct Engine::State {
    Settings settings;
    Field field;
    bool toggledOn = true;
    Layout layout = Layout::English;

    std::string line;
    std::size_t settled = 0;
    bool unsureStart = false;
    bool needSync = false;  // take the next report of the field's text as it is
    std::deque<std::string> recent;
    std::vector<Correction> corrections;
    std::optional<Correction> undo;
    std::set<std::string> leftAlone;  // words as keys, not corrected again in this field
    layout::TypedWordSettings decision;

    bool FieldOff() const {
        return field.purpose == Purpose::Password || field.purpose == Purpose::Pin || field.sensitive;
    }
    bool Correcting() const {
        return settings.correctAsYouType && toggledOn && !FieldOff() &&
               !(field.purpose == Purpose::Terminal && !settings.terminals) && !settings.IsOffApp(field.application);
    }

    void Remember() {
        recent.push_back(line);
        if (recent.size() > kRecentStates) recent.pop_front();
    }

    // The cursor moved or the text changed under it: what the engine knew of
    // the line is gone until the field reports it.
    void LoseTrack() {
        line.clear();
        settled = 0;
        unsureStart = true;
        needSync = field.hasSurroundingText;
        recent.clear();
        corrections.clear();
        undo.reset();
    }

    // Takes `before`, the text before the cursor, as the line.
    void Sync(std::string_view before) {
        const std::size_t lineBreak = before.find_last_of('\n');
        if (lineBreak != std::string_view::npos) before.remove_prefix(lineBreak + 1);
        line.assign(before);
        settled = line.size();
        // A cursor right after a character continues a word typed before.
        unsureStart = !line.empty() && !IsBlank(line.back());
        needSync = false;
        recent.clear();
        corrections.clear();
        undo.reset();
        TrimLine();
    }

    void TrimLine() {
        if (line.size() <= kMaxLineBytes) return;
        std::size_t cut = line.find(' ', line.size() - kMaxLineBytes / 2);
        if (cut == std::string::npos || cut >= settled) return;
        ++cut;
        line.erase(0, cut);
        settled -= cut;
        std::erase_if(corrections, [&](const Correction& c) { return c.start < cut; });
        for (Correction& c : corrections) c.start -= cut;
    }

    // BackSpace deleted the last character of the line.
    void DeleteLast() {
        if (line.empty()) {
            unsureStart = true;  // into text before what the engine knows
            return;
        }
        std::size_t end = line.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
        line.erase(end);
        // A correction cut into: its word was not wanted, and is left alone
        // when typed again.
        while (!corrections.empty() && line.size() < corrections.back().start + corrections.back().replacement.size()) {
            for (std::size_t i = 0; i < corrections.back().typed.size();) {
                const std::size_t j = std::min(corrections.back().typed.find_first_of(" \t", i),
                                               corrections.back().typed.size());
                if (j > i) leftAlone.insert(AsKeys(corrections.back().typed.substr(i, j - i)));
                i = j + 1;
            }
            corrections.pop_back();
        }
        if (line.size() < settled) {
            // The cursor is back inside a decided word: it is open again.
            std::size_t start = line.size();
            while (start > 0 && !IsBlank(line[start - 1])) --start;
            settled = start;
        }
    }

    // A word ended with `separator` ("" for Enter and Tab, which the
    // application gets itself): decides the words after `settled` and
    // returns what to do, the separator's commit included.
    Actions WordEnded(std::string_view separator, bool lineEnds) {
        Actions actions;
        const std::string words = line.substr(settled);
        const bool anyWord = std::any_of(words.begin(), words.end(), [](char c) { return !IsBlank(c); });
        if (!Correcting() || !anyWord || unsureStart) {
            if (anyWord) unsureStart = false;
            return Settle(separator, actions);
        }
        layout::TypedWordsDecision d = layout::DecideTypedWords(std::string_view(line).substr(0, settled), words,
                                                               lineEnds, decision);
        // Words the user undid or deleted after a correction stay as typed.
        std::string repaired;
        std::size_t copied = 0;
        const layout::AutoWordDecision* firstChange = nullptr;
        const layout::AutoWordDecision* lastChange = nullptr;
        for (layout::AutoWordDecision& w : d.decisions) {
            if (w.choice == layout::AutoChoice::Converted && leftAlone.count(AsKeys(words.substr(w.inputOffset, w.inputLength))))
                w.choice = layout::AutoChoice::AsTyped;
            repaired += words.substr(copied, w.inputOffset - copied);
            const std::size_t at = repaired.size();
            repaired += w.choice == layout::AutoChoice::Converted ? d.repaired.substr(w.outputOffset, w.outputLength)
                                                                 : words.substr(w.inputOffset, w.inputLength);
            copied = w.inputOffset + w.inputLength;
            w.outputOffset = at;
            w.outputLength = repaired.size() - at;
            if (w.choice == layout::AutoChoice::Converted) {
                if (!firstChange) firstChange = &w;
                lastChange = &w;
            }
        }
        repaired += words.substr(copied);

        // Where the words from `settled` on now stand decided: all of them,
        // or all but a short last word that waits for the next.
        std::size_t waitFrom = words.size();
        const layout::AutoWordDecision* firstWaiting =
            d.waiting > 0 ? &d.decisions[d.decisions.size() - d.waiting] : nullptr;
        if (firstWaiting) waitFrom = firstWaiting->inputOffset;
        if (firstChange) {
            const Layout before = layout;
            const std::size_t from = firstChange->inputOffset;
            const std::string typed = words.substr(from) + std::string(separator);
            const std::string replacement = repaired.substr(firstChange->outputOffset) + std::string(separator);
            actions.push_back(DeleteBefore(CodePoints(words.substr(from))));
            actions.push_back(Commit(replacement));
            layout = lastChange->direction == layout::ConversionDirection::LatinToCyrillic ? Layout::Russian
                                                                                           : Layout::English;
            if (layout != before) actions.push_back(Switch(layout));
            const std::size_t start = settled + from;
            line.erase(start);
            line += replacement;
            corrections.push_back({start, typed, replacement, before});
            if (!lineEnds) undo = corrections.back();
            settled = waitFrom < words.size()
                          ? start + (firstWaiting->outputOffset - firstChange->outputOffset)
                          : line.size();
            Remember();
            return actions;
        }
        if (waitFrom < words.size()) {
            if (!separator.empty()) actions.push_back(Commit(std::string(separator)));
            line += separator;
            settled += waitFrom;
            Remember();
            return actions;
        }
        return Settle(separator, actions);
    }

    Actions& Settle(std::string_view separator, Actions& actions) {
        if (!separator.empty()) actions.push_back(Commit(std::string(separator)));
        line += separator;
        settled = line.size();
        Remember();
        return actions;
    }

    Actions Undo() {
        const Correction c = *undo;
        undo.reset();
        Actions actions{DeleteBefore(CodePoints(c.replacement)), Commit(c.typed)};
        if (layout != c.before) actions.push_back(Switch(c.before));
        layout = c.before;
        for (std::size_t i = 0; i < c.typed.size();) {
            const std::size_t j = std::min(c.typed.find_first_of(" \t", i), c.typed.size());
            if (j > i) leftAlone.insert(AsKeys(c.typed.substr(i, j - i)));
            i = j + 1;
        }
        corrections.pop_back();
        line.erase(c.start);
        line += c.typed;
        settled = line.size();
        Remember();
        return actions;
    }

    Actions Press(const Key& key) {
        if (key.release || key.named == NamedKey::Shift || key.named == NamedKey::Control ||
            key.named == NamedKey::Alt || key.named == NamedKey::Super)
            return {PassThrough()};
        if (Matches(key, settings.toggleKey)) {
            toggledOn = !toggledOn;
            return {};
        }
        if (FieldOff()) return {PassThrough()};
        if (Matches(key, settings.layoutKey)) {
            layout = layout == Layout::English ? Layout::Russian : Layout::English;
            undo.reset();
            return {Switch(layout)};
        }
        const bool undoable = undo.has_value();
        if (key.named != NamedKey::BackSpace) undo.reset();
        if (key.modifiers.ctrl || key.modifiers.alt || key.modifiers.super) {
            // A shortcut: it may paste, delete a word or move the cursor.
            if (key.named != NamedKey::Escape && key.named != NamedKey::Other) LoseTrack();
            if (key.named == NamedKey::None) LoseTrack();
            return {PassThrough()};
        }
        switch (key.named) {
            case NamedKey::None: {
                const char32_t c = layout == Layout::English ? key.us : key.russian;
                if (c == 0) return {PassThrough()};
                std::string text = Utf8(c);
                line += text;
                TrimLine();
                Remember();
                return {Commit(std::move(text))};
            }
            case NamedKey::Space:
                return WordEnded(" ", false);
            case NamedKey::Enter: {
                Actions actions = WordEnded("", true);
                actions.push_back(PassThrough());
                line.clear();
                settled = 0;
                unsureStart = false;
                corrections.clear();
                undo.reset();
                Remember();
                return actions;
            }
            case NamedKey::Tab: {
                Actions actions = WordEnded("", true);
                actions.push_back(PassThrough());
                undo.reset();
                line += '\t';
                settled = line.size();
                Remember();
                return actions;
            }
            case NamedKey::BackSpace:
                if (undoable) return Undo();
                DeleteLast();
                Remember();
                return {PassThrough()};
            case NamedKey::Delete:
            case NamedKey::Escape:
            case NamedKey::Other:
                return {PassThrough()};
            default:  // the arrows, Home, End, Page Up and Down
                LoseTrack();
                return {PassThrough()};
        }
    }
};

Engine::Engine(const Settings& settings) : state_(std::make_unique<State>()) { state_->settings = settings; }
Engine::~Engine() = default;

Actions Engine::KeyPressed(const Key& key) {
    try {
        return state_->Press(key);
    } catch (...) {
        // Out of memory or a fault in the decision: the key is not lost.
        state_->LoseTrack();
        return {PassThrough()};
    }
}

void Engine::FocusIn(const Field& field) {
    State& s = *state_;
    s.field = field;
    s.leftAlone.clear();
    s.line.clear();
    s.settled = 0;
    s.unsureStart = false;
    s.needSync = false;
    s.recent.clear();
    s.corrections.clear();
    s.undo.reset();
    if (field.hasSurroundingText) s.Sync(std::string_view(field.surroundingText).substr(0, std::min(field.cursor, field.surroundingText.size())));
}

void Engine::FocusOut() {
    state_->undo.reset();
    state_->LoseTrack();
}

void Engine::SurroundingText(std::string_view text, std::size_t cursor) {
    State& s = *state_;
    s.field.hasSurroundingText = true;
    std::string_view before = text.substr(0, std::min(cursor, text.size()));
    if (s.needSync) {
        s.Sync(before);
        return;
    }
    const std::size_t lineBreak = before.find_last_of('\n');
    if (lineBreak != std::string_view::npos) before.remove_prefix(lineBreak + 1);
    if (before == s.line || std::find(s.recent.begin(), s.recent.end(), before) != s.recent.end()) return;
    s.Sync(before);
}

void Engine::Reset() { state_->LoseTrack(); }

void Engine::Configure(const Settings& settings) { state_->settings = settings; }

Layout Engine::CurrentLayout() const { return state_->layout; }

void Engine::SetLayout(Layout layout) {
    state_->layout = layout;
    state_->undo.reset();
}

bool Engine::Correcting() const { return state_->Correcting(); }

}  // namespace typing
