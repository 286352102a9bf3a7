// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// The X11 backend. The selection is read from PRIMARY, which toolkits and
// terminals set to whatever is selected, and outside terminals confirmed
// with Ctrl+Insert (copy). The repair goes in through CLIPBOARD (and
// PRIMARY for terminals) and the window's own paste key, Shift+Insert,
// which GTK, Qt, browsers and terminal emulators alike take as paste. No
// key that interrupts a program (Ctrl+C) is ever sent. Keys are sent with
// XTEST, the layout switched with XKB.
//
// Giving the clipboard back: an X11 selection is served by its owner, and
// the program that owned the clipboard before cannot be made its owner
// again. So as soon as the clipboard is saved, a process detached from the
// run (the keeper, with a display connection of its own) holds the saved
// formats; at the end of the run it offers them byte for byte until another
// program takes the clipboard; if a clipboard manager runs, it is asked to
// keep a copy (SAVE_TARGETS), which also ends the keeper. A run that is
// killed half way leaves the keeper to put the clipboard back by itself.
// A clipboard that another program took during the run, with a text of its
// own, is newer than the run and is left as it is.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CursorPositions.h"
#include "Desktop.h"
#include "Terminals.h"
#include "X11Handles.h"
#include "X11Selections.h"
#include "cli/Posix.h"

namespace selection {
namespace {

using std::chrono::milliseconds;
using x11::SelectionContents;
using x11::Selections;
using x11::TargetData;

// How long the window may take to ask for the text after the paste key.
constexpr milliseconds kPasteTimeout{2000};
// How long the keys of the shortcut that started us may stay held.
constexpr milliseconds kModifierTimeout{3000};
// How long a toolkit may take to report a new selection after Shift+Home,
// and to copy after Ctrl+Insert; when nothing is selected, neither comes.
constexpr milliseconds kSelectTimeout{800};
constexpr milliseconds kCopyTimeout{800};
// How long a window gets to answer the copy key before it is probed (see
// CopySelection); one with a selection most often answers within this.
constexpr milliseconds kCopyQuick{15};
// How long a window known to show a selection (LibreOffice, which owns
// PRIMARY only while something is selected) may take to copy it: only a
// window stalled for that long misses it, and the run then stops.
constexpr milliseconds kShownCopyTimeout{5000};
// How often such a window that took the clipboard but gives no text for it
// is made to copy again.
constexpr milliseconds kRecopyInterval{500};
// The most keys sent to select the repair again, whatever its length.
constexpr std::size_t kMaxSelectKeys = 200;
// A large answer whose requestor asks for no piece in this long is given up.
constexpr milliseconds kStalledTransfer{10000};
// A terminal's selection older than this is left over, not meant now.
constexpr milliseconds kRecentSelection{60000};
// How long a run may wait for other programs before it types its first
// key: a clipboard owner that drips its data, or offers many slow formats,
// must not hold the keys back until the user is elsewhere. After that
// deadline the run stops, with nothing changed.
constexpr milliseconds kRunDeadline{1500};
// How long the keeper may take to offer the saved clipboard when asked.
constexpr milliseconds kKeeperTimeout{1000};
// How long after a killed run the window's copy, asked for by the run's
// copy key, may still come and be replaced by the keeper: on a loaded
// machine a window handles that key well after the run's own wait ends.
constexpr milliseconds kLateCopyTimeout{3000};
// How long a clipboard manager may take to look at the repair the run
// offers (and be refused it) before the paste key goes; and how often the
// run takes the clipboard back from a manager's late copy of an older text.
constexpr milliseconds kSettleTimeout{500};
constexpr int kMaxTakeBacks = 4;
// The saved clipboard's text is kept to recognise a manager's copy of it
// when no longer than this.
constexpr std::size_t kMaxKeptText = std::size_t{1} << 20;

// Whether X server time `later` comes after `earlier` (32-bit, wrapping).
bool After(Time later, Time earlier) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later - earlier)) > 0;
}

// Xlib's default handler ends the process on any error; a window that goes
// away while we answer it is not worth that.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

SelectionContents TextContents(Selections& s, std::string_view text) {
    SelectionContents contents;
    contents.owned = true;
    const Atom utf8 = s.Intern("UTF8_STRING");
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT"})
        contents.targets.push_back(TargetData{s.Intern(name), utf8, 8, std::string(text)});
    // Latin-1 only when the text is plain ASCII, the one case where it is exact.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        contents.targets.push_back(TargetData{XA_STRING, XA_STRING, 8, std::string(text)});
    return contents;
}

class X11Desktop final : public Desktop {
public:
    explicit X11Desktop(Display* display)
        : connection_(display, &XCloseDisplay), display_(display), selections_(display),
          clipboard_(selections_.Intern("CLIPBOARD")) {
        int error = 0;
        XFixesQueryExtension(display_, &fixesEvent_, &error);
        int opcode = 0;
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        XkbQueryExtension(display_, &opcode, &xkbEvent_, &error, &major, &minor);
        selections_.SetDeadline(std::chrono::steady_clock::now() + kRunDeadline);
        // Resolved once: which client and whether a terminal.
        focus_ = FocusedClient();
        x11::ClassHint hint;
        if (focus_ != None && hint.Read(display_, focus_)) {
            terminalName_ = hint.Name();
            terminal_ = TerminalKind(hint.Name()) != Terminal::Unknown ||
                        TerminalKind(hint.Class()) != Terminal::Unknown;
            // LibreOffice sets PRIMARY when a selection appears, but not as
            // it changes: what its copy key copies is what is selected.
            copyOnly_ = hint.Name().starts_with("libreoffice");
            // Kate's editor answers the copy key even with nothing
            // selected (it copies the line and moves the cursor to its
            // start), so a probe buys nothing there, and one handled after
            // that copy would be taken for the answer with the cursor
            // moved.
            copiesLine_ = hint.Name() == "kwrite" || hint.Name() == "kate";
        }
    }

    ~X11Desktop() override {
        // A keeper not told what to do sees its pipe close and acts on what
        // it finds (see RunKeeper).
        if (keeper_ >= 0) ::close(keeper_);
        if (keeperAnswer_ >= 0) ::close(keeperAnswer_);
        // With TAVRIMO_SELECTION_TIMING set, says on stderr when each step
        // began, from the display's opening.
        Step("end");
        for (const auto& [what, when] : steps_)
            std::fprintf(stderr, "timing: %7.1f ms %s\n",
                         std::chrono::duration<double, std::milli>(when - started_).count(), what);
    }

    bool FocusIsTerminal() override { return terminal_; }

    bool SaveClipboard(std::string& why) override {
        Step("save clipboard");
        if (!selections_.ReadAll(clipboard_, saved_, why)) return false;
        saved_ok_ = true;
        for (const Atom text : {selections_.Intern("UTF8_STRING"), static_cast<Atom>(XA_STRING)}) {
            const auto found = std::find_if(saved_.targets.begin(), saved_.targets.end(),
                                            [&](const TargetData& d) { return d.target == text; });
            if (found != saved_.targets.end() && !found->bytes.empty() && found->bytes.size() <= kMaxKeptText) {
                earlier_.push_back(found->bytes);
                break;
            }
        }
        // Before the clipboard is touched: from here on, whatever becomes
        // of this run, the saved clipboard outlives it.
        return !saved_.owned || StartKeeper(why);
    }

