#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""A GTK 4 text view, empty and focused, in a window of its own, for the
engines' end-to-end tests: GTK 4 talks to the input method otherwise than
GTK 3 (it counts a deletion of surrounding text in characters where the
protocol says bytes). It prints its text at every change on a line of its
own ("text:...", each line break written as a backslash and an n), and
"ready" once it is shown."""
import gi

gi.require_version("Gtk", "4.0")
from gi.repository import GLib, Gtk  # noqa: E402


def on_changed(buffer):
    text = buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), False)
    print("text:" + text.replace("\n", "\\n"), flush=True)


loop = GLib.MainLoop()
window = Gtk.Window(title="text")
view = Gtk.TextView()
view.get_buffer().connect("changed", on_changed)
window.set_child(view)
window.connect("close-request", lambda _window: loop.quit() or False)
window.present()
view.grab_focus()
print("ready", flush=True)
loop.run()
