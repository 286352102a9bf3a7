#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# tavrimo-fix as a real process: descriptors, signals and the shell around it.
# Usage: cli_process_test.sh PATH-TO-tavrimo-fix
set -uo pipefail
fix=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect NAME WANTED-STATUS ACTUAL-STATUS WANTED-STDERR ACTUAL-STDERR
expect() {
  [[ $3 == "$2" ]] || fail "$1: status $3, wanted $2"
  [[ $5 == "$4" ]] || fail "$1: stderr '$5', wanted '$4'"
}

cd "$scratch"
printf 'ghbdtn\n' > latin.txt
printf 'vbh\n' > latin2.txt
mkdir folder

# A full disk: status 1 and the system's reason, never a silent success.
err=$(echo ghbdtn | "$fix" 2>&1 >/dev/full); status=$?
expect "/dev/full" 1 $status "tavrimo-fix: error writing standard output: No space left on device" "$err"

# A reader that goes away: SIGPIPE ends it quietly, as it ends cat.
yes ghbdtn | head -c 20000000 | "$fix" 2>err.txt | head -c1 >/dev/null
status=${PIPESTATUS[2]}
expect "| head -c1" 141 "$status" "" "$(cat err.txt)"
# With SIGPIPE ignored by whoever started it: status 1, still quiet.
(trap '' PIPE; yes ghbdtn 2>/dev/null | head -c 20000000 2>/dev/null | "$fix" 2>err.txt | head -c1 >/dev/null; exit "${PIPESTATUS[2]}")
expect "| head -c1, SIGPIPE ignored" 1 $? "" "$(cat err.txt)"

# A directory and a missing file among good ones: the good ones are converted.
out=$("$fix" latin.txt folder missing.txt latin2.txt 2>err.txt); status=$?
expect "folder and missing file" 1 $status \
  "tavrimo-fix: folder: Is a directory
tavrimo-fix: missing.txt: No such file or directory" "$(cat err.txt)"
[[ $out == $'привет\nмир' ]] || fail "good files around bad ones gave '$out'"

# Standard input that cannot be read (a directory): status 1 and the reason.
err=$("$fix" < / 2>&1 >/dev/null); status=$?
expect "< /" 1 $status "tavrimo-fix: standard input: Is a directory" "$err"

# Windows-1251 both ways, byte for byte.
printf 'ghbdtn\r\n' | "$fix" -e cp1251 > out.bin
printf '\xef\xf0\xe8\xe2\xe5\xf2\r\n' | cmp -s - out.bin || fail "cp1251 to Cyrillic: $(od -An -tx1 out.bin)"
"$fix" -l --encoding=windows-1251 out.bin | cmp -s - <(printf 'ghbdtn\r\n') || fail "cp1251 to Latin"

# Appending a file to itself is refused instead of growing it for ever.
err=$("$fix" latin.txt 2>&1 >>latin.txt); status=$?
expect ">> same file" 1 $status "tavrimo-fix: latin.txt: input file is output file" "$err"
[[ $(cat latin.txt) == ghbdtn ]] || fail ">> same file changed it"

# Usage errors go to stderr with the hint, status 2.
err=$("$fix" --to-latin -c 2>&1 >/dev/null); status=$?
expect "two directions" 2 $status "tavrimo-fix: options -l and -c cannot be given together; choose one direction
Try 'tavrimo-fix --help' for more information." "$err"

# The kernels forced through the environment: an unknown kind is refused
# before anything is read or written.
out=$(echo ghbdtn | TAVRIMO_FORCE_KERNELS=fastest "$fix" 2>err.txt); status=$?
expect "TAVRIMO_FORCE_KERNELS=fastest" 2 $status \
  "tavrimo-fix: TAVRIMO_FORCE_KERNELS=fastest: unknown kernels; use scalar, avx2 or avx512" "$(cat err.txt)"
[[ -z $out ]] || fail "refused kernels still wrote '$out'"
out=$(echo ghbdtn | TAVRIMO_FORCE_KERNELS=scalar "$fix"); [[ $out == привет ]] || fail "scalar kernels gave '$out'"

# Through real pipes, whose reads end anywhere: a few MiB there and back.
for _ in $(seq 1 40000); do printf 'Ghbdtn? Rfr ltkf& `~@#^ []{};:",.<>/|? '; done > keys.txt
cat keys.txt keys.txt > keys2.txt && mv keys2.txt keys.txt
# With each kind of kernel this processor runs.
for kernels in "" scalar avx2 avx512; do
  if ! TAVRIMO_FORCE_KERNELS=$kernels "$fix" </dev/null 2>/dev/null; then
    echo "not run here: $kernels kernels"
    continue
  fi
  export TAVRIMO_FORCE_KERNELS=$kernels
  cat keys.txt | "$fix" | cat | "$fix" -l | cmp -s - keys.txt || fail "round trip through pipes ($kernels)"
  cat keys.txt | "$fix" -e cp1251 | "$fix" -l -e cp1251 | cmp -s - keys.txt || fail "cp1251 round trip ($kernels)"
done
unset TAVRIMO_FORCE_KERNELS

if ((failures)); then echo "$failures failure(s)"; exit 1; fi
echo "all passed"
