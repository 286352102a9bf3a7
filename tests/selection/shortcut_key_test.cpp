// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The shortcut's key in every desktop's spelling, read back from each
// spelling to the same key, and the quoting of the program's path.
#include <gtest/gtest.h>

#include "Key.h"
#include "Quote.h"

namespace shortcut {
namespace {

// Each row of the table pairs a typed key with the text expected from the four writers. The first
// test parses the typed form, compares what each writer makes of it, and then parses the results
// back. The remaining tests compare spellings with one another, check the reason given for a
// refused key, and check how a path is quoted for a shell and for a desktop entry.
struct Spelling {
    const char* typed;
    const char* gtk;
    const char* xfce;
    const char* kde;
    const char* sway;
};

// Letters in any case, modifiers in any order and spelling, keys that Qt
// names otherwise than X.
constexpr Spelling kSpellings[] = {
    {"Pause", "Pause", "Pause", "Pause", "Pause"},
    {"pause", "Pause", "Pause", "Pause", "Pause"},
    {"Ctrl+Alt+Y", "<Control><Alt>y", "<Primary><Alt>y", "Ctrl+Alt+Y", "Ctrl+Mod1+y"},
    {"alt+control+y", "<Control><Alt>y", "<Primary><Alt>y", "Ctrl+Alt+Y", "Ctrl+Mod1+y"},
    {"Win+F9", "<Super>F9", "<Super>F9", "Meta+F9", "Mod4+F9"},
    {"Shift+Super+Scroll_Lock", "<Shift><Super>Scroll_Lock", "<Shift><Super>Scroll_Lock", "Shift+Meta+ScrollLock",
     "Shift+Mod4+Scroll_Lock"},
    {"Ctrl+Page_Up", "<Control>Prior", "<Primary>Prior", "Ctrl+PgUp", "Ctrl+Prior"},
    {"Ctrl+Alt+space", "<Control><Alt>space", "<Primary><Alt>space", "Ctrl+Alt+Space", "Ctrl+Mod1+space"},
    {"Ctrl+Alt+comma", "<Control><Alt>comma", "<Primary><Alt>comma", "Ctrl+Alt+,", "Ctrl+Mod1+comma"},
    {"Super+Print", "<Super>Print", "<Super>Print", "Meta+Print", "Mod4+Print"},
};

TEST(ShortcutKey, EverySpellingReadsBackAsTheSameKey) {
    for (const Spelling& s : kSpellings) {
        SCOPED_TRACE(s.typed);
        std::string why;
        const auto key = ParseKey(s.typed, why);
        ASSERT_TRUE(key) << why;
        EXPECT_EQ(Accelerator(*key), s.gtk);
        EXPECT_EQ(XfceAccelerator(*key), s.xfce);
        EXPECT_EQ(KdeShortcut(*key), s.kde);
        EXPECT_EQ(SwayKey(*key), s.sway);
        // One parser reads both of these columns, so <Primary> and <Control> must give the same
        // key. The sway spelling is only written here and not read back.
        EXPECT_EQ(ParseAccelerator(s.gtk), key);
        EXPECT_EQ(ParseAccelerator(s.xfce), key);
        EXPECT_EQ(ParseKdeShortcut(s.kde), key);
        EXPECT_EQ(ParseKey(Readable(*key), why), key);
    }
}

TEST(ShortcutKey, DesktopsOwnSpellingsOfOneKeyAreEqual) {
    const auto key = ParseAccelerator("<Control><Alt>t");
    ASSERT_TRUE(key);
    // Neither the order of modifiers nor the case of a letter may matter: <Ctrl><Alt>T is the same
    // key as <Control><Alt>t, and the capital adds no Shift.
    for (const char* other : {"<Primary><Alt>t", "<Ctrl><Alt>T", "<Alt><Control>t", "<ctl><mod1>t"})
        EXPECT_EQ(ParseAccelerator(other), key) << other;
    EXPECT_EQ(ParseKdeShortcut("Alt+Ctrl+T"), key);
    // Without these two, a parser that ignored the modifiers or the letter would pass the
    // comparisons above.
    EXPECT_NE(ParseAccelerator("<Control><Shift>t"), key);
    EXPECT_NE(ParseAccelerator("<Control><Alt>y"), key);
    // Text with no complete key must give an empty result: "<Control>" has a modifier but no key
    // after it, and "<Control" is never closed.
    for (const char* none : {"", "disabled", "<Release>t", "<Control>", "<Control", "/org/gnome/it's/"})
        EXPECT_FALSE(ParseAccelerator(none)) << none;
}

TEST(ShortcutKey, RefusesWhatIsNoUsableKey) {
    struct Case {
        const char* typed;
        // Looked for anywhere within the message, so the words around it may change without
        // breaking the test.
        const char* reason;
    };
    constexpr Case kCases[] = {
        {"NoSuchKey", "'NoSuchKey' is not the name of a key"},
        {"Ctrl+Alt+NoSuchKey", "'NoSuchKey' is not the name of a key"},
        {"Hyper+y", "'Hyper' is not a modifier"},
        {"Ctrl+", "ends with no key"},
        {"", "ends with no key"},
        {"y", "types a character"},
        {"Shift+y", "types a character"},
        {"Return", "types a character"},
        {"Ctrl+Shift_L", "is a modifier"},
    };
    for (const Case& c : kCases) {
        std::string why;
        EXPECT_FALSE(ParseKey(c.typed, why)) << c.typed;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.typed << ": " << why;
    }
}

TEST(ShortcutQuote, ProgramPathsRunThatProgram) {
    struct Case {
        const char* path;
        const char* shell;
        const char* exec;
    };
    // In the shell form an apostrophe closes the quotes, stands escaped, and opens them again. In
    // the exec form a desktop entry is unescaped twice, first as a string and then as a quoted
    // argument, so $ takes two backslashes and a backslash becomes four. A percent sign is doubled
    // there because a single one starts a field code.
    constexpr Case kCases[] = {
        {"/usr/bin/tavrimo-fix-selection", "/usr/bin/tavrimo-fix-selection", "/usr/bin/tavrimo-fix-selection"},
        {"/opt/my dir/x", "'/opt/my dir/x'", "\"/opt/my dir/x\""},
        {"/home/o'neil/x", "'/home/o'\\''neil/x'", "\"/home/o'neil/x\""},
        {"/a/$HOME`x`\"q\\", "'/a/$HOME`x`\"q\\'", "\"/a/\\\\$HOME\\\\`x\\\\`\\\\\"q\\\\\\\\\""},
        {"/100%/x", "'/100%/x'", "/100%%/x"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ShellWord(c.path), c.shell) << c.path;
        EXPECT_EQ(FirstShellWord(ShellWord(c.path)), c.path);
        EXPECT_EQ(DesktopExec(c.path), c.exec) << c.path;
    }
    EXPECT_FALSE(FirstShellWord("'unclosed"));
}

}  // namespace
}  // namespace shortcut
