#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Runs every example that the README and the manual pages show.

An example is a transcript, in a code block or between .nf and .fi:

    $ echo 'ghbdtn, rfr ltkf&' | tavrimo-fix --auto
    привет, как дела?

The command is run (the program directly, with the echoed text on its
standard input, no shell) and its output must be the lines that follow, up
to a blank line or the next command. A command of another shape, such as one
reading a file or the clipboard, may be shown, but not with output: what a
document says a command prints is always checked here.

usage: doc_examples_test.py TAVRIMO_FIX SOURCE_DIR
"""
import os
import re
import subprocess
import sys

DOCUMENTS = ["README.md", "docs/library.md", "cli/tavrimo-fix.h2m", "app/tavrimo.1.in"]
RUNNABLE = re.compile(r"^\$ echo '([^']*)' \| tavrimo-fix((?: --?[a-z-]+)*)$")


def transcripts(path):
    """(line number, command, expected output lines) for every `$ ` line."""
    lines = []
    for raw in open(path, encoding="utf-8").read().splitlines():
        if path.endswith((".h2m", ".in")):
            if raw.startswith(".") and raw[1:3] in ("nf", "fi", "RS", "RE", "PP", "br"):
                raw = ""
            raw = raw.replace("\\-", "-")
        lines.append(raw.strip())
    for i, line in enumerate(lines):
        if not line.startswith("$ "):
            continue
        output = []
        for follow in lines[i + 1:]:
            if not follow or follow.startswith("$ ") or follow.startswith("```"):
                break
            output.append(follow)
        yield i + 1, line, output


def main():
    program, source = sys.argv[1], sys.argv[2]
    failures, checked = [], 0
    for doc in DOCUMENTS:
        found = 0
        for number, command, expected in transcripts(os.path.join(source, doc)):
            where = f"{doc}:{number}: {command}"
            match = RUNNABLE.match(command)
            if not match:
                if expected:
                    failures.append(f"{where}: shows output but is not of a shape this test runs")
                continue
            text, args = match.group(1), match.group(2).split()
            run = subprocess.run([program, *args], input=(text + "\n").encode(),
                                 capture_output=True, timeout=30)
            got = run.stdout.decode("utf-8", "backslashreplace").splitlines()
            if run.returncode != 0 or got != expected:
                failures.append(f"{where}\n    expected {expected!r}\n    got      {got!r} "
                                f"(status {run.returncode}) {run.stderr.decode(errors='replace')}")
            found += 1
        if doc != "app/tavrimo.1.in" and found == 0:
            failures.append(f"{doc}: no example found; has the transcript form changed?")
        checked += found
    for f in failures:
        print("FAIL:", f)
    print(f"{checked} examples run, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
