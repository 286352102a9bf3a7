// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Tests of correction as you type, as a person types: key sequences into a
// field that carries out the engine's actions, against the field's final
// text and the layout; the keys and the settings file on their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "layout/LayoutTable.h"
#include "typing/Engine.h"
#include "typing/Replay.h"
#include "typing/Settings.h"

namespace {

namespace fs = std::filesystem;
using namespace typing;

// ---- The engine, as a person types ---------------------------------------------

// Keys written as the US key characters the fingers press, whatever layout
// is on; "{Name}" for a named key: {BS}, {Enter}, {Tab}, {Left}, {Right},
// {Toggle} (Shift+Pause), {Layout} (the layout key), {Ctrl+v}; "{ö}" and
// "{ä}" for a key of a Swedish keyboard that no key of the table types,
// which the engine passes through for the application to type.
std::vector<Key> ParseKeys(const std::string& keys);
std::vector<Stroke> ParseStrokes(const std::string& keys) {
    static const std::map<std::string, std::string> kPassed = {{"ö", "ö"}, {"ä", "ä"}};
    std::vector<Stroke> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::size_t end = keys[i] == '{' ? keys.find('}', i) : i;
        const auto passed = kPassed.find(keys.substr(i + 1, end - i - 1));
        if (keys[i] == '{' && passed != kPassed.end()) {
            out.push_back(Stroke{KeyFromName(NamedKey::Other), std::nullopt, passed->second});
            i = end;
            continue;
        }
        const std::size_t next = keys[i] == '{' ? end + 1 : i + 1;
        for (const Key& key : ParseKeys(keys.substr(i, next - i)))
            out.push_back(Stroke{key, std::nullopt, key.us != 0 ? std::string(1, static_cast<char>(key.us)) : ""});
        i = next - 1;
    }
    return out;
}

std::vector<Key> ParseKeys(const std::string& keys) {
    static const std::map<std::string, Key> kNamed = {
        {"BS", KeyFromName(NamedKey::BackSpace)},
        {"Enter", KeyFromName(NamedKey::Enter)},
        {"Tab", KeyFromName(NamedKey::Tab)},
        {"Left", KeyFromName(NamedKey::Left)},
        {"Right", KeyFromName(NamedKey::Right)},
        {"Toggle", KeyFromKeysym(0xff13, {.shift = true})},
        {"Layout", KeyFromKeysym(' ', {.shift = true, .ctrl = true})},
        {"Ctrl+v", KeyFromUs('v', {.ctrl = true})},
        {"F5", KeyFromKeysym(0xffc2, {})},
    };
    std::vector<Key> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '{') {
            const std::size_t end = keys.find('}', i);
            const auto named = kNamed.find(keys.substr(i + 1, end - i - 1));
            if (named == kNamed.end()) ADD_FAILURE() << "no key " << keys.substr(i, end - i + 1);
            else out.push_back(named->second);
            i = end;
        } else {
            out.push_back(KeyFromUs(static_cast<unsigned char>(keys[i])));
        }
    }
    return out;
}

const char* Name(Layout l) { return l == Layout::English ? "English" : "Russian"; }

struct TypingCase {
    const char* name;
    Layout start;            // the layout the person starts on
    std::string before;      // the field's text before the cursor at the focus
    std::string keys;        // as ParseKeys reads them
    std::string text;        // the field's whole text at the end
    Layout end;              // the engine's layout at the end
    bool surrounding = true; // the field reports its text
    Purpose purpose = Purpose::Normal;
    const char* settings = "";  // a settings file's text
    const char* application = "gedit";
    bool sensitive = false;  // the field's hint that its text is private
};

