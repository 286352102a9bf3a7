#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-fix-selection before it touches anything: a display that accepts
# the connection and then never answers (X11, then Wayland) ends the run
# with a message instead of holding it for ever, and a press while another
# run holds the lock is left out. Nothing here needs a real display.
#
# Usage: runs_test.sh PROGRAM
set -u
program=$(realpath "$1")
work=$(mktemp -d)
mkdir -m 700 "$work/run"
pids=()
x_socket=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    [ -n "$x_socket" ] && rm -f "$x_socket"
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# A server that accepts every connection and says nothing.
silent_server() {
    /usr/bin/python3 -c '
import socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(8)
held = []
while True:
    held.append(server.accept()[0])' "$1" &
    pids+=($!)
    for _ in $(seq 200); do [ -S "$1" ] && return 0; sleep 0.05; done
    echo "the silent server did not start"; exit 1
}
# Runs the program with the environment given, at most 20 s.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/run" "$@" \
        timeout 20 "$program" > "$work/out" 2> "$work/err"
    status=$?
}

case="an X display that never answers"
mkdir -p /tmp/.X11-unix
for n in $(seq 600 699); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
x_socket=/tmp/.X11-unix/X$n
silent_server "$x_socket"
run DISPLAY=":$n"
[ "$status" = 1 ] || fail "exit status $status"
grep -q "did not answer" "$work/err" || fail "message: $(cat "$work/err")"

case="a Wayland compositor that never answers"
silent_server "$work/run/wayland-silent"
run WAYLAND_DISPLAY=wayland-silent
[ "$status" = 1 ] || fail "exit status $status"
grep -q "did not answer" "$work/err" || fail "message: $(cat "$work/err")"

case="a press while another run is at work"
/usr/bin/python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(60)' "$work/run/tavrimo-fix-selection.lock" "$work/locked" &
pids+=($!)
for _ in $(seq 200); do [ -e "$work/locked" ] && break; sleep 0.05; done
run DISPLAY=":$n"
[ "$status" = 1 ] || fail "exit status $status"
grep -q "another run" "$work/err" || fail "message: $(cat "$work/err")"

[ "$failures" = 0 ] && echo "all cases passed"
[ "$failures" = 0 ]
