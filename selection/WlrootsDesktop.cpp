// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The Desktop of wlroots compositors (sway, and others with the same two
// protocols): the clipboard and the primary selection through the
// data-control protocol (DataControl.h), keys through a virtual keyboard
// of our own (VirtualKeyboard.h). Every format the clipboard held is
// offered again at the end, served by a detached process that outlives the
// run: a Wayland clipboard lives only as long as the client offering it.
//
// The whole run has one deadline (kRunTime): every wait ends there at the
// latest, and the step that waited fails with that reason; giving the
// clipboard back is our own doing and is not held to it.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "ClipboardTypes.h"
#include "CursorPositions.h"
#include "DataControl.h"
#include "Desktop.h"
#include "SwayIpc.h"
#include "Terminals.h"
#include "VirtualKeyboard.h"
#include "WaylandHandles.h"

namespace selection {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Which = DataControl::Which;

// The run as a whole, from connecting to the last check.
constexpr auto kRunTime = 1500ms;
constexpr const char* kRunTimeText = "1.5 s";
// A clipboard format larger than this is not copied: the run refuses and
// leaves the clipboard as it was.
constexpr std::size_t kFormatLimit = std::size_t{64} << 20;
constexpr auto kHelperTimeout = 1000ms;
// How long a window gets to answer a copy key. One that has a selection
// answers in milliseconds; this is what "nothing selected" costs.
constexpr auto kCopyWait = 400ms;
// How long before a window that has not answered the copy key is probed.
constexpr auto kCopyQuick = 15ms;
// How long an owner gets to hand over one format.
constexpr auto kReadWait = 1000ms;
// How long a window gets to take a paste.
constexpr auto kPasteWait = 1000ms;
// A window that gave no sign of the paste landing (it served no primary
// selection to watch) gets this long after it read the text.
constexpr auto kPasteSettle = 100ms;

// Keysyms of the keys pressed.
constexpr std::uint32_t kC = 0x63, kV = 0x76, kInsert = 0xff63, kHome = 0xff50, kLeft = 0xff51, kRight = 0xff53,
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

ClipboardFormats TextFormats(std::string_view text) {
    ClipboardFormats formats;
    for (const char* type : kTextTypes) formats.emplace_back(type, std::string(text));
    formats.emplace_back("TEXT", std::string(text));
    formats.emplace_back("STRING", std::string(text));
    return formats;
}

class WlrootsDesktop final : public Desktop {
public:
    WlrootsDesktop(std::string swaySocket, std::unique_ptr<VirtualKeyboard> keyboard,
                   std::unique_ptr<DataControl> clipboard, Clock::time_point deadline)
        : sway_(!swaySocket.empty()), swaySocket_(std::move(swaySocket)), keyboard_(std::move(keyboard)),
          clip_(std::move(clipboard)), deadline_(deadline), started_(deadline - kRunTime) {
        keys_ = DetectKeys();
    }

    // With TAVRIMO_SELECTION_TIMING set, says on stderr how the run's time
    // was spent, then its steps (bench/selection-sway-bench.sh reads it).
    ~WlrootsDesktop() override {
        if (!timing_) return;
        const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
        std::fprintf(stderr,
                     "timing: %.1f ms in all, %.1f ms waiting for the window and compositor, %.1f ms in waits of "
                     "our own, %.1f ms of CPU\n",
                     ms(Clock::now() - started_), ms(clip_->Waited().others + compositor_), ms(clip_->Waited().own),
                     cpu);
        for (const auto& [what, when] : steps_) std::fprintf(stderr, "timing: %7.1f ms %s\n", ms(when - started_), what);
    }

    bool FocusIsTerminal() override { return keys_.terminal; }

