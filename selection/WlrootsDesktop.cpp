// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The Desktop of wlroots compositors (sway, and others with the same two
// protocols): the clipboard through wl-clipboard (wl-paste, wl-copy), which
// speaks the data-control protocol, and keys through a virtual keyboard of
// our own (VirtualKeyboard.h). wl-copy stays outside this program on
// purpose: a Wayland clipboard lives only as long as the client offering
// it, so whatever we put back there has to be served by a process that
// outlives us, which is what wl-copy is.
//
// Before using wl-clipboard it checks that the compositor has data-control:
// without it wl-paste would fall back to stealing the focus with a window
// of its own.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "ClipboardTypes.h"
#include "CursorPositions.h"
#include "Desktop.h"
#include "Process.h"
#include "SwayIpc.h"
#include "Terminals.h"
#include "VirtualKeyboard.h"
#include "WaylandHandles.h"

namespace selection {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kHelperTimeout = 2000ms;
// How long a window gets to answer a copy key. One that has a selection
// answers in milliseconds; this is what "nothing selected" costs.
constexpr auto kCopyWait = 400ms;
// How long a window gets to take a paste.
constexpr auto kPasteWait = 2000ms;
constexpr auto kPasteSettle = 150ms;

// Keysyms of the keys pressed.
constexpr std::uint32_t kC = 0x63, kV = 0x76, kInsert = 0xff63, kHome = 0xff50, kLeft = 0xff51,
                        kBackSpace = 0xff08;

// Which interfaces the compositor offers, from its registry.
std::set<std::string> WaylandGlobals(std::string& why) {
    std::set<std::string> globals;
    const wayland::DisplayPtr display(wl_display_connect(nullptr));
    if (display == nullptr) {
        why = "cannot connect to the Wayland compositor that WAYLAND_DISPLAY names";
        return globals;
    }
    const wayland::RegistryPtr registry(wl_display_get_registry(display.get()));
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            static_cast<std::set<std::string>*>(data)->insert(interface);
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry.get(), &listener, &globals);
    if (wl_display_roundtrip(display.get()) < 0) why = "the Wayland compositor closed the connection";
    return globals;
}

class WlrootsDesktop final : public Desktop {
public:
    WlrootsDesktop(bool sway, std::unique_ptr<VirtualKeyboard> keyboard)
        : sway_(sway), keyboard_(std::move(keyboard)) {
        keys_ = DetectKeys();
    }

    bool FocusIsTerminal() override { return keys_.terminal; }

    bool SaveClipboard(std::string& why) override {
        saved_.clear();
        std::vector<std::string> types;
        if (!ListTypes(false, types, why)) return false;
        for (const std::string& type : types) {
            if (IsMetaTarget(type)) continue;
            const ProcessResult r = RunProcess({"wl-paste", "--no-newline", "--type", type}, {}, kHelperTimeout);
            if (!r.Ok()) {
                why = "could not read the clipboard's " + type + " format: " + Reason(r);
                return false;
            }
            saved_.emplace_back(type, r.out);
        }
        haveSaved_ = true;
        return true;
    }

    bool ReadSelection(std::string& text, std::string& why) override {
        text.clear();
        if (keys_.readPrimary) {
            // No copy key in these terminals: what they select is the
            // primary selection.
            const ProcessResult r = RunProcess({"wl-paste", "--primary", "--no-newline", "--type", "text"}, {}, kHelperTimeout);
            if (r.Ok()) text = r.out;
            return true;
        }
        if (!ClearClipboard(why) || !Keys(keys_.copy, why)) return false;
        std::vector<std::string> types;
        if (!WaitForTypes(kCopyWait, types, why)) return false;
        if (types.empty()) return true;  // the window copied nothing: nothing selected
        const std::string type = PreferredTextType(types);
        if (type.empty()) {
            why = "the selection is not text";
            return false;
        }
        const ProcessResult r = RunProcess({"wl-paste", "--no-newline", "--type", type}, {}, kHelperTimeout);
        if (!r.Ok()) {
            why = "could not read the copied selection: " + Reason(r);
            return false;
        }
        text = r.out;
        return true;
    }

