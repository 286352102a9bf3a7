#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# The installed program as a person uses it, on a virtual X server (Xvfb):
# type on US keys, take the repaired text from the lower field through the
# clipboard, switch the direction with the keyboard, type Russian, take the
# result again, close the window. On the way, the window's caption, size and
# place: 678 x 172 pixels overall, frame included, centred on the screen.
# Then, on a private D-Bus session, what a screen reader finds in the window
# (tests/window_accessibility.py).
#
# Usage: window_e2e.sh BUILD-DIR X11-CLOSE-WINDOW-HELPER [WINDOW-MANAGER]
# Without a window manager there is no frame and the client area is the whole
# window; with one (openbox, say) the client area is what the frame leaves.
# Needs Xvfb, xdotool, xclip, setxkbmap, xkbcomp, xwininfo, xprop, dbus-daemon
# and Python's pyatspi (python3-pyatspi, for /usr/bin/python3). Starts
# its own X server on a free display and stops everything it started, also
# on failure.
set -euo pipefail
# xdotool types the Russian letters through the locale's multibyte
# conversion: a bare POSIX locale (a fresh machine, an empty environment)
# rejects them.
export LC_ALL=C.UTF-8
build=$1
close_window=$2
window_manager=${3:-}

for tool in Xvfb xdotool xclip setxkbmap xkbcomp xwininfo xprop dbus-daemon $window_manager; do
  command -v "$tool" >/dev/null || { echo "window_e2e: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  { echo "window_e2e: python3-pyatspi is not installed"; exit 77; }

source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

# ---- Install -----------------------------------------------------------------
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/tavrimo \
         share/applications/io.github.tavrimo.Tavrimo.desktop \
         share/metainfo/io.github.tavrimo.Tavrimo.metainfo.xml \
         share/icons/hicolor/32x32/apps/io.github.tavrimo.Tavrimo.png; do
  [[ -f "$work/prefix/$f" ]] || fail "cmake --install did not put $f in place"
done

# ---- X server ----------------------------------------------------------------
start_xvfb
# A keyboard with both layouts, as the program's users have: xdotool then
# types Russian letters by switching to the second layout rather than by
# remapping keys on the fly, which the program could see half done.
setxkbmap -layout us,ru
[[ $(xkbcomp "$DISPLAY" - 2>/dev/null) == *Cyrillic_er* ]] || fail "setxkbmap did not add the Russian layout"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work"

if [[ -n "$window_manager" ]]; then
  "$window_manager" >"$work/wm.log" 2>&1 &
  pids+=($!)
  wm_running() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]; }
  wait_for 10 wm_running || fail "$window_manager did not start: $(cat "$work/wm.log")"
fi

# ---- The program -------------------------------------------------------------
"$work/prefix/bin/tavrimo" 2>"$work/tavrimo.log" &
program=$!
pids+=("$program")
find_window() { window=$(xdotool search --onlyvisible --name '^Tavrimo   by   Skarvu$' 2>/dev/null | head -1); [[ -n "$window" ]]; }
diagnose() {
  echo "program log: $(cat "$work/tavrimo.log")"
  kill -0 "$program" 2>/dev/null && echo "the program is running" || echo "the program has ended"
  xdotool search --name . 2>/dev/null | while read -r w; do
    echo "window $w \"$(xdotool getwindowname "$w")\" $(xwininfo -id "$w" | grep 'Map State')"
  done
}
wait_for 10 find_window || fail "the window did not appear; $(diagnose)"

caption=$(xdotool getwindowname "$window")
[[ "$caption" == "Tavrimo   by   Skarvu" ]] || fail "caption is \"$caption\""
# The icon, and the class the desktop entry's StartupWMClass names.
[[ $(xprop -id "$window" _NET_WM_ICON) == *"Icon (32 x 32)"* ]] || fail "the window has no 32 x 32 icon"
[[ $(xprop -id "$window" WM_CLASS) == *'"tavrimo"' ]] || fail "$(xprop -id "$window" WM_CLASS)"
# The window with its frame: the client area's place and size, grown by the
# frame extents the window manager publishes (none without one).
outer_geometry() {
  local info extents left=0 right=0 top=0 bottom=0
  info=$(xwininfo -id "$window")
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS)
  if [[ $extents =~ =\ ([0-9]+),\ ([0-9]+),\ ([0-9]+),\ ([0-9]+) ]]; then
    left=${BASH_REMATCH[1]} right=${BASH_REMATCH[2]} top=${BASH_REMATCH[3]} bottom=${BASH_REMATCH[4]}
  fi
  local x y w h
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/Width:/ {print $2}' <<<"$info")
  h=$(awk '/Height:/ {print $2}' <<<"$info")
  echo "$((x - left)),$((y - top)),$((w + left + right)),$((h + top + bottom)) frame $left,$top,$right,$bottom"
}
# 678 x 172 overall, centred on the 1024 x 768 screen. A window manager adds
# its frame after the window appears, and the window then shrinks its client
# area to make room: give that a moment.
geometry_right() { [[ $(outer_geometry) == "173,298,678,172 "* ]]; }
wait_for 5 geometry_right || fail "window and frame: $(outer_geometry), expected 173,298,678,172"
if [[ -n "$window_manager" ]]; then
  [[ $(outer_geometry) != *"frame 0,0,0,0" ]] || fail "$window_manager drew no frame"
fi

xdotool windowfocus --sync "$window"

clipboard_is() { [[ "$(xclip -o -selection clipboard 2>/dev/null)" == "$1" ]]; }
# Copies all of the lower field: Edit1 has the focus, Tab goes to Edit2.
copy_result() { xdotool key --delay 20 Tab ctrl+a ctrl+c; }

# Latin to Cyrillic, the direction chosen at start.
xdotool type --delay 20 'ghbdtn'
copy_result
wait_for 5 clipboard_is 'привет' || fail "clipboard holds \"$(xclip -o -selection clipboard)\", expected привет"

# "Кириллица - латиница" by keyboard: from Edit2, Tab reaches the checked
# option, Right chooses the other. Then back to Edit1 and type over it.
xdotool key --delay 20 Tab Right shift+Tab shift+Tab ctrl+a
xdotool type --delay 20 'руддщ'
copy_result
wait_for 5 clipboard_is 'hello' || fail "clipboard holds \"$(xclip -o -selection clipboard)\", expected hello"

# ---- Close as the window manager would; the program ends with 0 ------------
"$close_window" "$window"
status=0
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.05; done
kill -0 "$program" 2>/dev/null && fail "the program did not end when its window closed"
wait "$program" || status=$?
[[ $status -eq 0 ]] || fail "the program ended with $status"

# ---- What a screen reader finds ----------------------------------------------
# A second run on a private session bus, with Qt's accessibility bridge on
# (a desktop turns it on when a screen reader runs). The bus starts the
# accessibility bus and registry itself; they end with it.
start_dbus
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/prefix/bin/tavrimo" 2>"$work/tavrimo.log" &
pids+=($!)
/usr/bin/python3 "$(dirname "$0")/window_accessibility.py" tavrimo ||
  fail "accessibility; program log: $(cat "$work/tavrimo.log")"
echo "window_e2e: passed"