    bool SaveClipboard(std::string& why) override {
        saved_.clear();
        const std::uint64_t changes = clip_->Changes(Which::Clipboard);
        const std::vector<std::string> types = clip_->Types(Which::Clipboard);
        for (const std::string& type : types) {
            if (IsMetaTarget(type)) continue;
            std::string bytes;
            const auto read = clip_->Read(Which::Clipboard, type, kFormatLimit, Until(kReadWait), bytes, why);
            if (read == DataControl::ReadResult::kTooLarge) {
                why = "its " + type + " format is larger than " + std::to_string(kFormatLimit >> 20) +
                      " MiB; nothing was changed";
                return false;
            }
            if (read != DataControl::ReadResult::kOk) {
                why = "could not read its " + type + " format: " + Late(why);
                return false;
            }
            saved_.emplace_back(type, std::move(bytes));
        }
        if (clip_->Changes(Which::Clipboard) != changes) {
            why = "it changed while it was being kept; nothing was changed";
            return false;
        }
        haveSaved_ = true;
        return true;
    }

    bool ReadSelection(std::string& text, std::string& why) override {
        text.clear();
        if (!keys_.refused.empty()) {
            why = keys_.refused;
            return false;
        }
        if (keys_.readPrimary) {
            // No copy key in these terminals: what they select is the
            // primary selection.
            return ReadText(Which::Primary, text, why) && SelectionAtLineEnd(text, why);
        }
        bool probed = false;
        if (!Copy(probed, why)) return false;
        if (clip_->Types(Which::Clipboard).empty()) return true;  // the window copied nothing: nothing selected
        if (probed) {
            // The copy came after the probe was sent, which moved the cursor
            // of a selection that ends at the text's start one character to
            // the right. The selection is taken once a second copy gives
            // the same as the first, after one Shift+Left that puts such a
            // cursor back where needed.
            std::string first;
            bool again = false;
            if (!ReadText(Which::Clipboard, first, why) || !Copy(again, why, false) ||
                !ReadText(Which::Clipboard, text, why))
                return false;
            if (text != first && (!Keys({{.shift = true, .keysym = kLeft}}, why) || !Copy(again, why, false) ||
                                  !ReadText(Which::Clipboard, text, why)))
                return false;
            if (text != first) {
                why = "the window was slow to answer and its selection changed meanwhile; check it and press again";
                return false;
            }
        }
        if (!probed && !ReadText(Which::Clipboard, text, why)) return false;
        if (keys_.terminal) return SelectionAtLineEnd(text, why);
        // Kate's editor copies the whole line, its line break included, when
        // nothing is selected, and moves the cursor to the line's start, so
        // that the text before the cursor is gone as well. A selection
        // would have been offered as the primary selection too; without
        // that sign a copy ending in a line break is not taken.
        if (!text.empty() && text.back() == '\n') {
            std::string primary;
            if (clip_->HasPrimary() && !ReadText(Which::Primary, primary, why)) return false;
            if (primary != text) {
                why = "the window answered the copy key with a whole line, as Kate's editor does when nothing "
                      "is selected (it also moves the cursor to the line's start): select the text to repair "
                      "first";
                return false;
            }
        }
        return true;
    }

    bool SelectToLineStart(std::string& why) override {
        if (keys_.terminal) {
            why = "a terminal has no keyboard selection: select the text with the mouse first";
            return false;
        }
        // Afterwards a window with nothing selected has nothing before the
        // cursor; a probe there (at the text's start) would leave a
        // character selected, so that copy gets the whole wait.
        selectedToLineStart_ = true;
        Step("Shift+Home");
        return Keys({{.shift = true, .keysym = kHome}}, why);
    }

    bool ReplaceSelection(std::string_view original, std::string_view replacement, std::string& why) override {
        if (PastDeadline()) {
            why = Late("nothing was changed");
            return false;
        }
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
        Step("reselect");
        if (!Keys({{.shift = true, .keysym = kLeft, .times = CursorPositions(pasted)}}, why)) return false;
        // The window selects what it holds, and offers it as the primary
        // selection; when that is the repair, the paste has landed.
        if (!PrimaryBecomes(pasted, why)) {
            if (why.empty()) why = Late("the window did not show the pasted text selected");
            return false;
        }
        return true;
    }