    // PRIMARY tells quickly that nothing is selected: it has no owner in the
    // focused program, or one that gives no text. But toolkits may keep
    // PRIMARY after the selection is gone (Qt does), so a text there is
    // confirmed with the copy key, Ctrl+Insert, which copies only what is
    // selected now and, unlike Ctrl+C, interrupts nothing anywhere.
    // Terminals have no keyboard selection: PRIMARY is all there is, and it
    // counts only when made recently.
    bool ReadSelection(std::string& text, std::string& why) override {
        text.clear();
        const bool first = !looked_;
        looked_ = true;
        if (focus_ == None) {
            why = "no window has the keyboard focus";
            return false;
        }
        const Window owner = XGetSelectionOwner(display_, XA_PRIMARY);
        if (x11::ClassHint hint;
            owner != None && !SameClient(owner, focus_) && hint.Read(display_, focus_) && hint.Name().starts_with("libreoffice")) {
            // Its plain X11 front-end owns the selections from a connection
            // of its own, which nothing ties to the window: its selection
            // cannot be told from one left in another program. (Its GTK 3
            // front-end owns them from the window's connection.)
            why = "LibreOffice's selection cannot be told from another program's with its plain X11 front-end; "
                  "nothing was changed (its GTK 3 front-end, libreoffice-gtk3, works)";
            return false;
        }
        // A selection left in another program is not what the user means.
        if (owner == None || !SameClient(owner, focus_)) return true;
        std::string primary;
        if (!selections_.ReadText(XA_PRIMARY, primary, why)) return false;
        if (primary.empty()) return true;
        if (FocusIsTerminal()) {
            // A whole line selected (triple click) ends in its line break,
            // which is no character of the command line.
            if (primary.back() == '\n') primary.pop_back();
            if (!SelectedRecently(XA_PRIMARY)) return true;
            if (!SelectedAfterLastInput(why)) return false;
            text = std::move(primary);
            return true;
        }
        // Only the first look may probe: later the selection is one the
        // run made (the line before the cursor, the repair), which the
        // window copies at once.
        return copyOnly_ ? CopyShownSelection(text, why, true) : CopySelection(primary, text, why, first && !copiesLine_);
    }

    bool SelectToLineStart(std::string& why) override {
        Step("Shift+Home");
        if (!ModifiersReleased(why)) return false;
        // Toolkits set PRIMARY as the selection appears; if nothing becomes
        // selected (the cursor was at the line's start), nothing comes, and
        // ReadSelection finds nothing.
        SelectAndRead(XK_Home, nullptr);
        return true;
    }

    bool ReplaceSelection(std::string_view original, std::string_view replacement, std::string& why) override {
        const bool terminal = FocusIsTerminal();
        if (terminal && original.find('\n') != std::string_view::npos) {
            why = "in a terminal, select only the text just typed on the command line, not whole lines";
            return false;
        }
        if (!ModifiersReleased(why)) return false;
        earlier_.emplace_back(original);
        // After the run's copy key, a program other than the window that
        // holds an earlier text is a manager copying every change, to wait
        // for (see Settle). Before it (a terminal), the owner is the one
        // the clipboard was saved from.
        if (const Window owner = selections_.Owner(clipboard_);
            touched_ && owner != None && !selections_.Owns(clipboard_) && !SameClient(owner, focus_)) {
            std::string held;
            std::string readWhy;
            copier_ = copier_ || (selections_.ReadText(clipboard_, held, readWhy) && Earlier(held));
        }
        const std::vector<Atom> pasteFrom =
            terminal ? std::vector<Atom>{clipboard_, XA_PRIMARY} : std::vector<Atom>{clipboard_};
        // Terminals paste PRIMARY on Shift+Insert; owning it also removes
        // the highlight of the text about to be erased.
        for (const Atom selection : pasteFrom)
            if (!Offer(selection, replacement, why)) return false;
        touched_ = true;
        offered_ = std::string(replacement);
        // Whatever took the clipboard in the meantime would be pasted.
        if (!Settle(replacement, pasteFrom, why)) return false;
        if (terminal) {
            const KeyCode backspace = XKeysymToKeycode(display_, XK_BackSpace);
            for (std::size_t i = CursorPositions(original); i > 0; --i) Press(backspace, true), Press(backspace, false);
        }
        // Every change of PRIMARY's owner from now on is the window's answer
        // to the paste: it drops or retakes PRIMARY as the selection goes.
        XFixesSelectSelectionInput(display_, selections_.window(), XA_PRIMARY, XFixesSetSelectionOwnerNotifyMask);
        selections_.HandlePending();
        Step("paste key");
        Tap(XK_Insert, XK_Shift_L);
        // Another program may take the clipboard before the window asks
        // for it: a clipboard manager keeping a copy, which then serves the
        // same text; a manager's late copy of an older text, taken back
        // here, though the window may have asked the manager already (the
        // read-back after the paste finds that); or one with a text of its
        // own, which the window would paste in place of the original.
        const auto deadline = std::chrono::steady_clock::now() + kPasteTimeout;
        bool pasted = false;
        bool takenBack = false;
        for (int takeBacks = 0;; ++takeBacks) {
            bool taken = false;
            const auto left =
                std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            pasted = left.count() > 0 && selections_.WaitFor(
                [&](const XEvent&) {
                    if (PastedIntoFocus(clipboard_) || PastedIntoFocus(XA_PRIMARY)) return true;
                    taken = !selections_.Owns(clipboard_) && (!terminal || !selections_.Owns(XA_PRIMARY));
                    return taken;
                },
                left);
            if (!pasted || !taken || StillOffered(replacement, terminal, why)) break;
            if (takeBacks == kMaxTakeBacks || !TakeBackLateCopies(replacement, pasteFrom, why)) {
                why += "; the window may have pasted that text in place of \"" + std::string(original) +
                       "\": check it";
                return false;
            }
            takenBack = true;
        }
        selections_.ServeOnlyClientOf(clipboard_, None);
        selections_.ServeOnlyClientOf(XA_PRIMARY, None);
        if (!pasted && takenBack) {
            why = "a clipboard manager took the clipboard back with an older text after Shift+Insert, and the "
                  "window did not ask for the repair within 2 s: it may have pasted that text in place of \"" +
                  std::string(original) + "\": check it";
            return false;
        }
        if (!pasted) {
            why = terminal ? "the terminal did not paste within 2 s after Shift+Insert; the selected text was "
                             "erased: it was \"" + std::string(original) + "\""
                           : "the window did not paste within 2 s after Shift+Insert";
            return false;
        }
        if (!terminal && !PasteLanded(original, why)) return false;
        return true;
    }