const TypingCase kTypingCases[] = {
    // A word typed on the wrong layout is replaced at the space, in either
    // direction, and the layout switched so the next word comes out right.
    {"wrong layout corrected at the space", Layout::English, "", "ghbdtn ", "привет ", Layout::Russian},
    {"and the next word comes out right", Layout::English, "", "ghbdtn vbh{Enter}", "привет мир\n", Layout::Russian},
    {"Russian layout where English was meant", Layout::Russian, "", "hello world{Enter}", "hello world\n",
     Layout::English},
    {"a sign that ends the word follows it", Layout::English, "", "Ghbdtn? rfr ltkf&{Enter}", "Привет, как дела?\n",
     Layout::Russian},
    {"decided with the words before it", Layout::English, "Привет, ", "rfr ltkf{Enter}", "Привет, как дела\n",
     Layout::Russian},
    // Correct words are left.
    {"a correct English word is left", Layout::English, "", "hello ", "hello ", Layout::English},
    {"a correct Russian word is left", Layout::Russian, "", "ghbdtn ", "привет ", Layout::Russian},
    {"a brand in a Russian line is left", Layout::Russian, "", "regbk yjdsq {Layout}iPhone{Layout} ", "купил новый iPhone ",
     Layout::Russian},
    // Keys typed after the engine switched the layout are also read as the
    // user's layout gives them: a brand comes back, a sign stays a sign.
    {"a brand right after a correction keeps its letters", Layout::English, "", "e nt,z Mac bkb PC&{Enter}",
     "у тебя Mac или PC?\n", Layout::English},
    {"an acronym right after a correction keeps its letters", Layout::English, "", "crbym QR rjl{Enter}",
     "скинь QR код\n", Layout::Russian},
    {"a word that is no word on screen goes back to its keys", Layout::Russian, "сверху пишет ",
     "update available? cnfdbnm&{Enter}", "сверху пишет update available, ставить?\n", Layout::Russian},
    {"a comma right after a correction stays a comma", Layout::English, "", "ntcns ptktyst, vj;yj{Enter}",
     "тесты зеленые, можно\n", Layout::Russian},
    // The first word of a line in another language waits for the next.
    {"a Ukrainian line is left", Layout::Russian, "", "[nj ,elt yf{Enter}", "хто буде на\n", Layout::Russian},
    {"a French word that reads as Russian waits for the next", Layout::English, "la distinction ",
     "entre des groupes{Enter}", "la distinction entre des groupes\n", Layout::English},
    // A word with a letter of another language typed after a correction
    // switched the layout goes back to its keys' alphabet, and the layout
    // with it: Swedish "sökväg" is no "ыöлмäп", and the words after it
    // come out as typed.
    {"a Swedish word after a correction goes back to Latin", Layout::English, "", "ghbdtn s{ö}kv{ä}g att ",
     "привет sökväg att ", Layout::English},
    {"... and BackSpace brings back what the field showed", Layout::English, "", "ghbdtn s{ö}kv{ä}g {BS}",
     "привет ыöлмäп ", Layout::Russian},
    {"... but not on a layout the user chose", Layout::Russian, "", "s{ö}kv{ä}g ", "ыöлмäп ", Layout::Russian},
    {"a line with a Ukrainian letter converts no Cyrillic word", Layout::Russian, "Див. інтерактивну команду «c», ",
     "oj,{Enter}", "Див. інтерактивну команду «c», щоб\n", Layout::Russian},
    // A short word waits for the next and is decided with it.
    {"short word decided with the next", Layout::English, "", "b ghbitk ", "и пришел ", Layout::Russian},
    {"short word with the next, the other direction", Layout::Russian, "", "i saw it{Enter}", "i saw it\n",
     Layout::English},
    {"short English word kept with the next", Layout::English, "", "a cat ", "a cat ", Layout::English},
    {"a lone letter kept beside words kept still waits", Layout::Russian, "встреча ", "d 10^30{Enter}",
     "встреча в 10:30\n", Layout::Russian},
    {"short word decided at Enter alone", Layout::English, "", "lf{Enter}", "да\n", Layout::Russian},
    // BackSpace right after a correction brings back what was typed and the
    // layout; the word is then left alone in this field, retyped or not.
    {"BackSpace undoes the correction", Layout::English, "", "ghbdtn {BS}", "ghbdtn ", Layout::English},
    {"undo in the other direction", Layout::Russian, "", "hello {BS}", "руддщ ", Layout::Russian},
    {"the undone word is not corrected again", Layout::English, "", "ghbdtn {BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}ghbdtn ",
     "ghbdtn ", Layout::English},
    {"a correction deleted and retyped is left", Layout::English, "", "ghbdtn x{BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}{Layout}ghbdtn ",
     "ghbdtn ", Layout::English},
    {"BackSpace later is only BackSpace", Layout::English, "", "ghbdtn vbh{BS}", "привет ми", Layout::Russian},
    // Where it stays out.
    {"a password field is left as the US keys give it", Layout::Russian, "", "ghbdtn ", "ghbdtn ", Layout::Russian,
     true, Purpose::Password},
    {"a PIN field too", Layout::English, "", "ghbdtn ", "ghbdtn ", Layout::English, true, Purpose::Pin},
    {"a sensitive field too", Layout::Russian, "", "ghbdtn ", "ghbdtn ", Layout::Russian, true, Purpose::Normal, "",
     "gedit", true},
    {"a number field is left as the US keys give it", Layout::Russian, "", "3/5 ", "3/5 ", Layout::Russian, true,
     Purpose::Number},
    {"an address field types but is not corrected", Layout::English, "", "ghbdtn ", "ghbdtn ", Layout::English, true,
     Purpose::Url},
    {"a terminal types but is not corrected", Layout::English, "", "ghbdtn ", "ghbdtn ", Layout::English, true,
     Purpose::Terminal},
    {"a terminal types Russian on the Russian layout", Layout::Russian, "", "ghbdtn ", "привет ", Layout::Russian,
     true, Purpose::Terminal},
    {"terminals corrected when the settings say so", Layout::English, "", "ghbdtn ", "привет ", Layout::Russian,
     true, Purpose::Terminal, "terminals = true\n"},
    {"an application on the off list", Layout::English, "", "ghbdtn ", "ghbdtn ", Layout::English, true,
     Purpose::Normal, "off-apps = firefox; Gedit\n"},
    {"correction turned off in the settings", Layout::English, "", "ghbdtn ", "ghbdtn ", Layout::English, true,
     Purpose::Normal, "correct-as-you-type = false\n"},
    {"the toggle key turns it off", Layout::English, "", "{Toggle}ghbdtn ", "ghbdtn ", Layout::English},
    {"and on again", Layout::English, "", "{Toggle}{Toggle}ghbdtn ", "привет ", Layout::Russian},
    {"another toggle key from the settings", Layout::English, "", "{Toggle}ghbdtn ", "привет ", Layout::Russian, true,
     Purpose::Normal, "toggle-key = F9\n"},
    // When in doubt, nothing: a word whose start the engine did not see.
    {"a word continued after the cursor moved", Layout::English, "", "ab{Left}{Right}ghbdtn ", "abghbdtn ",
     Layout::English},
    {"a word continued from the field's text", Layout::English, "ab", "ghbdtn ", "abghbdtn ", Layout::English},
    {"the word after one the field's text ended is decided", Layout::English, "ab", " ghbdtn ", "ab привет ",
     Layout::Russian},
    {"after a paste into a field that does not report its text", Layout::English, "", "{Ctrl+v}ghbdtn ", "ghbdtn ",
     Layout::English, false},
    // A field that does not report its text: the same, by the engine's own
    // record of what it typed, deleting with BackSpace presses.
    {"no surrounding text: corrected", Layout::English, "", "ghbdtn vbh{Enter}", "привет мир\n", Layout::Russian,
     false},
    {"no surrounding text: undo", Layout::English, "", "ghbdtn {BS}", "ghbdtn ", Layout::English, false},
    {"no surrounding text: short word with the next", Layout::English, "", "b ghbitk ", "и пришел ", Layout::Russian,
     false},
    // Keys outside the table and Tab.
    {"a function key passes", Layout::English, "", "gh{F5}bdtn ", "привет ", Layout::Russian},
    {"Tab ends a word", Layout::English, "", "ghbdtn{Tab}", "привет\t", Layout::Russian},
    {"a Latin letter alone before a Tab names a key", Layout::English, "", "c{Tab}", "c\t", Layout::English},
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class TypingTable : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingTable, FieldEndsAsAPersonWants) {
    const TypingCase& c = GetParam();
    std::vector<SettingsProblem> problems;
    Engine engine(ParseSettings(c.settings, problems));
    ASSERT_TRUE(problems.empty());
    engine.SetLayout(c.start);
    FakeField field(c.surrounding, c.before);
    Field described = field.Describe(c.purpose, c.application);
    described.sensitive = c.sensitive;
    engine.FocusIn(described);
    for (const Stroke& stroke : ParseStrokes(c.keys)) field.Type(engine, stroke);
    EXPECT_EQ(field.Text(), c.text) << "keys " << c.keys;
    EXPECT_STREQ(Name(engine.CurrentLayout()), Name(c.end)) << "keys " << c.keys;
}

