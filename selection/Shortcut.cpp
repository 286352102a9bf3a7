// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Shortcut.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "Process.h"

namespace selection {
namespace {

using namespace std::chrono_literals;

// Binds a key to a command in the way the running desktop takes it. The key text is first parsed
// into three spellings, and a bad key ends the run before any setting is touched. The environment
// then picks the path: GNOME through gsettings, KDE through a desktop entry plus kwriteconfig,
// while for sway, i3 and the rest the line to add is only printed. Both installers report failures
// on the error stream and return 1.
constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kOurPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tavrimo-fix-selection/";
constexpr const char* kName = "Tavrimo: repair the selected text";
constexpr const char* kDesktopFile = "tavrimo-fix-selection.desktop";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holds for non-ASCII bytes where char is signed.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool Contains(const char* variable, const char* word) {
    const char* value = std::getenv(variable);
    if (value == nullptr) return false;
    // XDG_CURRENT_DESKTOP is a colon-separated list: "ubuntu:GNOME".
    const std::string list = std::string(":") + value + ":";
    // Colons on both sides make this a whole-entry match: ":ubuntu:GNOME:" contains ":GNOME:", but
    // an entry "GNOME-Classic" does not match. Case matters.
    return list.find(std::string(":") + word + ":") != std::string::npos;
}

// The strings of a GVariant string array as gsettings prints it:
// "['/a/', '/b/']" or "@as []". Paths hold no quotes.
std::vector<std::string> ParseStringArray(const std::string& text) {
    std::vector<std::string> items;
    size_t pos = 0;
    // Quotes are taken in pairs. In "['/a/', '/b/']" the first pair is at 1 and 5, giving "/a/",
    // and the search goes on from 6. "@as []" has no quote and gives an empty list.
    while ((pos = text.find('\'', pos)) != std::string::npos) {
        const size_t end = text.find('\'', pos + 1);
        if (end == std::string::npos) break;
        items.push_back(text.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    return items;
}

// A GVariant string literal.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // Quotes and backslashes would end or alter the literal, so they get a backslash: it's
        // becomes 'it\'s'.
        if (c == '\'' || c == '\\') q += '\\';
        q += c;
    }
    return q + "'";
}

// Runs gsettings with ARGS, which must not be empty since args[0] names the failed action. OUT is
// assigned only on success.
bool Gsettings(const std::vector<std::string>& args, std::string& out, std::ostream& err) {
    std::vector<std::string> argv{"gsettings"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = RunProcess(argv, {}, 10s);
    if (!r.Ok()) {
        err << "gsettings " << args[0] << " failed: " << (r.started ? r.err : std::string("gsettings not found"));
        // Ends the report with exactly one line break when the tool's own message may or may not
        // have brought its own.
        if (r.err.empty() || r.err.back() != '\n') err << '\n';
        return false;
    }
    out = r.out;
    return true;
}

int InstallGnome(const ShortcutKey& key, const std::string& command, std::ostream& out, std::ostream& err) {
    std::string listText;
    if (!Gsettings({"get", kMediaKeys, "custom-keybindings"}, listText, err)) return 1;
    std::vector<std::string> list = ParseStringArray(listText);
    // Ours is added once; the user's other shortcuts stay as they are.
    if (std::find(list.begin(), list.end(), kOurPath) == list.end()) list.push_back(kOurPath);
    std::string value = "[";
    for (size_t i = 0; i < list.size(); ++i) value += (i ? ", " : "") + Quote(list[i]);
    value += "]";
    // The custom-keybinding schema is relocatable: it has no fixed path, so gsettings needs
    // "schema:path" to know which shortcut is meant.
    const std::string schema = std::string(kMediaKeys) + ".custom-keybinding:" + kOurPath;
    std::string ignored;
    // The list is written last, and || stops at the first failure, so the path is listed only once
    // its name, command and binding are stored. A failure midway leaves the earlier values in
    // place but the list unchanged.
    if (!Gsettings({"set", schema, "name", Quote(kName)}, ignored, err) ||
        !Gsettings({"set", schema, "command", Quote(command)}, ignored, err) ||
        !Gsettings({"set", schema, "binding", Quote(key.gnome)}, ignored, err) ||
        !Gsettings({"set", kMediaKeys, "custom-keybindings", value}, ignored, err))
        return 1;
    out << "GNOME: " << key.gnome << " now runs " << command
        << " (Settings, Keyboard, Keyboard Shortcuts, Custom Shortcuts).\n";
    return 0;
}

int InstallKde(const ShortcutKey& key, const std::string& command, std::ostream& out, std::ostream& err) {
    // A hidden desktop entry for the command, and its global shortcut in
    // kglobalshortcutsrc, where Plasma keeps the shortcuts of applications.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path apps;
    // Only absolute paths count; a relative XDG_DATA_HOME is passed over in favour of HOME, as if
    // it were unset.
    if (dataHome != nullptr && dataHome[0] == '/') apps = std::filesystem::path(dataHome) / "applications";
    else if (home != nullptr && home[0] == '/') apps = std::filesystem::path(home) / ".local/share/applications";
    else {
        err << "neither XDG_DATA_HOME nor HOME is set\n";
        return 1;
    }
    std::error_code ec;
    // The error code is not looked at here: if the directory is missing, opening the file below
    // fails and is reported there.
    std::filesystem::create_directories(apps, ec);
    const std::filesystem::path entry = apps / kDesktopFile;
    {
        std::ofstream file(entry, std::ios::trunc);
        file << "[Desktop Entry]\nType=Application\nName=" << kName << "\nExec=" << command
             << "\nNoDisplay=true\nX-KDE-Shortcuts=" << key.kde << "\n";
        // The flush pushes the buffered text out, so a failed open and a failed write both show
        // here. The block then closes the file before the next tool runs.
        if (!file.flush()) {
            err << "cannot write " << entry.string() << '\n';
            return 1;
        }
    }
    const char* tool = ProgramInPath("kwriteconfig6") ? "kwriteconfig6" : ProgramInPath("kwriteconfig5") ? "kwriteconfig5" : nullptr;
    if (tool == nullptr) {
        err << "kwriteconfig6 (or kwriteconfig5) not found; set the key in System Settings, Shortcuts, for "
            << entry.string() << '\n';
        return 1;
    }
    // The repeated --group names a nested group, the entry's file name inside "services".
    const ProcessResult r = RunProcess({tool, "--file", "kglobalshortcutsrc", "--group", "services", "--group",
                                        kDesktopFile, "--key", "_launch", key.kde},
                                       {}, 10s);
    if (!r.Ok()) {
        err << tool << " failed: " << r.err << '\n';
        return 1;
    }
    out << "KDE Plasma: " << key.kde << " runs " << command << " from your next login (System Settings, Shortcuts"
        << " shows it at once).\n";
    return 0;
}

}  // namespace

// Splits KEY at each '+': the last piece is the key, those before it are modifiers in any letter
// case, with aliases such as win for Super. "Win+b" gives "<Super>b", "Meta+B" and "Mod4+b". WHY
// is set only on failure.
std::optional<ShortcutKey> ParseShortcutKey(const std::string& key, std::string& why) {
    struct Modifier {
        const char* name;
        const char* gnome;
        const char* kde;
        const char* sway;
    };
    static constexpr Modifier kModifiers[] = {
        {"ctrl", "<Control>", "Ctrl", "Ctrl"},   {"control", "<Control>", "Ctrl", "Ctrl"},
        {"alt", "<Alt>", "Alt", "Mod1"},         {"shift", "<Shift>", "Shift", "Shift"},
        {"super", "<Super>", "Meta", "Mod4"},    {"meta", "<Super>", "Meta", "Mod4"},
        {"win", "<Super>", "Meta", "Mod4"},
    };
    ShortcutKey out;
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t plus; (plus = key.find('+', start)) != std::string::npos; start = plus + 1)
        parts.push_back(key.substr(start, plus - start));
    // There is always a last piece, perhaps an empty one, so back() below is valid. "Ctrl+" leaves
    // an empty key and is refused.
    parts.push_back(key.substr(start));
    const std::string last = parts.back();
    parts.pop_back();
    for (const std::string& part : parts) {
        const auto* m = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                                     [&](const Modifier& mod) { return Lower(part) == mod.name; });
        if (m == std::end(kModifiers)) {
            why = "'" + part + "' is not a modifier (Ctrl, Alt, Shift, Super)";
            return std::nullopt;
        }
        out.gnome += m->gnome;
        out.kde += std::string(m->kde) + "+";
        out.sway += std::string(m->sway) + "+";
    }
    // Letters, digits and '_' cover names such as Page_Up; a sign has to be given by its name,
    // such as "plus".
    const bool valid = !last.empty() && std::all_of(last.begin(), last.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_';
    });
    if (!valid) {
        why = "'" + key + "' does not end with a key name such as Pause, F9 or Y";
        return std::nullopt;
    }
    // One letter: lower case for GNOME and sway (the keysym), upper for KDE.
    const bool letter = last.size() == 1 && std::isalpha(static_cast<unsigned char>(last[0]));
    out.gnome += letter ? Lower(last) : last;
    out.sway += letter ? Lower(last) : last;
    out.kde += letter ? std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(last[0])))) : last;
    return out;
}