    // A toolkit handles each key of a selection on its own, redrawing and
    // setting PRIMARY: a hundred Shift+Left cost a GTK entry a few hundred
    // milliseconds. Most often the repair starts the line (nothing was
    // selected, so the line before the cursor was; or a whole line was), and
    // Shift+Home selects it in one key; what it selected is read back from
    // PRIMARY. Otherwise the selection is trimmed to the repair from its
    // start with Shift+Right, or, when that would take more keys, made anew
    // from the cursor with Shift+Left.
    //
    // No more than kMaxSelectKeys keys go to the window whatever the length:
    // each key costs a toolkit more the longer the text, and thousands keep
    // a window busy for minutes. A longer repair of several lines is
    // selected line by line (Shift+Home, Shift+Up a line, Shift+Right over
    // what stood before it on its first line); where that does not select
    // it (lines the window wraps), it is left unselected and the run says so.
    bool SelectPasted(std::string_view pasted, std::string& why) override {
        Step("reselect");
        if (!ModifiersReleased(why)) return false;
        const std::size_t length = CursorPositions(pasted);
        std::string line;
        if (pasted.find('\n') == std::string_view::npos && SelectAndRead(XK_Home, &line)) {
            if (line == pasted) return true;
            const std::size_t extra = CursorPositions(line) - std::min(CursorPositions(line), length);
            if (line.size() > pasted.size() && line.ends_with(pasted) && extra < length && extra <= kMaxSelectKeys) {
                RepeatWithShift(XK_Right, extra);
                return PrimaryBecomes(pasted, why);
            }
            // Right ends a selection at its right end: the cursor, after the repair.
            Tap(XK_Right, NoSymbol);
        }
        if (length <= kMaxSelectKeys) {
            RepeatWithShift(XK_Left, length);
            return PrimaryBecomes(pasted, why);
        }
        const auto breaks = static_cast<std::size_t>(std::count(pasted.begin(), pasted.end(), '\n'));
        const std::string tooLong = "the repair (" + std::to_string(length) +
                                    " characters) was not selected again: the window did not select it line by "
                                    "line, and selecting it key by key would flood the window with keys";
        if (breaks == 0 || breaks > kMaxSelectKeys) {
            why = tooLong;
            return false;
        }
        Tap(XK_Home, XK_Shift_L);
        RepeatWithShift(XK_Up, breaks);
        std::string selected;
        if (!SelectionEndsWith(pasted, selected)) {
            why = tooLong;
            return false;
        }
        const std::size_t before = CursorPositions(selected) - std::min(CursorPositions(selected), length);
        if (before > kMaxSelectKeys) {
            why = tooLong;
            return false;
        }
        RepeatWithShift(XK_Right, before);
        return PrimaryBecomes(pasted, why);
    }

    bool UndoPaste(std::string& why) override {
        if (!ModifiersReleased(why)) return false;
        Tap(XK_z, XK_Control_L);
        return true;
    }

    bool RestoreClipboard(std::string& why) override {
        Step("restore clipboard");
        selections_.ClearDeadline();  // giving the clipboard back is never cut short
        selections_.Disown(XA_PRIMARY);
        if (!touched_ || !saved_ok_) {
            TellKeeper('L');
            if (touched_) why = "it was not saved";
            return !touched_;
        }
        // A clipboard that another program took since, with a text that is
        // not one this run put there, had copied or saved (a manager's
        // copy), is newer than the run: it stays. One taken after this
        // look stays too: the keeper takes the clipboard as of now, which
        // the X server refuses once it has changed owner since.
        Time looked = CurrentTime;
        if (!selections_.ServerTime(looked, why)) {
            TellKeeper('L');
            return false;
        }
        if (!selections_.Owns(clipboard_)) {
            std::string now;
            std::string readWhy;
            if (!selections_.ReadText(clipboard_, now, readWhy) || now.empty() || (now != offered_ && !Earlier(now))) {
                TellKeeper('L');
                return true;
            }
        }
        if (!saved_.owned) {
            selections_.Disown(clipboard_);
            return true;
        }
        return KeeperRestores(looked, why);
    }

    bool SwitchLayout(KeyboardLayout target, std::string& why) override {
        const x11::KeyboardPtr keyboard(XkbAllocKeyboard());
        if (keyboard == nullptr || XkbGetControls(display_, XkbAllControlsMask, keyboard.get()) != Success ||
            XkbGetNames(display_, XkbGroupNamesMask, keyboard.get()) != Success || keyboard->names == nullptr ||
            keyboard->ctrls == nullptr) {
            why = "the X server does not tell the keyboard's layouts";
            return false;
        }
        const char* wanted = target == KeyboardLayout::Russian ? "Russian" : "English (US";
        int found = -1;
        for (int g = 0; g < keyboard->ctrls->num_groups && g < XkbNumKbdGroups && found < 0; ++g) {
            const Atom atom = keyboard->names->groups[g];
            if (atom == None) continue;
            const x11::XPtr<char> name(XGetAtomName(display_, atom));
            if (name != nullptr && std::strncmp(name.get(), wanted, std::strlen(wanted)) == 0) found = g;
        }
        if (found < 0) {
            why = std::string("the keyboard has no ") +
                  (target == KeyboardLayout::Russian ? "Russian" : "English (US)") + " layout";
            return false;
        }
        XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(found));
        XSync(display_, False);
        return true;
    }

