// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// What tavrimo-fix-selection needs from a desktop session, one implementation
// a platform (X11; Wayland compositors with the data-control and
// virtual-keyboard protocols; the desktop portals). The repair itself
// (Repair.h) knows none of them and is tested over a fake.
//
// Every step acts on the window that has the keyboard focus. A step that
// fails returns false and says why in `why`, one sentence for the user
// ("the clipboard owner did not answer within 1 s"); the caller stops there,
// restores the clipboard, and tells the user. Nothing is typed or pasted
// unless the step before it succeeded.
//
// The order of a run:
//   SaveClipboard, ReadSelection [, SelectToLineStart, ReadSelection],
//   ReplaceSelection, SelectPasted, ReadSelection [, UndoPaste,
//   ReadSelection], SwitchLayout, RestoreClipboard.
// The ReadSelection after SelectPasted is the check that the window holds
// the repair where the original was; terminals, which cannot select from
// the keyboard, skip both, and their check is that they took the paste.
// RestoreClipboard is called last, after a successful SaveClipboard,
// whatever happened in between; nothing is asked of the Desktop after it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace selection {

// A keyboard layout to make active after a repair.
enum class KeyboardLayout {
    Russian,  // after a repair into Cyrillic
    English,  // after a repair into Latin letters (the US layout)
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // Whether the focused window is a terminal emulator, where Ctrl+C and
    // Ctrl+V mean something else and keyboard selection does not exist.
    virtual bool FocusIsTerminal() = 0;

    // Keeps every format the clipboard offers (plain text, rich text, images,
    // file lists...) byte for byte, so that RestoreClipboard can offer them
    // again. An empty clipboard is kept as empty.
    virtual bool SaveClipboard(std::string& why) = 0;

    // The text selected in the focused window, as UTF-8; empty when nothing
    // is selected there. A selection left over in another window does not
    // count.
    virtual bool ReadSelection(std::string& text, std::string& why) = 0;

    // Selects from the cursor back to the start of its line (Shift+Home).
    // Terminals have no such selection: there this fails with the reason.
    virtual bool SelectToLineStart(std::string& why) = 0;

    // Replaces the selected `original` with `replacement` (through the
    // clipboard and the window's own paste key). In a terminal, where a
    // selection is only highlighted, `original` is taken to be what was
    // just typed before the cursor: it is erased with BackSpace, one press a
    // character, and `replacement` pasted with the terminal's paste key.
    // Returns once the window has taken the text.
    virtual bool ReplaceSelection(std::string_view original, std::string_view replacement,
                                  std::string& why) = 0;

    // Selects `pasted`, which ReplaceSelection has just put before the
    // cursor, so that the user sees what changed (Shift+Left, one press a
    // character). Fails in terminals.
    virtual bool SelectPasted(std::string_view pasted, std::string& why) = 0;

    // Undoes the paste that ReplaceSelection made, with the window's own
    // undo (Ctrl+Z), when the window was found to hold something other than
    // the repair; the caller then reads the selection to see whether the
    // original is back. False, with why, where there is no such key.
    virtual bool UndoPaste(std::string& why) {
        why = "this desktop has no undo key to send";
        return false;
    }

    // Offers again what SaveClipboard kept, byte for byte, or leaves the
    // clipboard empty when it was. Returns false, with why, when it cannot
    // be done; the caller then tells the user that the clipboard changed.
    virtual bool RestoreClipboard(std::string& why) = 0;

    // Makes `target` the active keyboard layout when the user has it; false
    // with why when there is none such or the platform gives no way.
    virtual bool SwitchLayout(KeyboardLayout target, std::string& why) = 0;
};

// The backends. Each returns null with the reason in `why` when it cannot
// run in this session (no display, a protocol or service missing).
std::unique_ptr<Desktop> OpenX11Desktop(std::string& why);
std::unique_ptr<Desktop> OpenWlrootsDesktop(std::string& why);
std::unique_ptr<Desktop> OpenPortalDesktop(std::string& why);

}  // namespace selection
