// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The settings of correction as you type: one small text file,
// $XDG_CONFIG_HOME/tavrimo/tavrimo.conf (~/.config/tavrimo/tavrimo.conf when
// XDG_CONFIG_HOME is unset or not absolute), read by the input method
// engines at start and when it changes, and written by the settings window.
//
// The file is UTF-8, one `key = value` a line; blank lines and lines whose
// first non-blank character is '#' are comments. Keys:
//
//   correct-as-you-type = true     false turns correction off everywhere
//   toggle-key = Shift+Pause       turns correction on and off while typing
//   layout-key = Ctrl+Shift+space  switches between the English and the Russian layout
//   terminals = false              true corrects in terminals too
//   off-apps = a;b;c               application ids or program names, without
//                                  regard to case, where it stays off
//
// Keys are written as for tavrimo-fix-selection --install-shortcut:
// modifiers Ctrl, Alt, Shift, Super joined by '+', then one key by its X
// keysym name (Pause, F9, space, Y). A line that cannot be read, an unknown
// key or a bad value is reported with its line number and the default is
// used: a bad setting never leaves the keyboard dead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "typing/KeyCombo.h"

namespace typing {

inline constexpr std::string_view kDefaultToggleKey = "Shift+Pause";
inline constexpr std::string_view kDefaultLayoutKey = "Ctrl+Shift+space";

struct Settings {
    bool correctAsYouType = true;
    KeyCombo toggleKey = {{.shift = true}, 0xff13};                // Shift+Pause
    KeyCombo layoutKey = {{.shift = true, .ctrl = true}, 0x0020};  // Ctrl+Shift+space
    bool terminals = false;
    std::vector<std::string> offApps;

    friend bool operator==(const Settings&, const Settings&) = default;

    // Whether `application` is on the off list (without regard to case).
    bool IsOffApp(std::string_view application) const;
};

struct SettingsProblem {
    std::size_t line = 0;  // 1-based; 0 for the whole file (it could not be read)
    std::string message;   // "unknown key 'foo' (ignored)", without the path or line
};

// A problem as a log line names it: "PATH:LINE: MESSAGE", or "PATH: MESSAGE"
// for one that concerns the whole file.
std::string DescribeProblem(const std::string& path, const SettingsProblem& problem);

// Reads a settings file's text. Every problem is appended to `problems` and
// the setting concerned keeps its default; nothing is fatal.
Settings ParseSettings(std::string_view text, std::vector<SettingsProblem>& problems);

// The text of a settings file holding `settings`, with a comment saying what
// each key does; ParseSettings(FormatSettings(s)) == s.
std::string FormatSettings(const Settings& settings);

// Where the file is: from XDG_CONFIG_HOME, else HOME. `getenv` looks up an
// environment variable (nullptr when unset); by default the process's own.
// Empty when neither gives an absolute folder.
std::string SettingsPath(const std::function<const char*(const char*)>& getenv = {});

// Reads the file at `path`: a file that does not exist gives the defaults
// without a problem; one that cannot be read gives the defaults and a
// problem on line 0.
Settings LoadSettings(const std::string& path, std::vector<SettingsProblem>& problems);

// Writes `settings` to `path` through a temporary file renamed over it, so a
// reader never sees half a file; creates the folder. False with the reason
// in `why` on failure.
bool SaveSettings(const std::string& path, const Settings& settings, std::string& why);

}  // namespace typing
