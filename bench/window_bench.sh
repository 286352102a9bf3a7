#!/usr/bin/env bash
# The window's two benchmarks in one run, on an optimised build:
#   keystroke-to-result latency, offscreen, against a copying reference window;
#   process start to window shown, under Xvfb, against a bare Qt program and
#   against the same six controls written plainly in Qt.
#
# Usage: bench/window_bench.sh [BUILD-DIR]     (default build/release)
# Build first: cmake --preset release && cmake --build --preset release
# KEYS (default 201) keystrokes a size and window; RUNS (default 40) starts
# of each program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
keys=${KEYS:-201}
runs=${RUNS:-40}
for f in bench/window_bench bench/startup_probe bench/bare_window bench/plain_form app/tavrimo; do
  [[ -x "$build/$f" ]] || { echo "no $build/$f: build the release preset first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=
trap '[[ -n $xvfb ]] && { kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; }; rm -rf "$work"' EXIT

echo "== Keystroke to result, offscreen platform"
# Fixed malloc thresholds: by default glibc moves its mmap threshold as
# blocks of the long texts come and go, and the timings split into two modes
# depending on which window happened to move it.
GLIBC_TUNABLES=glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=268435456 \
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$build/bench/window_bench" "$keys" 2>/dev/null

echo
echo "== Process start to window shown, Xvfb without a window manager"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do [[ -s "$work/display" ]] && break; sleep 0.05; done
DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" \
  "$build/bench/startup_probe" "$runs" "$build/app/tavrimo" "$build/bench/bare_window" \
  "$build/bench/plain_form"
