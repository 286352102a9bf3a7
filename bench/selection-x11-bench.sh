#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-fix-selection on X11: from the moment it starts to the repaired
# 100-character line standing in a GTK entry (zenity --entry) under Xvfb,
# against a paste of the same text by xdotool alone (Shift+Insert with the
# text already on the clipboard), which is the application's own share.
# Both are timed by bench/selection_probe the same way and interleaved run
# by run, so the machine's load falls on both alike.
#
# With APPS set (names as in tests/selection_x11_apps.sh: gnome-text-editor
# mousepad kwrite firefox-esr chromium), it times instead, in each of those
# applications started once, the program alone with nothing selected (the
# cursor after the garbled line, which was selected before, as it is after
# any selection) and with the line selected, from its start to its exit, and
# prints the medians as a table.
#
# Usage: bench/selection-x11-bench.sh [BUILD-DIR]    (default build/release)
#        APPS="gnome-text-editor kwrite" bench/selection-x11-bench.sh [BUILD-DIR]
# Build first: cmake --preset release &&
#   cmake --build --preset release --target tavrimo-fix-selection selection_probe
# RUNS (default 30) runs of each.
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${RUNS:-30}
program=$build/selection/tavrimo-fix-selection
probe=$build/bench/selection_probe
for f in "$program" "$probe"; do
  [[ -x $f ]] || { echo "no $f: build the release preset first" >&2; exit 1; }
done

# A Russian line of exactly 100 characters, typed on US keys.
expected='вечером мы долго гуляли по старому парку, потом пошли домой и пили горячий чай с вареньем и пирогами'
garbled='dtxthjv vs ljkuj uekzkb gj cnfhjve gfhre? gjnjv gjikb ljvjq b gbkb ujhzxbq xfq c dfhtymtv b gbhjufvb'

work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill $p 2>/dev/null || true; wait $p 2>/dev/null || true; done; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")" XDG_RUNTIME_DIR="$work"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
setxkbmap -layout us,ru

primary_is() { [[ $(xclip -selection primary -o 2>/dev/null) == "$1" ]]; }
wait_primary() {
  for _ in $(seq 250); do primary_is "$1" && return; sleep 0.02; done
  return 1
}
median() { printf '%s\n' "$@" | sort -n | awk '{t[NR]=$1} END {print t[int((NR+1)/2)]}'; }