private:
    // The top-level window of the program that has the keyboard focus: the
    // nearest window with a WM_CLASS from the focus window up. With the
    // focus following the pointer (no window manager), the window under it.
    Window FocusedClient() {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        const Window root = DefaultRootWindow(display_);
        if (focus == None) return None;
        if (focus == PointerRoot) {
            focus = root;
            for (;;) {
                Window rootReturn = None;
                Window child = None;
                int x = 0;
                int y = 0;
                int wx = 0;
                int wy = 0;
                unsigned mask = 0;
                if (XQueryPointer(display_, focus, &rootReturn, &child, &x, &y, &wx, &wy, &mask) == 0 ||
                    child == None)
                    break;
                focus = child;
            }
            if (focus == root) return None;
        }
        for (Window w = focus; w != None && w != root;) {
            if (x11::ClassHint().Read(display_, w)) return w;
            Window rootReturn = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display_, w, &rootReturn, &parent, &children, &count) == 0) break;
            const x11::XPtr<Window> freed(children);
            w = parent;
        }
        return focus;
    }

    // Windows of one client share the bits above the resource-id mask.
    bool SameClient(Window a, Window b) const {
        const unsigned long mask = x11::ResourceIdMask(display_);
        return a != None && b != None && (a & ~mask) == (b & ~mask);
    }

    // Copies the selection of the focused window with Ctrl+Insert and
    // returns it when it is `expected` (what PRIMARY holds); nothing when
    // the window copies nothing, that is, nothing is selected.
    //
    // A window with a selection copies within milliseconds; one without
    // gives no sign, and waiting out kCopyTimeout is most of a run in
    // Firefox and Chromium, which keep PRIMARY after the selection is gone.
    // So with MAY_PROBE, a window that has not copied after kCopyQuick is
    // sent a probe, Shift+Left then Shift+Right. Where nothing is selected
    // they select the character before the cursor and unselect it, and the
    // window takes PRIMARY for that character; since it handles keys in
    // order, a copy would have come first. A selection is left as it was,
    // except one whose cursor is at the text's start, which Shift+Right
    // shrinks: after a probe, a copy is checked by a second one (see
    // ProbeLeftSelection).
    bool CopySelection(const std::string& expected, std::string& text, std::string& why, bool mayProbe = false) {
        if (mayProbe)
            XFixesSelectSelectionInput(display_, selections_.window(), XA_PRIMARY, XFixesSetSelectionOwnerNotifyMask);
        if (!PressCopy(why)) return false;
        const auto sent = std::chrono::steady_clock::now();
        const auto deadline = sent + kCopyTimeout;
        bool probed = false;
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const bool probeNext = mayProbe && !probed;
            const auto until = probeNext ? std::min(deadline, sent + copyQuick_) : deadline;
            const auto left = std::chrono::duration_cast<milliseconds>(until - now);
            bool primaryTaken = false;
            const bool answered = left.count() > 0 && selections_.WaitFor(
                [&](const XEvent& e) {
                    // Another program asking for this empty clipboard is
                    // most likely a manager copying every change.
                    copier_ = copier_ || OtherClientRefused(clipboard_);
                    if (e.type != fixesEvent_ + XFixesSelectionNotify) return false;
                    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
                    if (!SameClient(notify.owner, focus_)) return false;
                    primaryTaken = probed && notify.selection == XA_PRIMARY;
                    return notify.selection == clipboard_ || primaryTaken;
                },
                left);
            if (!answered && probeNext && std::chrono::steady_clock::now() < deadline) {
                // The focus and the modifiers were checked for the copy key,
                // a moment ago.
                Tap(XK_Left, XK_Shift_L);
                Tap(XK_Right, XK_Shift_L);
                probed = true;
                Step("probe sent");
                continue;
            }
            if (!answered) {
                Step("nothing copied");
                return true;
            }
            if (primaryTaken) {
                // Nothing was selected: the window took PRIMARY for what the
                // probe selected, one character, before any copy. Chromium
                // sets PRIMARY by another way than its copy, which on a
                // loaded machine may overtake it: what the probe made of a
                // selection (one character more or less than it, or itself)
                // is not taken as that sign, and the copy is waited for.
                std::string probe;
                std::string readWhy;
                const bool read = selections_.ReadText(XA_PRIMARY, probe, readWhy);
                // Reading it handled the events that came meanwhile: a copy
                // among them shows as the window owning the clipboard.
                const bool copiedMeanwhile =
                    !selections_.Owns(clipboard_) && SameClient(selections_.Owner(clipboard_), focus_);
                if (!copiedMeanwhile) {
                    if (read && CursorPositions(probe) <= 1 && !WithinOneCharacter(probe, expected)) {
                        Step("probe answered");
                        return true;
                    }
                    continue;
                }
            }
            Step("copied");
            std::string copy;
            if (!selections_.ReadText(clipboard_, copy, why)) return false;
            offered_ = copy;  // ours to replace at the end: the run made this copy
            earlier_.push_back(copy);
            // A copy made by an earlier key, late, is not what is selected now.
            if (copy == expected) {
                if (probed && !ProbeLeftSelection(copy, why)) return false;
                text = std::move(copy);
                return true;
            }
            // Kate's editor (kwrite, kate) copies the whole line, its line
            // break included, when nothing is selected, and moves the
            // cursor to the line's start: nothing is selected, and the
            // cursor is put back at the line's end, where it was when the
            // user had just typed the line.
            if (copy.size() > 1 && copy.back() == '\n' && copy.find('\n') == copy.size() - 1) {
                Tap(XK_End, NoSymbol);
                return true;
            }
        }
    }

    // Whether `a` is `b`, or `b` with one character more or less at one end:
    // what Shift+Left or Shift+Right makes of a selection `b`.
    static bool WithinOneCharacter(std::string_view a, std::string_view b) {
        if (a.size() > b.size()) std::swap(a, b);
        if (a == b) return true;
        return (b.starts_with(a) || b.ends_with(a)) && CursorPositions(b) - CursorPositions(a) == 1;
    }

    // Takes the clipboard, empty, so that a new owner means a copy, and
    // presses the copy key, Ctrl+Insert.
    bool PressCopy(std::string& why) {
        if (!PrepareCopy(why)) return false;
        Step("copy key");
        Tap(XK_Insert, XK_Control_L);
        return true;
    }

    // All PressCopy does before the key.
    bool PrepareCopy(std::string& why) {
        if (!ModifiersReleased(why)) return false;
        // Reading back the repair: a clipboard that another program took
        // since with a text of its own is newer than the run, and is not
        // taken again.
        if (const Window owner = selections_.Owner(clipboard_);
            touched_ && owner != None && !selections_.Owns(clipboard_) && !SameClient(owner, focus_)) {
            std::string held;
            std::string readWhy;
            if (selections_.ReadText(clipboard_, held, readWhy) && !held.empty() && held != offered_ &&
                !Earlier(held)) {
                why = "another program took the clipboard during the repair, with a text of its own, which was "
                      "left to it";
                return false;
            }
        }
        if (!selections_.Own(clipboard_, SelectionContents{true, {}}, why)) return false;
        touched_ = true;
        offered_.clear();
        XFixesSelectSelectionInput(display_, selections_.window(), clipboard_, XFixesSetSelectionOwnerNotifyMask);
        // The window's copy, when it comes, is the run's doing: a run
        // killed after it leaves the keeper to replace it.
        KeeperMayReplace(focus_);
        return true;
    }

    // CopySelection for LibreOffice, which owns PRIMARY while something is
    // selected (taking and giving it up a moment after the selection
    // changes), and is asked only then, or right after keys that select:
    // there a copy that does not come is a window slower than the wait, not
    // an empty selection (taken as one, the line before the cursor would be
    // selected from the user's selection and repaired in its place). So the
    // copy is waited for up to kShownCopyTimeout, after which the run stops;
    // but when `mayGo`, a LibreOffice that has given PRIMARY up (the
    // selection went: End, say, was handled after PRIMARY was read) and
    // copies nothing within kCopyTimeout has nothing selected. Its copy is
    // what is selected.
    bool CopyShownSelection(std::string& text, std::string& why, bool mayGo) {
        if (!PrepareCopy(why)) return false;
        // LibreOffice without PRIMARY: since when, while it has not taken
        // it again. It gives PRIMARY up and takes it again around an undo,
        // so that alone is no proof that nothing is selected.
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> unselected;
        if (mayGo) {
            XFixesSelectSelectionInput(display_, selections_.window(), XA_PRIMARY, XFixesSetSelectionOwnerNotifyMask);
            XSync(display_, False);
            selections_.HandlePending();  // earlier notifications are not about this copy
            if (!SameClient(XGetSelectionOwner(display_, XA_PRIMARY), focus_)) unselected = Clock::now();
        }
        Step("copy key");
        Tap(XK_Insert, XK_Control_L);
        const auto deadline = Clock::now() + kShownCopyTimeout;
        for (;;) {
            const auto until = unselected ? std::min(deadline, *unselected + kCopyTimeout) : deadline;
            const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
            std::optional<bool> primaryHeld;
            const bool copied = left.count() > 0 && selections_.WaitFor(
                [&](const XEvent& e) {
                    copier_ = copier_ || OtherClientRefused(clipboard_);
                    if (e.type != fixesEvent_ + XFixesSelectionNotify) return false;
                    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
                    if (mayGo && notify.selection == XA_PRIMARY) primaryHeld = SameClient(notify.owner, focus_);
                    return primaryHeld.has_value() ||
                           (notify.selection == clipboard_ && SameClient(notify.owner, focus_));
                },
                left);
            if (primaryHeld) {
                if (*primaryHeld) unselected.reset();
                else if (!unselected) unselected = Clock::now();
                continue;
            }
            // No copy, and LibreOffice without PRIMARY: nothing is selected.
            if (!copied && unselected) {
                Step("nothing copied");
                return true;
            }
            if (!copied) {
                why = "the window shows a selection but did not copy it within 5 s after Ctrl+Insert";
                return false;
            }
            Step("copied");
            std::string copy;
            if (!ReadShownCopy(deadline, copy, why)) return false;
            offered_ = copy;  // ours to replace at the end: the run made this copy
            earlier_.push_back(copy);
            text = std::move(copy);
            return true;
        }
    }

    // The text of LibreOffice's copy of a selection it shows. It takes the
    // clipboard for a copy, and at times gives it up and takes it again at
    // once, refusing a request in between or leaving it unanswered (its
    // copy then read as empty, or not at all); on a loaded machine it may
    // also handle the run's taking of the clipboard after its own copy, and
    // then keep the clipboard with nothing in it. So it is asked again, and
    // made to copy again (it owns the clipboard now: nothing to race with)
    // every kRecopyInterval, until it gives a text, up to `deadline`.
    bool ReadShownCopy(std::chrono::steady_clock::time_point deadline, std::string& copy, std::string& why) {
        auto recopy = std::chrono::steady_clock::now() + kRecopyInterval;
        for (;;) {
            std::string readWhy;
            if (SameClient(selections_.Owner(clipboard_), focus_) && selections_.ReadText(clipboard_, copy, readWhy) &&
                !copy.empty())
                return true;
            if (std::chrono::steady_clock::now() >= recopy) {
                Tap(XK_Insert, XK_Control_L);
                recopy = std::chrono::steady_clock::now() + kRecopyInterval;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                why = "the window shows a selection but gave no text for its copy within 5 s after Ctrl+Insert" +
                      (readWhy.empty() ? std::string() : " (" + readWhy + ")");
                return false;
            }
            selections_.WaitFor([](const XEvent&) { return false; }, milliseconds{20});
        }
    }

    // After a probe that a copy came before: whether the window's
    // selection is still `copied`, asked with the copy key again (handled
    // after the probe). A selection whose cursor was at the text's start,
    // which the probe's Shift+Right shrank, is put back with a Shift+Left
    // and asked again.
    bool ProbeLeftSelection(const std::string& copied, std::string& why) {
        for (int tries = 0; tries < 2; ++tries) {
            if (tries > 0) {
                if (!ModifiersReleased(why)) return false;
                Tap(XK_Left, XK_Shift_L);
            }
            if (!PressCopy(why)) return false;
            std::string copy;
            const bool copiedAgain = selections_.WaitFor(
                [&](const XEvent& e) {
                    if (e.type != fixesEvent_ + XFixesSelectionNotify) return false;
                    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
                    return notify.selection == clipboard_ && SameClient(notify.owner, focus_);
                },
                kCopyTimeout);
            if (copiedAgain && !selections_.ReadText(clipboard_, copy, why)) return false;
            offered_ = copy;
            earlier_.push_back(copy);
            if (copy == copied) return true;
        }
        why = "the window was slow to answer and its selection changed meanwhile; no text was changed. Check "
              "the selection and press again";
        return false;
    }

    // Whether the owner of `selection` took it within the last minute, by
    // its TIMESTAMP; an owner that does not tell is believed.
    bool SelectedRecently(Atom selection) {
        TargetData stamp;
        std::string why;
        Time now = CurrentTime;
        if (selections_.Read(selection, selections_.Intern("TIMESTAMP"), stamp, why) != Selections::ReadResult::Ok ||
            stamp.bytes.size() < sizeof(long) || !selections_.ServerTime(now, why))
            return true;
        long since = 0;
        std::memcpy(&since, stamp.bytes.data(), sizeof since);
        const auto age = static_cast<Time>(now - static_cast<Time>(since)) & 0xFFFFFFFFu;
        return age <= kRecentSelection.count();
    }

    // Whether the terminal's selection was made after the last key pressed
    // or button pressed in it: only then can it be what was just typed
    // before the cursor; a word selected on an earlier line, then a command
    // typed, is not. GTK and Qt keep the time of that last event in
    // _NET_WM_USER_TIME (on the window _NET_WM_USER_TIME_WINDOW names, if
    // any), and the selection's owner tells when it made the selection
    // (TIMESTAMP). xterm and rxvt-unicode keep neither that time nor
    // anything else that places the selection, so there nothing is typed.
    // The keys of the shortcut that started this run do not reach the
    // terminal when the desktop takes them (a single key such as Pause);
    // the modifiers of a chord do, and make the run refuse, which is safe.
    bool SelectedAfterLastInput(std::string& why) {
        const std::string name = terminalName_.empty() ? "this terminal" : terminalName_;
        const auto refuse = [&](const std::string& reason) {
            why = reason + "; nothing was typed. Select the text just typed on the command line, then press "
                           "with no key in between";
            return false;
        };
        // Toolkits differ in which of the two windows they keep it on.
        std::optional<unsigned long> userTime = WindowProperty(focus_, "_NET_WM_USER_TIME", XA_CARDINAL);
        if (const auto named = WindowProperty(focus_, "_NET_WM_USER_TIME_WINDOW", XA_WINDOW))
            if (const auto there = WindowProperty(static_cast<Window>(*named), "_NET_WM_USER_TIME", XA_CARDINAL);
                there && (!userTime || After(static_cast<Time>(*there), static_cast<Time>(*userTime))))
                userTime = there;
        TargetData stamp;
        std::string readWhy;
        if (!userTime || selections_.Read(XA_PRIMARY, selections_.Intern("TIMESTAMP"), stamp, readWhy) !=
                             Selections::ReadResult::Ok ||
            stamp.format != 32 || stamp.bytes.size() < sizeof(long))
            return refuse(name + " does not tell whether its selection is the text just typed before the cursor "
                                 "or an older one elsewhere on the screen");
        long selected = 0;
        std::memcpy(&selected, stamp.bytes.data(), sizeof selected);
        if (After(static_cast<Time>(*userTime), static_cast<Time>(selected)))
            return refuse("the selection in " + name +
                          " was made before the last key pressed there, so it is not the text just typed");
        return true;
    }

    // The first item of the 32-bit property `name` of type `type` on
    // `window`, when it has one.
    std::optional<unsigned long> WindowProperty(Window window, const char* name, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display_, window, selections_.Intern(name), 0, 1, False, type, &actual, &format,
                               &items, &after, &value) != Success)
            return std::nullopt;
        const x11::XPtr<unsigned char> freed(value);
        if (actual != type || format != 32 || items < 1 || value == nullptr) return std::nullopt;
        return *reinterpret_cast<const unsigned long*>(value);
    }

    // Whether the clipboard (and, in a terminal, PRIMARY) is ours, or held
    // by another program with the same text (a clipboard manager keeps a
    // copy of each new clipboard and offers it itself). Otherwise a program
    // took it with a text of its own, which a paste now would put in.
    bool StillOffered(std::string_view text, bool terminal, std::string& why) {
        selections_.HandlePending();
        for (const Atom selection : {clipboard_, static_cast<Atom>(XA_PRIMARY)}) {
            if (selection == XA_PRIMARY && !terminal) continue;
            if (selections_.Owns(selection)) continue;
            std::string held;
            std::string readWhy;
            if (selections_.ReadText(selection, held, readWhy) && held == text) continue;
            why = std::string("another program took the ") + (selection == XA_PRIMARY ? "primary selection" : "clipboard") +
                  " during the repair, with a text of its own";
            return false;
        }
        return true;
    }

    // Whether `text` is one this run met before the repair: the saved
    // clipboard, the window's copy, the original selection. A program other
    // than the window that serves it is a clipboard manager, late with a
    // copy of an owner it saw earlier in the run.
    bool Earlier(std::string_view text) const {
        return !text.empty() && std::find(earlier_.begin(), earlier_.end(), text) != earlier_.end();
    }

    // Owns `selection` with `text`, served only to the focused window
    // until it has pasted.
    bool Offer(Atom selection, std::string_view text, std::string& why) {
        if (!selections_.Own(selection, TextContents(selections_, text), why)) return false;
        selections_.ServeOnlyClientOf(selection, focus_);
        return true;
    }

    // Takes back each of `selections` that another program took with an
    // earlier text of this run; false, with why, when one holds a text of
    // its own.
    bool TakeBackLateCopies(std::string_view text, const std::vector<Atom>& selections, std::string& why) {
        for (const Atom selection : selections) {
            if (selections_.Owns(selection)) continue;
            std::string held;
            std::string readWhy;
            if (!selections_.ReadText(selection, held, readWhy) || held == text) continue;
            if (!Earlier(held)) {
                why = std::string("another program took the ") +
                      (selection == XA_PRIMARY ? "primary selection" : "clipboard") +
                      " during the repair, with a text of its own";
                return false;
            }
            copier_ = true;
            if (!Offer(selection, text, why)) return false;
        }
        return true;
    }

    // Before the paste key: the repair must be what the window gets. A
    // clipboard manager copies each new clipboard and takes it with the
    // copy, and under load late: its copy of the window's copy may land
    // after the run took the clipboard with the repair, and a paste then
    // would put the original back. Such copies are taken back; once a
    // manager is known to run, the paste waits until it has looked at the
    // repair (it asks and is refused, and copies nothing), the clipboard
    // still ours, or kSettleTimeout has passed.
    bool Settle(std::string_view text, const std::vector<Atom>& selections, std::string& why) {
        const auto looked = [&] { return OtherClientRefused(clipboard_); };
        const auto lost = [&] {
            return std::any_of(selections.begin(), selections.end(),
                               [&](Atom s) { return !selections_.Owns(s); });
        };
        for (int takeBacks = 0;; ++takeBacks) {
            selections_.HandlePending();
            if (lost()) {
                if (takeBacks == kMaxTakeBacks) return StillOffered(text, selections.size() > 1, why);
                if (!TakeBackLateCopies(text, selections, why)) return false;
                continue;
            }
            if (!copier_ || looked()) return true;
            selections_.WaitFor([&](const XEvent&) { return lost() || looked(); }, kSettleTimeout);
            if (!lost()) return true;
        }
    }

    // Waits until the focused window's PRIMARY holds `text`: the keys that
    // select it are handled one by one, and the window may be read between
    // two of them. A window may keep PRIMARY and change only what it
    // serves, which no event tells, so it is asked again every 20 ms.
    bool PrimaryBecomes(std::string_view text, std::string& why) {
        if (copyOnly_) {
            // The keys are handled in order: the copy comes after them.
            std::string copy;
            if (!CopyShownSelection(copy, why, false)) return false;
            if (copy == text) return true;
            why = "the window did not show the repair selected: it copies \"" + copy + "\"";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kPasteTimeout;
        for (;;) {
            std::string primary;
            std::string readWhy;
            const Window owner = XGetSelectionOwner(display_, XA_PRIMARY);
            const bool ours = SameClient(owner, focus_);
            if (ours && selections_.ReadText(XA_PRIMARY, primary, readWhy) && primary == text) return true;
            if (std::chrono::steady_clock::now() >= deadline) {
                // What it showed last tells a slow window from one that
                // selected something else.
                why = "the window did not show the repair selected within 2 s (" +
                      (!ours ? std::string("it gave up its selection")
                             : !readWhy.empty() ? "its selection could not be read: " + readWhy
                                                : "it shows \"" + primary + "\" selected") +
                      ")";
                return false;
            }
            selections_.WaitFor([](const XEvent&) { return false; }, milliseconds{20});
        }
    }

    // Qt, GTK 3, Firefox and Chromium read a paste while they handle its
    // key, so the keys sent after it come after the paste. GTK 4 reads it
    // in the background (its request names a property of its own per
    // transfer, GDK_SELECTION_<address>), and keys sent meanwhile act
    // first: a Shift+Home would grow the selection that the paste is about
    // to replace, and the text before it would be lost. So for such a
    // reader this waits until the paste has replaced the selection, which
    // the window shows by giving up or retaking PRIMARY, or by PRIMARY no
    // longer holding `original`. Nothing more is typed when that does not
    // come in time.
    bool PasteLanded(std::string_view original, std::string& why) {
        const std::vector<Atom> into = selections_.ServedInto(clipboard_);
        const std::vector<Window> to = selections_.ServedTo(clipboard_);
        bool background = false;
        for (std::size_t i = 0; i < into.size() && i < to.size(); ++i) {
            if (!SameClient(to[i], focus_)) continue;
            const x11::XPtr<char> name(XGetAtomName(display_, into[i]));
            background = background || (name != nullptr && std::string_view(name.get()).starts_with("GDK_SELECTION_"));
        }
        if (!background) return true;
        const auto deadline = std::chrono::steady_clock::now() + kPasteTimeout;
        bool changed = false;
        for (;;) {
            selections_.WaitFor(
                [&](const XEvent& e) {
                    changed = changed || (e.type == fixesEvent_ + XFixesSelectionNotify &&
                                          reinterpret_cast<const XFixesSelectionNotifyEvent&>(e).selection == XA_PRIMARY);
                    return changed;
                },
                milliseconds{20});
            if (changed) return true;
            std::string primary;
            std::string readWhy;
            if (!SameClient(XGetSelectionOwner(display_, XA_PRIMARY), focus_) ||
                (selections_.ReadText(XA_PRIMARY, primary, readWhy) && primary != original))
                return true;
            if (std::chrono::steady_clock::now() >= deadline) {
                why = "the window asked for the paste but did not show it within 2 s; nothing more was typed. "
                      "Check its text; the selected text was \"" + std::string(original) + "\"";
                return false;
            }
        }
    }

    // Waits up to kSelectTimeout for the focused window to show a selection
    // that ends with `text`, and gives it in `selected`.
    bool SelectionEndsWith(std::string_view text, std::string& selected) {
        std::string why;
        if (copyOnly_) return CopyShownSelection(selected, why, false) && selected.ends_with(text);
        const auto deadline = std::chrono::steady_clock::now() + kSelectTimeout;
        for (;;) {
            if (SameClient(XGetSelectionOwner(display_, XA_PRIMARY), focus_) &&
                selections_.ReadText(XA_PRIMARY, selected, why) && selected.ends_with(text))
                return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            selections_.WaitFor([](const XEvent&) { return false; }, milliseconds{20});
        }
    }

    // Whether a program other than the focused window asked for what this
    // run offers in `selection`, and was refused.
    bool OtherClientRefused(Atom selection) const {
        const std::vector<Window> refused = selections_.RefusedTo(selection);
        return std::any_of(refused.begin(), refused.end(), [&](Window w) { return !SameClient(w, focus_); });
    }

    bool PastedIntoFocus(Atom selection) const {
        const std::vector<Window> served = selections_.ServedTo(selection);
        return std::any_of(served.begin(), served.end(), [&](Window w) { return SameClient(w, focus_); });
    }

    void Press(KeyCode code, bool down) { XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime); }

    // Presses and releases `key` with `modifier` (if any) held.
    void Tap(KeySym key, KeySym modifier) {
        const KeyCode modifierCode = modifier == NoSymbol ? 0 : XKeysymToKeycode(display_, modifier);
        const KeyCode code = XKeysymToKeycode(display_, key);
        if (modifierCode != 0) Press(modifierCode, true);
        Press(code, true);
        Press(code, false);
        if (modifierCode != 0) Press(modifierCode, false);
        XFlush(display_);
    }

    // Presses `key` `count` times with Shift held.
    void RepeatWithShift(KeySym key, std::size_t count) {
        const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(display_, key);
        Press(shift, true);
        for (std::size_t i = 0; i < count; ++i) Press(code, true), Press(code, false);
        Press(shift, false);
        XSync(display_, False);
    }

    // Shift+`key`, then waits for the focused window to set PRIMARY to its
    // new selection, and reads that into `selected` if given; false when
    // the window sets none within the time.
    bool SelectAndRead(KeySym key, std::string* selected) {
        XFixesSelectSelectionInput(display_, selections_.window(), XA_PRIMARY, XFixesSetSelectionOwnerNotifyMask);
        selections_.HandlePending();  // earlier notifications are not about this key
        Tap(key, XK_Shift_L);
        const bool set = selections_.WaitFor(
            [&](const XEvent& e) {
                return e.type == fixesEvent_ + XFixesSelectionNotify &&
                       reinterpret_cast<const XFixesSelectionNotifyEvent&>(e).selection == XA_PRIMARY &&
                       SameClient(reinterpret_cast<const XFixesSelectionNotifyEvent&>(e).owner, focus_);
            },
            kSelectTimeout);
        std::string why;
        return set && (selected == nullptr || selections_.ReadText(XA_PRIMARY, *selected, why));
    }

    // The shortcut that started us may still be held; its modifiers would
    // turn our keys into others (Ctrl+Shift+Home, Alt+Insert). Waits for
    // them to be released.
    // Also the last check before keys are sent: the run's deadline for
    // waiting on other programs ends with the first key, and the focus
    // must still be on the window the run started in.
    bool ModifiersReleased(std::string& why) {
        if (!typing_) {
            if (selections_.PastDeadline()) {
                why = "other programs took longer than 1.5 s to answer (the clipboard's owner, say); nothing was "
                      "typed";
                return false;
            }
            selections_.ClearDeadline();
            typing_ = true;
        }
        if (FocusedClient() != focus_) {
            why = "the keyboard focus moved to another window during the run; nothing more was typed";
            return false;
        }
        constexpr unsigned kHeld = ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;
        const auto released = [&] {
            XkbStateRec state{};
            return XkbGetState(display_, XkbUseCoreKbd, &state) == Success && (state.base_mods & kHeld) == 0;
        };
        if (released()) return true;
        XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbStateNotify, XkbModifierBaseMask, XkbModifierBaseMask);
        const bool ok = selections_.WaitFor(
            [&](const XEvent& e) {
                if (e.type != xkbEvent_) return false;
                const auto& state = reinterpret_cast<const XkbStateNotifyEvent&>(e);
                return state.xkb_type == XkbStateNotify && (state.base_mods & kHeld) == 0;
            },
            kModifierTimeout);
        if (!ok && !released()) {
            why = "keys such as Ctrl, Alt or Shift were still held after 3 s";
            return false;
        }
        return true;
    }

    // The keeper: a detached process holding the saved clipboard, told
    // through a pipe to offer it ('R'), or to leave it ('L'). A keeper
    // whose pipe closes untold (the run ended or was killed) offers it when
    // the clipboard has no owner left, and otherwise leaves it.
    bool StartKeeper(std::string& why);
    [[noreturn]] void RunKeeper(int commands, int answers, Window run);
    void TellKeeper(char command);
    // Tells the keeper that `owner` holds a copy the run asked for.
    void KeeperMayReplace(Window owner);
    // Tells the keeper to offer the saved clipboard as of server time
    // `looked`, and waits until it does.
    bool KeeperRestores(Time looked, std::string& why);

    void Step(const char* what) {
        if (timing_) steps_.emplace_back(what, std::chrono::steady_clock::now());
    }

    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    bool timing_ = std::getenv("TAVRIMO_SELECTION_TIMING") != nullptr;
    std::vector<std::pair<const char*, std::chrono::steady_clock::time_point>> steps_;
    // Closed last, after the window of selections_ is gone.
    std::unique_ptr<Display, decltype(&XCloseDisplay)> connection_;
    Display* display_;
    int fixesEvent_ = 0;
    int xkbEvent_ = 0;
    Selections selections_;
    Atom clipboard_;
    Window focus_ = None;
    std::string terminalName_;  // the focused window's WM_CLASS name
    bool terminal_ = false;
    SelectionContents saved_;
    bool saved_ok_ = false;
    bool touched_ = false;    // the clipboard was taken to paste
    bool typing_ = false;     // the first key was sent
    bool copyOnly_ = false;   // the selection is known from the copy key alone
    bool copiesLine_ = false; // the copy key copies the line when nothing is selected
    std::string offered_;     // the text the clipboard was last given by this run
    std::vector<std::string> earlier_;  // texts met before the repair (see Earlier)
    bool copier_ = false;     // a clipboard manager copying every change was seen
    bool looked_ = false;     // the selection was read once
    // TAVRIMO_SELECTION_PROBE_AT_ONCE (set by the end-to-end tests) sends
    // the probe right after the copy key, as to a window slower than
    // kCopyQuick, so that its effect on a selection is tried every time.
    milliseconds copyQuick_ = std::getenv("TAVRIMO_SELECTION_PROBE_AT_ONCE") != nullptr ? milliseconds{0} : kCopyQuick;
    int keeper_ = -1;         // the keeper's command pipe
    int keeperAnswer_ = -1;   // and its answer
};

