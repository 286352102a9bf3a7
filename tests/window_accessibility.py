#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""What a screen reader finds in the running program's window, through the
desktop's accessibility bus (AT-SPI): each edit field named by the label
above it and with a description of its own, each label naming its field, the
option buttons by their captions.

Usage: window_accessibility.py APPLICATION-NAME
Waits up to 10 seconds for the application to appear on the bus. Exit
status 0 if all is as expected, 1 with a message otherwise.
"""
import sys
import time

import pyatspi

EXPECTED = [  # role, name, the name of what it is labelled by, described
    ("text", '"Неправильный" текст', '"Неправильный" текст', True),
    ("label", '"Неправильный" текст', None, False),
    ("text", "Исправленный текст", "Исправленный текст", True),
    ("label", "Исправленный текст", None, False),
    ("radio button", "Латиница - кириллица", None, False),
    ("radio button", "Кириллица - латиница", None, False),
]


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(100):
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name and app.childCount:
                return app
        time.sleep(0.1)
    return None


def labelled_by(accessible):
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


def main():
    app = find_application(sys.argv[1])
    if app is None:
        sys.exit(f"window_accessibility: {sys.argv[1]} is not on the accessibility bus")
    window = app.getChildAtIndex(0)
    controls = [window.getChildAtIndex(i) for i in range(window.childCount)]
    found = [(c.getRoleName(), c.name, labelled_by(c), c.description) for c in controls]
    problems = []
    if len(found) != len(EXPECTED):
        problems.append(f"{len(found)} controls, expected {len(EXPECTED)}")
    descriptions = set()
    for (role, name, labels, description), (e_role, e_name, e_label, e_described) in zip(
            found, EXPECTED):
        if (role, name) != (e_role, e_name):
            problems.append(f"{role} {name!r}, expected {e_role} {e_name!r}")
        if labels != ([e_label] if e_label else []):
            problems.append(f"{name!r} is labelled by {labels}, expected {e_label!r}")
        if e_described and (len(description) <= len(name) or description in descriptions):
            problems.append(f"{name!r} has no description of its own: {description!r}")
        descriptions.add(description)
    if problems:
        sys.exit("window_accessibility:\n  " + "\n  ".join(problems))
    print(f"window_accessibility: {len(found)} controls as expected")


if __name__ == "__main__":
    main()