std::string CaseName(const ::testing::TestParamInfo<TypingCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Keys, TypingTable, ::testing::ValuesIn(kTypingCases), CaseName);

// The frameworks carry the actions out in order: the deletion before the
// commit, and a key the engine does not use is handed on untouched.
TEST(Engine, CorrectionDeletesThenCommitsThenSwitches) {
    Engine engine;
    engine.FocusIn({});
    for (char c : std::string("ghbdtn")) ASSERT_EQ(engine.KeyPressed(KeyFromUs(static_cast<unsigned char>(c))).size(), 1u);
    const Actions actions = engine.KeyPressed(KeyFromName(NamedKey::Space));
    const Actions expected = {{Action::Kind::DeleteBefore, "", 6, Layout::English},
                              {Action::Kind::Commit, "привет ", 0, Layout::English},
                              {Action::Kind::SwitchLayout, "", 0, Layout::Russian}};
    EXPECT_EQ(actions, expected);
}

TEST(Engine, ShortcutsModifierKeysAndReleasesPassThrough) {
    Engine engine;
    engine.FocusIn({});
    const Action pass;
    for (const Key& key : {KeyFromUs('c', {.ctrl = true}), KeyFromUs('x', {.alt = true}), KeyFromUs('e', {.super = true}),
                           KeyFromName(NamedKey::Shift), KeyFromKeysym(0xffc2, {}), KeyFromKeysym('g', {}, true)}) {
        const Actions actions = engine.KeyPressed(key);
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0], pass);
    }
}

