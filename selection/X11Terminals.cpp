/*
 * Tells from the two names in a window's WM_CLASS whether it belongs to a terminal emulator, by
 * looking each of them up in a fixed list of whole names.
 */
#include "X11Terminals.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace selection::x11 {
namespace {

// Instance or class names, lower case. README.md lists the same.
constexpr std::array<std::string_view, 34> kTerminals = {
    "xterm", "uxterm", "rxvt", "urxvt", "urxvt-unicode", "rxvt-unicode", "aterm", "eterm",
    "gnome-terminal", "gnome-terminal-server", "org.gnome.terminal", "kgx", "org.gnome.console",
    "konsole", "org.kde.konsole", "yakuake", "xfce4-terminal", "lxterminal", "mate-terminal",
    "qterminal", "terminator", "tilix", "com.gexperts.tilix", "guake", "tilda", "sakura",
    "terminology", "alacritty", "kitty", "foot", "footclient", "st", "st-256color", "wezterm",
};

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for a negative char other than EOF, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// One matching name is enough, and it must match entirely: "XTerm" does, "xterm-dev" does not.
bool IsTerminalClass(std::string_view instance, std::string_view className) {
    return std::any_of(kTerminals.begin(), kTerminals.end(), [&](std::string_view t) {
        return EqualNoCase(t, instance) || EqualNoCase(t, className);
    });
}

}  // namespace selection::x11