bool X11Desktop::StartKeeper(std::string& why) {
    int commands[2] = {-1, -1};
    int answers[2] = {-1, -1};
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        for (const int fd : {commands[0], commands[1], answers[0], answers[1]})
            if (fd >= 0) ::close(fd);
        return false;
    }
    XSync(display_, False);  // nothing of this connection is left half-sent in the child's copy
    // A keeper gone early (no display connection of its own) must give
    // EPIPE to what is written to it, not end the run.
    ::signal(SIGPIPE, SIG_IGN);
    const posix::Detached started = posix::DetachChild();
    if (started == posix::Detached::kChild) RunKeeper(commands[0], answers[1], selections_.window());
    ::close(commands[0]);
    ::close(answers[1]);
    if (started == posix::Detached::kFailed) {
        why = std::string("fork: ") + std::strerror(errno);
        ::close(commands[1]);
        ::close(answers[0]);
        return false;
    }
    keeper_ = commands[1];
    keeperAnswer_ = answers[0];
    // The keeper has its own copy; this run keeps only whether there was
    // anything, and its memory goes now.
    saved_.targets = {};
    return true;
}

void X11Desktop::RunKeeper(int commands, int answers, Window run) {
    // Nothing of the run's is the keeper's to hold or use: not its display
    // connection (used only through its own), its lock or its files.
    const int low = std::min(commands, answers);
    const int high = std::max(commands, answers);
    ::close_range(3, static_cast<unsigned>(low - 1), 0);
    ::close_range(static_cast<unsigned>(low + 1), static_cast<unsigned>(high - 1), 0);
    ::close_range(static_cast<unsigned>(high + 1), ~0U, 0);
    // Connected while the run works, so that offering the clipboard again
    // at its end waits for no connection.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) ::_exit(1);
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler([](Display*) -> int { ::_exit(0); });
    Selections selections(display);
    const Atom clipboard = selections.Intern("CLIPBOARD");
    XFlush(display);
    // Commands: R (then, to the pipe's end, a server time and the run's
    // texts), L, or C and a window (whose client's copy the run made),
    // written in one write() of a few bytes, so read in one too.
    char command = 0;
    ssize_t got = 0;
    Window copied = None;
    Time looked = CurrentTime;
    for (;;) {
        while ((got = ::read(commands, &command, 1)) < 0 && errno == EINTR) {
        }
        if (got != 1 || command != 'C') break;
        if (::read(commands, &copied, sizeof copied) != static_cast<ssize_t>(sizeof copied)) got = 0;
    }
    if (got == 1 && command != 'R') ::_exit(0);
    // The run's texts, each after its length: a copy of one of them is the
    // run's doing, not a newer clipboard.
    std::vector<std::string> runTexts;
    if (got == 1) {
        std::string rest;
        if (!posix::ReadAll(commands, rest) || rest.size() < sizeof looked) ::_exit(0);
        std::memcpy(&looked, rest.data(), sizeof looked);
        for (std::size_t at = sizeof looked; at + sizeof(std::uint32_t) <= rest.size();) {
            std::uint32_t length = 0;
            std::memcpy(&length, rest.data() + at, sizeof length);
            at += sizeof length;
            if (length > rest.size() - at) break;
            runTexts.push_back(rest.substr(at, length));
            at += length;
        }
    }
    const unsigned long mask = x11::ResourceIdMask(display);
    // The client of the window the run copied from: while that window
    // lives, for the X server gives a gone client's ids to the next one.
    const auto runCopied = [&] {
        const Window owner = selections.Owner(clipboard);
        XWindowAttributes attributes;
        return copied != None && owner != None && (owner & ~mask) == (copied & ~mask) &&
               XGetWindowAttributes(display, copied, &attributes) != 0;
    };
    if (got != 1) {
        // The run ended untold, or was killed: the X server takes its
        // selections away as its connection closes, which may come a moment
        // after the pipe did. A clipboard the run held goes back to what it
        // was; one another program took is newer, and stays.
        const auto runOwns = [&] {
            const Window owner = selections.Owner(clipboard);
            return owner != None && (owner & ~mask) == (run & ~mask);
        };
        int fixesEvent = 0;
        int fixesError = 0;
        if (XFixesQueryExtension(display, &fixesEvent, &fixesError))
            XFixesSelectSelectionInput(display, selections.window(), clipboard,
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionClientCloseNotifyMask |
                                           XFixesSelectionWindowDestroyNotifyMask);
        if (runOwns()) selections.WaitFor([&](const XEvent&) { return !runOwns(); }, kKeeperTimeout);
        // Still the run's after that (a slow server): the run is gone all the same.
        if (selections.Owner(clipboard) != None && !runOwns() && !runCopied()) ::_exit(0);
    }
    std::string why;
    const auto saved = std::make_shared<const SelectionContents>(std::move(saved_));
    // As of the time the run looked (CurrentTime when it did not): a
    // program that took the clipboard since keeps it, unless what it holds
    // is a copy of one of the run's texts (a clipboard manager's).
    if (!selections.Own(clipboard, saved, why, looked)) {
        std::string held;
        if (!selections.ReadText(clipboard, held, why) || held.empty() ||
            std::find(runTexts.begin(), runTexts.end(), held) == runTexts.end() ||
            !selections.Own(clipboard, saved, why))
            ::_exit(1);
    }
    XSync(display, False);
    // Killed after its copy key went, the run may be gone before the
    // window copies: that copy, landing within kLateCopyTimeout, is the
    // run's too, and gives way to the saved clipboard again.
    if (got != 1 && copied != None &&
        selections.WaitFor([&](const XEvent&) { return runCopied(); }, kLateCopyTimeout) &&
        !selections.Own(clipboard, saved, why))
        ::_exit(1);
    [[maybe_unused]] const ssize_t told = ::write(answers, "k", 1);
    ::close(answers);
    // A clipboard manager keeps a copy when asked, and then owns the
    // clipboard, which ends this process.
    const Atom manager = selections.Intern("CLIPBOARD_MANAGER");
    if (XGetSelectionOwner(display, manager) != None)
        XConvertSelection(display, manager, selections.Intern("SAVE_TARGETS"), None, selections.window(),
                          CurrentTime);
    const auto done = [&] { return !selections.Owns(clipboard) && !selections.Transferring(); };
    while (!done()) {
        selections.WaitFor([&](const XEvent&) { return done(); }, kStalledTransfer);
        selections.DropStalledTransfers(kStalledTransfer);
    }
    ::_exit(0);
}