    bool RestoreClipboard(std::string& why) override {
        Step("restore");
        if (!haveSaved_) return true;
        if (!clip_->Offer(Which::Clipboard, saved_, false, why)) {
            why = "the compositor did not take it: " + why;
            return false;
        }
        if (saved_.empty()) return true;
        return clip_->KeepInBackground(why);
    }

    bool SwitchLayout(KeyboardLayout target, std::string& why) override {
        if (!sway_) {
            why = "this compositor has no common way to switch the keyboard layout from outside";
            return false;
        }
        const auto inputs = Sway(SwayMessage::kGetInputs, {}, why);
        if (!inputs) return false;
        const char* name = target == KeyboardLayout::Russian ? "Russian" : "English (US)";
        const auto index = SwayLayoutIndex(*inputs, name);
        if (!index) {
            why = std::string("no keyboard in sway has the layout ") + name;
            return false;
        }
        const auto r = Sway(SwayMessage::kRunCommand, "input type:keyboard xkb_switch_layout " + std::to_string(*index),
                            why);
        if (!r || !SwayCommandSucceeded(*r)) {
            why = "sway did not switch the layout" + (r ? ": " + *r : ", " + why);
            return false;
        }
        return true;
    }

private:
    // The keys the focused window takes.
    struct KeySet {
        std::string refused;  // why nothing can be done in this window
        bool terminal = false;
        bool readPrimary = false;  // no copy key: read the primary selection
        bool pastePrimary = false; // the paste key pastes the primary selection
        bool pasteReadAtOnce = false;  // the paste has landed once the window read it
        std::vector<KeyChord> copy;
        std::vector<KeyChord> paste;
    };

