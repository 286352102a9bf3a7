#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-fix beside cat and the tools a user would pick instead (GNU tr,
# GNU sed 'y///', perl tr///, Python translate), on 64 MiB of Russian text
# and of the same kind of text typed on US keys, in UTF-8 and Windows-1251.
#
# Every tool's output is checked against the known answer before it is
# timed. Times are hyperfine medians, each also given as a multiple of cat's
# median measured in the same rounds; peak memory is /usr/bin/time -v on a
# 1 GiB input. Prints Markdown tables; see bench/README.md.
#
# Usage: bench/cli-bench.sh          (builds the release preset first)
# Environment: BENCH_DIR (scratch folder, default /tmp/tavrimo-bench),
#              SIZE_MIB (default 64), ROUNDS (default 6), ROUND_RUNS (default 10),
#              MEMORY_GIB (default 1; 0 skips the memory runs),
#              SINK (pipe, the default, or null).
# tavrimo-fix runs once for each kind of kernel the processor runs
# (TAVRIMO_FORCE_KERNELS); the memory runs use the fastest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-${TMPDIR:-/tmp}/tavrimo-bench}
size_mib=${SIZE_MIB:-64}
rounds=${ROUNDS:-6}
round_runs=${ROUND_RUNS:-10}
memory_gib=${MEMORY_GIB:-1}
# Where the output goes: a pipe to a reader, as in a shell pipeline, or
# straight to /dev/null (SINK=null).
case ${SINK:-pipe} in
  pipe) sink="| cat > /dev/null" sink_words="through a pipe to cat > /dev/null" ;;
  null) sink="> /dev/null" sink_words="to /dev/null" ;;
  *) echo "SINK must be pipe or null" >&2; exit 2 ;;
esac

for tool in hyperfine python3 perl sed tr /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (see tools/packages-test.txt)" >&2; exit 1; }
done

(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target tavrimo-fix >/dev/null)
fix=$root/build/release/cli/tavrimo-fix
mkdir -p "$work"
cd "$work"

# ---- Inputs, expected outputs and the other tools' tables ---------------------
# Russian text made of whole sentences in random order; "Latin" is the same
# kind of text as typed on US keys with the Russian layout meant. Each input
# is SIZE_MIB in its own encoding. The expected output of each input is
# written beside it, from the key table (tools/python/keytable.py).
python3 - "$root/bench/data/russian-sentences.txt" "$root/tools/python" "$size_mib" <<'PY'
import random, sys
sentences_path, keytable_dir, size_mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.path.insert(0, keytable_dir)
import keytable
size = size_mib << 20
sentences = open(sentences_path, encoding="utf-8").read().split("\n")
sentences = [s for s in sentences if s]
pairs = [(key, char) for key, _, char in keytable.ROWS]
to_latin = {ord(c): k for k, c in pairs}

def text(rng, encode, limit):
    """Paragraphs of 1-6 sentences until `limit` bytes in the encoding."""
    parts, n = [], 0
    while True:
        p = " ".join(rng.choice(sentences) for _ in range(rng.randint(1, 6))) + "\n"
        b = len(encode(p))
        if n + b > limit:
            return "".join(parts)
        parts.append(p)
        n += b

def write(name, s, enc):
    open(name, "wb").write(s.encode(enc))

rng = random.Random(20261215)
# Latin input (ASCII, the same bytes in both encodings): its Cyrillic source is the answer.
src = text(rng, lambda p: p.translate(to_latin).encode("ascii"), size)
write("latin.txt", src.translate(to_latin), "ascii")
write("latin.expect.utf-8", src, "utf-8")
write("latin.expect.cp1251", src, "cp1251")
for enc in ("utf-8", "cp1251"):
    cyr = text(rng, lambda p: p.encode(enc), size)
    write(f"cyrillic.{enc}", cyr, enc)
    write(f"cyrillic.expect.{enc}", cyr.translate(to_latin), "ascii")

# The other tools' tables, both directions.
def octal(bs):
    return "".join("\\%03o" % b for b in bs)
