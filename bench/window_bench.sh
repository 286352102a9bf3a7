#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# The window's benchmarks in one run, on an optimised build:
#   keystroke-to-result latency, offscreen, against a copying reference window,
#   up to 1,000,000 characters;
#   process start to window shown, under Xvfb, against a bare Qt program and
#   against the same six controls written plainly in Qt;
#   the CPU time an idle window takes, holding nothing and holding 1,000,000
#   characters of mixed scripts, against the same plain controls.
#
# Usage: bench/window_bench.sh [BUILD-DIR]     (default build/release)
# Build first: cmake --preset release && cmake --build --preset release
# KEYS (default 201) keystrokes a size and window, LONG_KEYS (default 7) at
# 1,000,000 characters; RUNS (default 40) starts of each program; IDLE
# (default 10) seconds of each idle measurement. Needs Xvfb, xdotool, xclip.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
keys=${KEYS:-201}
runs=${RUNS:-40}
long_keys=${LONG_KEYS:-7}
idle=${IDLE:-10}
for f in bench/window_bench bench/startup_probe bench/bare_window bench/plain_form app/tavrimo; do
  [[ -x "$build/$f" ]] || { echo "no $build/$f: build the release preset first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=
program=
trap '[[ -n $program ]] && { kill $program 2>/dev/null; wait $program 2>/dev/null; }
      [[ -n $xvfb ]] && { kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; }; rm -rf "$work"' EXIT

python3 bench/mixed_text.py 1000000 >"$work/mixed.txt"

echo "== Keystroke to result, offscreen platform"
# Fixed malloc thresholds: by default glibc moves its mmap threshold as
# blocks of the long texts come and go, and the timings split into two modes
# depending on which window happened to move it.
GLIBC_TUNABLES=glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=268435456 \
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$build/bench/window_bench" "$keys" "$work/mixed.txt" "$long_keys" \
  2>/dev/null

echo
echo "== Process start to window shown, Xvfb without a window manager"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do [[ -s "$work/display" ]] && break; sleep 0.05; done
DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" \
  "$build/bench/startup_probe" "$runs" "$build/app/tavrimo" "$build/bench/bare_window" \
  "$build/bench/plain_form"

echo
echo "== CPU time of an idle window, Xvfb without a window manager"
# utime + stime of the process from /proc, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ticks_over() {  # PID SECONDS: CPU seconds the process took over SECONDS
  local before after
  before=$(cpu_ticks "$1"); sleep "$2"; after=$(cpu_ticks "$1")
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", t / hz}'
}
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work"
printf '%-10s %-20s %22s %22s %12s\n' program holds "caret in Edit1, s CPU" \
  "caret in Edit2, s CPU" "Edit1 holds"
for program_and_title in "app/tavrimo:^Tavrimo   by   Skarvu\$" "bench/plain_form:^Plain form\$"; do
  binary=${program_and_title%%:*} name=${program_and_title#*:}
  for holds in nothing 1000000-mixed; do
    "$build/$binary" 2>/dev/null &
    program=$!
    window=
    for _ in $(seq 100); do
      window=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1 || true)
      [[ -n $window ]] && break
      sleep 0.1
    done
    [[ -n $window ]] || { echo "window_bench: $binary showed no window" >&2; exit 1; }
    xdotool windowfocus --sync "$window"
    if [[ $holds != nothing ]]; then
      # -quiet keeps xclip in the foreground, so that it can be stopped.
      xclip -quiet -i -selection clipboard <"$work/mixed.txt" >/dev/null 2>&1 &
      clip=$!
      sleep 0.5
      xdotool key ctrl+v
    fi
    # The paste, the conversion and the first blinks pass; then idle.
    sleep 20
    if [[ $holds != nothing ]]; then
      kill "$clip" 2>/dev/null || true  # gone once the selection changed hands
      wait "$clip" 2>/dev/null || true
    fi
    in_edit1=$(ticks_over "$program" "$idle")
    xdotool key Tab
    sleep 10
    in_edit2=$(ticks_over "$program" "$idle")
    # What Edit1 held, copied whole: the paste was taken in full.
    held=-
    if [[ $holds != nothing ]]; then
      xdotool key shift+Tab ctrl+a ctrl+c
      for _ in $(seq 60); do  # a window busy with a long text copies late
        sleep 1
        held=$(xclip -o -selection clipboard 2>/dev/null | python3 -c \
          'import sys; print(len(sys.stdin.buffer.read().decode("utf-8").encode("utf-16-le")) // 2)' ||
          true)
        [[ $held != 0 ]] && break
      done
    fi
    printf '%-10s %-20s %22s %22s %12s\n' "${binary##*/}" "$holds" "$in_edit1 / $idle" \
      "$in_edit2 / $idle" "$held"
    kill "$program"; wait "$program" 2>/dev/null || true
    program=
  done
done