void X11Desktop::KeeperMayReplace(Window owner) {
    if (keeper_ < 0) return;
    char message[1 + sizeof owner] = {'C'};
    std::memcpy(message + 1, &owner, sizeof owner);
    [[maybe_unused]] const ssize_t told = ::write(keeper_, message, sizeof message);
}

void X11Desktop::TellKeeper(char command) {
    if (keeper_ < 0) return;
    [[maybe_unused]] const ssize_t told = ::write(keeper_, &command, 1);
    ::close(keeper_);
    keeper_ = -1;
}

bool X11Desktop::KeeperRestores(Time looked, std::string& why) {
    if (keeper_ < 0) {
        why = "the process keeping it is gone";
        return false;
    }
    std::string message = "R";
    message.append(reinterpret_cast<const char*>(&looked), sizeof looked);
    std::vector<std::string> texts = earlier_;
    texts.push_back(offered_);
    for (const std::string& text : texts) {
        const auto length = static_cast<std::uint32_t>(text.size());
        message.append(reinterpret_cast<const char*>(&length), sizeof length);
        message += text;
    }
    [[maybe_unused]] const bool told = posix::WriteAll(keeper_, message);
    ::close(keeper_);
    keeper_ = -1;
    // The run ends once the clipboard is offered again, so that a paste
    // right after it finds the user's clipboard.
    pollfd answer{keeperAnswer_, POLLIN, 0};
    char ok = 0;
    int ready = 0;
    while ((ready = ::poll(&answer, 1, static_cast<int>(kKeeperTimeout.count()))) < 0 && errno == EINTR) {
    }
    if (ready != 1 || ::read(keeperAnswer_, &ok, 1) != 1 || ok != 'k') {
        why = "the process keeping it did not offer it again within 1 s";
        return false;
    }
    // The keeper owns the clipboard now; what this run still offered is
    // dropped with its SelectionClear.
    selections_.HandlePending();
    return true;
}

}  // namespace

std::unique_ptr<Desktop> OpenX11Desktop(std::string& why) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        why = std::string("cannot open the X display ") + (name != nullptr ? name : "") +
              " (is the X server running and may this user connect to it?)";
        return nullptr;
    }
    XSetErrorHandler(IgnoreXError);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    const char* missing = nullptr;
    if (XTestQueryExtension(display, &event, &error, &major, &minor) == 0) missing = "XTEST";
    else if (XFixesQueryExtension(display, &event, &error) == 0) missing = "XFIXES";
    else if (int opcode = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
             XkbQueryExtension(display, &opcode, &event, &error, &xkbMajor, &xkbMinor) == 0)
        missing = "XKEYBOARD";
    if (missing != nullptr) {
        why = std::string("the X server lacks the ") + missing + " extension, which is needed to type keys";
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Desktop>(display);
}

}  // namespace selection
