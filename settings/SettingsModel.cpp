// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "SettingsModel.h"

#include <algorithm>

#include "Process.h"

namespace settings {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The repair key as the settings file's toggle key reads it, to compare
// the two.
std::optional<typing::KeyCombo> AsCombo(const shortcut::Key& key) {
    // The reason is dropped: a key that the toggle key's parser cannot read just gives no combo to
    // compare.
    std::string why;
    return typing::ParseKeyCombo(shortcut::Readable(key), why);
}

}  // namespace

Frameworks FindFrameworks() {
    return {selection::ProgramInPath("ibus-daemon"), selection::ProgramInPath("fcitx5")};
}

SettingsModel::SettingsModel(std::string path, std::unique_ptr<shortcut::Store> store, std::string program)
    : path_(std::move(path)), store_(std::move(store)), program_(std::move(program)) {}

std::vector<std::string> SettingsModel::Load() {
    std::vector<typing::SettingsProblem> problems;
    typing_ = typing::LoadSettings(path_, problems);
    std::vector<std::string> out;
    for (const typing::SettingsProblem& p : problems)
        out.push_back((p.line != 0 ? "line " + std::to_string(p.line) + ": " : std::string()) + p.message);
    // Cleared first, so that without a store nothing stays from an earlier Load.
    installed_.reset();
    if (store_) {
        std::string why;
        if (!store_->Installed(installed_, why)) out.push_back(why);
    }
    // The choice starts out equal to what is installed, so a Save with no change to the key leaves
    // the store alone.
    repairOn_ = installed_.has_value();
    repairKey_ = installed_;
    return out;
}

bool SettingsModel::SetToggleKey(std::string_view text, std::string& why) {
    const auto combo = typing::ParseKeyCombo(text, why);
    if (!combo) return false;
    typing_.toggleKey = *combo;
    return true;
}

// The names are gathered in a list of their own and replace the old ones only after the last line
// has passed, so a refused line changes nothing.
bool SettingsModel::SetOffApps(std::string_view lines, std::string& why) {
    std::vector<std::string> apps;
    size_t start = 0;
    // A missing last newline is allowed for: in "a\nb" (size 3) the second find gives npos, min
    // makes that 3, "b" is taken, and start becomes 4, which ends the loop.
    while (start <= lines.size()) {
        const size_t end = std::min(lines.find('\n', start), lines.size());
        const std::string_view app = Trim(lines.substr(start, end - start));
        start = end + 1;
        if (app.empty()) continue;
        // The file keeps the list on one line, separated by ';'.
        const bool control = std::any_of(app.begin(), app.end(), [](char c) {
            // Without the cast, the bytes of a UTF-8 letter would be negative where char is
            // signed, and so be refused as control characters.
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        if (app.find(';') != std::string_view::npos || control) {
            why = "'" + std::string(app) + "' is not an application's name: it holds a ';' or a control character";
            return false;
        }
        apps.emplace_back(app);
    }
    typing_.offApps = std::move(apps);
    return true;
}

std::string SettingsModel::OffAppsText() const {
    std::string text;
    // The newline after the last name does no harm when the text comes back: SetOffApps skips the
    // empty line it leaves.
    for (const std::string& app : typing_.offApps) text += app + "\n";
    return text;
}

std::string SettingsModel::RepairKeyText() const {
    return repairKey_ ? shortcut::Readable(*repairKey_) : std::string(shortcut::kDefaultKey);
}

// Switching off ignores the text and keeps the chosen key, so RepairKeyText still shows it. A key
// that does not parse changes neither the key nor the switch.
bool SettingsModel::SetRepairKey(bool on, std::string_view text, std::string& why) {
    if (on && !store_) {
        why = "this desktop's shortcuts are set by hand";
        return false;
    }
    if (on) {
        const auto key = shortcut::ParseKey(text, why);
        if (!key) return false;
        repairKey_ = key;
    }
    repairOn_ = on;
    return true;
}

std::vector<std::string> SettingsModel::RepairKeyClashes() const {
    if (!store_ || !repairOn_ || !repairKey_) return {};
    return store_->Holders(*repairKey_);
}

bool SettingsModel::Save(std::string& why) {
    if (repairOn_ && repairKey_) {
        // Checked before anything is written. SetForce does not lift this one, only the clash with
        // other holders below.
        if (AsCombo(*repairKey_) == typing_.toggleKey) {
            why = "the repair key and the key that turns correction on and off are both " +
                  shortcut::Readable(*repairKey_) + "; choose another for one of them";
            return false;
        }
        const std::vector<std::string> clashes = RepairKeyClashes();
        if (!clashes.empty() && !force_) {
            why = shortcut::Readable(*repairKey_) + " is taken by " + clashes.front() +
                  "; choose another key, or take it all the same";
            return false;
        }
    }
    // The file goes first. If the store then fails, the file already holds the new settings, while
    // installed_ still has the old shortcut, so the next Save tries the store again.
    if (!typing::SaveSettings(path_, typing_, why)) return false;
    if (!store_) return true;
    // With no shortcut installed, installed_ is empty and differs from any chosen key, so this
    // covers both a first install and a change of key.
    if (repairOn_ && repairKey_ && installed_ != repairKey_) {
        if (!store_->Install(*repairKey_, program_, why)) return false;
        installed_ = repairKey_;
    } else if (!repairOn_ && installed_) {
        if (!store_->Uninstall(why)) return false;
        installed_.reset();
    }
    return true;
}

}  // namespace settings
