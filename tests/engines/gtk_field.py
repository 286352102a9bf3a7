#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""A GTK 3 text field, empty and focused, in a window of its own, for the
engines' end-to-end tests. It prints its text on a line of its own at every
change, so that the test waits for the text it expects instead of sleeping.
With --password the field hides its text, and GTK tells the input method
that it is a password field."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title="field")
entry = Gtk.Entry()
if "--password" in sys.argv[1:]:
    entry.set_visibility(False)
    entry.set_input_purpose(Gtk.InputPurpose.PASSWORD)
window.add(entry)
entry.connect("changed", lambda e: print("text:" + e.get_text(), flush=True))
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()
print("ready", flush=True)
Gtk.main()