    bool SelectToLineStart(std::string& why) override {
        if (keys_.terminal) {
            why = "a terminal has no keyboard selection: select the text with the mouse first";
            return false;
        }
        return Keys({{.shift = true, .keysym = kHome}}, why);
    }

    bool ReplaceSelection(std::string_view original, std::string_view replacement, std::string& why) override {
        if (keys_.terminal && !original.empty() &&
            !Keys({{.keysym = kBackSpace, .times = CursorPositions(original)}}, why))
            return false;
        return Paste(original, replacement, why);
    }

    bool SelectPasted(std::string_view pasted, std::string& why) override {
        if (keys_.terminal) {
            why = "a terminal cannot select from the keyboard";
            return false;
        }
        if (!Keys({{.shift = true, .keysym = kLeft, .times = CursorPositions(pasted)}}, why)) return false;
        // The window selects what it holds; when that is the repair, the
        // paste has landed and its offer can go.
        const bool landed = PrimaryBecomes(pasted, kPasteWait);
        pasteServer_.reset();
        if (!landed) {
            why = "the window did not show the pasted text selected";
            return false;
        }
        return true;
    }

    bool RestoreClipboard(std::string& why) override {
        pasteServer_.reset();
        if (!haveSaved_) return true;
        if (saved_.empty()) return ClearClipboard(why);
        // wl-copy offers one format (with the usual names of plain text when
        // it is text). That is all of it when every format held the same
        // bytes, as the names of one plain text do.
        const auto preferred = std::find_if(saved_.begin(), saved_.end(),
                                            [](const auto& f) { return f.first == kUtf8Text; });
        const auto& [type, bytes] = preferred != saved_.end() ? *preferred : saved_.front();
        // wl-copy leaves a copy of itself serving the clipboard: its output
        // goes nowhere, so that waiting for it does not wait for that copy.
        BackgroundProcess copy;
        if (!copy.Start({"wl-copy", "--type", type}, bytes) || !copy.WaitSucceeded(kHelperTimeout)) {
            why = "could not put the clipboard back: wl-copy failed";
            return false;
        }
        std::vector<std::string> lost;
        for (const auto& [otherType, otherBytes] : saved_)
            if (otherBytes != bytes) lost.push_back(otherType);
        if (!lost.empty()) {
            why = "the clipboard held " + std::to_string(saved_.size()) + " formats; only " + type +
                  " could be put back, these are lost:";
            for (const auto& t : lost) why += " " + t;
            return false;
        }
        return true;
    }

    bool SwitchLayout(KeyboardLayout target, std::string& why) override {
        if (!sway_) {
            why = "this compositor has no common way to switch the keyboard layout from outside";
            return false;
        }
        const ProcessResult inputs = RunProcess({"swaymsg", "-t", "get_inputs", "-r"}, {}, kHelperTimeout);
        const char* name = target == KeyboardLayout::Russian ? "Russian" : "English (US)";
        const auto index = inputs.Ok() ? SwayLayoutIndex(inputs.out, name) : std::nullopt;
        if (!index) {
            why = std::string("no keyboard in sway has the layout ") + name;
            return false;
        }
        const ProcessResult r = RunProcess(
            {"swaymsg", "input", "type:keyboard", "xkb_switch_layout", std::to_string(*index)}, {}, kHelperTimeout);
        if (!r.Ok()) {
            why = "sway did not switch the layout: " + Reason(r);
            return false;
        }
        return true;
    }

private:
    // The keys the focused window takes.
    struct KeySet {
        bool terminal = false;
        bool readPrimary = false;  // no copy key: read the primary selection
        bool pastePrimary = false; // the paste key pastes the primary selection
        std::vector<KeyChord> copy;
        std::vector<KeyChord> paste;
    };

