#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-fix-selection --install-shortcut on GNOME (gsettings, with its
# keyfile backend in a scratch folder), KDE Plasma (kwriteconfig5 on a
# scratch config folder) and sway: the user's other shortcuts kept, a
# second install changing nothing, a bad key refused.
#
# Usage: shortcut_test.sh PROGRAM. Exit 77 when gsettings with GNOME's
# media-keys schema, or kwriteconfig5, is missing.
set -u
program=$(realpath "$1")
schema=org.gnome.settings-daemon.plugins.media-keys
command -v gsettings >/dev/null && gsettings list-keys $schema >/dev/null 2>&1 ||
    { echo "SKIP: gsettings or GNOME's media-keys schema (gnome-settings-daemon-common) missing"; exit 77; }
command -v kwriteconfig5 >/dev/null && command -v kreadconfig5 >/dev/null ||
    { echo "SKIP: kwriteconfig5 missing (libkf5config-bin)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" GSETTINGS_BACKEND=keyfile
unset SWAYSOCK I3SOCK
ours=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tavrimo-fix-selection/

case="GNOME, beside the user's own shortcut, twice"
gsettings set $schema custom-keybindings "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']"
for _ in 1 2; do
    XDG_CURRENT_DESKTOP=ubuntu:GNOME "$program" --install-shortcut > "$work/out" 2>&1 || fail "status $?: $(cat "$work/out")"
done
[ "$(gsettings get $schema custom-keybindings)" = \
  "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/', '$ours']" ] ||
    fail "list: $(gsettings get $schema custom-keybindings)"
[ "$(gsettings get $schema.custom-keybinding:$ours binding)" = "'Pause'" ] || fail "binding"
[ "$(gsettings get $schema.custom-keybinding:$ours command)" = "'$program'" ] || fail "command"

case="GNOME, another key, with an empty list before"
gsettings reset $schema custom-keybindings
XDG_CURRENT_DESKTOP=GNOME "$program" --install-shortcut ctrl+alt+y > "$work/out" 2>&1 || fail "status $?"
[ "$(gsettings get $schema custom-keybindings)" = "['$ours']" ] || fail "list: $(gsettings get $schema custom-keybindings)"
[ "$(gsettings get $schema.custom-keybinding:$ours binding)" = "'<Control><Alt>y'" ] || fail "binding"

case="KDE Plasma"
XDG_CURRENT_DESKTOP=KDE "$program" --install-shortcut=Super+F9 > "$work/out" 2>&1 || fail "status $?: $(cat "$work/out")"
[ "$(kreadconfig5 --file kglobalshortcutsrc --group services --group tavrimo-fix-selection.desktop --key _launch)" = "Meta+F9" ] ||
    fail "kglobalshortcutsrc: $(cat "$work/config/kglobalshortcutsrc" 2>/dev/null)"
grep -qx "Exec=$program" "$work/data/applications/tavrimo-fix-selection.desktop" || fail "desktop entry"

case="sway: the line to add"
out=$(SWAYSOCK=/nonexistent XDG_CURRENT_DESKTOP=sway "$program" --install-shortcut Ctrl+Shift+Pause) || fail "status $?"
grep -qx "    bindsym Ctrl+Shift+Pause exec $program" <<<"$out" || fail "output: $out"

case="a key that is not one"
before=$(gsettings get $schema custom-keybindings)
XDG_CURRENT_DESKTOP=GNOME "$program" --install-shortcut Hyper+y > "$work/out" 2>&1
[ $? = 2 ] || fail "status not 2"
grep -q "not a modifier" "$work/out" || fail "message: $(cat "$work/out")"
[ "$(gsettings get $schema custom-keybindings)" = "$before" ] || fail "settings changed"

[ "$failures" = 0 ] && echo "all shortcut cases passed"
[ "$failures" = 0 ]
