#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""A GTK 3 text field in a window of its own, for the end-to-end test on
sway. It starts holding ARGV[1] with the characters from ARGV[2] to
ARGV[3] selected (the cursor at ARGV[3]). At every change of its text, cursor or selection it prints a line
"TEXT|START|END" (START and END bound the selection, or both are the
cursor), so that the test reads its state without pressing a key: on a
headless sway, keys that GTK 3 takes as shortcuts (Return included) come
only from a keyboard with a whole keymap, which wtype is not."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title="entry")
entry = Gtk.Entry()
window.add(entry)


def report(*_):
    bounds = entry.get_selection_bounds() or (entry.get_position(),) * 2
    print("%s|%d|%d" % (entry.get_text(), bounds[0], bounds[1]), flush=True)


for signal in ("changed", "notify::cursor-position", "notify::selection-bound"):
    entry.connect(signal, report)
entry.set_text(sys.argv[1])
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()
entry.select_region(int(sys.argv[2]), int(sys.argv[3]))
report()
Gtk.main()