int InstallShortcut(const std::string& keyText, const std::string& command, std::ostream& out, std::ostream& err) {
    std::string why;
    const auto key = ParseShortcutKey(keyText.empty() ? kDefaultShortcutKey : keyText, why);
    if (!key) {
        err << why << '\n';
        return 2;
    }
    // The named desktops are tried before the sockets, so the sway and i3 variables count only
    // when XDG_CURRENT_DESKTOP names none of these.
    if (Contains("XDG_CURRENT_DESKTOP", "GNOME") || Contains("XDG_CURRENT_DESKTOP", "Unity"))
        return InstallGnome(*key, command, out, err);
    if (Contains("XDG_CURRENT_DESKTOP", "KDE")) return InstallKde(*key, command, out, err);
    // sway sets I3SOCK as well for i3's tools, so where both are true the texts below go by sway.
    const bool sway = std::getenv("SWAYSOCK") != nullptr;
    const bool i3 = std::getenv("I3SOCK") != nullptr || Contains("XDG_CURRENT_DESKTOP", "i3");
    if (sway || i3) {
        out << "Add this line to " << (sway ? "~/.config/sway/config" : "~/.config/i3/config") << ", then reload ("
            << (sway ? "swaymsg reload" : "i3-msg reload") << "):\n\n    bindsym " << key->sway << " exec "
            << command << "\n";
        return 0;
    }
    out << "This desktop is not one that tavrimo-fix-selection can set up itself. Bind "
        << (keyText.empty() ? kDefaultShortcutKey : keyText) << " to this command in its keyboard settings:\n\n    "
        << command << "\n\nsway or i3: bindsym " << key->sway << " exec " << command << "\n";
    return 0;
}

}  // namespace selection
