#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# A short, bounded libFuzzer run over the conversion's byte paths, in a
# clang build of its own beside the main one.
# Usage: fuzz_smoke.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src=$1 work=$2 seconds=${3:-10}
command -v clang++ >/dev/null || { echo "clang++ not found: install clang"; exit 1; }
mkdir -p "$work"
# Quiet when it works; the whole configure and build output when it does not.
{ cmake -S "$src" -B "$work" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIMO_FUZZ=ON -DBUILD_TESTING=OFF &&
  cmake --build "$work" --target layout_fuzz; } > "$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
mkdir -p "$work/corpus"
rc=0
# New inputs go to the first folder; the checked-in seeds (UTF-8's edge
# forms) are run every time.
"$work/fuzz/layout_fuzz" -seed=1 -max_total_time="$seconds" -print_final_stats=1 \
  "$work/corpus" "$src/fuzz/seeds/layout" > "$work/fuzz.log" 2>&1 || rc=$?
if [[ $rc -ne 0 ]]; then cat "$work/fuzz.log"; else grep -E '^Done|executed_units' "$work/fuzz.log"; fi
exit "$rc"
