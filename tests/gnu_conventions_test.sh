#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Every program answers as a GNU program does, with no display to open:
# --help ends with where to report bugs, --version gives the name, the
# version, the copyright and the licence, a wrong option is refused with a
# message that starts with the program's name and exit status 2.
#
# Usage: gnu_conventions_test.sh VERSION PROGRAM... (the window's programs
# take Qt's options too, so a wrong option is checked on the others only).
set -u
version=$1
shift
failures=0
fail() { echo "FAIL [$name]: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in "$@"; do
    name=$(basename "$program")
    run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" > "$work/out" 2> "$work/err"; }

    run --help
    status=$?
    [ "$status" = 0 ] || fail "--help: status $status: $(head -3 "$work/err")"
    [ -s "$work/err" ] && fail "--help wrote on standard error: $(head -3 "$work/err")"
    head -1 "$work/out" | grep -q "^Usage: $name " || fail "--help does not start with Usage: $(head -1 "$work/out")"
    tail -2 "$work/out" | head -1 | grep -qx 'Report bugs to: <https://.*>' ||
        fail "--help does not end with where to report bugs: $(tail -2 "$work/out")"

    run --version
    status=$?
    [ "$status" = 0 ] || fail "--version: status $status: $(head -3 "$work/err")"
    [ "$(sed -n 1p "$work/out")" = "$name (Tavrimo) $version" ] || fail "--version: $(sed -n 1p "$work/out")"
    sed -n 2p "$work/out" | grep -q '^Copyright (C) 2026 ' || fail "--version: no copyright line"
    sed -n 3p "$work/out" | grep -q '^License GPLv3+' || fail "--version: no licence line"

    case $name in
        tavrimo | tavrimo-settings) continue ;;
    esac
    run --no-such-option < /dev/null
    status=$?
    [ "$status" = 2 ] || fail "a wrong option: status $status"
    head -1 "$work/err" | grep -q "^$name: " || fail "a wrong option: $(head -1 "$work/err")"
done

[ "$failures" = 0 ] && echo "all programs follow the GNU conventions"
[ "$failures" = 0 ]
