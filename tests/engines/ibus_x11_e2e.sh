#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# The IBus engine end to end on X11, as a person types: a virtual X server
# with a single US keymap, a private ibus-daemon (ibus_session.sh) with our
# engine as its global engine, a GTK 3 field (gtk_field.py) through GTK's
# IBus module, and a real GTK 4 application (gnome-text-editor). Keys go in as raw keycodes through XTEST (xtest_type);
# the field prints its text at every change, and the test waits for the
# text it expects. Each line ends with a digit that nothing corrects, so that
# the expected text is never one the field passes through on the way.
# Usage: ibus_x11_e2e.sh COMPONENT-DIR XTEST-TYPE
set -euo pipefail
export LC_ALL=C.UTF-8
here=$(dirname "$(realpath "$0")")
components=$(realpath "$1")
typer=$(realpath "$2")
for tool in Xvfb setxkbmap xdotool ibus ibus-daemon dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
  { echo "SKIP: gir1.2-gtk-3.0 is not installed"; exit 77; }
compgen -G '/usr/lib/*/gtk-3.0/3.0.0/immodules/im-ibus.so' >/dev/null ||
  { echo "SKIP: ibus-gtk3 is not installed"; exit 77; }
command -v gnome-text-editor >/dev/null || { echo "SKIP: gnome-text-editor is not installed"; exit 77; }
compgen -G '/usr/lib/*/gtk-4.0/4.0.0/immodules/libim-ibus.so' >/dev/null ||
  { echo "SKIP: ibus-gtk4 is not installed"; exit 77; }
if [[ -z ${IBUS_ADDRESS_FILE:-} ]]; then
  # The engine says in the daemon's log when it gets the focus.
  export G_MESSAGES_DEBUG=tavrimo
  exec bash "$here/ibus_session.sh" "$components" bash "$0" "$@"
fi

source "$here/../x11_session.sh"
start_xvfb
setxkbmap -layout us

ibus engine tavrimo || fail "ibus engine tavrimo: $(cat "$TAVRIMO_IBUS_LOG")"
engine_set() { [[ $(ibus engine 2>/dev/null) == tavrimo ]]; }
wait_for 20 engine_set || fail "the global engine is '$(ibus engine 2>&1)'"

focus_count() { grep -c 'focus in: gtk3-im:' "$TAVRIMO_IBUS_LOG" || true; }
focused_since() { (($(focus_count) > $1)); }
field_text() { sed -n 's/^text://p' "$work/field" | tail -n1; }
field_is() { [[ $(field_text) == "$1" ]]; }

failures=0
# case|gtk_field.py option|keys as on US keys (\b: BackSpace)|the field's text
# The engine is the global one: its layout carries over from one field to
# the next, as it does for a person moving between windows.
while IFS='|' read -r name option typed wanted; do
  [[ -z $name || $name == \#* ]] && continue
  before=$(focus_count)
  rm -f "$work/field"
  GTK_IM_MODULE=ibus IBUS_ENABLE_SYNC_MODE=1 /usr/bin/python3 "$here/gtk_field.py" $option \
    >"$work/field" 2>"$work/field.err" &
  pid=$!
  pids+=("$pid")
  wait_for 20 grep -q '^ready' "$work/field" || fail "$name: the field did not start: $(cat "$work/field.err")"
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -1) ||
    fail "$name: no window"
  xdotool windowfocus --sync "$window"
  # GTK's IBus module keeps a password field from the engine altogether.
  if [[ $option != --password ]]; then
    wait_for 20 focused_since "$before" || fail "$name: the engine never got the focus: $(cat "$TAVRIMO_IBUS_LOG")"
  fi
  "$typer" "$(printf '%b' "$typed")"
  if ! wait_for 10 field_is "$wanted"; then
    echo "FAIL: $name: the field holds '$(field_text)', wanted '$wanted'"
    failures=$((failures + 1))
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done <<'CASES'
a word typed on the wrong layout, then one right||ghbdtn vbh 1|привет мир 1
# The layout is Russian now: English typed on it is corrected back
English keys typed in Russian||hello world 1|hello world 1
BackSpace right after a correction||ghbdtn \b1|ghbdtn 1
a password field|--password|ghbdtn 1|ghbdtn 1
CASES

# A real application: gnome-text-editor, a GTK 4 program, through GTK 4's
# IBus module. Its window's title is the document's first line, which the
# test reads without a key that would reach the engine.
GTK_IM_MODULE=ibus gnome-text-editor --standalone --ignore-session >"$work/editor.log" 2>&1 &
pid=$!
pids+=("$pid")
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -1) ||
  fail "gnome-text-editor: no window: $(cat "$work/editor.log")"
xdotool windowfocus --sync "$window"
wait_for 20 grep -q 'focus in: gtk4-im:' "$TAVRIMO_IBUS_LOG" ||
  fail "gnome-text-editor: the engine never got the focus: $(cat "$TAVRIMO_IBUS_LOG")"
# The same text whichever layout the cases before left: a Russian line on
# US keys, letters only (the title leaves out the signs).
"$typer" "ghbdtn vbh 1"
title_is() { [[ $(xdotool getwindowname "$window") == "$1"* ]]; }
if ! wait_for 10 title_is "привет мир 1 "; then
  echo "FAIL: gnome-text-editor: its first line is '$(xdotool getwindowname "$window")'"
  failures=$((failures + 1))
fi
((failures == 0)) || { echo "---- daemon log:"; tail -n 40 "$TAVRIMO_IBUS_LOG"; exit 1; }
echo "all IBus cases passed"