    KeySet DetectKeys() const {
        // Other windows, and windows not known (focus unknown outside
        // sway): the keys that copy and paste in GTK, Qt, browsers and
        // office programs and that no terminal takes for an interrupt, so
        // that a terminal missing from our list gets no Ctrl+C.
        KeySet k;
        k.copy = {{.ctrl = true, .keysym = kInsert}};
        k.paste = {{.shift = true, .keysym = kInsert}};
        std::optional<std::string> app;
        if (sway_) {
            const ProcessResult tree = RunProcess({"swaymsg", "-t", "get_tree", "-r"}, {}, kHelperTimeout);
            if (tree.Ok()) app = SwayFocusedApp(tree.out);
        }
        switch (app ? TerminalKind(*app) : Terminal::Unknown) {
            case Terminal::Unknown:
                break;
            case Terminal::CtrlShift:
                k.terminal = true;
                k.copy = {{.ctrl = true, .shift = true, .keysym = kC}};
                k.paste = {{.ctrl = true, .shift = true, .keysym = kV}};
                break;
            case Terminal::PrimaryOnly:
                k.terminal = true;
                k.readPrimary = true;
                k.pastePrimary = true;
                k.copy.clear();
                break;
        }
        return k;
    }

    static std::string Reason(const ProcessResult& r) {
        if (!r.started) return "the helper program could not be started";
        if (r.timedOut) return "no answer in time";
        std::string err = r.err;
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        return err.empty() ? "exit status " + std::to_string(r.exitCode) : err;
    }

    bool Keys(const std::vector<KeyChord>& chords, std::string& why) {
        return keyboard_->Press(chords, why);
    }

