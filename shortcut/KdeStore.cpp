// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// KDE Plasma: a hidden desktop entry that runs the program, and its global
// shortcut in kglobalshortcutsrc's [services] group, where Plasma keeps the
// shortcuts of applications. The entry is written to a new file and renamed
// into place, so a link standing at its name is replaced, never written
// through; kglobalshortcutsrc is changed by kwriteconfig (KConfig's own
// writer) and only read here, to find the other bindings of a key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Process.h"
#include "Quote.h"
#include "Store.h"

namespace shortcut {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kDesktopFile = "tavrimo-fix-selection.desktop";
// The line that marks the desktop entry as ours, for the uninstall.
constexpr const char* kMark = "X-Tavrimo-Shortcut=true";

// $XDG_<NAME>_HOME, or FALLBACK under $HOME; empty when neither is set.
fs::path XdgHome(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return fs::path(home) / fallback;
    return {};
}

std::string ErrnoText() { return std::strerror(errno); }

// Writes TEXT to PATH through a new file renamed over it: whatever stood at
// PATH, a link included, is replaced and not followed.
bool ReplaceFile(const fs::path& path, const std::string& text, std::string& why) {
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        why = "cannot create a file in " + path.parent_path().string() + ": " + ErrnoText();
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == text.size() && fchmod(fd, 0644) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        why = "cannot write " + path.string() + ": " + ErrnoText();
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The file at PATH when it is a regular file (a link is not followed).
std::optional<std::string> ReadRegularFile(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.emplace();
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) text->append(buffer, static_cast<size_t>(n));
        if (n < 0) text.reset();
    }
    close(fd);
    return text;
}

// The shortcuts of one kglobalshortcutsrc value: "Ctrl+Alt+T\tMeta+T"
// (KConfig writes the tab as \t). In a component's group the value is
// "shortcuts,default,description"; under [services] the shortcuts alone.
std::vector<std::string> SplitShortcuts(std::string value, bool service) {
    if (!service) value = value.substr(0, value.find(','));
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t tab; (tab = value.find("\\t", start)) != std::string::npos; start = tab + 2)
        out.push_back(value.substr(start, tab - start));
    out.push_back(value.substr(start));
    return out;
}

class KdeStore final : public Store {
public:
    KdeStore(std::string write, std::string read, fs::path config, fs::path applications)
        : write_(std::move(write)), read_(std::move(read)), config_(std::move(config)),
          applications_(std::move(applications)) {}

    bool Installed(std::optional<Key>& key, std::string& why) override {
        key.reset();
        const selection::ProcessResult r = selection::RunProcess(
            {read_, "--file", "kglobalshortcutsrc", "--group", "services", "--group", kDesktopFile, "--key", "_launch"},
            {}, 10s);
        if (!r.Ok()) {
            why = read_ + " failed: " + r.err;
            return false;
        }
        std::string value = r.out;
        if (!value.empty() && value.back() == '\n') value.pop_back();
        key = ParseKdeShortcut(value.substr(0, value.find('\t')));
        return true;
    }

    std::vector<std::string> Holders(const Key& key) override {
        std::vector<std::string> holders;
        // Read through a link: dotfile managers keep it as one.
        std::ifstream lines(config_ / "kglobalshortcutsrc");
        std::string group;
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("[")) {
                group = line;
                continue;
            }
            const size_t equals = line.find('=');
            if (equals == std::string::npos || line.starts_with("_k_friendly_name")) continue;
            const bool service = group.starts_with("[services]");
            if (group == std::string("[services][") + kDesktopFile + "]") continue;
            const std::string value = line.substr(equals + 1);
            for (const std::string& shortcut : SplitShortcuts(value, service))
                if (ParseKdeShortcut(shortcut) == key) {
                    const size_t description = value.rfind(',');
                    holders.push_back(
                        (service || description == std::string::npos ? line.substr(0, equals)
                                                                     : value.substr(description + 1)) +
                        " (KDE Plasma " + group + ")");
                    break;
                }
        }
        return holders;
    }

    bool Install(const Key& key, const std::string& program, std::string& why) override {
        std::error_code ec;
        fs::create_directories(applications_, ec);
        const std::string entry = std::string("[Desktop Entry]\nType=Application\nName=") + kShortcutName +
                                  "\nExec=" + DesktopExec(program) + "\nNoDisplay=true\nX-KDE-Shortcuts=" +
                                  KdeShortcut(key) + "\n" + kMark + "\n";
        if (!ReplaceFile(applications_ / kDesktopFile, entry, why)) return false;
        return WriteConfig({"--key", "_launch", KdeShortcut(key)}, why);
    }

    bool Uninstall(std::string& why) override {
        if (!WriteConfig({"--key", "_launch", "--delete"}, why)) return false;
        // Only the entry that Install wrote goes: a link or a file of
        // someone else's at its name stays.
        const fs::path entry = applications_ / kDesktopFile;
        const auto text = ReadRegularFile(entry);
        if (text && text->find(std::string("\n") + kMark + "\n") != std::string::npos &&
            unlink(entry.c_str()) != 0 && errno != ENOENT) {
            why = "cannot remove " + entry.string() + ": " + ErrnoText();
            return false;
        }
        return true;
    }

    std::string Where() const override { return "System Settings, Shortcuts"; }

private:
    bool WriteConfig(std::vector<std::string> args, std::string& why) {
        args.insert(args.begin(), {write_, "--file", "kglobalshortcutsrc", "--group", "services", "--group",
                                   kDesktopFile});
        const selection::ProcessResult r = selection::RunProcess(args, {}, 10s);
        if (!r.Ok()) {
            why = write_ + " failed: " + (r.started ? r.err : std::string("it could not run"));
            return false;
        }
        return true;
    }

    std::string write_;
    std::string read_;
    fs::path config_;
    fs::path applications_;
};

}  // namespace

std::unique_ptr<Store> OpenKdeStore(std::string& why) {
    const fs::path config = XdgHome("XDG_CONFIG_HOME", ".config");
    const fs::path data = XdgHome("XDG_DATA_HOME", ".local/share");
    if (config.empty() || data.empty()) {
        why = "neither XDG_CONFIG_HOME and XDG_DATA_HOME nor HOME is set";
        return nullptr;
    }
    for (const char* version : {"6", "5"}) {
        const std::string write = std::string("kwriteconfig") + version;
        const std::string read = std::string("kreadconfig") + version;
        if (selection::ProgramInPath(write) && selection::ProgramInPath(read))
            return std::make_unique<KdeStore>(write, read, config, data / "applications");
    }
    why = "kwriteconfig6 or kwriteconfig5 is not installed (package kf6-kconfig or libkf5config-bin)";
    return nullptr;
}

}  // namespace shortcut
