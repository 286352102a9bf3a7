// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "typing/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Keys.h"

namespace typing {
namespace {

// Folds only ASCII A to Z, so the result does not depend on the locale and the bytes of UTF-8
// characters pass unchanged. Names in other scripts therefore match only in the same case.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An unrecognised word, or an empty value, gives nullopt rather than false, so ParseSettings can
// report it.
std::optional<bool> ParseBool(std::string_view value) {
    const std::string v = Lower(value);
    if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
    if (v == "false" || v == "no" || v == "off" || v == "0") return false;
    return std::nullopt;
}

std::vector<std::string> SplitList(std::string_view value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test is <= because start may equal the size, after a final ';' or for an empty value;
    // that pass yields an empty item, which is dropped. For "a;b", start goes 0, 2, 4 and the loop
    // ends before substr could throw.
    while (start <= value.size()) {
        const std::size_t semi = std::min(value.find(';', start), value.size());
        const std::string_view item = Trim(value.substr(start, semi - start));
        if (!item.empty()) out.emplace_back(item);
        start = semi + 1;
    }
    return out;
}

const char* FormatBool(bool b) { return b ? "true" : "false"; }

}  // namespace

// An application that reported no name matches no entry, and both sides are lowered, so the list
// can keep the user's spelling.
bool Settings::IsOffApp(std::string_view application) const {
    if (application.empty()) return false;
    const std::string app = Lower(application);
    return std::any_of(offApps.begin(), offApps.end(),
                       [&](const std::string& off) { return Lower(off) == app; });
}

std::string DescribeProblem(const std::string& path, const SettingsProblem& problem) {
    return path + (problem.line > 0 ? ":" + std::to_string(problem.line) : std::string()) + ": " + problem.message;
}

// Starts from a default Settings and overwrites one field per good line, so keys the text lacks
// keep their defaults. Problems are appended, never fatal.
Settings ParseSettings(std::string_view text, std::vector<SettingsProblem>& problems) {
    Settings s;
    std::size_t lineNo = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank lines and comments are skipped, so the number matches what an
        // editor shows.
        ++lineNo;
        // '#' starts a comment only at the front of a line; after a value it is part of that
        // value.
        if (line.empty() || line.front() == '#') continue;
        // The first '=' divides the line, so "off-apps = a=b" gives the value "a=b".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            problems.push_back({lineNo, "'" + std::string(line) + "' is not of the form key = value"});
            continue;
        }
        const std::string key = Lower(Trim(line.substr(0, eq)));
        const std::string_view value = Trim(line.substr(eq + 1));
        const auto bad = [&](const std::string& why) {
            problems.push_back({lineNo, key + ": " + why + "; the default is used"});
        };
        if (key == "correct-as-you-type" || key == "terminals") {
            const std::optional<bool> b = ParseBool(value);
            // The conditional yields the field itself, not a copy, so the assignment lands in s.
            if (!b) bad("'" + std::string(value) + "' is not true or false");
            else (key == "terminals" ? s.terminals : s.correctAsYouType) = *b;
        } else if (key == "toggle-key" || key == "layout-key") {
            std::string why;
            const std::optional<KeyCombo> combo = ParseKeyCombo(value, why);
            if (!combo) bad(why);
            else (key == "toggle-key" ? s.toggleKey : s.layoutKey) = *combo;
        } else if (key == "off-apps") {
            // Replaces the whole list; an empty value clears it.
            s.offApps = SplitList(value);
        } else {
            problems.push_back({lineNo, "unknown key '" + key + "' (ignored)"});
        }
    }
    return s;
}

// The key names must stay those ParseSettings compares with, or saved values would come back as
// unknown keys.
std::string FormatSettings(const Settings& s) {
    std::string apps;
    for (const std::string& app : s.offApps) apps += (apps.empty() ? "" : ";") + app;
    std::ostringstream out;
    out << "# Tavrimo: correction as you type. Lines are key = value; '#' starts a comment.\n"
        << "# Correct words typed on the wrong layout while typing (true or false).\n"
        << "correct-as-you-type = " << FormatBool(s.correctAsYouType) << '\n'
        << "# The key that turns correction on and off (modifiers Ctrl, Alt, Shift, Super, then a key).\n"
        << "toggle-key = " << FormatKeyCombo(s.toggleKey) << '\n'
        << "# The key that switches between the English and the Russian layout.\n"
        << "layout-key = " << FormatKeyCombo(s.layoutKey) << '\n'
        << "# Correct in terminals too (true or false).\n"
        << "terminals = " << FormatBool(s.terminals) << '\n'
        << "# Applications where correction stays off: ids or program names, separated by ';'.\n"
        << "off-apps = " << apps << '\n';
    return out.str();
}

// An empty function means the process environment. The result is empty when neither variable holds
// an absolute path; LoadSettings then gives the defaults and SaveSettings refuses.
std::string SettingsPath(const std::function<const char*(const char*)>& getenv) {
    const auto get = [&](const char* name) -> std::string {
        const char* v = getenv ? getenv(name) : std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    const std::string config = get("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/') return config + "/tavrimo/tavrimo.conf";
    const std::string home = get("HOME");
    if (!home.empty() && home.front() == '/') return home + "/.config/tavrimo/tavrimo.conf";
    return {};
}

Settings LoadSettings(const std::string& path, std::vector<SettingsProblem>& problems) {
    if (path.empty()) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist yet is normal and gives the defaults silently.
        if (errno != ENOENT) problems.push_back({0, std::string(std::strerror(errno)) + "; the defaults are used"});
        return {};
    }
    struct stat st {};
    std::string text;
    std::string error;
    // Asks about the open descriptor, so the answer concerns the very file that is read below.
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
    } else {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A read interrupted by a signal has failed without reaching the end, so it is tried
            // again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = std::strerror(errno);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // Text read before an error is dropped, so half a file is never taken for the settings.
    if (!error.empty()) {
        problems.push_back({0, error + "; the defaults are used"});
        return {};
    }
    return ParseSettings(text, problems);
}

bool SaveSettings(const std::string& path, const Settings& settings, std::string& why) {
    if (path.empty()) {
        why = "no settings folder: neither XDG_CONFIG_HOME nor HOME is set";
        return false;
    }
    // Create the folders along the path (mkdir -p).
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        // Starting the search at 1 skips the root slash: "/a/b/c.conf" makes "/a", then "/a/b",
        // and leaves the file name alone.
        const std::string dir = path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            why = dir + ": " + std::strerror(errno);
            return false;
        }
    }
    // The new text goes to a file in the same folder, so the rename stays within one folder and a
    // failed write leaves the old settings in place.
    const std::string temp = path + ".new";
    const std::string text = FormatSettings(settings);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushed before the test, since a full disk may show only when the buffer is written out.
        out.flush();
        if (!out) {
            why = temp + ": could not be written";
            std::remove(temp.c_str());
            return false;
        }
    }
    // The stream's block has ended, so the file is closed; rename then replaces the old file in
    // one step, and a reader sees either the old or the new text.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        why = path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace typing
