// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "Fix.h"

#include "LastRepair.h"
#include "Repair.h"

namespace selection {
namespace {

FixResult Failed(std::string message) { return {kExitFailed, std::move(message), true}; }

// Everything between saving the clipboard and restoring it.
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

    const std::optional<LastRepair> last = statePath.empty() ? std::nullopt : LoadLastRepair(statePath);
    std::optional<RepairPlan> planned = PlanRepair(selected, last, nowMs, options.direction);
    if (!planned) return {kExitOk, "nothing to repair: the text has no letters of either layout to convert", false};
    plan = std::move(*planned);

    if (!desktop.ReplaceSelection(selected, plan.replacement, why)) return Failed("cannot paste the repair: " + why);
    repaired = true;

    FixResult result;
    if (!terminal && !desktop.SelectPasted(plan.replacement, why))
        result.message = "the repair is in place but could not be selected: " + why;
    if (!statePath.empty() && !SaveLastRepair(statePath, {plan.replacement, selected, nowMs}, why)) {
        if (!result.message.empty()) result.message += '\n';
        result.message += "a second press will not undo this repair: " + why;
    }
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
