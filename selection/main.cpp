// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// tavrimo-fix-selection: repairs the selection, or the line before the
// cursor, in the focused window. Picks the desktop backend for the session
// and shows what went wrong on stderr and as a notification; the rest is
// FixSelection().
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Desktop.h"
#include "Fix.h"
#include "LastRepair.h"
#include "Notify.h"
#include "Options.h"
#include "Shortcut.h"  // shortcut/

namespace {

constexpr char kName[] = "tavrimo-fix-selection";

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The backend for this session, or null with the reason. A Wayland session
// is never driven through its X11 compatibility server: keys sent there
// reach only X11 windows, so that could type into a window the user is not
// looking at.
std::unique_ptr<selection::Desktop> OpenDesktop(std::string& why) {
    if (IsSet("WAYLAND_DISPLAY")) {
#ifdef TAVRIMO_SELECTION_WAYLAND
        std::string wlroots;
        if (auto desktop = selection::OpenWlrootsDesktop(wlroots)) return desktop;
        std::string portal;
        if (auto desktop = selection::OpenPortalDesktop(portal)) return desktop;
        why = "in this Wayland session, " + wlroots + "; and " + portal;
#else
        why = "this build of tavrimo-fix-selection has no Wayland support";
#endif
        return nullptr;
    }
    if (IsSet("DISPLAY")) return selection::OpenX11Desktop(why);
    why = "no desktop session: neither WAYLAND_DISPLAY nor DISPLAY is set";
    return nullptr;
}

// How long connecting to the display may take. A server that accepts the
// connection and then says nothing would otherwise hold the run for ever.
constexpr unsigned kConnectSeconds = 3;

// Ends the process with a message when the display has not answered in
// kConnectSeconds, from construction to destruction. Only for the time
// before anything is typed or taken: ending there loses nothing.
class ConnectDeadline {
public:
    ConnectDeadline() {
        struct sigaction action {};
        // Written now: the handler may only call what is safe in a signal.
        std::snprintf(message_, sizeof message_,
                      "%s: the display did not answer within %u s; nothing was changed\n", kName, kConnectSeconds);
        action.sa_handler = [](int) {
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message_, std::strlen(message_));
            ::_exit(selection::kExitFailed);
        };
        ::sigaction(SIGALRM, &action, &previous_);
        ::alarm(kConnectSeconds);
    }
    ~ConnectDeadline() {
        ::alarm(0);
        ::sigaction(SIGALRM, &previous_, nullptr);
    }
    ConnectDeadline(const ConnectDeadline&) = delete;
    ConnectDeadline& operator=(const ConnectDeadline&) = delete;

private:
    static inline char message_[160] = {};
    struct sigaction previous_ {};
};

int Fail(const std::string& message) {
    std::cerr << kName << ": " << message << '\n';
    selection::NotifyUser("Text not repaired", message);
    return selection::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const selection::ParseResult parsed = selection::ParseOptions(args);
    if (!parsed.error.empty()) {
        std::cerr << kName << ": " << parsed.error << "\nTry '" << kName << " --help' for more information.\n";
        return selection::kExitUsageError;
    }
    const selection::Options& options = parsed.options;
    if (options.help) {
        std::cout << selection::HelpText();
        return std::cout.flush() ? selection::kExitOk : selection::kExitFailed;
    }
    if (options.version) {
        std::cout << selection::VersionText();
        return std::cout.flush() ? selection::kExitOk : selection::kExitFailed;
    }
    if (options.installShortcut || options.uninstallShortcut) {
        // The shortcut runs this very program, by its absolute path.
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return Fail("cannot tell where this program is installed: " + ec.message());
        const std::string prefix = std::string(kName) + ": ";
        shortcut::NameProgram(kName);
        return options.installShortcut
                   ? shortcut::InstallCommand(options.shortcutKey, self.string(), options.force, prefix, std::cout,
                                              std::cerr)
                   : shortcut::UninstallCommand(self.string(), prefix, std::cout, std::cerr);
    }

    // The folder for the last repair and the lock; without one, every press
    // repairs, and the user is told that a second one will not undo.
    std::string noFolder;
    const std::string folder = selection::StateFolder(noFolder);
    selection::RunLock lock;
    std::string why;
    if (!folder.empty() && !lock.Acquire(folder, why)) {
        // A press while a run is at work (key repeat, a double launch) is
        // left out, without a notification for each repeat.
        if (lock.busy()) {
            std::cerr << kName << ": " << why << '\n';
            return selection::kExitFailed;
        }
        return Fail(why);
    }
    const std::string statePath = folder.empty() ? std::string() : selection::LastRepairPath(folder);
    const std::int64_t now = selection::MonotonicNowMs();
    if (!statePath.empty()) selection::ForgetExpiredRepair(statePath, now);

    std::unique_ptr<selection::Desktop> desktop;
    {
        // Nothing is touched yet: a display that does not answer ends the run here.
        const ConnectDeadline deadline;
        desktop = OpenDesktop(why);
    }
    if (!desktop) return Fail(why);

    selection::FixResult result = selection::FixSelection(*desktop, options, statePath, now);
    if (const auto kept = statePath.empty() ? std::nullopt : selection::LoadLastRepair(statePath);
        kept && kept->timeMs == now)
        selection::ForgetRepairWhenItExpires(statePath, *kept);
    if (folder.empty() && result.status != selection::kExitFailed) {
        if (!result.message.empty()) result.message += '\n';
        result.message += "a second press will not undo: " + noFolder;
    }
    if (!result.message.empty()) std::cerr << kName << ": " << result.message << '\n';
    if (result.notify)
        selection::NotifyUser(result.status == selection::kExitClipboardChanged ? "Clipboard changed"
                                                                               : "Text not repaired",
                              result.message);
    return result.status;
}
