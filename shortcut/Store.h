// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Where one desktop keeps its keyboard shortcuts: ours read, set, replaced
// and removed there, and the other bindings of a key found. The command
// line and the settings window both go through this, so a shortcut set by
// one is seen and removed by the other.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Key.h"

namespace shortcut {

// What our shortcut is called in the desktops' lists, and the program it
// runs, by which a shortcut of ours is known where the store has no other
// mark for it.
inline constexpr const char* kShortcutName = "Tavrimo: repair the selected text";
inline constexpr const char* kProgramName = "tavrimo-fix-selection";

class Store {
public:
    virtual ~Store() = default;

    // The key our shortcut has, or nullopt when there is none. False, with
    // the reason on WHY, when the settings cannot be read.
    virtual bool Installed(std::optional<Key>& key, std::string& why) = 0;
    // Every other binding of KEY, one readable description each
    // ("Log out (org.gnome.settings-daemon.plugins.media-keys logout)").
    virtual std::vector<std::string> Holders(const Key& key) = 0;
    // KEY runs PROGRAM (an absolute path); a shortcut of ours set before is
    // replaced.
    virtual bool Install(const Key& key, const std::string& program, std::string& why) = 0;
    // Removes exactly what Install added; none there is no error.
    virtual bool Uninstall(std::string& why) = 0;
    // Where the user sees the shortcut in the desktop's own settings.
    virtual std::string Where() const = 0;
};

// Names this program in the messages that the libraries under the stores
// (GLib, dconf) write on standard error: "NAME: dconf: ...".
void NameProgram(const char* name);

// The stores; null with the reason on WHY when this machine lacks what the
// store needs (the desktop's schemas, xfconf-query, kwriteconfig).
std::unique_ptr<Store> OpenGnomeStore(std::string& why);
std::unique_ptr<Store> OpenCinnamonStore(std::string& why);
std::unique_ptr<Store> OpenMateStore(std::string& why);
std::unique_ptr<Store> OpenXfceStore(std::string& why);
std::unique_ptr<Store> OpenKdeStore(std::string& why);

}  // namespace shortcut
