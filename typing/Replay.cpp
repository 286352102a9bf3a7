// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "typing/Replay.h"

#include "Characters.h"

namespace typing {
namespace {

// The next character of `s` at `i`, advancing past it; nullopt, having
// advanced one byte, for a byte that does not begin a valid character.
std::optional<char32_t> Next(std::string_view s, std::size_t& i) {
    char32_t c = 0;
    const std::size_t n =
        layout::chars::DecodeUtf8(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i, c);
    i += n == 0 ? 1 : n;
    return n == 0 ? std::nullopt : std::optional<char32_t>(c);
}

using layout::chars::IsLatinLetter;
using layout::chars::IsRussianLetter;

// The US key whose Russian character is `c`, or 0.
char32_t KeyOfRussian(char32_t c) { return layout::chars::CharToKey(c); }

// Whether the US key `us` types something else on the Russian layout.
bool DiffersOnRussian(char32_t us) { return layout::chars::KeyToChar(us) != us; }

}  // namespace

std::vector<Stroke> StrokesOfLine(std::string_view line, std::optional<Layout> start) {
    std::vector<Stroke> strokes;
    // The layout the user types in: that of the letters so far.
    std::optional<Layout> current = start;
    if (!current) {
        for (std::size_t i = 0; i < line.size() && !current;) {
            const std::optional<char32_t> c = Next(line, i);
            if (c && IsLatinLetter(*c)) current = Layout::English;
            if (c && IsRussianLetter(*c)) current = Layout::Russian;
        }
        if (!current) current = Layout::English;
    }
    bool first = true;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t at = i;
        const std::optional<char32_t> c = Next(line, i);
        Stroke s;
        // The key on the layout wanted, switching to it first when it is not
        // the current one.
        const auto on = [&](Layout wanted, char32_t us) {
            if (wanted != *current || first) s.userLayout = wanted;
            current = wanted;
            s.key = KeyFromUs(us);
            s.passText.assign(1, static_cast<char>(us));
        };
        if (!c) {
            s.key = KeyFromName(NamedKey::Other);
            s.passText = line.substr(at, i - at);
        } else if (*c == U' ' || *c == U'\t') {
            s.key = KeyFromUs(*c);
            s.passText = static_cast<char>(*c);
        } else if (IsLatinLetter(*c)) {
            on(Layout::English, *c);
        } else if (IsRussianLetter(*c)) {
            on(Layout::Russian, KeyOfRussian(*c));
        } else if (*c < 0x7f && *c > 0x20 && (*current == Layout::English || !DiffersOnRussian(*c))) {
            on(*current, *c);  // a sign the current layout types, or that both type alike
        } else if (const char32_t key = KeyOfRussian(*c); key != 0) {
            on(Layout::Russian, key);  // a sign of the Russian layout: №, or "," typed there
        } else if (*c < 0x7f && *c > 0x20) {
            on(Layout::English, *c);  // a sign only the US layout has: '@', '[', '$'...
        } else {
            s.key = KeyFromName(NamedKey::Other);
            s.passText = line.substr(at, i - at);
        }
        if (s.userLayout) first = false;
        strokes.push_back(std::move(s));
    }
    return strokes;
}

void FakeField::Type(Engine& engine, const Stroke& stroke) {
    if (stroke.userLayout && engine.CurrentLayout() != *stroke.userLayout) engine.SetLayout(*stroke.userLayout);
    if (surrounding_) engine.SurroundingText(text_, text_.size());
    Apply(engine.KeyPressed(stroke.key), stroke.key, stroke.passText);
}

void FakeField::Apply(const Actions& actions, const Key& key, std::string_view passText) {
    const auto deleteBefore = [this](std::size_t count) {
        for (; count > 0 && !text_.empty(); --count) {
            std::size_t end = text_.size() - 1;
            while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
            text_.erase(end);
        }
    };
    for (const Action& a : actions) {
        switch (a.kind) {
            case Action::Kind::Commit: text_ += a.text; break;
            case Action::Kind::DeleteBefore: deleteBefore(a.count); break;
            case Action::Kind::SwitchLayout: break;
            case Action::Kind::PassThrough:
                if (key.release) break;
                switch (key.named) {
                    case NamedKey::BackSpace: deleteBefore(1); break;
                    case NamedKey::Enter: text_ += '\n'; break;
                    case NamedKey::Tab: text_ += '\t'; break;
                    case NamedKey::Space: text_ += ' '; break;
                    case NamedKey::None:
                    case NamedKey::Other:
                        if (!key.modifiers.ctrl && !key.modifiers.alt && !key.modifiers.super) text_ += passText;
                        break;
                    default: break;  // the cursor stays at the end of this field's text
                }
                break;
        }
    }
}

Field FakeField::Describe(Purpose purpose, std::string application) const {
    Field f;
    f.purpose = purpose;
    f.hasSurroundingText = surrounding_;
    if (surrounding_) {
        f.surroundingText = text_;
        f.cursor = text_.size();
    }
    f.application = std::move(application);
    return f;
}

std::string ReplayLine(Engine& engine, std::string_view line, bool surroundingText) {
    FakeField field(surroundingText);
    engine.FocusIn(field.Describe());
    for (const Stroke& s : StrokesOfLine(line)) field.Type(engine, s);
    field.Type(engine, Stroke{KeyFromName(NamedKey::Enter), std::nullopt, "\n"});
    engine.FocusOut();
    std::string text = field.Text();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace typing