    KeySet DetectKeys() {
        // Other windows, and windows not known (focus unknown outside
        // sway): the keys that copy and paste in GTK, Qt, browsers and
        // office programs and that no terminal takes for an interrupt, so
        // that a terminal missing from our list gets no Ctrl+C.
        KeySet k;
        k.copy = {{.ctrl = true, .keysym = kInsert}};
        k.paste = {{.shift = true, .keysym = kInsert}};
        std::optional<std::string> app;
        if (sway_) {
            std::string why;
            if (const auto tree = Sway(SwayMessage::kGetTree, {}, why))
                app = SwayFocusedApp(*tree);
        }
        // Qt reads a paste before it takes the next key; GTK reads it in the
        // background.
        k.pasteReadAtOnce = app && app->starts_with("org.kde.");
        if (app && IsKonsole(*app)) {
            // Konsole disables its copy key while nothing is selected, and
            // the key then reaches the program in it as Ctrl+C; and its
            // selection stays where it was while the user types elsewhere.
            // Nothing tells, without a key, whether it selected the text
            // just typed.
            k.terminal = true;
            k.refused = "Konsole on Wayland cannot be asked for its selection safely (its copy key reaches "
                        "the shell as Ctrl+C when nothing is selected); repair the text with tavrimo-fix";
            return k;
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

    static bool IsKonsole(const std::string& app) {
        return app == "org.kde.konsole" || app == "konsole" || app == "org.kde.yakuake" || app == "yakuake";
    }

    // A terminal's command line is the last line it shows, and not ended
    // yet: a selection holding a line break is on an earlier line (output,
    // an old command), or spans several, and is not what was just typed.
    static bool SelectionAtLineEnd(const std::string& text, std::string& why) {
        if (text.find('\n') == std::string::npos) return true;
        why = "the terminal's selection holds a line break: select only the text just typed at the end of the "
              "command line";
        return false;
    }

    // The end of a wait of STEP, or of the run, whichever is sooner.
    Clock::time_point Until(std::chrono::milliseconds step) const { return std::min(Clock::now() + step, deadline_); }
    bool PastDeadline() const { return Clock::now() >= deadline_; }
    // WHY, or the run's deadline when that is what ended the wait.
    std::string Late(const std::string& why) const {
        if (!PastDeadline()) return why;
        return std::string("the run took longer than ") + kRunTimeText + " (" + why + ")";
    }

    // Presses CHORDS; the compositor's round trip is its time.
    bool Keys(const std::vector<KeyChord>& chords, std::string& why) {
        const auto start = Clock::now();
        const bool pressed = keyboard_->Press(chords, why);
        compositor_ += Clock::now() - start;
        return pressed;
    }
    std::optional<std::string> Sway(SwayMessage type, const std::string& payload, std::string& why) {
        const auto start = Clock::now();
        auto reply = SwayRequest(swaySocket_, type, payload, kHelperTimeout, why);
        compositor_ += Clock::now() - start;
        return reply;
    }
    void Step(const char* what) {
        if (timing_) steps_.emplace_back(what, Clock::now());
    }

    // Presses the copy key and waits for the window's answer: a change of
    // the clipboard, emptied first so that a window that copies what the
    // clipboard held already is seen too; none means nothing selected. A
    // window with a selection answers within milliseconds; one without
    // gives no sign, so after kCopyQuick it is sent a probe, Shift+Left
    // then Shift+Right, which leaves a selection as it was (but at the
    // text's start) and selects a character and unselects it where there
    // was none: the window offers that character as the primary selection,
    // and since it handles keys in order, a copy would have come first.
    // PROBED tells whether the probe was sent. Without a primary selection
    // to watch, after SelectToLineStart, and without MAY_PROBE, the wait is
    // kCopyWait.
    bool Copy(bool& probed, std::string& why, bool mayProbe = true) {
        if (!clip_->Offer(Which::Clipboard, {}, false, why)) return false;
        const std::uint64_t before = clip_->Changes(Which::Clipboard);
        Step("copy key");
        if (!Keys(keys_.copy, why)) return false;
        const auto copied = [&] {
            return clip_->Changes(Which::Clipboard) != before && !clip_->Types(Which::Clipboard).empty();
        };
        bool answered = clip_->WaitUntil(copied, Until(kCopyQuick));
        probed = false;
        if (!answered && mayProbe && !keys_.terminal && !selectedToLineStart_ && clip_->HasPrimary() &&
            !clip_->Broken()) {
            const std::uint64_t primary = clip_->Changes(Which::Primary);
            if (!Keys({{.shift = true, .keysym = kLeft}, {.shift = true, .keysym = kRight}}, why)) return false;
            probed = true;
            Step("probe sent");
            answered = clip_->WaitUntil([&] { return copied() || clip_->Changes(Which::Primary) != primary; },
                                        Until(kCopyWait));
        } else if (!answered) {
            answered = clip_->WaitUntil(copied, Until(kCopyWait));
        }
        if (clip_->Broken()) {
            why = DataControl::kBrokenText;
            return false;
        }
        if (!answered && PastDeadline()) {
            why = Late("the window did not answer the copy key");
            return false;
        }
        if (!copied()) probed = false;  // nothing selected: nothing the probe could have moved
        Step(copied() ? "copied" : "nothing copied");
        return true;
    }

    // The text WHICH offers, empty when it offers none.
    bool ReadText(Which which, std::string& text, std::string& why) {
        text.clear();
        const std::string type = PreferredTextType(clip_->Types(which));
        if (type.empty()) {
            if (clip_->Types(which).empty()) return true;
            why = "the selection is not text";
            return false;
        }
        const auto read = clip_->Read(which, type, kFormatLimit, Until(kReadWait), text, why);
        if (read == DataControl::ReadResult::kOk) return true;
        why = "could not read the selected text: " + Late(why);
        return false;
    }

    // Offers TEXT, presses the window's paste key and waits until the window
    // has taken it. A terminal gets the text for exactly one paste. Other
    // windows keep the offer until the clipboard is given back: GTK reads a
    // paste in the background and drops what it read when the offer goes
    // away before it is done.
    bool Paste(std::string_view original, std::string_view text, std::string& why) {
        const Which where = keys_.pastePrimary ? Which::Primary : Which::Clipboard;
        if (!clip_->Offer(where, TextFormats(text), keys_.terminal, why)) return false;
        // A window that served the replaced text as the primary selection
        // (GTK) stops serving it when the paste takes its place.
        std::string primary;
        const bool primaryWasOriginal = !keys_.terminal && clip_->HasPrimary() &&
                                        ReadText(Which::Primary, primary, why) && primary == original;
        why.clear();
        const std::uint64_t primaryChanges = clip_->Changes(Which::Primary);
        Step("paste key");
        if (!Keys(keys_.paste, why)) return false;
        if (!clip_->WaitUntil([&] { return clip_->Served(where) > 0; }, Until(kPasteWait))) {
            why = clip_->Broken() ? DataControl::kBrokenText : Late("the window did not take the pasted text");
            return false;
        }
        Step("paste read");
        if (keys_.terminal || keys_.pasteReadAtOnce) return true;
        // No key may reach the window before the paste has landed: one that
        // came first would move the selection the paste then replaces.
        if (primaryWasOriginal) {
            for (;;) {
                const std::uint64_t seen = clip_->Changes(Which::Primary);
                if (seen != primaryChanges) {
                    if (!ReadText(Which::Primary, primary, why)) why.clear();
                    else if (primary != original) break;
                }
                if (!clip_->WaitUntil([&] { return clip_->Changes(Which::Primary) != seen; }, Until(kPasteWait))) {
                    // A window that keeps it, or dropped the paste, is found
                    // out by the read-back that follows.
                    break;
                }
            }
        } else {
            clip_->WaitUntil([] { return false; }, Until(kPasteSettle));
        }
        if (clip_->Broken()) {
            why = DataControl::kBrokenText;
            return false;
        }
        return true;
    }

    // Whether the primary selection becomes TEXT before the paste wait ends.
    bool PrimaryBecomes(std::string_view text, std::string& why) {
        if (!clip_->HasPrimary()) {
            why = "the compositor does not show the primary selection";
            return false;
        }
        const auto deadline = Until(kPasteWait);
        for (;;) {
            const std::uint64_t seen = clip_->Changes(Which::Primary);
            std::string primary;
            if (ReadText(Which::Primary, primary, why) && primary == text) return true;
            why.clear();
            if (!clip_->WaitUntil([&] { return clip_->Changes(Which::Primary) != seen; }, deadline)) {
                if (clip_->Broken()) why = DataControl::kBrokenText;
                return false;
            }
        }
    }

    bool sway_ = false;
    bool selectedToLineStart_ = false;
    std::string swaySocket_;
    std::unique_ptr<VirtualKeyboard> keyboard_;
    std::unique_ptr<DataControl> clip_;
    Clock::time_point deadline_;
    Clock::time_point started_;
    bool timing_ = std::getenv("TAVRIMO_SELECTION_TIMING") != nullptr;
    Clock::duration compositor_{};  // in key presses and sway's IPC
    std::vector<std::pair<const char*, Clock::time_point>> steps_;
    KeySet keys_;
    bool haveSaved_ = false;
    ClipboardFormats saved_;  // format, bytes, in offered order
};

}  // namespace

std::unique_ptr<Desktop> OpenWlrootsDesktop(std::string& why) {
    const auto deadline = Clock::now() + kRunTime;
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
    auto clipboard = std::make_unique<DataControl>();
    if (!clipboard->Open(why)) return nullptr;
    auto keyboard = std::make_unique<VirtualKeyboard>();
    if (!keyboard->Open(why)) return nullptr;
    const char* swaySocket = std::getenv("SWAYSOCK");
    return std::make_unique<WlrootsDesktop>(swaySocket != nullptr ? swaySocket : "", std::move(keyboard),
                                            std::move(clipboard), deadline);
}

}  // namespace selection