def sed_escape(s):
    return s.replace("\\", "\\\\").replace("/", "\\/")
for direction, (src_col, dst_col) in {"c": (0, 1), "l": (1, 0)}.items():
    frm = "".join(p[src_col] for p in pairs)
    to = "".join(p[dst_col] for p in pairs)
    for enc in ("utf-8", "cp1251"):
        f, t = frm.encode(enc), to.encode(enc)
        open(f"sed-{direction}.{enc}", "wb").write(b"y/" + sed_escape(frm).encode(enc) + b"/" + sed_escape(to).encode(enc) + b"/\n")
    open(f"tr-{direction}.cp1251", "w").write(octal(frm.encode("cp1251")) + "\n" + octal(to.encode("cp1251")) + "\n")
    open(f"perl-{direction}.utf-8", "w").write(
        "tr/" + "".join("\\x{%x}" % ord(c) for c in frm) + "/" + "".join("\\x{%x}" % ord(c) for c in to) + "/")
    open(f"perl-{direction}.cp1251", "w").write(
        "tr/" + "".join("\\x%02x" % b for b in frm.encode("cp1251")) + "/" +
        "".join("\\x%02x" % b for b in to.encode("cp1251")) + "/")
    open(f"py-{direction}.utf-8", "w").write(repr({ord(a): b for a, b in zip(frm, to)}))
    table = bytearray(range(256))
    for a, b in zip(frm.encode("cp1251"), to.encode("cp1251")):
        table[a] = b
    open(f"py-{direction}.cp1251", "w").write(repr(bytes(table)))
PY

# Python filters, 64 KiB at a time.
cat > translate_utf8.py <<'PY'
import ast, sys
table = ast.literal_eval(open(sys.argv[1]).read())
src = open(0, "r", encoding="utf-8", errors="surrogateescape", newline="")
dst = open(1, "w", encoding="utf-8", errors="surrogateescape", newline="")
while chunk := src.read(1 << 16):
    dst.write(chunk.translate(table))
PY
cat > translate_bytes.py <<'PY'
import ast, sys
table = ast.literal_eval(open(sys.argv[1]).read())
src, dst = sys.stdin.buffer, sys.stdout.buffer
while chunk := src.read(1 << 16):
    dst.write(chunk.translate(table))
PY

# ---- The four cases -------------------------------------------------------------
# name, input, direction (c or l), encoding, expected output
cases=(
  "Latin to Cyrillic, UTF-8|latin.txt|c|utf-8|latin.expect.utf-8"
  "Cyrillic to Latin, UTF-8|cyrillic.utf-8|l|utf-8|cyrillic.expect.utf-8"
  "Latin to Cyrillic, Windows-1251|latin.txt|c|cp1251|latin.expect.cp1251"
  "Cyrillic to Latin, Windows-1251|cyrillic.cp1251|l|cp1251|cyrillic.expect.cp1251"
)

# Commands for one case, as "name|command" lines; the command reads $in.
commands() {
  local dir=$1 enc=$2
  echo "cat|cat < \$in"
  # The same reads and writes of 64 KiB as tavrimo-fix, without converting:
  # how much of the gap to cat (which reads 128 KiB at a time) is that.
  echo "dd bs=64K|dd bs=64K status=none < \$in"
  # Each kind of kernel this processor runs, forced.
  local kernels
  for kernels in scalar avx2 avx512; do
    if TAVRIMO_FORCE_KERNELS=$kernels "$fix" </dev/null 2>/dev/null; then
      echo "tavrimo-fix $kernels|TAVRIMO_FORCE_KERNELS=$kernels $fix -$dir -e $enc < \$in"
    fi
  done
  if [[ $enc == cp1251 ]]; then
    echo "tr|LC_ALL=C tr \"\$(sed -n 1p tr-$dir.cp1251)\" \"\$(sed -n 2p tr-$dir.cp1251)\" < \$in"
    echo "sed y|LC_ALL=C sed -f sed-$dir.cp1251 < \$in"
    echo "perl tr|perl -pe \"\$(cat perl-$dir.cp1251)\" < \$in"
    echo "python bytes.translate|python3 translate_bytes.py py-$dir.cp1251 < \$in"
  else
    echo "sed y|LC_ALL=C.UTF-8 sed -f sed-$dir.utf-8 < \$in"
    echo "perl -CSD tr|perl -CSD -pe \"\$(cat perl-$dir.utf-8)\" < \$in"
    echo "python str.translate|python3 translate_utf8.py py-$dir.utf-8 < \$in"
  fi
}