if [[ -n ${APPS:-} ]]; then
  export HOME=$work/home QT_QPA_PLATFORM=xcb GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  mkdir -p "$HOME" "$work/firefox"
  dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus"
  export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
  pids+=("$(sed -n 2p "$work/bus")")
  openbox >/dev/null 2>&1 &
  pids+=($!)
  printf '<!doctype html><meta charset=utf-8><textarea autofocus rows=8 cols=120></textarea>\n' >"$work/area.html"
  echo 'user_pref("browser.aboutwelcome.enabled", false);' >"$work/firefox/user.js"
  # A line that no window here wraps: Shift+Home selects a wrapped line's
  # last part only.
  expected='вечером мы долго гуляли по старому парку потом пошли домой'
  garbled='dtxthjv vs ljkuj uekzkb gj cnfhjve gfhre gjnjv gjikb ljvjq'
  echo "tavrimo-fix-selection repairing a ${#expected}-character line, from start to exit, $runs runs each (medians, ms):"
  echo "(reference: xclip starting and reading the window's PRIMARY once, in the same state as 'nothing selected')"
  echo "| application | nothing selected | a line selected | reference | nothing selected - reference |"
  echo "|---|---|---|---|---|"
  for app in $APPS; do
    case $app in
      gnome-text-editor) set -- gnome-text-editor --standalone ;;
      mousepad) set -- mousepad --disable-server ;;
      kwrite) set -- kwrite "$work/kwrite.txt" ;;
      firefox-esr) set -- firefox-esr --no-remote --profile "$work/firefox" "file://$work/area.html" ;;
      chromium) set -- chromium --no-sandbox --no-first-run --disable-gpu --password-store=basic \
                  --user-data-dir="$work/chromium" --app="file://$work/area.html" ;;
      *) echo "unknown application $app" >&2; exit 1 ;;
    esac
    setsid "$@" >"$work/$app.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    ready=0
    for _ in $(seq 150); do
      w=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | tail -1) || true
      if [[ -n $w ]]; then
        xdotool windowactivate --sync "$w" >/dev/null 2>&1 || true
        xdotool key ctrl+a BackSpace; xdotool type ready; xdotool key ctrl+a
        if wait_primary ready; then ready=1; break; fi
      fi
      sleep 0.3
    done
    ((ready)) || { echo "$app: no text field took the keys" >&2; exit 1; }
    declare -a none=() line=() reference=()
    for ((i = 0; i < runs; i++)); do
      for kind in none line reference; do
        "$probe" --first-layout
        xdotool key ctrl+a BackSpace
        xdotool type --delay 1 "$garbled"
        xdotool key ctrl+a
        wait_primary "$garbled" || { echo "$app: the field did not take the line" >&2; exit 1; }
        [[ $kind == line ]] || xdotool key End
        start=$(date +%s%N)
        if [[ $kind == reference ]]; then
          xclip -selection primary -o >/dev/null 2>&1 || true
          end=$(date +%s%N)
        else
          "$program" 2>>"$work/messages" || { echo "$app: $(cat "$work/messages")" >&2; exit 1; }
          end=$(date +%s%N)
          xdotool key ctrl+a
          wait_primary "$expected" || { echo "$app: the line was not repaired" >&2; exit 1; }
        fi
        declare -n times=$kind
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')")
      done
    done
    echo "| $app | $(median "${none[@]}") | $(median "${line[@]}") | $(median "${reference[@]}") |" \
      "$(awk -v a="$(median "${none[@]}")" -v b="$(median "${reference[@]}")" 'BEGIN { printf "%.1f", a - b }') |"
    kill -KILL -- "-$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  done
  exit 0
fi

zenity --entry --text=bench --width=900 >/dev/null 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "${pids[-1]}" | head -1)
xdotool windowfocus --sync "$window"

# The field holds the garbled line, selected (or, with "unselected", not:
# the cursor at its end), the first layout active.
prepare() {
  "$probe" --first-layout
  xdotool key ctrl+a BackSpace
  xdotool type --delay 1 "$garbled"
  xdotool key ctrl+a
  for _ in $(seq 200); do
    if primary_is "$garbled"; then
      if [[ ${1:-} == unselected ]]; then xdotool key End; fi
      return
    fi
    sleep 0.02
  done
  echo "the field did not take the garbled line" >&2; exit 1
}

selected=()
unselected=()
paste=()
for ((i = 0; i < runs; i++)); do
  prepare
  selected+=("$("$probe" "$expected" "$program")")
  prepare unselected
  unselected+=("$("$probe" "$expected" "$program")")
  prepare
  printf '%s' "$expected" | xclip -selection clipboard -i 2>/dev/null
  paste+=("$("$probe" "$expected" xdotool key shift+Insert)")
done

summary() {  # name, then the times
  local name=$1; shift
  printf '%s\n' "$@" | sort -n | awk -v name="$name" '
    { t[NR] = $1 }
    END {
      n = NR
      printf "%-40s median %7.2f ms   min %7.2f   p10 %7.2f   p90 %7.2f   max %7.2f   (n=%d)\n",
             name, t[int((n + 1) / 2)], t[1], t[int(n * 0.1) + 1], t[int(n * 0.9)], t[n], n
    }'
}
echo "Repaired 100-character line standing in a GTK entry, Xvfb, $runs runs each:"
summary "tavrimo-fix-selection, line selected" "${selected[@]}"
summary "tavrimo-fix-selection, nothing selected" "${unselected[@]}"
summary "paste by xdotool alone (reference)" "${paste[@]}"
med() { printf '%s\n' "$@" | sort -n | awk '{t[NR]=$1} END {print t[int((NR+1)/2)]}'; }
for series in selected unselected; do
  declare -n times=$series
  awk -v a="$(med "${times[@]}")" -v b="$(med "${paste[@]}")" -v s="$series" \
    'BEGIN { printf "our part, line %-10s (median - reference median): %7.2f ms\n", s, a - b }'
done
