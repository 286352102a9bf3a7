#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""tavrimo-fix-selection --install-shortcut and --uninstall-shortcut on
scratch settings stores of every desktop it sets: GNOME, Cinnamon and MATE
in dconf with a private profile, Xfce in xfconfd, both on a private D-Bus
started here, and KDE Plasma's files; sway gets the line to add.

On each desktop, the same story: the user's own bindings planted (one with
an apostrophe in its path or name), a key that does not exist and a key
that is taken refused with nothing changed, the holder named; the default
key installed, a second key replacing it, the taken key taken with --force;
then the uninstall leaves the store exactly as the user had it. The
program is run from a folder whose path holds a space and an apostrophe,
and each store's command is read back by an independent parser (Python's
shlex for the shell, GIO for the desktop entry).

Usage: shortcut_test.py PROGRAM. Exit 77 when a store's tools are missing.
"""
import configparser
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

INNER = "TAVRIMO_SHORTCUT_TEST_BUS"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(program, *args, desktop, extra_env=None):
    env = dict(os.environ, XDG_CURRENT_DESKTOP=desktop)
    env.pop("SWAYSOCK", None)
    env.pop("I3SOCK", None)
    env.update(extra_env or {})
    return subprocess.run([program, *args], env=env, capture_output=True, text=True, timeout=60)


def settings(schema, path=None):
    from gi.repository import Gio
    return Gio.Settings.new_with_path(schema, path) if path else Gio.Settings.new(schema)


def sync():
    from gi.repository import Gio
    Gio.Settings.sync()


def dconf_dump():
    return subprocess.run(["dconf", "dump", "/"], capture_output=True, text=True, check=True).stdout


class Gnome:
    name, desktop = "GNOME", "GNOME"
    forced = 0  # which of the taken keys --force takes
    media = "org.gnome.settings-daemon.plugins.media-keys"
    custom = media + ".custom-keybinding"
    folder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
    ours_path = folder + "tavrimo-fix-selection/"
    user_paths = [folder + "it's-mine/", folder + "custom1/"]
    # A default binding of the desktop, and a binding of the user's.
    taken = [("ctrl+alt+Delete", "Log out"), ("Super+F7", "my editor")]

    def plant(self):
        for path, key, name in zip(self.user_paths, ["<Super>F7", "<Super>F8"], ["my editor", "my notes"]):
            entry = settings(self.custom, path)
            entry.set_string("name", name)
            entry.set_string("command", "gedit")
            entry.set_string("binding", key)
        settings(self.media).set_strv("custom-keybindings", self.user_paths)
        sync()

    def snapshot(self):
        return dconf_dump()

    def ours(self):
        paths = settings(self.media).get_strv("custom-keybindings")
        check(paths[:2] == self.user_paths, f"{self.name}: the user's list kept: {paths}")
        if self.ours_path not in paths:
            return None
        check(paths.count(self.ours_path) == 1, f"{self.name}: ours listed once: {paths}")
        entry = settings(self.custom, self.ours_path)
        return entry.get_string("binding"), entry.get_string("command")


class Cinnamon(Gnome):
    name, desktop = "Cinnamon", "X-Cinnamon"
    keys = "org.cinnamon.desktop.keybindings"
    custom = keys + ".custom-keybinding"
    folder = "/org/cinnamon/desktop/keybindings/custom-keybindings/"
    user_names = ["it's-mine", "custom1"]
    taken = [("Ctrl+Alt+T", "Launch terminal"), ("Super+F7", "my editor")]

    def plant(self):
        for item, key, name in zip(self.user_names, ["<Super>F7", "<Super>F8"], ["my editor", "my notes"]):
            entry = settings(self.custom, self.folder + item + "/")
            entry.set_string("name", name)
            entry.set_string("command", "gedit")
            entry.set_strv("binding", [key])
        settings(self.keys).set_strv("custom-list", self.user_names)
        sync()

    def ours(self):
        names = settings(self.keys).get_strv("custom-list")
        check(names[:2] == self.user_names, f"{self.name}: the user's list kept: {names}")
        if "tavrimo-fix-selection" not in names:
            return None
        check(names.count("tavrimo-fix-selection") == 1, f"{self.name}: ours listed once: {names}")
        entry = settings(self.custom, self.folder + "tavrimo-fix-selection/")
        binding = entry.get_strv("binding")
        check(len(binding) == 1, f"{self.name}: one binding: {binding}")
        return binding[0], entry.get_string("command")


class Mate(Gnome):
    name, desktop = "MATE", "MATE"
    custom = "org.mate.control-center.keybinding"
    folder = "/org/mate/desktop/keybindings/"
    taken = [("Ctrl+Alt+D", "Hide all normal windows"), ("Super+F7", "my editor")]

    def plant(self):
        for item, key, name in zip(["it's-mine", "custom1"], ["<Super>F7", "<Super>F8"], ["my editor", "my notes"]):
            entry = settings(self.custom, self.folder + item + "/")
            entry.set_string("name", name)
            entry.set_string("action", "gedit")
            entry.set_string("binding", key)
        sync()

    def ours(self):
        entry = settings(self.custom, self.folder + "tavrimo-fix-selection/")
        if not entry.get_string("binding"):
            return None
        return entry.get_string("binding"), entry.get_string("action")


class Xfce:
    name, desktop = "Xfce", "XFCE"
    channel = ["xfconf-query", "-c", "xfce4-keyboard-shortcuts"]
    # A command's binding is the property named by its key, so --force would
    # replace it: the window manager's binding is the one taken by force.
    taken = [("ctrl+alt+t", "TerminalEmulator' (Xfce /commands/custom/<Primary><Alt>t, which --force replaces"),
             ("Alt+F4", "close_window_key")]
    forced = 1

    def query(self, *args):
        return subprocess.run(self.channel + list(args), capture_output=True, text=True, check=True).stdout

    def plant(self):
        for prop, value in [("/commands/custom/<Primary><Alt>t", "exo-open --launch TerminalEmulator"),
                            ("/commands/custom/<Super>e", "it's mine"),
                            ("/xfwm4/custom/<Alt>F4", "close_window_key")]:
            self.query("-p", prop, "-n", "-t", "string", "-s", value)

    def snapshot(self):
        return self.query("-l", "-v")

    def ours(self):
        mine = [line.split(None, 1) for line in self.snapshot().splitlines()
                if "tavrimo-fix-selection" in line]
        if not mine:
            return None
        check(len(mine) == 1, f"Xfce: one shortcut of ours: {mine}")
        prop = mine[0][0]
        return prop.removeprefix("/commands/custom/"), self.query("-p", prop).rstrip("\n")


class Kde:
    name, desktop = "KDE Plasma", "KDE"
    forced = 0
    taken = [("Ctrl+Alt+T", "_launch (KDE Plasma [services][org.kde.konsole.desktop])"),
             ("Super+D", "Peek at Desktop")]

    def __init__(self, work):
        self.config = os.path.join(work, "config", "kglobalshortcutsrc")
        self.apps = os.path.join(work, "data", "applications")
        self.entry = os.path.join(self.apps, "tavrimo-fix-selection.desktop")
        self.bashrc = os.path.join(work, "bashrc")

    def plant(self):
        os.makedirs(self.apps, exist_ok=True)
        with open(self.config, "w") as f:
            f.write("[kwin]\nShow Desktop=Meta+D,Meta+D,Peek at Desktop\n\n"
                    "[services][org.kde.konsole.desktop]\n_launch=Ctrl+Alt+T\n")
        with open(self.bashrc, "w") as f:
            f.write("export EDITOR=vi\n")

    def snapshot(self):
        parser = configparser.ConfigParser(interpolation=None, delimiters="=")
        parser.optionxform = str
        parser.read(self.config)
        return {s: dict(parser[s]) for s in parser.sections() if parser[s]}, sorted(os.listdir(self.apps))

    def before_install(self):
        # A link at the desktop entry's name is replaced, never written through.
        os.symlink(self.bashrc, self.entry)

    def ours(self):
        with open(self.bashrc) as f:
            check(f.read() == "export EDITOR=vi\n", "KDE: the file behind the link was written through")
        parser = configparser.ConfigParser(interpolation=None, delimiters="=")
        parser.optionxform = str
        parser.read(self.config)
        group = "services][tavrimo-fix-selection.desktop"
        if not parser.has_option(group, "_launch"):
            check(not os.path.lexists(self.entry), "KDE: the desktop entry stays without its shortcut")
            return None
        check(os.path.isfile(self.entry) and not os.path.islink(self.entry), "KDE: the desktop entry is a file")
        from gi.repository import Gio
        info = Gio.DesktopAppInfo.new_from_filename(self.entry)
        check(info is not None, "KDE: the desktop entry does not load")
        return parser[group]["_launch"], info.get_commandline() if info else ""


SPELLINGS = {  # the desktop's spelling of Pause, Ctrl+Alt+Y
    "GNOME": ("Pause", "<Control><Alt>y"), "Cinnamon": ("Pause", "<Control><Alt>y"),
    "MATE": ("Pause", "<Control><Alt>y"), "Xfce": ("Pause", "<Primary><Alt>y"),
    "KDE Plasma": ("Pause", "Ctrl+Alt+Y"),
}
FORCED = {"GNOME": "<Control><Alt>Delete", "Cinnamon": "<Control><Alt>t", "MATE": "<Control><Alt>d",
          "Xfce": "<Alt>F4", "KDE Plasma": "Ctrl+Alt+T"}


def story(store, program):
    def install(*args):
        return run(program, "--install-shortcut", *args, desktop=store.desktop)

    def expect_ours(binding, what):
        found = store.ours()
        check(found is not None, f"{store.name}, {what}: no shortcut of ours")
        if found is None:
            return
        check(found[0] == binding, f"{store.name}, {what}: binding {found[0]!r}, expected {binding!r}")
        check(shlex.split(found[1]) == [program], f"{store.name}, {what}: command {found[1]!r} runs another program")

    store.plant()
    before = store.snapshot()

    r = install("Ctrl+Alt+NoSuchKey")
    check(r.returncode == 2 and "NoSuchKey" in r.stderr and r.stderr.startswith("tavrimo-fix-selection: "),
          f"{store.name}, a key that does not exist: status {r.returncode}, {r.stderr!r}")
    check(store.snapshot() == before, f"{store.name}, a key that does not exist: the store changed")
    for key, holder in store.taken:
        r = install(key)
        check(r.returncode == 1 and holder in r.stderr and "--force" in r.stderr,
              f"{store.name}, {key} taken: status {r.returncode}, {r.stderr!r}")
        check(store.snapshot() == before, f"{store.name}, {key} taken: the store changed")

    if hasattr(store, "before_install"):
        store.before_install()
    pause, ctrl_alt_y = SPELLINGS[store.name]
    r = install()
    check(r.returncode == 0, f"{store.name}, the default key: status {r.returncode}, {r.stderr!r}")
    expect_ours(pause, "the default key")
    r = install("Ctrl+Alt+Y")
    check(r.returncode == 0 and "replaces Pause" in r.stdout,
          f"{store.name}, a second key: status {r.returncode}, {r.stdout!r} {r.stderr!r}")
    expect_ours(ctrl_alt_y, "a second key")
    forced_key, holder = store.taken[store.forced]
    r = install(forced_key, "--force")
    check(r.returncode == 0 and holder in r.stderr, f"{store.name}, --force: status {r.returncode}, {r.stderr!r}")
    expect_ours(FORCED[store.name], "--force")

    for round_ in ("removed", "nothing to remove"):
        r = run(program, "--uninstall-shortcut", desktop=store.desktop)
        check(r.returncode == 0 and round_ in r.stdout,
              f"{store.name}, uninstall ({round_}): status {r.returncode}, {r.stdout!r} {r.stderr!r}")
        check(store.ours() is None, f"{store.name}, uninstall: still set")
        after = store.snapshot()
        check(after == before, f"{store.name}, uninstall: the store is not as the user had it:\n{before}\n{after}")


def sway(program):
    env = {"SWAYSOCK": "/nonexistent"}
    r = run(program, "--install-shortcut", "Ctrl+Alt+Y", desktop="sway", extra_env=env)
    check(r.returncode == 1 and "~/.config/sway/config" in r.stderr,
          f"sway: status {r.returncode}, {r.stderr!r}")
    check(shlex.split(r.stdout) == ["bindsym", "Ctrl+Mod1+y", "exec", program], f"sway: the line {r.stdout!r}")
    r = run(program, "--uninstall-shortcut", desktop="sway", extra_env=env)
    check(r.returncode == 1 and program in r.stderr, f"sway, uninstall: status {r.returncode}, {r.stderr!r}")


def no_bus(program):
    # dconf writes through its service on the bus: without one, the change
    # is lost, and that is said, not reported done.
    r = run(program, "--install-shortcut", "Ctrl+Alt+Y", desktop="GNOME",
            extra_env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"})
    check(r.returncode == 1 and "did not keep the change" in r.stderr,
          f"GNOME without a bus: status {r.returncode}, {r.stderr!r}")
    lines = [line for line in r.stderr.splitlines() if line]
    check(lines and all(line.startswith("tavrimo-fix-selection: ") for line in lines),
          f"GNOME without a bus: a message not starting with the program's name: {r.stderr!r}")
    check(Gnome().ours() is None, "GNOME without a bus: set all the same")


def inner(program, work):
    from gi.repository import Gio
    source = Gio.SettingsSchemaSource.get_default()
    missing = [s for s in ("org.gnome.settings-daemon.plugins.media-keys", "org.cinnamon.desktop.keybindings",
                           "org.mate.control-center.keybinding", "org.mate.Marco.global-keybindings")
               if source is None or source.lookup(s, True) is None]
    tools = [t for t in ("dconf", "xfconf-query", "kwriteconfig5", "kreadconfig5") if not shutil.which(t)]
    if missing or tools:
        print("SKIP: missing", " ".join(missing + tools))
        return 77
    for store in (Gnome(), Cinnamon(), Mate(), Xfce(), Kde(work)):
        story(store, program)
    sway(program)
    no_bus(program)
    print("all shortcut cases passed" if not failures else f"{len(failures)} checks failed")
    return 1 if failures else 0


def main():
    if os.environ.get(INNER):
        return inner(sys.argv[1], os.environ[INNER])
    if not shutil.which("dbus-run-session"):
        print("SKIP: dbus-run-session missing (package dbus)")
        return 77
    # The daemons the bus started may still be writing their files as they
    # end with it.
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as work:
        # The program where a path with a space and an apostrophe reaches it.
        folder = os.path.join(work, "my dir", "it's")
        os.makedirs(folder)
        program = os.path.join(folder, "tavrimo-fix-selection")
        shutil.copy(sys.argv[1], program)
        profile = os.path.join(work, "dconf-profile")
        with open(profile, "w") as f:
            f.write("user-db:user\n")
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_DATA_HOME=os.path.join(work, "data"), DCONF_PROFILE=profile, **{INNER: work})
        env.pop("GSETTINGS_BACKEND", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        os.makedirs(env["XDG_CONFIG_HOME"])
        # The bus starts dconf-service and xfconfd with this environment, so
        # they keep their files in the scratch folder.
        return subprocess.run(["dbus-run-session", "--", sys.executable, __file__, program], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
