// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Fix.h"

#include <string_view>

#include "LastRepair.h"
#include "Repair.h"

namespace selection {
namespace {

FixResult Failed(std::string message) { return {kExitFailed, std::move(message), true}; }

// A text quoted in a message: whole when short, its start otherwise.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 200;
    if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return "\"" + std::string(text.substr(0, cut)) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

// Everything between saving the clipboard and restoring it. `repaired` is
// set once the window holds the repair, as far as it can tell.
FixResult Repair(Desktop& desktop, const Options& options, const std::string& statePath,
                 std::int64_t nowMs, bool& repaired, RepairPlan& plan) {
    std::string why;
    const bool terminal = desktop.FocusIsTerminal();
    std::string selected;
    if (!desktop.ReadSelection(selected, why)) return Failed("cannot read the selection: " + why);
    if (selected.empty()) {
        if (terminal)
            return Failed("nothing is selected: in a terminal, select the text just typed with the mouse first");
        if (!desktop.SelectToLineStart(why)) return Failed("cannot select the line before the cursor: " + why);
        if (!desktop.ReadSelection(selected, why)) return Failed("cannot read the selection: " + why);
        if (selected.empty()) return {kExitOk, "nothing to repair: no text is selected or before the cursor", false};
    }
    // A terminal's command line is one line. A whole line selected (a
    // triple click) ends in its line break, which is not part of it; a
    // selection of several lines is output or history, and a line break
    // pasted there would run a command.
    if (terminal && selected.back() == '\n') selected.pop_back();
    if (terminal && selected.find('\n') != std::string::npos)
        return Failed("in a terminal, select only the text just typed on the command line, not several lines");

    const std::optional<LastRepair> last = statePath.empty() ? std::nullopt : LoadLastRepair(statePath);
    std::optional<RepairPlan> planned = PlanRepair(selected, last, nowMs, options.direction);
    if (!planned) return {kExitOk, "nothing to repair: the text has no letters of either layout to convert", false};
    plan = std::move(*planned);

    if (!desktop.ReplaceSelection(selected, plan.replacement, why)) return Failed("cannot paste the repair: " + why);

    // Outside terminals the window is asked what it holds now: the repair,
    // selected, where the original was. A window that dropped the paste, or
    // put it elsewhere, is reported, and nothing is kept for an undo.
    if (!terminal) {
        std::string held;
        const bool reselected = desktop.SelectPasted(plan.replacement, why);
        if (reselected && !desktop.ReadSelection(held, why)) why = "cannot read the selection back: " + why;
        if (!reselected || held != plan.replacement) {
            if (reselected && held == selected)
                return Failed("the window did not take the repair: its text is as it was");
            // Unless the window shows what it holds, its undo key might take
            // back the user's last edit instead of a paste it dropped.
            if (!reselected)
                return Failed("the window did not confirm the repair (" + why +
                              "); check its text, and use its own undo if it is wrong. The text was " +
                              Quoted(selected));
            // It changed its text, but not as asked: its own undo takes the
            // paste back, and the original selected again shows that it did.
            const std::string problem = "the window did not take the repair as asked (it shows " + Quoted(held) +
                                        " selected, not the repair)";
            std::string undoWhy;
            std::string back;
            if (desktop.UndoPaste(undoWhy) && desktop.ReadSelection(back, undoWhy) && back == selected)
                return Failed(problem + "; its own undo put the original back, selected");
            return Failed(problem + "; check its text" +
                          (undoWhy.empty() ? ": after its undo (Ctrl+Z, pressed once) it shows " + Quoted(back) +
                                                 " selected, not the original"
                                           : ", and use its own undo if it is wrong (" + undoWhy + ")") +
                          ". The text was " + Quoted(selected));
        }
    }
    repaired = true;

    FixResult result;
    if (!statePath.empty() && !SaveLastRepair(statePath, {plan.replacement, selected, nowMs}, why))
        result.message = "a second press will not undo this repair: " + why;
    return result;
}

}  // namespace

FixResult FixSelection(Desktop& desktop, const Options& options, const std::string& statePath,
                       std::int64_t nowMs) {
    std::string why;
    if (!desktop.SaveClipboard(why)) return Failed("cannot keep the clipboard to give it back later: " + why);

    bool repaired = false;
    RepairPlan plan;
    FixResult result = Repair(desktop, options, statePath, nowMs, repaired, plan);

    // The layout as soon as the text is in: the user's next keys should
    // find it.
    if (repaired && !desktop.SwitchLayout(plan.layout, why)) {
        if (!result.message.empty()) result.message += '\n';
        result.message += "keyboard layout left as it was: " + why;
    }
    // The clipboard last, since giving it back may hand the display
    // connection to a process that keeps it.
    if (!desktop.RestoreClipboard(why)) {
        std::string lost = "the clipboard could not be given back as it was: " + why;
        if (result.message.empty()) result.message = std::move(lost);
        else result.message += "\n" + lost;
        result.notify = true;
        if (result.status == kExitOk) result.status = repaired ? kExitClipboardChanged : kExitFailed;
    }
    return result;
}

}  // namespace selection
