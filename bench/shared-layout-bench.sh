#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# What the shared conversion library (TAVRIMO_SHARED_LAYOUT, the package's
# build) costs at start: tavrimo-fix -a on one word, built with the library
# linked in (the reference) and with it shared, both with the package
# preset's flags. The two run in each of ROUNDS hyperfine rounds (-N, no
# shell), in turns, so that a change of load on a shared machine hits both
# alike; prints each round's medians, the median over the rounds, the ratio
# shared / linked in, and the bytes on disk of each way.
#
# Usage: bench/shared-layout-bench.sh      (builds build/bench-static and
#        build/bench-shared with the package preset, tavrimo-fix alone)
# Environment: ROUNDS (default 10), RUNS (default 50 a round).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-10}
runs=${RUNS:-50}
command -v hyperfine >/dev/null || { echo "missing: hyperfine (see tools/packages-test.txt)" >&2; exit 1; }
for kind in static shared; do
  shared=OFF
  [[ $kind == shared ]] && shared=ON
  (cd "$root" && cmake --preset package -B "build/bench-$kind" -DTAVRIMO_SHARED_LAYOUT=$shared >/dev/null &&
     nice cmake --build "build/bench-$kind" --target tavrimo-fix tavrimo-fix-selection >/dev/null)
done
static=$root/build/bench-static/cli/tavrimo-fix
shared=$root/build/bench-shared/cli/tavrimo-fix

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo ghbdtn > "$work/word.txt"
for fix in "$static" "$shared"; do
  [ "$("$fix" -a "$work/word.txt")" = "привет" ] || { echo "$fix -a gave a wrong answer" >&2; exit 1; }
done

medians_static=() medians_shared=()
for ((r = 1; r <= rounds; ++r)); do
  commands=("$static -a $work/word.txt" "$shared -a $work/word.txt")
  ((r % 2)) || commands=("${commands[1]}" "${commands[0]}")
  hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/round.json" "${commands[@]}" >/dev/null 2>&1
  read -r s d < <(python3 -c '
import json, sys
r = {("shared" if "bench-shared" in x["command"] else "static"): x["median"] * 1e3
     for x in json.load(open(sys.argv[1]))["results"]}
print(r["static"], r["shared"])' "$work/round.json")
  printf 'round %d: linked in %.3f ms, shared %.3f ms\n' "$r" "$s" "$d"
  medians_static+=("$s") medians_shared+=("$d")
done
python3 - "${medians_static[*]}" "${medians_shared[*]}" <<'PY'
import statistics, sys
s = statistics.median(map(float, sys.argv[1].split()))
d = statistics.median(map(float, sys.argv[2].split()))
print(f"median over the rounds: linked in {s:.3f} ms, shared {d:.3f} ms, shared / linked in {d / s:.2f}")
PY
stripped() { strip -o "$work/s" "$1" && stat -c %s "$work/s"; }
library=$(echo "$root"/build/bench-shared/layout/libtavrimo-layout.so)
echo "on disk, stripped: linked in: tavrimo-fix $(stripped "$static") + tavrimo-fix-selection" \
  "$(stripped "$root/build/bench-static/selection/tavrimo-fix-selection") bytes;" \
  "shared: tavrimo-fix $(stripped "$shared") + tavrimo-fix-selection" \
  "$(stripped "$root/build/bench-shared/selection/tavrimo-fix-selection") + library $(stripped "$library") bytes"
