// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The Desktop of GNOME and KDE Plasma on Wayland: keys and the clipboard
// through the remote desktop portal (PortalSession.h).
//
// The portal does not say which window has the focus, so terminals cannot
// be told from other windows. This uses the keys that copy and paste in
// GTK, Qt, browsers and office programs alike and that no terminal takes
// for an interrupt: Ctrl+Insert and Shift+Insert. In a terminal they copy
// nothing, so nothing is repaired and nothing is typed.
#include <chrono>

#include <fcntl.h>
#include <unistd.h>

#include "ClipboardTypes.h"
#include "CursorPositions.h"
#include "Desktop.h"
#include "PortalSession.h"
#include "cli/Posix.h"

namespace selection {
namespace {

using namespace std::chrono_literals;

constexpr auto kCopyWait = 400ms;
constexpr auto kPasteWait = 2000ms;
// The serving copy of this program gets this long to start its session,
// and then says "ok" or why not, in a few words.
constexpr auto kServerStartWait = 10s;
constexpr std::size_t kMaxAnswer = 4096;

constexpr std::uint32_t kInsert = 0xff63, kHome = 0xff50, kLeft = 0xff51;

// Runs in a child of this program, which outlives it: a session of its own
// that offers FORMATS as the clipboard until another program takes it.
// Tells the parent "ok" or the reason on REPORT.
[[noreturn]] void ServeClipboard(std::vector<std::pair<std::string, std::string>> formats, int report) {
    std::string why;
    bool clipboard = false;
    PortalSession session;
    const bool serving =
        session.Connect(clipboard, why) && session.Start(true, why) && session.Offer(std::move(formats), why);
    posix::WriteAll(report, serving ? "ok" : why);
    close(report);
    if (serving) session.ServeUntilReplaced();
    _exit(0);
}

class PortalDesktop final : public Desktop {
public:
    bool Open(std::string& why) {
        bool clipboard = false;
        if (!session_.Connect(clipboard, why)) return false;
        if (!clipboard) {
            why = "the desktop's portal has no Clipboard interface, so the selection cannot be read "
                  "(GNOME 44 or later has it)";
            return false;
        }
        return session_.Start(true, why);
    }

    bool FocusIsTerminal() override { return false; }

    bool SaveClipboard(std::string& why) override {
        saved_.clear();
        std::vector<std::string> types;
        if (!session_.ClipboardTypes(types, why)) return false;
        for (const std::string& type : types) {
            std::string bytes;
            if (!session_.ReadClipboard(type, bytes, why)) return false;
            saved_.emplace_back(type, std::move(bytes));
        }
        haveSaved_ = true;
        return true;
    }

    bool ReadSelection(std::string& text, std::string& why) override {
        text.clear();
        if (!session_.Press({{.ctrl = true, .keysym = kInsert}}, why)) return false;
        if (!session_.WaitForNewOwner(kCopyWait)) return true;  // nothing copied: nothing selected
        std::vector<std::string> types;
        if (!session_.ClipboardTypes(types, why)) return false;
        const std::string type = PreferredTextType(types);
        if (!type.empty()) return session_.ReadClipboard(type, text, why);
        why = "the selection is not text";
        return false;
    }

    bool SelectToLineStart(std::string& why) override {
        return session_.Press({{.shift = true, .keysym = kHome}}, why);
    }

    bool ReplaceSelection(std::string_view, std::string_view replacement, std::string& why) override {
        const std::string text(replacement);
        return session_.Offer({{kUtf8Text, text}, {"text/plain", text}}, why) &&
               session_.Press({{.shift = true, .keysym = kInsert}}, why) && session_.ServeOnePaste(kPasteWait, why);
    }

    bool SelectPasted(std::string_view pasted, std::string& why) override {
        return session_.Press({{.shift = true, .keysym = kLeft, .times = CursorPositions(pasted)}}, why);
    }

    bool RestoreClipboard(std::string& why) override {
        // An empty clipboard: ours, with the repaired text, ends with this
        // program's session.
        if (!haveSaved_ || saved_.empty()) return true;
        // What we offer lives only as long as a session of ours: a child
        // that outlives this run keeps it, and ends when another program
        // takes the clipboard.
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) {
            why = "could not start the program that keeps the clipboard";
            return false;
        }
        posix::UniqueFd reportIn(report[0]);
        posix::UniqueFd reportOut(report[1]);
        const posix::Detached started = posix::DetachChild();
        if (started == posix::Detached::kFailed) {
            why = "could not start the program that keeps the clipboard";
            return false;
        }
        if (started == posix::Detached::kChild) {
            // Nothing of the parent's: not its bus connection (the portal
            // would keep its session), not its output (a caller reading it
            // would wait for the child too).
            reportIn.Reset();
            close(session_.BusFd());
            ServeClipboard(std::move(saved_), reportOut.Release());
        }
        reportOut.Reset();
        std::string answer;
        posix::ReadAll(reportIn.Get(), answer, kMaxAnswer, kServerStartWait);
        if (answer == "ok") return true;
        why = "could not put the clipboard back: " + (answer.empty() ? std::string("no answer in time") : answer);
        return false;
    }

    bool SwitchLayout(KeyboardLayout, std::string& why) override {
        why = "the desktop portals give no way to switch the keyboard layout (GNOME: Super+Space, KDE: Meta+Alt+K)";
        return false;
    }

private:
    PortalSession session_;
    bool haveSaved_ = false;
    std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace

std::unique_ptr<Desktop> OpenPortalDesktop(std::string& why) {
    auto desktop = std::make_unique<PortalDesktop>();
    if (!desktop->Open(why)) return nullptr;
    return desktop;
}

}  // namespace selection
