#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-fix-selection on a headless sway, per application, with a word
# selected and with nothing selected (the line before the cursor): the time
# from its start to its exit (measured here), and how the program says it
# spent it (TAVRIMO_SELECTION_TIMING): waiting for the window and the
# compositor (waits that ended with their answer, key presses, sway's
# IPC), and the rest, which is its own: starting, connecting, its own fixed
# waits, its work, and, on a loaded machine, the time it waited for a
# processor; its CPU time (user + system) is shown beside.
#
# Usage: bench/selection-sway-bench.sh [BUILD-DIR]   (default build/ci)
# Build first: cmake --build --preset ci --target tavrimo-fix-selection
#   wayland_keys
# RUNS (default 15) runs of each. Run as an ordinary user or as root (sway
# then runs as nobody).
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${1:-build/ci}")
runs=${RUNS:-15}
program=$build/selection/tavrimo-fix-selection
keys=$build/tests/selection/wayland_keys
for f in "$program" "$keys"; do
  [[ -x $f ]] || { echo "no $f: build it first" >&2; exit 1; }
done

work=$(mktemp -d)
chmod 755 "$work"
mkdir -m 700 "$work/run"
pids=()
trap 'for p in "${pids[@]}"; do kill $p 2>/dev/null || true; wait $p 2>/dev/null || true; done; rm -rf "$work"' EXIT
as_sway_user=()
if [[ $(id -u) == 0 ]]; then
  chown nobody "$work/run"
  as_sway_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
printf 'xwayland disable\ninput type:keyboard xkb_layout us,ru\ndefault_border none\n' > "$work/sway.conf"
export XDG_RUNTIME_DIR=$work/run
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
HOME=$work WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as_sway_user[@]}" sway -c "$work/sway.conf" > "$work/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do ls "$XDG_RUNTIME_DIR"/wayland-? "$XDG_RUNTIME_DIR"/sway-ipc.* >/dev/null 2>&1 && break; sleep 0.05; done
export WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -n1)")
export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.* | head -n1)
export HOME=$work LANG=C.UTF-8
wtype -s 600000000 &
pids+=($!)

focused_app() {
  swaymsg -t get_tree -r | /usr/bin/python3 -c '
import json, sys
def focused(node):
    if node.get("focused"):
        return node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = focused(child)
        if found:
            return found
node = focused(json.load(sys.stdin))
sys.exit(0 if node and node.get("app_id") == sys.argv[1] else 1)' "$1"
}
wait_for() { for _ in $(seq 600); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done; return 1; }
# Whether the focused editor's whole text is $1: selected all, and read as
# the primary selection, or for kwrite (which offers none on sway) copied.
# GTK reads a paste in the background, and the clipboard must stay as it
# is until it has.
text_is() {
  if [[ $current == org.kde.kwrite ]]; then
    wl-copy --clear; "$keys" C-a C-Insert
    for _ in $(seq 40); do [[ -n $(wl-paste -n 2>/dev/null) ]] && break; sleep 0.02; done
    [[ $(wl-paste -n 2>/dev/null) == "$1" ]]
  else
    "$keys" C-a
    for _ in $(seq 40); do [[ $(wl-paste --primary -n 2>/dev/null) == "$1" ]] && return 0; sleep 0.02; done
    return 1
  fi
}

garbled='ghbdtn vbh'
expected='привет мир'
# The editor holds the garbled line, the cursor at its end; "selected": the
# line selected.
prepare() {
  "$keys" C-a BackSpace
  wtype "$garbled"
  wait_for text_is "$garbled" || { echo "the editor did not take the text" >&2; exit 1; }
  "$keys" End
  [[ $1 == selected ]] && "$keys" S-Home
  return 0
}
med() { sort -n | awk '{t[NR]=$1} END {print t[int((NR+1)/2)]}'; }

printf '%-18s %-10s %9s %17s %10s %9s %5s\n' application case wall "window+compositor" "our own" "our CPU" runs
bench_app() {  # app_id, cases...
  local app=$1; shift
  current=$app
  wait_for focused_app "$app" || { echo "$app did not start" >&2; exit 1; }
  wait_for text_is "$(cat "$work/start.txt")" || { echo "$app did not load its text" >&2; exit 1; }
  for case in "$@"; do
    local walls=() others=() owns=() cpus=()
    for ((i = 0; i < runs; i++)); do
      prepare "$case"
      local start=$EPOCHREALTIME
      TAVRIMO_SELECTION_TIMING=1 "$program" > /dev/null 2> "$work/err" || true
      walls+=("$(awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.1f", (e - s) * 1000 }')")
      # "timing: T ms in all, W ms waiting for the window and compositor,
      # O ms in waits of our own, C ms of CPU"
      read -r all waited cpu < <(awk '/ms in all/ { print $2, $6, $(NF-3); exit }' "$work/err")
      others+=("$waited")
      owns+=("$(awk -v a="$all" -v w="$waited" 'BEGIN { printf "%.1f", a - w }')")
      cpus+=("$cpu")
      text_is "$expected" || echo "$app, $case: run $i did not repair: $(cat "$work/err")" >&2
    done
    printf '%-18s %-10s %6s ms %14s ms %7s ms %6s ms %5s\n' "$app" "$case" \
      "$(printf '%s\n' "${walls[@]}" | med)" "$(printf '%s\n' "${others[@]}" | med)" \
      "$(printf '%s\n' "${owns[@]}" | med)" "$(printf '%s\n' "${cpus[@]}" | med)" "$runs"
  done
}

printf '%s' "$garbled" > "$work/start.txt"
GDK_BACKEND=wayland /usr/bin/python3 "$root/tests/selection/gtk_entry.py" "$garbled" 0 0 > /dev/null 2>&1 &
pids+=($!)
bench_app gtk_entry.py selected unselected
kill "${pids[-1]}"

GDK_BACKEND=wayland gnome-text-editor --standalone "$work/start.txt" > /dev/null 2>&1 &
pids+=($!)
bench_app gnome-text-editor selected unselected
kill "${pids[-1]}"

# kwrite: with nothing selected the run is refused (Kate copies the whole line).
QT_QPA_PLATFORM=wayland kwrite "$work/start.txt" > /dev/null 2>&1 &
pids+=($!)
bench_app org.kde.kwrite selected
kill "${pids[-1]}"