echo "# tavrimo-fix beside other filters"
echo
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores; $(uname -sr);"
echo "$(cat --version | head -1), $(sed --version | head -1), perl $(perl -e 'print $^V'), $(python3 --version)."
echo "Inputs of $size_mib MiB each, read from the page cache, output $sink_words. Tools that take"
echo "under half a second run in $rounds rounds of $round_runs runs each, the rounds taking turns with"
echo "cat so that a change in the machine's load falls on all of them; slower ones run 3 times."
echo "Medians of all runs; × cat is the median over cat's median."
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r title in dir enc expect <<<"$c"
  export in
  bytes=$(stat -c %s "$in")
  fast=() slow=()
  while IFS='|' read -r name cmd; do
    # Correct first: the tool's output must be the expected file, byte for byte.
    started=$(date +%s%N)
    if [[ $name != cat && $name != dd* ]] && ! (eval "$cmd" | cmp -s - "$expect"); then
      echo "WRONG OUTPUT: $name on $title" >&2
      failed=1
      continue
    fi
    took_ms=$((($(date +%s%N) - started) / 1000000))
    # cat, dd and tavrimo-fix always take turns, whatever the load did to
    # this first run, so that their ratios come from the same rounds.
    if [[ $name == cat || $name == dd* || $name == tavrimo-fix* ]] || ((took_ms < 500)); then
      fast+=(-n "$name" "$cmd $sink")
    else
      slow+=(-n "$name" "$cmd $sink")
    fi
  done < <(commands "$dir" "$enc")
  rm -f round-*.json
  for r in $(seq 1 "$rounds"); do
    hyperfine --warmup 2 --runs "$round_runs" --style none --export-json "round-$r.json" "${fast[@]}" >/dev/null
  done
  if ((${#slow[@]})); then
    hyperfine --warmup 1 --runs 3 --style none --export-json "round-slow.json" "${slow[@]}" >/dev/null
  fi
  echo
  echo "## $title ($(awk "BEGIN{printf \"%.1f\", $bytes/1048576}") MiB)"
  echo
  python3 - "$bytes" round-*.json <<'PY'
import json, statistics, sys
size = int(sys.argv[1])
times = {}
for path in sys.argv[2:]:
    for r in json.load(open(path))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
cat = statistics.median(times["cat"])
print("| tool | median | MiB/s | × cat | runs |")
print("|---|---:|---:|---:|---:|")
for name, t in times.items():
    m = statistics.median(t)
    print(f"| {name} | {m * 1000:.1f} ms | {size / 1048576 / m:,.0f} | {m / cat:.2f} | {len(t)} |")
PY
done

if [[ $memory_gib != 0 ]]; then
  echo
  echo "## Peak memory on a $memory_gib GiB input (/usr/bin/time -v, maximum resident set size)"
  echo
  echo "| input | cat | tavrimo-fix |"
  echo "|---|---:|---:|"
  for c in "${cases[@]}"; do
    IFS='|' read -r title in dir enc expect <<<"$c"
    rm -f big.txt
    for _ in $(seq 1 $((memory_gib * 1024 / size_mib))); do cat "$in"; done > big.txt
    rss() { /usr/bin/time -v "$@" < big.txt 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {printf "%.1f MiB", $2 / 1024}'; }
    echo "| $title | $(rss cat) | $(rss "$fix" "-$dir" -e "$enc") |"
  done
  rm -f big.txt
fi
exit $failed
