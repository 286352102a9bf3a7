// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// tavrimo-fix-selection: repairs the selection, or the line before the
// cursor, in the focused window. Picks the desktop backend for the session
// and shows what went wrong on stderr and as a notification; the rest is
// FixSelection().
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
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

    std::string why;
    std::unique_ptr<selection::Desktop> desktop = OpenDesktop(why);
    if (!desktop) return Fail(why);

    const selection::FixResult result =
        selection::FixSelection(*desktop, options, selection::LastRepairPath(), selection::MonotonicNowMs());
    if (!result.message.empty()) std::cerr << kName << ": " << result.message << '\n';
    if (result.notify)
        selection::NotifyUser(result.status == selection::kExitClipboardChanged ? "Clipboard changed"
                                                                               : "Text not repaired",
                              result.message);
    return result.status;
}
