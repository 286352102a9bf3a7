#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Makes docs/screenshot.png: the window as it looks with text typed in, on a
# virtual X server with a small window manager to draw its title bar.
#
# Usage: docs/make-screenshot.sh [TAVRIMO]     (default build/release/app/tavrimo)
# Needs Xvfb, openbox, xdotool, x11-utils and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/app/tavrimo}
out=docs/screenshot.png
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb

# The title bar shows what the window offers: its icon, its caption,
# minimise and close (openbox would draw a maximise button regardless).
cat >"$work/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><name>Clearlooks</name><titleLayout>NLIC</titleLayout></theme>
</openbox_config>
XML
openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done

"$program" 2>/dev/null &
pids+=($!)
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^Tavrimo   by   Skarvu$' 2>/dev/null | head -1) && [[ -n $window ]] && break
  sleep 0.05
done
[[ -n $window ]] || { echo "the window did not appear" >&2; exit 1; }
xdotool windowfocus --sync "$window"
xdotool type --delay 30 'Ghbdtn! Rfr ltkf& Gjcvjnhb? rfr hf,jnftn Nfdhbvj/'
sleep 0.5  # the frame is drawn and the caret has settled

# The frame window is the client's parent; shoot it whole.
frame=$(xwininfo -id "$window" -tree | awk '/Parent window id/ {print $4}')
import -window "$frame" -strip "$out"
echo "wrote $out: $(identify -format '%wx%h' "$out"), $(stat -c %s "$out") bytes"
