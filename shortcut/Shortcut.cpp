// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Shortcut.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "Quote.h"

namespace shortcut {
namespace {

// Whether the colon-separated XDG_CURRENT_DESKTOP holds WORD.
bool CurrentDesktopIs(std::string_view word) {
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    if (value == nullptr) return false;
    // Colons are put around both the list and the word so that only a whole entry matches:
    // "ubuntu:GNOME" becomes ":ubuntu:GNOME:", which holds ":GNOME:", while an entry
    // "GNOME-Classic" alone does not match. The comparison is case-sensitive.
    const std::string list = ":" + std::string(value) + ":";
    return list.find(":" + std::string(word) + ":") != std::string::npos;
}

// A variable that is set but empty counts as not set.
bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative,
// compare below 0x20, and have every path with an accented letter refused.
bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Where the user adds LineToAdd's line, and how the change is read.
std::string HowToAdd(Desktop desktop) {
    switch (desktop) {
        case Desktop::Sway:
            return "sway keeps its shortcuts in its configuration file, which this program leaves to you: add this "
                   "line to ~/.config/sway/config, then run 'swaymsg reload'";
        case Desktop::I3:
            return "i3 keeps its shortcuts in its configuration file, which this program leaves to you: add this "
                   "line to ~/.config/i3/config, then run 'i3-msg reload'";
        default: {
            // The variable may be unset, and adding a null pointer to a std::string is undefined,
            // so an empty text stands in for it.
            const char* name = std::getenv("XDG_CURRENT_DESKTOP");
            return std::string("this desktop (XDG_CURRENT_DESKTOP=") + (name != nullptr ? name : "") +
                   ") is not one whose shortcuts this program can set; bind the key to this command in its keyboard "
                   "settings (sway and i3: bindsym KEY exec COMMAND)";
        }
    }
}

}  // namespace

// The first match wins, so the order of the tests is part of the result. Names in
// XDG_CURRENT_DESKTOP for the desktops with a store come before the socket variables: a session
// that says KDE stays Kde even if I3SOCK is set.
Desktop CurrentDesktop() {
    // Cinnamon before GNOME: it says "X-Cinnamon" and keeps its own schemas.
    if (CurrentDesktopIs("X-Cinnamon") || CurrentDesktopIs("Cinnamon")) return Desktop::Cinnamon;
    if (CurrentDesktopIs("KDE")) return Desktop::Kde;
    if (CurrentDesktopIs("XFCE")) return Desktop::Xfce;
    if (CurrentDesktopIs("MATE")) return Desktop::Mate;
    if (CurrentDesktopIs("GNOME") || CurrentDesktopIs("Unity")) return Desktop::Gnome;
    // Tested before i3 because sway also sets I3SOCK for i3's tools; the other way round a sway
    // session could be taken for i3.
    if (IsSet("SWAYSOCK") || CurrentDesktopIs("sway")) return Desktop::Sway;
    if (IsSet("I3SOCK") || CurrentDesktopIs("i3")) return Desktop::I3;
    return Desktop::Other;
}

std::string_view DesktopName(Desktop desktop) {
    switch (desktop) {
        case Desktop::Gnome: return "GNOME";
        case Desktop::Cinnamon: return "Cinnamon";
        case Desktop::Mate: return "MATE";
        case Desktop::Kde: return "KDE Plasma";
        case Desktop::Xfce: return "Xfce";
        case Desktop::Sway: return "sway";
        case Desktop::I3: return "i3";
        case Desktop::Other: break;
    }
    return "this desktop";
}

std::unique_ptr<Store> OpenStore(Desktop desktop, std::string& why) {
    switch (desktop) {
        case Desktop::Gnome: return OpenGnomeStore(why);
        case Desktop::Cinnamon: return OpenCinnamonStore(why);
        case Desktop::Mate: return OpenMateStore(why);
        case Desktop::Kde: return OpenKdeStore(why);
        case Desktop::Xfce: return OpenXfceStore(why);
        case Desktop::Sway:
        case Desktop::I3:
        case Desktop::Other: break;
    }
    // Reached only by the desktops without a store; the Open functions above report on WHY
    // themselves. The text has no closing punctuation, since InstallCommand puts a colon and the
    // line to add after it.
    why = HowToAdd(desktop);
    return nullptr;
}

// With Ctrl+Alt+Y and /opt/my dir/x, sway and i3 get bindsym Ctrl+Mod1+y exec '/opt/my dir/x', and
// the others just '/opt/my dir/x'.
std::string LineToAdd(Desktop desktop, const Key& key, const std::string& program) {
    // sway and i3 hand what follows "exec" to sh -c.
    if (desktop == Desktop::Sway || desktop == Desktop::I3) return "bindsym " + SwayKey(key) + " exec " + ShellWord(program);
    return ShellWord(program);
}

// Works from checks to change: the key, the path, the store, the present shortcut and the clashes
// are all looked at before Install, the one call here that writes settings. Each earlier return
// therefore leaves the desktop as it was.
int InstallCommand(std::string_view keyText, const std::string& program, bool force, std::string_view prefix,
                   std::ostream& out, std::ostream& err) {
    std::string why;
    const auto key = ParseKey(keyText.empty() ? kDefaultKey : keyText, why);
    if (!key) {
        err << prefix << why << '\n';
        return kBadKey;
    }
    // Comes before the store is opened so that it also covers the line printed for adding by hand,
    // which a newline in the path would break in two.
    if (HasControlCharacter(program)) {
        err << prefix << "this program's path holds a control character, which no desktop's shortcut can run; "
            << "install it elsewhere\n";
        return kNotDone;
    }
    const Desktop desktop = CurrentDesktop();
    const std::unique_ptr<Store> store = OpenStore(desktop, why);
    if (!store) {
        err << prefix << why << ":\n";
        out << LineToAdd(desktop, *key, program) << '\n';
        return kNotDone;
    }
    // Read before Install, which replaces the old shortcut; afterwards the closing message could
    // no longer name the key that was given up.
    std::optional<Key> before;
    if (!store->Installed(before, why)) {
        err << prefix << why << '\n';
        return kNotDone;
    }
    const std::vector<std::string> holders = store->Holders(*key);
    if (!holders.empty() && !force) {
        err << prefix << Readable(*key) << " is taken on " << DesktopName(desktop) << " by " << holders.front();
        for (size_t i = 1; i < holders.size(); ++i) err << ", and by " << holders[i];
        err << ". Nothing was changed: choose another key, or add --force to bind it all the same.\n";
        return kNotDone;
    }
    if (!store->Install(*key, program, why)) {
        err << prefix << why << '\n';
        return kNotDone;
    }
    // Holders are left at this point only under FORCE, as without it a non-empty list has already
    // returned.
    for (const std::string& holder : holders)
        err << prefix << "warning: " << Readable(*key) << " is also bound to " << holder
            << "; which of the two the desktop runs is its choice\n";
    out << DesktopName(desktop) << ": " << Readable(*key) << " now runs " << program;
    // Setting the same key again replaces nothing worth telling, so the old key is named only when
    // it differs.
    if (before && *before != *key) out << " (it replaces " << Readable(*before) << ")";
    out << ".\nThe desktop lists it in " << store->Where() << "; " << kProgramName
        << " --uninstall-shortcut removes it.\n";
    return kDone;
}

// PROGRAM serves only the message for desktops set by hand; a store finds our shortcut by its own
// mark.
int UninstallCommand(const std::string& program, std::string_view prefix, std::ostream& out, std::ostream& err) {
    std::string why;
    const Desktop desktop = CurrentDesktop();
    const std::unique_ptr<Store> store = OpenStore(desktop, why);
    if (!store) {
        err << prefix << "the shortcut is one you add by hand here; remove the line that runs " << program
            << " from the desktop's configuration\n";
        return kNotDone;
    }
    std::optional<Key> before;
    // The order matters: Installed notes the key for the message while it still exists, and if it
    // fails, the short circuit keeps Uninstall from running.
    if (!store->Installed(before, why) || !store->Uninstall(why)) {
        err << prefix << why << '\n';
        return kNotDone;
    }
    if (before) out << DesktopName(desktop) << ": the shortcut " << Readable(*before) << " was removed.\n";
    else out << DesktopName(desktop) << ": no shortcut of " << kProgramName << " was set; nothing to remove.\n";
    return kDone;
}

}  // namespace shortcut
