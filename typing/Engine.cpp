// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "typing/Engine.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>

#include "Characters.h"
#include "Keys.h"
#include "layout/AutoLayout.h"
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

// Whether `word` has a capital Latin letter.
bool HasLatinCapital(std::string_view word) {
    return std::any_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// How many letters of either alphabet `word` has.
std::size_t Letters(std::string_view word) {
    std::size_t letters = 0;
    for (std::size_t i = 0; i < word.size();) {
        char32_t c = 0;
        const std::size_t n =
            layout::chars::DecodeUtf8(reinterpret_cast<const unsigned char*>(word.data()) + i, word.size() - i, c);
        i += n == 0 ? 1 : n;
        if (n != 0 && (layout::chars::IsLatinLetter(c) || layout::chars::IsRussianLetter(c))) ++letters;
    }
    return letters;
}

// The letters of a word by alphabet: Russian, English, and letters outside
// both of the alphabets they extend ("ö", "å", "ї", "є").
struct WordLetters {
    bool russian = false, latin = false, otherCyrillic = false, otherLatin = false;
};
WordLetters LettersOf(std::string_view word) {
    WordLetters l;
    for (std::size_t i = 0; i < word.size();) {
        char32_t c = 0;
        const std::size_t n =
            layout::chars::DecodeUtf8(reinterpret_cast<const unsigned char*>(word.data()) + i, word.size() - i, c);
        i += n == 0 ? 1 : n;
        if (n == 0) continue;
        l.russian = l.russian || layout::chars::IsRussianLetter(c);
        l.latin = l.latin || layout::chars::IsLatinLetter(c);
        l.otherLatin = l.otherLatin || layout::chars::IsOtherLatinLetter(c);
        l.otherCyrillic = l.otherCyrillic || layout::chars::IsOtherCyrillicLetter(c);
    }
    return l;
}

// Whether `word` is one Latin letter and nothing else.
bool IsLoneLatinLetter(std::string_view word) {
    return word.size() == 1 && layout::chars::IsLatinLetter(static_cast<unsigned char>(word[0]));
}

std::string Utf8(char32_t c) {
    std::string out;
    layout::chars::AppendUtf8(c, out);
    return out;
}

// The byte offset in `screen` of the character at byte `offset` of `raw`,
// which has as many characters.
std::size_t ScreenOffset(std::string_view screen, std::string_view raw, std::size_t offset) {
    const std::size_t n = CodePoints(raw.substr(0, offset));
    std::size_t i = 0;
    for (std::size_t seen = 0; i < screen.size(); ++i)
        if ((static_cast<unsigned char>(screen[i]) & 0xC0) != 0x80 && seen++ == n) break;
    return i;
}

// Bytes that `a` and `b` share at their start, whole characters only.
std::size_t CommonPrefix(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    while (i > 0 && i < a.size() && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
    while (i > 0 && i < b.size() && (static_cast<unsigned char>(b[i]) & 0xC0) == 0x80) --i;
    return i;
}

// Where the last word of `text` begins.
std::size_t LastWordStart(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !IsBlank(text[start - 1])) --start;
    return start;
}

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
//     before); line[settled, end) are the words typed since, words waiting
//     for the next among them, and the word being typed.
//   raw holds what the keys of line[settled, end) gave on rawLayout, the
//     layout the user last chose (their own switch, the start of the line
//     or the field), which the engine's own switches leave alone: as many
//     characters as line[settled, end), differing where the engine
//     switched the layout since the user's choice. The keys typed after
//     such a switch are thus read both ways: as the field shows them, and
//     as the user may have meant them ("ptktyst," after "тесты" is
//     "зеленые," with a comma, not the "зеленыеб" the new layout typed).
//   unsureStart: the first word after `settled` may continue text the
//     engine does not know (after a click or an arrow key): it is not decided.
//   corrections are in line order, each within line; `undo` is set only
//     right after a correction, until the next key.
struct Engine::State {
    Settings settings;
    Field field;
    bool toggledOn = true;
    Layout layout = Layout::English;
    // The current layout is the engine's choice, made by a correction, not
    // the user's own.
    bool engineChose = false;

    std::string line;
    std::size_t settled = 0;
    std::string raw;
    Layout rawLayout = Layout::English;
    bool unsureStart = false;
    bool needSync = false;  // take the next report of the field's text as it is
    std::deque<std::string> recent;
    std::vector<Correction> corrections;
    std::optional<Correction> undo;
    std::set<std::string> leftAlone;  // words as keys, not corrected again in this field
    layout::TypedWordSettings decision;

    bool FieldOff() const {
        return field.purpose == Purpose::Password || field.purpose == Purpose::Pin ||
               field.purpose == Purpose::Number || field.sensitive;
    }
    bool Correcting() const {
        const bool fieldAllows = field.purpose == Purpose::Normal ||
                                 (field.purpose == Purpose::Terminal && settings.terminals);
        return settings.correctAsYouType && toggledOn && fieldAllows && !field.sensitive &&
               (field.hasSurroundingText || field.deletesInStep) && !settings.IsOffApp(field.application);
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
        raw.clear();
        rawLayout = layout;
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
        raw.clear();
        rawLayout = layout;
        // A cursor right after a character continues a word typed before.
        unsureStart = !line.empty() && !IsBlank(line.back());
        needSync = false;
        recent.clear();
        corrections.clear();
        undo.reset();
        TrimLine();
        Remember();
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
        if (!raw.empty()) {
            std::size_t rawEnd = raw.size() - 1;
            while (rawEnd > 0 && (static_cast<unsigned char>(raw[rawEnd]) & 0xC0) == 0x80) --rawEnd;
            raw.erase(rawEnd);
        }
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
            raw = line.substr(settled);  // its keys are what the field shows
        }
    }

    // A word ended with `separator` ("" for Enter and Tab, which the
    // application gets itself): decides the words after `settled` and
    // returns what to do, the separator's commit included.
    //
    // The words are decided as the keys gave them on the user's layout
    // (`raw`), not as the field shows them: when the engine switched the
    // layout while a word waited, the words typed since come out right on
    // screen, but only their keys show that the line was typed on the
    // wrong layout all along.
    Actions WordEnded(std::string_view separator, bool lineEnds) {
        Actions actions;
        const std::string screen = line.substr(settled);
        const std::string words = raw;
        const bool anyWord = std::any_of(words.begin(), words.end(), [](char c) { return !IsBlank(c); });
        if (Correcting() && unsureStart && !lineEnds) {
            if (std::optional<Actions> restored = RestoreForeignWord(separator)) return *restored;
        }
        if (!Correcting() || !anyWord || unsureStart || CodePoints(words) != CodePoints(screen)) {
            unsureStart = false;  // a word that continued unknown text ends here, typed or not
            return Settle(separator, actions);
        }
        layout::TypedWordsDecision d = layout::DecideTypedWords(std::string_view(line).substr(0, settled), words,
                                                               lineEnds, decision);
        const std::size_t decided = d.decisions.size() - d.waiting;
        // The region's new text: the decided words as decided, except those
        // the user undid or deleted after a correction, which stay as typed,
        // and those kept as the keys gave them where the field shows them
        // otherwise without plain evidence for the keys' reading, which stay
        // as shown; the waiting words as the field shows them.
        std::string region;
        std::size_t copied = 0;
        const layout::AutoWordDecision* lastWord = nullptr;
        for (std::size_t i = 0; i < decided; ++i) {
            const layout::AutoWordDecision& w = d.decisions[i];
            const std::string_view typed = std::string_view(words).substr(w.inputOffset, w.inputLength);
            const bool convert = w.choice == layout::AutoChoice::Converted && !leftAlone.count(AsKeys(typed));
            region += words.substr(copied, w.inputOffset - copied);
            if (convert) {
                region += d.repaired.substr(w.outputOffset, w.outputLength);
            } else {
                const std::size_t from = ScreenOffset(screen, words, w.inputOffset);
                const std::string_view shown =
                    std::string_view(screen).substr(from, ScreenOffset(screen, words, w.inputOffset + w.inputLength) - from);
                // The keys' reading comes back when the decision keeps it by
                // plain evidence, or keeps it at all when it is a longer word
                // that reads far better as the keys gave it even alone: the
                // screen's reading is then no word ("ставить?" after
                // "update available," is not "cnfdbnm&").
                const float flipBack =
                    HasLatinCapital(typed) ? decision.flipBackCapitalEvidence : decision.flipBackEvidence;
                bool back = shown != typed && w.evidence <= -flipBack;
                if (shown != typed && !back && w.choice == layout::AutoChoice::AsTyped &&
                    Letters(typed) > layout::kTypedShortWordLetters) {
                    std::vector<layout::AutoWordDecision> alone;
                    layout::AutoConvertLayout(typed, layout::TextEncoding::Utf8, alone, decision.line);
                    back = !alone.empty() && alone.front().evidence <= -decision.flipBackAloneEvidence;
                }
                region += shown != typed && !back ? shown : typed;
            }
            copied = w.inputOffset + w.inputLength;
            if (w.choice != layout::AutoChoice::NoOtherReading) lastWord = &w;
        }
        const std::size_t waitFrom = decided < d.decisions.size() ? d.decisions[decided].inputOffset : words.size();
        region += words.substr(copied, waitFrom - copied);
        const std::size_t regionDecided = region.size();
        region += screen.substr(ScreenOffset(screen, words, waitFrom));

        // What changes on screen: from the first character that differs.
        // After a change, the next word is typed on the layout of the last
        // word decided, as it now stands.
        const Layout before = layout;
        const std::size_t same = CommonPrefix(screen, region);
        if (same < screen.size() || same < region.size()) {
            if (lastWord) {
                const std::string_view now = std::string_view(region).substr(0, regionDecided);
                const std::optional<layout::ConversionDirection> letters =
                    layout::DirectionOfLetters(now.substr(std::min(now.size(), LastWordStart(now))));
                if (letters)
                    layout = *letters == layout::ConversionDirection::LatinToCyrillic ? Layout::English
                                                                                      : Layout::Russian;
            }
            const std::string typed = screen.substr(same) + std::string(separator);
            const std::string replacement = region.substr(same) + std::string(separator);
            actions.push_back(DeleteBefore(CodePoints(screen.substr(same))));
            actions.push_back(Commit(replacement));
            if (layout != before) {
                actions.push_back(Switch(layout));
                engineChose = true;
            }
            const std::size_t start = settled + same;
            line.erase(start);
            Remember();  // the field between the deletion and the commit
            line += replacement;
            corrections.push_back({start, typed, replacement, before});
            if (!lineEnds) undo = corrections.back();
        } else {
            if (!separator.empty()) actions.push_back(Commit(std::string(separator)));
            line += separator;
        }
        if (waitFrom < words.size()) {
            settled += regionDecided;
            raw = words.substr(waitFrom) + std::string(separator);
        } else {
            settled = line.size();
            raw.clear();
            // the keys typed next are read on the user's layout the user's: the keys typed next may still be meant on it
        }
        Remember();
        return actions;
    }

    // A word with a letter no key of the table types ("ö", passed through)
    // among letters of the other alphabet than that letter's: a word of
    // another language typed after the engine switched the layout, such as
    // Swedish "sökväg" shown as "ыöлмäп". Its letters go back to the layout
    // of its own alphabet, and so does the layout, so that the rest of the
    // line is not typed on the engine's choice.
    std::optional<Actions> RestoreForeignWord(std::string_view separator) {
        const std::size_t start = LastWordStart(line);
        const std::string word = line.substr(start);
        const WordLetters l = LettersOf(word);
        Layout to = layout;
        if (!engineChose) return std::nullopt;  // the user's own layout: what they typed is theirs
        if (layout == Layout::Russian && l.otherLatin && l.russian && !l.latin && !l.otherCyrillic)
            to = Layout::English;
        else if (layout == Layout::English && l.otherCyrillic && l.latin && !l.russian && !l.otherLatin)
            to = Layout::Russian;
        if (to == layout) return std::nullopt;
        const std::string replacement =
            layout::ConvertLayout(word,
                                  to == Layout::English ? layout::ConversionDirection::CyrillicToLatin
                                                        : layout::ConversionDirection::LatinToCyrillic,
                                  layout::TextEncoding::Utf8) +
            std::string(separator);
        Actions actions{DeleteBefore(CodePoints(word)), Commit(replacement), Switch(to)};
        const Layout before = layout;
        layout = to;
        engineChose = false;
        line.erase(start);
        Remember();  // the field between the deletion and the commit
        line += replacement;
        corrections.push_back({start, word + std::string(separator), replacement, before});
        undo = corrections.back();
        unsureStart = false;
        settled = line.size();
        raw.clear();
        Remember();
        return actions;
    }

    Actions& Settle(std::string_view separator, Actions& actions) {
        if (!separator.empty()) actions.push_back(Commit(std::string(separator)));
        line += separator;
        settled = line.size();
        raw.clear();
        // the keys typed next are read on the user's layout
        Remember();
        return actions;
    }

    Actions Undo() {
        const Correction c = *undo;
        undo.reset();
        Actions actions{DeleteBefore(CodePoints(c.replacement)), Commit(c.typed)};
        if (layout != c.before) actions.push_back(Switch(c.before));
        layout = c.before;
        engineChose = false;
        for (std::size_t i = 0; i < c.typed.size();) {
            const std::size_t j = std::min(c.typed.find_first_of(" \t", i), c.typed.size());
            if (j > i) leftAlone.insert(AsKeys(c.typed.substr(i, j - i)));
            i = j + 1;
        }
        corrections.pop_back();
        line.erase(c.start);
        Remember();
        line += c.typed;
        settled = line.size();
        raw.clear();
        rawLayout = layout;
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
            rawLayout = layout;
            engineChose = false;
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
                const char32_t r = rawLayout == Layout::English ? key.us : key.russian;
                raw += Utf8(r != 0 ? r : c);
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
                raw.clear();
                rawLayout = layout;
                unsureStart = false;
                corrections.clear();
                undo.reset();
                Remember();
                return actions;
            }
            case NamedKey::Tab: {
                // A Latin letter alone before a Tab names a key or a
                // variable, as in a table ("c<Tab>текущий каталог"), as the
                // repair key reads it too: it stays.
                Actions actions;
                if (IsLoneLatinLetter(raw) && line.size() >= raw.size() &&
                    std::string_view(line).substr(line.size() - raw.size()) == raw)
                    Settle("", actions);
                else
                    actions = WordEnded("", true);
                actions.push_back(PassThrough());
                undo.reset();
                line += '\t';
                settled = line.size();
                raw.clear();
                rawLayout = layout;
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
    s.raw.clear();
    s.rawLayout = s.layout;
    s.unsureStart = false;
    s.needSync = false;
    s.recent.clear();
    s.corrections.clear();
    s.undo.reset();
    if (field.hasSurroundingText) s.Sync(std::string_view(field.surroundingText).substr(0, std::min(field.cursor, field.surroundingText.size())));
}

void Engine::FieldChanged(const Field& field) {
    State& s = *state_;
    if (field.purpose != s.field.purpose || field.sensitive != s.field.sensitive ||
        field.application != s.field.application) {
        FocusIn(field);
        return;
    }
    // The engine's own record of the line serves without reports; with
    // them, the next one is compared with it as usual.
    if (!field.hasSurroundingText) s.needSync = false;
    s.field.hasSurroundingText = field.hasSurroundingText;
    s.field.deletesInStep = field.deletesInStep;
}

void Engine::FocusOut() {
    state_->undo.reset();
    state_->LoseTrack();
}

void Engine::SurroundingText(std::string_view text, std::size_t cursor) {
    State& s = *state_;
    s.field.hasSurroundingText = true;
    std::string_view before = text.substr(0, std::min(cursor, text.size()));
    const std::string_view after = text.substr(before.size());
    std::string_view lineBefore = before;
    const std::size_t lineBreak = before.find_last_of('\n');
    if (lineBreak != std::string_view::npos) lineBefore.remove_prefix(lineBreak + 1);
    if (s.needSync) {
        // The first report since the engine lost track (select all and
        // delete, a click). When the line before the cursor is just what was
        // typed since (or was on the way: reports lag behind fast typing)
        // and nothing continues it after the cursor, the engine knows the
        // whole of it: its first word is decided as any other.
        const bool typedSince =
            lineBefore == s.line || std::find(s.recent.begin(), s.recent.end(), lineBefore) != s.recent.end();
        if (typedSince && (after.empty() || IsBlank(after.front()))) {
            s.needSync = false;
            s.unsureStart = false;
            return;
        }
        s.Sync(before);
        return;
    }
    before = lineBefore;
    if (before == s.line || std::find(s.recent.begin(), s.recent.end(), before) != s.recent.end()) return;
    s.Sync(before);
}

void Engine::Reset() { state_->LoseTrack(); }

void Engine::Configure(const Settings& settings) { state_->settings = settings; }

Layout Engine::CurrentLayout() const { return state_->layout; }

void Engine::SetLayout(Layout layout) {
    state_->layout = layout;
    state_->rawLayout = layout;
    state_->engineChose = false;
    state_->undo.reset();
}

bool Engine::Correcting() const { return state_->Correcting(); }

}  // namespace typing
