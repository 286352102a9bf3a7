#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""tavrimo-settings as a screen reader user drives it, through the
accessibility bus (AT-SPI): every control has a name; the repair key is
turned on and both key fields take a key pressed on the keyboard (xdotool),
Tab moving on from them; Save writes the settings file and sets the
shortcut.

Usage: settings_accessibility.py SETTINGS-FILE. The program runs on
DISPLAY with the accessibility bridge on. Prints what it checked; exit 1
with the reasons on failure.
"""
import subprocess
import sys
import time

import pyatspi

CONTROLS = {"check box", "text", "push button", "radio button", "combo box", "spin button", "scroll bar",
            "slider", "toggle button", "password text", "entry"}


def wait(what, predicate, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    sys.exit(f"settings_accessibility: timed out waiting for {what}")


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "tavrimo-settings" and app.childCount:
            return app
    return None


def walk(accessible):
    yield accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(app, role, name):
    return next((a for a in walk(app) if a.getRoleName() == role and a.name == name), None)


def text_of(accessible):
    t = accessible.queryText()
    return t.getText(0, t.characterCount)


def focused(accessible):
    return accessible.getState().contains(pyatspi.STATE_FOCUSED)


def press(keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)


def main():
    settings_file = sys.argv[1]
    app = wait("tavrimo-settings on the accessibility bus", application)
    problems = []

    controls = [a for a in walk(app) if a.getRoleName() in CONTROLS and a.getState().contains(pyatspi.STATE_SHOWING)]
    unnamed = [f"{a.getRoleName()} in {a.parent.name or a.parent.getRoleName()}" for a in controls if not a.name]
    if unnamed:
        problems.append("controls without a name: " + ", ".join(unnamed))
    print(f"{len(controls)} controls shown, named:", "; ".join(f"{a.getRoleName()} '{a.name}'" for a in controls))

    repair_on = find(app, "check box", "Repair text with a key")
    repair_key = find(app, "text", "Repair key")
    toggle_key = find(app, "text", "Key that turns correction on and off")
    save = find(app, "push button", "Save")
    if None in (repair_on, repair_key, toggle_key, save):
        sys.exit("settings_accessibility: a control is missing: " + "; ".join(problems))

    repair_on.queryAction().doAction(0)
    wait("the repair key turned on", lambda: repair_on.getState().contains(pyatspi.STATE_CHECKED))
    wait("the repair key field enabled", lambda: repair_key.getState().contains(pyatspi.STATE_ENABLED))

    # A key the desktop binds already: its holder named before anything is
    # saved, and the way to take it all the same offered.
    repair_key.queryComponent().grabFocus()
    wait("the focus in the repair key field", lambda: focused(repair_key))
    press("super+l")
    clash = wait("the clash to be shown", lambda: next(
        (a.name for a in walk(app) if a.getRoleName() == "label" and "is taken by Lock screen" in a.name), None))
    print("clash:", clash)
    force = wait("the check box that takes the key all the same", lambda: find(app, "check box",
                                                                              "Take this key all the same"))
    if not force.getState().contains(pyatspi.STATE_SHOWING):
        problems.append("the check box that takes the key all the same is not shown")

    # Each key field takes the key pressed in it; Tab then moves on.
    for field, keys, shown in ((repair_key, "ctrl+alt+y", "Ctrl+Alt+Y"), (toggle_key, "shift+F8", "Shift+F8")):
        field.queryComponent().grabFocus()
        wait(f"the focus in '{field.name}'", lambda: focused(field))
        press(keys)
        got = wait(f"'{field.name}' to show {shown}", lambda: text_of(field) == shown and shown, 5)
        print(f"'{field.name}' took {got}")
        press("Tab")
        wait(f"Tab to move on from '{field.name}'", lambda: not focused(field))
        if text_of(field) != shown:
            problems.append(f"Tab changed '{field.name}' to {text_of(field)!r}")

    save.queryAction().doAction(0)
    said = wait("the window to say it saved",
                lambda: next((a.name for a in walk(app) if a.getRoleName() == "label" and a.name.startswith("Saved")),
                             None))
    print("status:", said)
    with open(settings_file) as f:
        text = f.read()
    if "toggle-key = Shift+F8\n" not in text:
        problems.append(f"the settings file holds no toggle-key = Shift+F8:\n{text}")

    if problems:
        sys.exit("settings_accessibility: " + "\n".join(problems))
    print("settings_accessibility: passed")


if __name__ == "__main__":
    main()
