#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-fix-selection's portal backend (GNOME and KDE on Wayland) against
# fake_portal.py on a private D-Bus session bus: the calls it makes, the
# consent asked once and the restore token kept and used again, the text
# repaired in the fake's text field, the clipboard given back byte for byte,
# and the refusals that must type nothing.
#
# Usage: portal_e2e.sh PROGRAM. Exit 77 when dbus-daemon or python3's dbus
# and gi modules are missing.
set -u
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
python=/usr/bin/python3
command -v dbus-daemon >/dev/null || { echo "SKIP: no dbus-daemon"; exit 77; }
"$python" -c 'import dbus, dbus.mainloop.glib, gi.repository.GLib' 2>/dev/null ||
    { echo "SKIP: python3-dbus or python3-gi missing"; exit 77; }

work=$(mktemp -d)
bus_pid=""
fake_pid=""
stop() {
    [ -n "$fake_pid" ] && kill "$fake_pid" 2>/dev/null && wait "$fake_pid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
    fake_pid="" bus_pid=""
}
trap 'stop; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# A private bus and a fake portal with FLAGS; a fresh home (no token).
start() {
    stop
    rm -rf "$work/home" && mkdir -p "$work/home/run" && chmod 700 "$work/home/run"
    : > "$work/log"
    exec 3> "$work/address"
    dbus-daemon --session --nofork --print-address=3 --print-pid=4 4> "$work/pid" 2>/dev/null &
    bus_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/address" ] && break; sleep 0.05; done
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
    "$python" "$here/fake_portal.py" "$work/log" "$@" &
    fake_pid=$!
    for _ in $(seq 100); do ctl 'print(t.Dialogs())' >/dev/null 2>&1 && return; sleep 0.05; done
    echo "the fake portal did not start"; exit 1
}

# Runs python with `t`, the fake's test interface.
ctl() {
    "$python" -c "
import dbus, json, sys
t = dbus.Interface(dbus.SessionBus().get_object('org.tavrimo.Test', '/test'), 'org.tavrimo.Test')
$1" "${@:2}"
}

# The program as a shortcut starts it in a Wayland session where no
# compositor has data-control, so that the portal is what it uses.
run() {
    env -u DISPLAY -u SWAYSOCK WAYLAND_DISPLAY=no-such-compositor XDG_RUNTIME_DIR="$work/home/run" \
        HOME="$work/home" XDG_STATE_HOME="$work/home/state" "$program" > "$work/out" 2> "$work/err"
    status=$?
}

field() { ctl 'print(json.dumps([str(x) if i == 0 else int(x) for i, x in enumerate(t.Field())], ensure_ascii=False))'; }
set_field() { ctl 't.SetField(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))' "$@"; }
clipboard() { ctl 'print(t.Clipboard())'; }
token_file="$work/home/state/tavrimo/portal-restore-token"

# What the clipboard holds before each run: rich text whose formats differ,
# and an image with bytes no text has.
set_clipboard() {
    ctl "t.SetClipboard({'text/html': dbus.ByteArray(b'<b>caf\xc3\xa9</b>'),
                        'text/plain;charset=utf-8': dbus.ByteArray(b'caf\xc3\xa9\n'),
                        'image/png': dbus.ByteArray(b'\x89PNG\r\n\x1a\n\x00\xff\x00')})"
}
expect_clipboard_kept() {
    local got
    got=$(clipboard)
    [ "$(echo "$got" | "$python" -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["formats"], sort_keys=True))')" = \
      '{"image/png": "89504e470d0a1a0a00ff00", "text/html": "3c623e636166c3a93c2f623e", "text/plain;charset=utf-8": "636166c3a90a"}' ] ||
        fail "clipboard not given back byte for byte: $got"
}
keys_sent() { grep -c '"key"' "$work/log"; }

# ---- One session of the user: consent once, then three presses ----------
start
case="garbled selection, first run"
set_clipboard
set_field 'ghbdtn vbh' 0 10
run
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/err")"
[ "$(field)" = '["привет мир", 10, 0]' ] || fail "field $(field), wanted the repair selected"
[ "$(ctl 'print(t.Dialogs())')" = 1 ] || fail "consent dialogs: $(ctl 'print(t.Dialogs())')"
grep -q '"persist_mode": 2' "$work/log" || fail "not asked to persist"
grep -q '"types": 1,' "$work/log" || fail "asked for devices other than the keyboard"
[ "$(stat -c %a "$token_file" 2>/dev/null)" = 600 ] || fail "token file missing or not 0600"
expect_clipboard_kept
first_token=$(cat "$token_file" 2>/dev/null)

case="second press restores the original"
: > "$work/log"
run
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/err")"
[ "$(field)" = '["ghbdtn vbh", 10, 0]' ] || fail "field $(field)"
[ "$(ctl 'print(t.Dialogs())')" = 1 ] || fail "consent asked again"
grep -q "\"restore_token\": \"$first_token\"" "$work/log" || fail "restore token $first_token not used: $(grep SelectDevices "$work/log")"
[ "$(cat "$token_file")" != "$first_token" ] || fail "the new token was not kept"
expect_clipboard_kept

case="nothing selected: the line before the cursor"
: > "$work/log"
line='купил новый iPhone и ghbitk ljvjq'
set_field "$line" 33 33
run
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/err")"
[ "$(field)" = '["купил новый iPhone и пришел домой", 33, 0]' ] || fail "field $(field)"
grep -q '"key": "shift+Home"' "$work/log" || fail "the line was not selected"
[ "$(ctl 'print(t.Dialogs())')" = 1 ] || fail "consent asked again"
expect_clipboard_kept

# ---- Refusals: nothing typed, exit status 1, the reason said -------------
while IFS='|' read -r case flag message; do
    start $flag
    set_clipboard
    set_field 'ghbdtn' 0 6
    run
    [ "$status" = 1 ] || fail "exit status $status"
    grep -q "$message" "$work/err" || fail "message: $(cat "$work/err")"
    [ "$(keys_sent)" = 0 ] || fail "keys were sent"
    [ "$(field)" = '["ghbdtn", 0, 6]' ] || fail "field changed: $(field)"
    [ ! -e "$token_file" ] || fail "a token was kept"
done <<'CASES'
consent refused|--deny|refused in the desktop's dialog
no Clipboard interface|--no-clipboard|no Clipboard interface
CASES

# ---- A reply from another program on the bus is not taken ----------------
case="spoofed responses ignored"
start --spoof
set_field 'ghbdtn' 0 6
run
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/err")"
[ "$(field)" = '["привет", 6, 0]' ] || fail "field $(field)"
[ "$(cat "$token_file" 2>/dev/null)" = token-1 ] || fail "token kept: $(cat "$token_file" 2>/dev/null)"

[ "$failures" = 0 ] && echo "all portal cases passed"
[ "$failures" = 0 ]
