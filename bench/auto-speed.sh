#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# `tavrimo-fix --auto` against a reference build of it, in the same rounds:
# the development set's mixed text repeated to SIZE_MIB, each binary once a
# round, alternating, so that the load of a shared machine falls on both
# alike. Prints the medians of CPU time (user + system) and wall time as
# MiB/s of input, the peak resident set, and the ratios new / reference.
#
# Usage: bench/auto-speed.sh REFERENCE [NEW]
#   REFERENCE  a tavrimo-fix built from the commit to compare with
#   NEW        default: build/release/cli/tavrimo-fix
# Environment: SIZE_MIB (default 64), ROUNDS (default 5),
#              BENCH_DIR (scratch folder, default /tmp/tavrimo-bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { sed -n '2,12p' "$0" >&2; exit 2; }
ref=$1
new=${2:-$root/build/release/cli/tavrimo-fix}
size_mib=${SIZE_MIB:-64}
rounds=${ROUNDS:-5}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tavrimo-bench}
for b in "$ref" "$new"; do [ -x "$b" ] || { echo "not an executable: $b" >&2; exit 1; }; done
mkdir -p "$work"
input=$work/mixed$size_mib.txt
if [ ! -f "$input" ] || [ "$(stat -c %s "$input")" -ne $((size_mib << 20)) ]; then
  python3 - "$root/eval/devset/mixed.in" "$input" "$size_mib" <<'PY'
import sys
text = open(sys.argv[1], "rb").read()
size = int(sys.argv[3]) << 20
# Whole lines, then the cut: the last line may end mid-word, as in a stream.
data = (text * (size // len(text) + 1))[:size]
open(sys.argv[2], "wb").write(data)
PY
fi

times=$work/auto-speed.times
: > "$times"
for ((r = 1; r <= rounds; ++r)); do
  for which in reference new; do
    bin=$ref
    [ $which = new ] && bin=$new
    /usr/bin/time -f "$which %e %U %S %M" -a -o "$times" "$bin" -a "$input" > /dev/null
  done
done

python3 - "$times" "$size_mib" "$rounds" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
size, rounds = int(sys.argv[2]), int(sys.argv[3])
fig = {}
for which in ("reference", "new"):
    runs = [r for r in rows if r[0] == which]
    cpu = statistics.median(float(r[2]) + float(r[3]) for r in runs)
    wall = statistics.median(float(r[1]) for r in runs)
    rss = statistics.median(int(r[4]) for r in runs) / 1024
    fig[which] = (size / cpu, size / wall, rss)
print(f"{size} MiB of mixed text, medians of {rounds} alternating rounds")
print("| binary | MiB/s (CPU) | MiB/s (wall) | peak RSS MiB |")
print("|---|---|---|---|")
for which, (c, w, m) in fig.items():
    print(f"| {which} | {c:.1f} | {w:.1f} | {m:.1f} |")
(c0, w0, m0), (c1, w1, m1) = fig["reference"], fig["new"]
print(f"| new / reference | {c1 / c0:.2f} | {w1 / w0:.2f} | {m1 / m0:.2f} |")
PY
