#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""A GTK 3 text field, empty and focused, in a window of its own, for the
engines' end-to-end tests. It prints its text on a line of its own at every
change ("text:..."), so that the test waits for the text it expects instead
of sleeping. With --password the field hides its text, and GTK tells the
input method that it is a password field. Each line read on standard input
("plain" or "password") puts a new, empty field of that kind in the old
one's place and prints "ready"; the window stays."""
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

window = Gtk.Window(title="field")
entry = None


def new_field(password):
    global entry
    if entry is not None:
        window.remove(entry)
    entry = Gtk.Entry()
    if password:
        entry.set_visibility(False)
        entry.set_input_purpose(Gtk.InputPurpose.PASSWORD)
    entry.connect("changed", lambda e: print("text:" + e.get_text(), flush=True))
    window.add(entry)
    entry.show()
    entry.grab_focus()
    print("ready", flush=True)


def on_commands(fd, _condition):
    data = os.read(fd, 4096).decode()
    for line in data.splitlines():
        new_field(line.strip() == "password")
    return bool(data)


new_field("--password" in sys.argv[1:])
GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_commands)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
