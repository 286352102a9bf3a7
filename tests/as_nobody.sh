#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Runs a test program as the user nobody, so that checks of a file's owner
# and mode meet an ordinary user: as root, the usual user of a CI machine,
# they would meet only the one user that every check lets through.
# Usage: as_nobody.sh PROGRAM [ARGUMENTS...]. Exits 77 (skipped) when not
# run as root, where the normal run is already an ordinary user's.
set -euo pipefail
if [[ $(id -u) != 0 ]]; then
  echo "not root: the tests already ran as an ordinary user"
  exit 77
fi
command -v setpriv >/dev/null || { echo "setpriv not found: install util-linux"; exit 1; }
# A folder of nobody's own for the tests' scratch files, with a copy of the
# program: the build folder may lie where nobody cannot enter (/root).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
program=$scratch/$(basename "$1")
cp "$1" "$program"
chown -R nobody "$scratch"
shift
TMPDIR=$scratch HOME=$scratch setpriv --reuid=nobody --regid=nogroup --clear-groups "$program" "$@"
