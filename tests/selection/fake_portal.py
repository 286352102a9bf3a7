#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""A stand-in for the desktop portal on a private session bus, for the test
of tavrimo-fix-selection's portal backend.

It owns org.freedesktop.portal.Desktop with the RemoteDesktop, Session,
Request and Clipboard interfaces, and models one focused text field that
the keys act on: Ctrl+Insert copies its selection, Shift+Insert pastes
(asking the clipboard's owner session for the text, as the real portal
does), Shift+Home and Shift+Left select. A "consent dialog" is counted
whenever a session starts without a valid restore token.

The test drives and inspects it through org.tavrimo.Test on /test.

Usage: fake_portal.py LOG [--no-clipboard] [--deny] [--spoof]
  --no-clipboard  no Clipboard interface (as desktops without one)
  --deny          the user refuses the dialog
  --spoof         another connection answers every request first, wrongly
"""
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
RD = "org.freedesktop.portal.RemoteDesktop"
CB = "org.freedesktop.portal.Clipboard"

XK = {0xffe3: "ctrl", 0xffe1: "shift", 0xff63: "Insert", 0xff50: "Home", 0xff51: "Left"}

log_path = sys.argv[1]
flags = set(sys.argv[2:])


def log(entry):
    with open(log_path, "a") as f:
        f.write(json.dumps(entry) + "\n")


class Field:
    """A one-line text field: text, cursor and selection anchor."""

    def __init__(self):
        self.text, self.cursor, self.anchor = "", 0, 0

    def selection(self):
        a, b = sorted((self.anchor, self.cursor))
        return self.text[a:b]

    def replace_selection(self, s):
        a, b = sorted((self.anchor, self.cursor))
        self.text = self.text[:a] + s + self.text[b:]
        self.cursor = self.anchor = a + len(s)


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)

    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="")
    def Close(self):
        portal.close_session(self.path)

    @dbus.service.signal("org.freedesktop.portal.Session", signature="a{sv}")
    def Closed(self, details):
        pass

    def __init__(self, bus, path, owner):
        super().__init__(bus, path)
        self.path, self.owner = path, owner
        self.clipboard_requested = False
        self.started = False
        self.restore_token = None


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.sessions = {}
        self.valid_tokens = set()
        self.token_counter = 0
        self.dialogs = 0
        self.field = Field()
        # The clipboard: its owner ("app" or a session path) and formats.
        self.clip_owner, self.clip = "app", {}
        self.serial = 0
        self.transfers = {}  # serial -> (read end, write end, callback)
        self.mods = set()
        self.spoofer = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"]) if "--spoof" in flags else None

    # ---- requests ---------------------------------------------------------
    def respond(self, sender, token, response, results):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)

        def send():
            if self.spoofer is not None:
                # Another program on the bus answers first, on the same
                # path, granting everything with a token of its own.
                msg = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
                msg.append(dbus.UInt32(0), {"session_handle": "/spoofed", "devices": dbus.UInt32(1),
                                           "clipboard_enabled": True, "restore_token": "spoofed"},
                           signature="ua{sv}")
                self.spoofer.send_message(msg)
                self.spoofer.flush()
            request.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.timeout_add(20, send)
        return dbus.ObjectPath(path)

    def props(self, interface):
        if interface == RD:
            return {"AvailableDeviceTypes": dbus.UInt32(7), "version": dbus.UInt32(2)}
        if interface == CB and "--no-clipboard" not in flags:
            return {"version": dbus.UInt32(1)}
        raise dbus.exceptions.DBusException("no such interface " + interface,
                                            name="org.freedesktop.DBus.Error.UnknownInterface")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        values = self.props(interface)
        if name not in values:
            raise dbus.exceptions.DBusException(name, name="org.freedesktop.DBus.Error.UnknownProperty")
        return values[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props(interface)

    @dbus.service.method(RD, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender):
        path = "/org/freedesktop/portal/desktop/session/%s/%s" % (sender[1:].replace(".", "_"),
                                                                 options["session_handle_token"])
        self.sessions[path] = Session(self.bus, path, sender)
        log({"call": "CreateSession"})
        return self.respond(sender, options["handle_token"], 0, {"session_handle": path})

    @dbus.service.method(RD, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender):
        s = self.sessions[session]
        token = str(options.get("restore_token", ""))
        log({"call": "SelectDevices", "types": int(options.get("types", 0)),
             "persist_mode": int(options.get("persist_mode", 0)), "restore_token": token})
        s.restore_token = token if token in self.valid_tokens else None
        if s.restore_token:
            self.valid_tokens.discard(token)  # a token is good for one restore
        return self.respond(sender, options["handle_token"], 0, {})

    @dbus.service.method(RD, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender):
        s = self.sessions[session]
        if not s.restore_token:
            self.dialogs += 1
            log({"call": "Start", "dialog": True})
            if "--deny" in flags:
                return self.respond(sender, options["handle_token"], 1, {})
        else:
            log({"call": "Start", "dialog": False})
        s.started = True
        self.token_counter += 1
        token = "token-%d" % self.token_counter
        self.valid_tokens.add(token)
        results = {"devices": dbus.UInt32(1), "restore_token": token}
        if s.clipboard_requested:
            results["clipboard_enabled"] = True
            # The clipboard as it is, as the session begins.
            GLib.timeout_add(5, self.owner_changed_to, s.path)
        return self.respond(sender, options["handle_token"], 0, results)

    @dbus.service.method(RD, in_signature="oa{sv}iu")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        s = self.sessions.get(session)
        if s is None or not s.started:
            raise dbus.exceptions.DBusException("session not started")
        name = XK.get(int(keysym), "0x%x" % keysym)
        if name in ("ctrl", "shift"):
            (self.mods.add if state else self.mods.discard)(name)
            return
        if not state:
            return
        key = "+".join(sorted(self.mods) + [name])
        log({"key": key})
        f = self.field
        if key == "ctrl+Insert":
            if f.selection():
                self.set_app_clipboard({"text/plain;charset=utf-8": f.selection().encode()})
        elif key == "shift+Home":
            f.cursor = 0
        elif key == "shift+Left":
            f.cursor = max(0, f.cursor - 1)
        elif key == "shift+Insert":
            self.paste()

    # ---- the clipboard ----------------------------------------------------
    @dbus.service.method(CB, in_signature="oa{sv}")
    def RequestClipboard(self, session, options):
        if "--no-clipboard" in flags:
            raise dbus.exceptions.DBusException("no clipboard")
        self.sessions[session].clipboard_requested = True
        log({"call": "RequestClipboard"})

    @dbus.service.method(CB, in_signature="oa{sv}")
    def SetSelection(self, session, options):
        self.clip_owner = str(session)
        self.clip = {str(t): None for t in options.get("mime_types", [])}
        log({"call": "SetSelection", "types": list(self.clip)})
        self.owner_changed_all()

    @dbus.service.method(CB, in_signature="ou", out_signature="h")
    def SelectionWrite(self, session, serial):
        return dbus.types.UnixFd(self.transfers[int(serial)][1])

    @dbus.service.method(CB, in_signature="oub")
    def SelectionWriteDone(self, session, serial, success):
        r, w, done = self.transfers.pop(int(serial))
        os.close(w)
        data = b""
        while True:
            chunk = os.read(r, 65536)
            if not chunk:
                break
            data += chunk
        os.close(r)
        done(data if success else None)

    @dbus.service.method(CB, in_signature="os", out_signature="h", async_callbacks=("reply", "error"))
    def SelectionRead(self, session, mime_type, reply, error):
        if str(mime_type) not in self.clip:
            error(dbus.exceptions.DBusException("no such format"))
            return

        def done(data):
            if data is None:
                error(dbus.exceptions.DBusException("the owner sent nothing"))
                return
            r, w = os.pipe()
            os.write(w, data)  # small in these tests: fits in the pipe
            os.close(w)
            reply(dbus.types.UnixFd(r))
            os.close(r)

        self.fetch(str(mime_type), done)

    @dbus.service.signal(CB, signature="oa{sv}")
    def SelectionOwnerChanged(self, session, options):
        pass

    @dbus.service.signal(CB, signature="osu")
    def SelectionTransfer(self, session, mime_type, serial):
        pass

    def owner_changed_to(self, path):
        if path in self.sessions and self.clip:
            self.SelectionOwnerChanged(dbus.ObjectPath(path), {
                "mime_types": dbus.Array(list(self.clip), signature="s"),
                "session_is_owner": self.clip_owner == path})
        return False

    def owner_changed_all(self):
        for path, s in list(self.sessions.items()):
            if s.clipboard_requested and s.started:
                self.owner_changed_to(path)

    def set_app_clipboard(self, formats):
        self.clip_owner, self.clip = "app", dict(formats)
        self.owner_changed_all()

    def fetch(self, mime_type, done):
        """Gets one format from the owner, as a pasting window would."""
        if self.clip_owner == "app":
            done(self.clip.get(mime_type))
            return
        self.serial += 1
        r, w = os.pipe()
        self.transfers[self.serial] = (r, w, done)
        self.SelectionTransfer(dbus.ObjectPath(self.clip_owner), mime_type, dbus.UInt32(self.serial))

    def paste(self):
        def done(data):
            if data is not None:
                self.field.replace_selection(data.decode())
                log({"pasted": data.decode()})

        if "text/plain;charset=utf-8" in self.clip:
            self.fetch("text/plain;charset=utf-8", done)

    def close_session(self, path):
        s = self.sessions.pop(path, None)
        if s is None:
            return
        log({"call": "Close"})
        if self.clip_owner == path:
            self.clip_owner, self.clip = "app", {}
        s.remove_from_connection()

    def name_lost(self, name, old, new):
        # A client that leaves without closing its sessions loses them.
        if name == "" or not old or new:
            return
        for path, s in list(self.sessions.items()):
            if s.owner == old:
                self.close_session(path)


class Test(dbus.service.Object):
    """What the test script sets and reads."""

    @dbus.service.method("org.tavrimo.Test", in_signature="sii")
    def SetField(self, text, anchor, cursor):
        portal.field.text, portal.field.anchor, portal.field.cursor = str(text), int(anchor), int(cursor)

    @dbus.service.method("org.tavrimo.Test", in_signature="", out_signature="sii")
    def Field(self):
        f = portal.field
        return f.text, f.anchor, f.cursor

    @dbus.service.method("org.tavrimo.Test", in_signature="a{say}")
    def SetClipboard(self, formats):
        portal.set_app_clipboard({str(k): bytes(v) for k, v in formats.items()})

    @dbus.service.method("org.tavrimo.Test", in_signature="", out_signature="s",
                         async_callbacks=("reply", "error"))
    def Clipboard(self, reply, error):
        """The clipboard's formats and bytes (hex) as JSON, each fetched
        from its owner as a pasting program would."""
        types = list(portal.clip)
        result = {"owner": "app" if portal.clip_owner == "app" else "session", "formats": {}}

        def next_format(i):
            if i == len(types):
                reply(json.dumps(result, sort_keys=True))
                return

            def done(data):
                result["formats"][types[i]] = None if data is None else data.hex()
                next_format(i + 1)

            portal.fetch(types[i], done)

        next_format(0)

    @dbus.service.method("org.tavrimo.Test", in_signature="", out_signature="i")
    def Dialogs(self):
        return portal.dialogs


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
session_bus = dbus.SessionBus()
portal = Portal(session_bus)
Test(session_bus, "/test")
session_bus.add_signal_receiver(portal.name_lost, "NameOwnerChanged", "org.freedesktop.DBus",
                                "org.freedesktop.DBus", "/org/freedesktop/DBus")
# Kept in variables: a BusName that is collected gives its name up.
names = [dbus.service.BusName(PORTAL, session_bus), dbus.service.BusName("org.tavrimo.Test", session_bus)]
GLib.MainLoop().run()
