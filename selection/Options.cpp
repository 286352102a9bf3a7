// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Options.h"

#include <array>

#include "cli/CommandLine.h"
#include "cli/Messages.h"

namespace selection {
namespace {

using layout::ConversionDirection;

// Turns the command line into an Options value or one error message, and builds the help and
// version texts. ParseOptions has ScanOptions hand the option letters to a local handler that
// fills the result, and only then checks operands and options against each other, since they may
// come in any order. S, U and f are missing from kShortOptions, so those options exist in their
// long form alone. The all-null entry ends the table for getopt_long.
constexpr std::array<option, 8> kLongOptions{{
    {"to-cyrillic", no_argument, nullptr, 'c'},
    {"to-latin", no_argument, nullptr, 'l'},
    {"install-shortcut", optional_argument, nullptr, 'S'},
    {"uninstall-shortcut", no_argument, nullptr, 'U'},
    {"force", no_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};
// The leading colon has a missing argument reported as ':' rather than '?'.
constexpr char kShortOptions[] = ":clhV";

}  // namespace

// The first error found ends the parse and is the one reported. Options may be partly filled by
// then, so a caller has to look at error before using them. --help and --version bring no early
// exit: a stray operand beside them is still an error.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& options = result.options;
    // Returns an empty string for an accepted letter and a message otherwise. The two direction
    // letters break out to the shared check below the switch; the other cases return at once.
    const auto handle = [&](int letter, const char* argument) -> std::string {
        std::optional<ConversionDirection> chosen;
        switch (letter) {
            case 'c': chosen = ConversionDirection::LatinToCyrillic; break;
            case 'l': chosen = ConversionDirection::CyrillicToLatin; break;
            case 'S':
                options.installShortcut = true;
                // getopt_long passes an optional argument only when it is attached with '='. A
                // bare --install-shortcut leaves the key empty, which means the default key unless
                // an operand fills it in below.
                if (argument != nullptr) options.shortcutKey = argument;
                return {};
            case 'U': options.uninstallShortcut = true; return {};
            case 'f': options.force = true; return {};
            case 'h': options.help = true; return {};
            case 'V': options.version = true; return {};
        }
        // The same direction may be given twice: after -c, a second -c matches what is stored,
        // while -l differs and is refused. The order of the two does not matter.
        if (options.direction && options.direction != chosen)
            return "options -c and -l cannot be given together; choose one direction";
        options.direction = chosen;
        return {};
    };
    std::vector<std::string> operands;
    result.error = cli::ScanOptions("tavrimo-fix-selection", args, kShortOptions, kLongOptions.data(), handle,
                                    operands);
    if (!result.error.empty()) return result;
    // --install-shortcut KEY, as well as --install-shortcut=KEY.
    if (options.installShortcut && options.shortcutKey.empty() && operands.size() == 1) {
        // With "--install-shortcut Pause" the key arrives as the lone operand and is moved out of
        // the list, so that the next check does not refuse it. Two operands, or one beside
        // --install-shortcut=KEY, stay in the list and end in that error.
        options.shortcutKey = operands.front();
        operands.clear();
    }
    if (!operands.empty()) {
        result.error = "unexpected argument '" + cli::Printable(operands.front()) +
                       "'; the program works on the selection, not on files";
        return result;
    }
    if (options.installShortcut && options.direction) {
        result.error = "--install-shortcut takes no direction; the shortcut runs the automatic mode";
        return result;
    }
    if (options.installShortcut && options.uninstallShortcut) {
        result.error = "--install-shortcut and --uninstall-shortcut cannot be given together";
        return result;
    }
    // --force beside --uninstall-shortcut alone ends here as well; with both shortcut options
    // given, the check above has already returned.
    if (options.force && !options.installShortcut) {
        result.error = "--force goes with --install-shortcut alone";
        return result;
    }
    return result;
}

// A raw string literal, kept just as laid out here, blank lines included; a closing parenthesis
// followed by a double quote inside the text would end it early. The exit statuses it lists have
// to agree with the kExit values in Options.h.
std::string HelpText() {
    return std::string(R"(Usage: tavrimo-fix-selection [OPTION]...
Repair text typed on the wrong keyboard layout (US QWERTY <-> Russian
ЙЦУКЕН) where it stands: in the focused window of the desktop session.
Meant to be run by a keyboard shortcut.

With text selected, the selection is replaced by its repair, which is left
selected. With nothing selected, the line before the cursor is selected
first. Only the words typed on the wrong layout are changed; when none is,
the whole text is converted the way its letters call for. Run again within
a few seconds on the repaired text, still selected, to bring the original
back. The clipboard is used to paste and then given back as it was, every
format byte for byte. After a repair into Russian the Russian keyboard
layout is made active, after one into English the US layout, where the
user has them.

In a terminal emulator, select with the mouse the text just typed before
the cursor: it is erased with BackSpace and its repair pasted with the
terminal's own paste key. No key that interrupts a program is sent.

  -c, --to-cyrillic    convert the whole text from Latin keys to Cyrillic
  -l, --to-latin       convert the whole text from Cyrillic to Latin keys
      --install-shortcut [KEY]
                       make KEY run this program: set on GNOME, Cinnamon,
                       MATE, Xfce and KDE Plasma (replacing the one set
                       before); for sway, i3 and others the line to add is
                       printed and the exit status is 1. KEY: Pause by
                       default, or written like Ctrl+Alt+Y (Ctrl, Alt,
                       Shift, Super, then an X key name). A key bound to
                       something else is refused, naming what
      --force          with --install-shortcut: take the key all the same
      --uninstall-shortcut
                       remove the shortcut --install-shortcut set
  -h, --help           display this help and exit
  -V, --version        output version information and exit

Sessions: a Wayland session (WAYLAND_DISPLAY set) is served by the
compositor's data-control and virtual-keyboard protocols or by the desktop
portals; an X11 session (DISPLAY set) by Xlib with the XTEST and XKB
extensions. When neither can be used, the reason is given on standard
error and as a desktop notification, and nothing is typed.

Exit status:
  0  if the text was repaired, or there was nothing to repair (for
     --install-shortcut and --uninstall-shortcut: if it was done),
  1  if the text was not repaired: the desktop could not be used, a step
     failed, another run was at work, or the window did not show the
     repair where the text was (the message says what it shows); for the
     shortcut: the key is taken, or it is to be added by hand,
  2  if the command line was wrong, or KEY is no usable key,
  3  if the text was repaired but the clipboard could not be restored.

)") + "Report bugs to: <" + TAVRIMO_BUGS_URL + ">\nTavrimo home page: <" + TAVRIMO_HOME_PAGE + ">\n";
}

// The first piece is made a std::string so that + can join the version macro to it; the quoted
// lines at the end are adjacent literals, which the compiler merges into one.
std::string VersionText() {
    return std::string("tavrimo-fix-selection (Tavrimo) ") + TAVRIMO_VERSION + "\n" +
           "Copyright (C) 2026 the Tavrimo developers.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace selection
