// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// What the settings window shows and changes, without the window: the
// settings file of correction as you type (typing/Settings.h) and the
// repair key, the desktop shortcut that runs tavrimo-fix-selection (the
// same shortcut::Store that --install-shortcut uses). Every setter refuses
// a bad value with the reason and keeps the last good one, so what Save
// writes is always a file the engines read without a problem.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Store.h"
#include "typing/Settings.h"

namespace settings {

// The input method frameworks found on this machine.
struct Frameworks {
    bool ibus = false;
    bool fcitx5 = false;
};
Frameworks FindFrameworks();

class SettingsModel {
public:
    // PATH: the settings file. STORE: where this desktop keeps shortcuts;
    // null where the user adds the repair key by hand (sway, i3...).
    // PROGRAM: tavrimo-fix-selection's absolute path, for the shortcut.
    SettingsModel(std::string path, std::unique_ptr<shortcut::Store> store, std::string program);

    // Reads the file and the shortcut set now. Returns every problem, one
    // readable line each ("line 3: toggle-key: ..."); each setting concerned
    // keeps its default.
    std::vector<std::string> Load();
    // Writes the file, then sets, changes or removes the shortcut. False
    // with the reason when a value clashes or a write fails.
    bool Save(std::string& why);

    const std::string& Path() const { return path_; }
    const typing::Settings& Typing() const { return typing_; }

    void SetCorrectAsYouType(bool on) { typing_.correctAsYouType = on; }
    void SetTerminals(bool on) { typing_.terminals = on; }
    bool SetToggleKey(std::string_view text, std::string& why);
    // One application a line, blank lines skipped.
    bool SetOffApps(std::string_view lines, std::string& why);
    std::string OffAppsText() const;  // one a line, as SetOffApps takes them

    // The repair key: available only where there is a store.
    bool HasStore() const { return store_ != nullptr; }
    bool RepairKeyOn() const { return repairOn_; }
    std::string RepairKeyText() const;  // "Ctrl+Alt+Y"; the default when none is chosen
    bool SetRepairKey(bool on, std::string_view text, std::string& why);
    // What else holds the chosen key on this desktop; none when it is off.
    std::vector<std::string> RepairKeyClashes() const;
    // Take the key all the same, as --install-shortcut --force does.
    void SetForce(bool force) { force_ = force; }

private:
    std::string path_;
    std::unique_ptr<shortcut::Store> store_;
    std::string program_;
    typing::Settings typing_;
    bool repairOn_ = false;
    std::optional<shortcut::Key> repairKey_;
    std::optional<shortcut::Key> installed_;
    bool force_ = false;
};

}  // namespace settings
