#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Start-up of the automatic mode: tavrimo-fix --auto on one word beside the
# fixed conversion (-c) on the same word. The language model is constant
# data read in place, so the two should start alike.
#
# Both run in each of ROUNDS short hyperfine rounds (-N, no shell), first
# one then the other, in turns, so that a change of load on a shared
# machine hits both alike; prints each round's medians, then the median
# over the rounds and the ratio --auto / -c.
#
# Usage: bench/startup-bench.sh [path/to/tavrimo-fix]   (default: the release build)
# Environment: ROUNDS (default 10), RUNS (default 50 a round).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fix=${1:-$root/build/release/cli/tavrimo-fix}
rounds=${ROUNDS:-10}
runs=${RUNS:-50}
command -v hyperfine >/dev/null || { echo "missing: hyperfine (see tools/packages-test.txt)" >&2; exit 1; }
[ -x "$fix" ] || { echo "no program at $fix: build the release preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo ghbdtn > "$work/word.txt"
[ "$("$fix" -a "$work/word.txt")" = "привет" ] || { echo "tavrimo-fix -a gave a wrong answer" >&2; exit 1; }

medians_c=() medians_a=()
for ((r = 1; r <= rounds; ++r)); do
  commands=("$fix -c $work/word.txt" "$fix -a $work/word.txt")
  ((r % 2)) || commands=("${commands[1]}" "${commands[0]}")
  hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/round.json" "${commands[@]}" >/dev/null 2>&1
  read -r c a < <(python3 -c '
import json, sys
r = {x["command"].split()[1]: x["median"] * 1e3 for x in json.load(open(sys.argv[1]))["results"]}
print(r["-c"], r["-a"])' "$work/round.json")
  printf 'round %d: -c %.3f ms, -a %.3f ms\n' "$r" "$c" "$a"
  medians_c+=("$c") medians_a+=("$a")
done
python3 - "${medians_c[*]}" "${medians_a[*]}" <<'EOF'
import statistics, sys
c = statistics.median(map(float, sys.argv[1].split()))
a = statistics.median(map(float, sys.argv[2].split()))
print("median of the rounds: -c %.3f ms, -a %.3f ms, -a / -c = %.2f" % (c, a, a / c))
EOF
