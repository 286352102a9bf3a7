// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Xfce: shortcuts in xfconf's channel xfce4-keyboard-shortcuts, through
// xfconf-query (each value an argument of its own, never spliced into a
// line). A command's shortcut is the property /commands/custom/<KEY>, its
// value the command; the window manager's are under /xfwm4/custom/. Ours is
// the one whose command runs tavrimo-fix-selection.
#include <chrono>
#include <filesystem>
#include <utility>

#include "Process.h"
#include "Quote.h"
#include "Store.h"

namespace shortcut {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChannel = "xfce4-keyboard-shortcuts";
constexpr std::string_view kCommands = "/commands/custom/";
constexpr std::string_view kWindowManager = "/xfwm4/custom/";

struct Property {
    std::string name;
    std::string value;
};

bool RunsUs(const std::string& command) {
    const auto program = FirstShellWord(command);
    return program && std::filesystem::path(*program).filename() == kProgramName;
}

class XfceStore final : public Store {
public:
    bool Installed(std::optional<Key>& key, std::string& why) override {
        key.reset();
        std::vector<Property> properties;
        if (!List(properties, why)) return false;
        for (const Property& p : properties)
            if (IsOurs(p)) {
                key = ParseAccelerator(std::string_view(p.name).substr(kCommands.size()));
                if (key) break;
            }
        return true;
    }

    std::vector<std::string> Holders(const Key& key) override {
        std::vector<std::string> holders;
        std::vector<Property> properties;
        std::string ignored;
        if (!List(properties, ignored)) return holders;
        for (const Property& p : properties) {
            std::string_view name = p.name;
            if (IsOurs(p) || p.value.empty()) continue;
            if (name.starts_with(kCommands)) name.remove_prefix(kCommands.size());
            else if (name.starts_with(kWindowManager)) name.remove_prefix(kWindowManager.size());
            else continue;
            // A command's key is the property's name: --force replaces it.
            if (ParseAccelerator(name) == key)
                holders.push_back("'" + p.value + "' (Xfce " + p.name +
                                  (p.name.starts_with(kCommands) ? ", which --force replaces)" : ")"));
        }
        return holders;
    }

    bool Install(const Key& key, const std::string& program, std::string& why) override {
        if (!Uninstall(why)) return false;
        const std::string property = std::string(kCommands) + XfceAccelerator(key);
        return Query({"-p", property, "-n", "-t", "string", "-s", ShellWord(program)}, nullptr, why);
    }

    bool Uninstall(std::string& why) override {
        std::vector<Property> properties;
        if (!List(properties, why)) return false;
        for (const Property& p : properties)
            if (IsOurs(p) && !Query({"-p", p.name, "-r"}, nullptr, why)) return false;
        return true;
    }

    std::string Where() const override { return "Settings, Keyboard, Application Shortcuts"; }

private:
    // Runs xfconf-query on the channel; its output on OUT.
    static bool Query(std::vector<std::string> args, std::string* out, std::string& why) {
        args.insert(args.begin(), {"xfconf-query", "-c", kChannel});
        const selection::ProcessResult r = selection::RunProcess(args, {}, 10s);
        if (!r.Ok()) {
            why = "xfconf-query failed: " + (r.err.empty() ? std::string("no message") : r.err);
            while (!why.empty() && why.back() == '\n') why.pop_back();
            return false;
        }
        if (out != nullptr) *out = r.out;
        return true;
    }

    // Every property of the channel with its value. The listing pads each
    // name (which holds no space: xfconf allows none) to one width; the
    // value of a command is read again by itself, exactly.
    static bool List(std::vector<Property>& properties, std::string& why) {
        std::string listing;
        if (!Query({"-l", "-v"}, &listing, why)) return false;
        size_t start = 0;
        for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = listing.substr(start, end - start);
            const size_t space = line.find(' ');
            Property p{line.substr(0, space), {}};
            const size_t valueAt = space == std::string::npos ? space : line.find_first_not_of(' ', space);
            if (valueAt != std::string::npos) p.value = line.substr(valueAt);
            if (p.name.starts_with(kCommands)) {
                std::string exact;
                if (!Query({"-p", p.name}, &exact, why)) return false;
                if (!exact.empty() && exact.back() == '\n') exact.pop_back();
                p.value = std::move(exact);
            }
            properties.push_back(std::move(p));
        }
        return true;
    }

    static bool IsOurs(const Property& p) { return p.name.starts_with(kCommands) && RunsUs(p.value); }
};

}  // namespace

std::unique_ptr<Store> OpenXfceStore(std::string& why) {
    if (!selection::ProgramInPath("xfconf-query")) {
        why = "xfconf-query is not installed (package xfconf)";
        return nullptr;
    }
    return std::make_unique<XfceStore>();
}

}  // namespace shortcut