    static bool ListTypes(bool primary, std::vector<std::string>& types, std::string& why) {
        types.clear();
        std::vector<std::string> argv{"wl-paste", "--list-types"};
        if (primary) argv.push_back("--primary");
        const ProcessResult r = RunProcess(argv, {}, kHelperTimeout);
        if (!r.started || r.timedOut) {
            why = "could not list the clipboard's formats: " + Reason(r);
            return false;
        }
        if (r.exitCode != 0) return true;  // "No selection": an empty clipboard
        size_t start = 0;
        while (start < r.out.size()) {
            const size_t end = r.out.find('\n', start);
            const std::string line = r.out.substr(start, end - start);
            if (!line.empty()) types.push_back(line);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return true;
    }

    // Waits until the clipboard offers something, or TIMEOUT passes (TYPES
    // then empty). wl-paste has no way to wait for a change without taking
    // the data, which would use up a paste-once offer, so this asks again
    // every few milliseconds.
    static bool WaitForTypes(std::chrono::milliseconds timeout, std::vector<std::string>& types, std::string& why) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (!ListTypes(false, types, why)) return false;
            if (!types.empty() || Clock::now() >= deadline) return true;
            std::this_thread::sleep_for(5ms);
        }
    }

    static bool ClearClipboard(std::string& why) {
        const ProcessResult r = RunProcess({"wl-copy", "--clear"}, {}, kHelperTimeout);
        if (!r.Ok()) why = "could not clear the clipboard: " + Reason(r);
        return r.Ok();
    }

    // Offers TEXT, presses the window's paste key and waits until the window
    // has taken it. A terminal gets the text for exactly one paste: wl-copy
    // ends when it has been read. Other windows keep the offer until the
    // repair is reselected (SelectPasted) or the clipboard restored: GTK
    // reads a paste in the background and drops what it read when the offer
    // goes away before it is done, so an offer that ends with its first
    // read can lose the paste.
    bool Paste(std::string_view original, std::string_view text, std::string& why) {
        std::vector<std::string> copy{"wl-copy", "--foreground", "--type", kUtf8Text};
        if (keys_.terminal) copy.insert(copy.begin() + 2, "--paste-once");
        if (keys_.pastePrimary) copy.insert(copy.begin() + 1, "--primary");
        else if (!ClearClipboard(why)) return false;
        auto server = std::make_unique<BackgroundProcess>();
        if (!server->Start(copy, text)) {
            why = "wl-copy could not be started";
            return false;
        }
        // The paste key only once the text is on offer.
        const auto deadline = Clock::now() + kHelperTimeout;
        for (std::vector<std::string> types;;) {
            if (!ListTypes(keys_.pastePrimary, types, why)) return false;
            if (std::find(types.begin(), types.end(), kUtf8Text) != types.end()) break;
            if (Clock::now() >= deadline) {
                why = "wl-copy did not offer the text";
                return false;
            }
            std::this_thread::sleep_for(2ms);
        }
        if (!Keys(keys_.paste, why)) return false;
        if (keys_.terminal) {
            if (!server->WaitSucceeded(kPasteWait)) {
                why = "the window did not take the pasted text";
                return false;
            }
            return true;
        }
        // No key may reach the window before the paste has landed: one that
        // came first would move the selection the paste then replaces. A
        // window that served the replaced text as the primary selection
        // (GTK) stops serving it when the paste takes its place, and that
        // is waited for (at most kPasteWait: a window that keeps it, or
        // dropped the paste, is found out by the read-back that follows).
        // For a window that served no primary selection there is no sign,
        // and it gets a moment to read the paste.
        pasteServer_ = std::move(server);
        if (PrimaryIs(original)) {
            const auto landed = Clock::now() + kPasteWait;
            while (PrimaryIs(original) && Clock::now() < landed) std::this_thread::sleep_for(10ms);
        } else {
            std::this_thread::sleep_for(kPasteSettle);
        }
        return true;
    }

    static bool PrimaryIs(std::string_view text) {
        const ProcessResult r = RunProcess({"wl-paste", "--primary", "--no-newline"}, {}, kHelperTimeout);
        return r.Ok() && r.out == text;
    }

    // Whether the primary selection is TEXT, within TIMEOUT.
    static bool PrimaryBecomes(std::string_view text, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const ProcessResult r = RunProcess({"wl-paste", "--primary", "--no-newline"}, {}, kHelperTimeout);
            if (r.Ok() && r.out == text) return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
    }

    bool sway_ = false;
    std::unique_ptr<BackgroundProcess> pasteServer_;  // the repair on offer until it is reselected
    std::unique_ptr<VirtualKeyboard> keyboard_;
    KeySet keys_;
    bool haveSaved_ = false;
    std::vector<std::pair<std::string, std::string>> saved_;  // format, bytes, in offered order
};

}  // namespace

std::unique_ptr<Desktop> OpenWlrootsDesktop(std::string& why) {
    if (std::getenv("WAYLAND_DISPLAY") == nullptr) {
        why = "not a Wayland session (WAYLAND_DISPLAY is unset)";
        return nullptr;
    }
    std::string connectWhy;
    const std::set<std::string> globals = WaylandGlobals(connectWhy);
    if (!connectWhy.empty()) {
        why = connectWhy;
        return nullptr;
    }
    std::vector<std::string> missing;
    if (!globals.contains("zwlr_data_control_manager_v1"))
        missing.push_back("the compositor lets no program reach the clipboard (data-control protocol)");
    if (!globals.contains("zwp_virtual_keyboard_manager_v1"))
        missing.push_back("the compositor offers no virtual keyboard (virtual-keyboard protocol)");
    if (!missing.empty()) {
        why = missing.front();
        if (missing.size() > 1) why += ", and " + missing.back();
        why += " (sway and other wlroots compositors have both)";
        return nullptr;
    }
    if (!ProgramInPath("wl-paste") || !ProgramInPath("wl-copy")) {
        why = "install wl-clipboard (sudo apt install wl-clipboard)";
        return nullptr;
    }
    auto keyboard = std::make_unique<VirtualKeyboard>();
    if (!keyboard->Open(why)) return nullptr;
    const bool sway = std::getenv("SWAYSOCK") != nullptr && ProgramInPath("swaymsg");
    return std::make_unique<WlrootsDesktop>(sway, std::move(keyboard));
}

}  // namespace selection