TEST(Engine, EnterCorrectsBeforeItPasses) {
    Engine engine;
    engine.FocusIn({});
    for (char c : std::string("ghbdtn")) engine.KeyPressed(KeyFromUs(static_cast<unsigned char>(c)));
    const Actions actions = engine.KeyPressed(KeyFromName(NamedKey::Enter));
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[1], (Action{Action::Kind::Commit, "привет", 0, Layout::English}));
    EXPECT_EQ(actions.back(), Action{});  // Enter itself, for the application to act on
}

// The framework tells more of the field after the first key: a browser
// stops reporting its text (the word goes on, by the engine's own record),
// a field that says it is a password field is another field (the word is
// dropped, the rest typed as the US keys give it). A field that can neither
// report its text nor delete in step is typed but never corrected.
TEST(Engine, FieldToldAgainKeepsTheWordUnlessItIsAnotherField) {
    struct Case {
        const char* name;
        bool surroundingThen;  // the field reports its text after the first key
        Purpose purposeThen;
        bool deletesInStep;
        const char* text;
    };
    const Case cases[] = {
        {"stops reporting its text", false, Purpose::Normal, true, "привет "},
        {"says it is a password field", true, Purpose::Password, true, "ghbdtn "},
        {"can neither report its text nor delete in step", false, Purpose::Normal, false, "ghbdtn "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        FakeField field(c.surroundingThen);
        Field told = field.Describe(Purpose::Normal, "firefox");
        told.hasSurroundingText = true;  // at the focus
        engine.FocusIn(told);
        field.Type(engine, Stroke{KeyFromUs('g'), std::nullopt, "g"});
        told = field.Describe(c.purposeThen, "firefox");
        told.deletesInStep = c.deletesInStep;
        engine.FieldChanged(told);
        for (char k : std::string("hbdtn "))
            field.Type(engine, Stroke{KeyFromUs(static_cast<unsigned char>(k)), std::nullopt, std::string(1, k)});
        EXPECT_EQ(field.Text(), c.text);
    }
}

// A field's late report of text the engine typed itself is not a change
// under the cursor; text it did not type is.
TEST(Engine, LateSurroundingTextKeepsTheWord) {
    Engine engine;
    Field field;
    field.hasSurroundingText = true;
    engine.FocusIn(field);
    std::string typed;
    for (char c : std::string("ghbdtn")) {
        engine.SurroundingText(typed.substr(0, typed.size() / 2), typed.size() / 2);  // lagging behind
        typed += c;
        engine.KeyPressed(KeyFromUs(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(engine.KeyPressed(KeyFromName(NamedKey::Space)).size(), 3u);

    engine.FocusIn(field);
    for (char c : std::string("ghbdtn")) engine.KeyPressed(KeyFromUs(static_cast<unsigned char>(c)));
    engine.SurroundingText("xyz ghbdtn", 10);  // not what was typed: someone else's text
    const Actions actions = engine.KeyPressed(KeyFromName(NamedKey::Space));
    EXPECT_EQ(actions, (Actions{{Action::Kind::Commit, " ", 0, Layout::English}}));
}

// IBus reports the text after each key. After select all and delete, the
// first report is of what was typed since: that word is the engine's own
// and is corrected; text before it or after the cursor keeps it undecided.
TEST(Engine, AfterSelectAllAndDeleteTheFirstWordIsCorrected) {
    struct Case {
        const char* name;
        std::string left, right;  // the field's text around what is typed
        std::size_t actions;      // at the space: 3 corrects, 1 only types it
    };
    for (const Case& c : {Case{"an emptied field", "", "", 3}, Case{"text before the word", "xyz", "", 1},
                          Case{"a word after the cursor", "", "abc", 1}}) {
        Engine engine;
        Field field;
        field.hasSurroundingText = true;
        field.surroundingText = "old text";
        field.cursor = field.surroundingText.size();
        engine.FocusIn(field);
        engine.KeyPressed(KeyFromUs('a', {.ctrl = true}));
        engine.KeyPressed(KeyFromName(NamedKey::BackSpace));
        std::string typed;
        for (char k : std::string("ghbdtn")) {
            engine.KeyPressed(KeyFromUs(static_cast<unsigned char>(k)));
            typed += k;
            engine.SurroundingText(c.left + typed + c.right, c.left.size() + typed.size());
        }
        EXPECT_EQ(engine.KeyPressed(KeyFromName(NamedKey::Space)).size(), c.actions) << c.name;
    }
}

// Whatever the keys, the engine deletes only what it can see on the
// current line: never past the line's start, never more than the field
// holds, and throws nothing.
TEST(Engine, RandomKeysNeverDeletePastTheLine) {
    const std::vector<Key> pool = ParseKeys("ghbdtn vbhrfrlf,.;?&^/{BS}{BS}{Enter}{Tab}{Left}{Ctrl+v}{Toggle}{Layout}{F5} ");
    std::mt19937 rng(17);
    for (int round = 0; round < 400; ++round) {
        const bool surrounding = round % 2 == 0;
        Engine engine;
        FakeField field(surrounding);
        engine.FocusIn(field.Describe());
        for (int k = 0; k < 60; ++k) {
            const Key& key = pool[rng() % pool.size()];
            if (surrounding) engine.SurroundingText(field.Text(), field.Text().size());
            const Actions actions = engine.KeyPressed(key);
            std::string text = field.Text();
            for (const Action& a : actions) {
                if (a.kind != Action::Kind::DeleteBefore) continue;
                const std::string line = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
                std::size_t chars = 0;
                for (char c : line) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
                ASSERT_LE(a.count, chars) << "round " << round << " key " << k << " in '" << text << "'";
            }
            field.Apply(actions, key, key.us != 0 ? std::string(1, static_cast<char>(key.us)) : "");
        }
    }
}

// ---- Keys ------------------------------------------------------------------------

// Every printable US character is typed by one evdev key, with or without
// Shift, and gives on the Russian layout what the key table says.
TEST(Keys, EvdevCodesTypeEveryUsCharacter) {
    std::map<char32_t, char32_t> russianOf;
    for (char32_t c = 0x21; c < 0x7f; ++c) russianOf[c] = c;
    for (const layout::KeyPair& p : layout::LayoutTable) russianOf[p.key] = p.unicode;
    std::set<char32_t> typed;
    for (std::uint16_t code = 0; code < 256; ++code)
        for (bool shift : {false, true}) {
            const Key k = KeyFromEvdev(code, {.shift = shift});
            if (k.named != NamedKey::None) continue;
            EXPECT_TRUE(typed.insert(k.us).second) << "two keys type " << static_cast<char>(k.us);
            EXPECT_EQ(k.russian, russianOf.at(k.us)) << "code " << code;
        }
    EXPECT_EQ(typed.size(), russianOf.size());
    EXPECT_EQ(KeyFromEvdev(57, {}).named, NamedKey::Space);
    EXPECT_EQ(KeyFromEvdev(14, {}).named, NamedKey::BackSpace);
}

TEST(Keys, CapsLockAndKeysymsOfEitherLayout) {
    const Key caps = KeyFromEvdev(39, {}, true);  // ; and ж, Caps Lock on
    EXPECT_EQ(caps.us, U';');
    EXPECT_EQ(caps.russian, U'Ж');
    const Key letter = KeyFromEvdev(34, {.shift = true}, true);  // g, Shift and Caps Lock
    EXPECT_EQ(letter.us, U'g');
    EXPECT_EQ(letter.russian, U'п');
    // A Russian keymap's keysyms are the keys that type them.
    EXPECT_EQ(KeyFromKeysym(0x6d0, {}).us, U'g');           // Cyrillic_pe
    EXPECT_EQ(KeyFromKeysym(0x1000447, {}).us, U'x');        // ч by its Unicode keysym
    EXPECT_EQ(KeyFromKeysym(0x6b3, {}).us, U'~');            // Ё
    EXPECT_EQ(KeyFromKeysym(0xff0d, {}).named, NamedKey::Enter);
    EXPECT_EQ(KeyFromKeysym(0xe9, {}).named, NamedKey::Other);  // é: no key of either layout
    const Key divide = KeyFromKeysym(0xffaf, {});                 // the keypad's /, not the '.' key of Russian
    EXPECT_EQ(divide.us, U'/');
    EXPECT_EQ(divide.russian, U'/');
    EXPECT_EQ(KeyFromKeysym(0xffb7, {}).russian, U'7');
}

// ---- Replay ----------------------------------------------------------------------

TEST(Replay, StrokesFollowTheScriptOfTheLetters) {
    struct Row {
        const char* line;
        std::string keys;                // the US characters of the keys
        std::vector<std::size_t> switches;  // strokes that begin with the user's own switch
    };
    const Row rows[] = {
        {"ghbdtn", "ghbdtn", {0}},
        {"привет, мир.", "ghbdtn? vbh/", {0}},
        {"заказ #7", "pfrfp #7", {0, 6}},  // # only on the US layout, 7 typed there too
        {"ok да", "ok lf", {0, 3}},
        {"1 ёж", "1 `;", {0}},
    };
    for (const Row& row : rows) {
        const std::vector<Stroke> strokes = StrokesOfLine(row.line);
        std::string keys;
        std::vector<std::size_t> switches;
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            keys += static_cast<char>(strokes[i].key.us);
            if (strokes[i].userLayout) switches.push_back(i);
        }
        EXPECT_EQ(keys, row.keys) << row.line;
        EXPECT_EQ(switches, row.switches) << row.line;
    }
}

// ---- Settings --------------------------------------------------------------------

TEST(Settings, ParsesEveryKeyAndReportsEachProblemWithItsLine) {
    std::vector<SettingsProblem> problems;
    const Settings s = ParseSettings("# comment\n"
                                     "correct-as-you-type = no\r\n"
                                     "  toggle-key = ctrl+alt+y\n"
                                     "layout-key = Hyper+space\n"
                                     "terminals = maybe\n"
                                     "off-apps = Firefox ; ; org.gnome.Terminal\n"
                                     "colour = blue\n"
                                     "just words\n",
                                     problems);
    EXPECT_FALSE(s.correctAsYouType);
    EXPECT_EQ(s.toggleKey, (KeyCombo{{.ctrl = true, .alt = true}, 'y'}));
    EXPECT_EQ(s.layoutKey, Settings{}.layoutKey);  // bad: the default
    EXPECT_FALSE(s.terminals);
    EXPECT_EQ(s.offApps, (std::vector<std::string>{"Firefox", "org.gnome.Terminal"}));
    EXPECT_TRUE(s.IsOffApp("FIREFOX"));
    EXPECT_FALSE(s.IsOffApp(""));
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[0].line, 4u);
    EXPECT_EQ(problems[0].message, "layout-key: 'Hyper' is not a modifier (Ctrl, Alt, Shift, Super); the default is used");
    EXPECT_EQ(problems[1].line, 5u);
    EXPECT_EQ(problems[1].message, "terminals: 'maybe' is not true or false; the default is used");
    EXPECT_EQ(problems[2].line, 7u);
    EXPECT_EQ(problems[2].message, "unknown key 'colour' (ignored)");
    EXPECT_EQ(problems[3].line, 8u);
}

TEST(Settings, FormatReadsBackTheSame) {
    Settings s;
    EXPECT_EQ(s.toggleKey, *[] { std::string why; return ParseKeyCombo(kDefaultToggleKey, why); }());
    EXPECT_EQ(s.layoutKey, *[] { std::string why; return ParseKeyCombo(kDefaultLayoutKey, why); }());
    std::vector<SettingsProblem> problems;
    EXPECT_EQ(ParseSettings(FormatSettings(s), problems), s);
    s.correctAsYouType = false;
    s.terminals = true;
    s.toggleKey = {{.shift = true, .super = true}, 0xffc6};  // F9
    s.layoutKey = {{}, 0xffe5};                               // Caps Lock
    s.offApps = {"firefox", "org.kde.konsole"};
    EXPECT_EQ(ParseSettings(FormatSettings(s), problems), s);
    EXPECT_TRUE(problems.empty());
    EXPECT_NE(FormatSettings(s).find("toggle-key = Shift+Super+F9\n"), std::string::npos);
}

TEST(Settings, KeyNamesThatAreNotKeys) {
    for (const char* bad : {"", "Ctrl+", "Shift+NoSuchKey", "F25", "Ctrl+Alt"}) {
        std::string why;
        EXPECT_FALSE(ParseKeyCombo(bad, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

// The one reader of key spellings serves the settings file and the repair
// shortcut alike: the desktops' names of the modifiers, blanks around the
// parts, '+' as the key, and a modifier given as the key refused.
TEST(Settings, KeySpellingsReadAlike) {
    struct Case {
        const char* text;
        KeyCombo combo;
    };
    const Case kCases[] = {
        {"Primary+Mod1+y", {{.ctrl = true, .alt = true}, 'y'}},
        {" ctl + ALT + Y ", {{.ctrl = true, .alt = true}, 'y'}},
        {"Mod4+f9", {{.super = true}, 0xffc6}},
        {"Ctrl++", {{.ctrl = true}, '+'}},
        {"Break", {{}, 0xff13}},
        {"Caps_Lock", {{}, 0xffe5}},
    };
    for (const Case& c : kCases) {
        std::string why;
        EXPECT_EQ(ParseKeyCombo(c.text, why), c.combo) << c.text << ": " << why;
    }
    std::string why;
    EXPECT_FALSE(ParseKeyCombo("Ctrl+Shift_L", why, [](std::string_view) -> std::optional<std::uint32_t> {
        return 0xffe1;
    }));
    EXPECT_NE(why.find("'Shift_L' is a modifier"), std::string::npos) << why;
}

TEST(Settings, PathFromTheEnvironment) {
    const auto env = [](std::map<std::string, std::string> vars) {
        return [vars](const char* name) -> const char* {
            const auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    };
    EXPECT_EQ(SettingsPath(env({{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}})), "/x/tavrimo/tavrimo.conf");
    EXPECT_EQ(SettingsPath(env({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}})), "/h/.config/tavrimo/tavrimo.conf");
    EXPECT_EQ(SettingsPath(env({})), "");
}

TEST(Settings, SavedFileLoadsBackAndAMissingOneGivesTheDefaults) {
    const fs::path dir = fs::temp_directory_path() / ("tavrimo-settings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string path = (dir / "tavrimo" / "tavrimo.conf").string();
    std::vector<SettingsProblem> problems;
    EXPECT_EQ(LoadSettings(path, problems), Settings{});
    EXPECT_TRUE(problems.empty());
    Settings s;
    s.offApps = {"steam"};
    std::string why;
    ASSERT_TRUE(SaveSettings(path, s, why)) << why;
    EXPECT_EQ(LoadSettings(path, problems), s);
    EXPECT_TRUE(problems.empty());
    EXPECT_FALSE(fs::exists(path + ".new"));
    // A folder where the file should be cannot be read: the defaults, and why.
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_EQ(LoadSettings(path, problems), Settings{});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(DescribeProblem(path, problems[0]), path + ": not a regular file; the defaults are used");
    EXPECT_EQ(DescribeProblem("/c/tavrimo.conf", {3, "unknown key 'x' (ignored)"}),
              "/c/tavrimo.conf:3: unknown key 'x' (ignored)");
    fs::remove_all(dir);
}

}  // namespace
