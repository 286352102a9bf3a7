#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Scores the automatic mode, word by word and line by line.

    python3 eval/score.py [--tool build/release/eval/tavrimo-eval]
                          [--set eval/devset] [--set eval/everyday/tune ...]
                          [--errors N] [--kinds] [--markdown] [--check]
                          [--letters-only] [--ratchet FILE [--update]]
                          [-- tool options...]

A set is a folder of categories, each a pair NAME.in (what was typed) and
NAME.ref (what was meant), line by line, with an optional NAME.tags (the
kinds of error each line exercises, comma-separated, '-' for none). The tool
repairs each NAME.in; its output is compared with NAME.ref.

Words are split at whitespace, which the tool keeps, so typed, meant and
repaired lines have the same words. A word counts when it holds a letter or
a character the two layouts type differently ("19^00", "20?", "#5" count;
"2024" and "-" do not); --letters-only counts only words with a letter, as
the first figures of the development set did. Per category:

  words right    share of counted words that come out as meant
  words changed  share of counted words that come out other than typed
  lines right    share of lines that come out exactly as meant

--kinds adds the same per kind of error (per tag of the .tags files).
--check compares each category with its target (TARGETS) and exits 1 when
it falls below it, or, for a target not reached yet, below the figure it
is held to meanwhile (FLOORS); the test suite runs it on the held-out sets.

--ratchet holds every line to what the committed code makes of it: FILE
(eval/ratchet.json) records, per category, how many words of each wrong
line come out other than meant, and the check fails when any line has more
(a line right before and wrong now, or wrong in more words), or when a set
changed under it. Lines that got better pass, and --update writes the
better record. The test suite runs it in its fast label, so that a change
that makes even one line worse fails.
"""
import argparse
import collections
import glob
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "python"))
import keytable  # noqa: E402

LETTER = re.compile(r"[^\W\d_]")
# Characters whose key types something else on the other layout.
LAYOUT_CHARS = frozenset(k for k, c in keytable.TO_CYRILLIC.items() if k != c) | \
    frozenset(c for c, k in keytable.TO_LATIN.items() if k != c)

# category -> (measure, "min" or "max", percent). The development set's
# figures are those of the first automatic mode, which this must not fall
# behind; the everyday set's are what users of a repair key expect.
TARGETS = {
    "ru-garbled": ("words right", "min", 99.8),
    "en-garbled": ("words right", "min", 99.8),
    "ru-clean": ("words changed", "max", 0.05),
    "en-clean": ("words changed", "max", 0.05),
    "mixed": ("words right", "min", 99.7),
    "ru-chat": ("lines right", "min", 97.0),
    "en-chat": ("lines right", "min", 97.0),
    "partial": ("lines right", "min", 93.0),
    "short": ("words right", "min", 97.0),
    "clean": ("words changed", "max", 0.1),
}
# Where a target is not reached yet, the figure the test suite holds the
# held-out part to meanwhile, so that a regression still fails: what the
# committed model and decision reach, rounded up or down to the next
# hundredth against the target.
FLOORS = {"clean": 0.22}
# The development set in its historical order; other sets sorted by name.
ORDER = ["ru-garbled", "en-garbled", "ru-clean", "en-clean", "mixed"]


class Tally:
    def __init__(self):
        self.words = self.right = self.changed = self.lines = self.lines_right = 0

    def add_line(self, counted, line_right):
        self.lines += 1
        self.lines_right += line_right
        for right, changed in counted:
            self.words += 1
            self.right += right
            self.changed += changed

    def measure(self, name):
        if name == "lines right":
            return pct(self.lines_right, self.lines)
        return pct(self.right if name == "words right" else self.changed, self.words)


def pct(part, whole):
    return 100.0 * part / whole if whole else float("nan")


def counts(word, letters_only):
    return bool(LETTER.search(word)) or (not letters_only and any(c in LAYOUT_CHARS for c in word))


def categories(folder):
    names = [os.path.basename(p)[:-3] for p in glob.glob(os.path.join(folder, "*.in"))]
    return sorted(names, key=lambda n: (ORDER.index(n) if n in ORDER else len(ORDER), n))


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def score_category(tool, folder, name, extra, letters_only, max_errors):
    """Returns (Tally of the category, {tag: Tally}, [error lines], {line
    number: words not as meant})."""
    with open(os.path.join(folder, name + ".in"), "rb") as f:
        typed_bytes = f.read()
    got = subprocess.run([tool] + extra, input=typed_bytes, capture_output=True,
                         check=True).stdout.decode("utf-8").split("\n")
    typed = typed_bytes.decode("utf-8").split("\n")
    meant = read_lines(os.path.join(folder, name + ".ref"))
    tags_path = os.path.join(folder, name + ".tags")
    tags = read_lines(tags_path) if os.path.exists(tags_path) else ["-"] * len(typed)
    if not len(typed) == len(meant) == len(got) == len(tags):
        sys.exit("%s/%s: lines differ: typed %d, meant %d, repaired %d, tags %d"
                 % (folder, name, len(typed), len(meant), len(got), len(tags)))
    total = Tally()
    by_tag = collections.defaultdict(Tally)
    errors = []
    wrong_words = {}
    for number, (tl, ml, gl, tg) in enumerate(zip(typed, meant, got, tags), 1):
        if not tl.strip() and not ml.strip():
            continue  # the empty piece after the final line break
        tw, mw, gw = tl.split(), ml.split(), gl.split()
        if not len(tw) == len(mw) == len(gw):
            sys.exit("%s/%s: words differ in line %r / %r / %r" % (folder, name, tl, ml, gl))
        counted = [(g == m, g != t) for t, m, g in zip(tw, mw, gw) if counts(t, letters_only) or counts(m, letters_only)]
        total.add_line(counted, gl == ml)
        if gl != ml:
            wrong_words[number] = sum(g != m for g, m in zip(gw, mw)) or 1
        for tag in tg.split(","):
            if tag and tag != "-":
                by_tag[tag].add_line(counted, gl == ml)
        if gl != ml and len(errors) < max_errors:
            errors.append("  typed %s\n  got   %s\n  meant %s  [%s]" % (tl, gl, ml, tg))
    return total, by_tag, errors, wrong_words


def check_ratchet(path, record, update, force=False):
    """Compares {"set/category": {"lines": n, "wrong": {line: words}}} with
    the file; returns the failures, and rewrites the file when asked. A set
    may grow at its end (a new round of lines): its old lines are held to
    the record, the new ones are recorded by --update."""
    try:
        with open(path, encoding="utf-8") as f:
            held = json.load(f)
    except FileNotFoundError:
        held = {}
    failures = []
    for key, now in record.items():
        before = held.get(key, {"lines": 0, "wrong": {}})
        if now["lines"] < before["lines"]:
            failures.append("%s: %d lines, the record has %d" % (key, now["lines"], before["lines"]))
            continue
        worse = [(int(n), w) for n, w in now["wrong"].items()
                 if int(n) <= before["lines"] and w > before["wrong"].get(n, 0)]
        if worse:
            failures.append("%s: %d line(s) worse than the record: %s" % (
                key, len(worse), ", ".join("line %d (%d word(s) wrong, was %d)" % (n, w, before["wrong"].get(str(n), 0))
                                           for n, w in sorted(worse)[:20])))
        elif now["lines"] > before["lines"] and not update:
            failures.append("%s: %d lines not in the record (--update records them)"
                            % (key, now["lines"] - before["lines"]))
    if update and force:
        for f in failures:
            print("recorded all the same: " + f, file=sys.stderr)
        failures = []
    if update and not failures:
        held.update(record)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(held, f, indent=1, sort_keys=True)
            f.write("\n")
    return failures


def target_text(name):
    if name not in TARGETS:
        return ""
    measure, way, value = TARGETS[name]
    return "%s %s %g%%" % (measure, "≥" if way == "min" else "≤", value)


def below(name, tally, value):
    measure, way, _ = TARGETS[name]
    got = tally.measure(measure)
    return got < value if way == "min" else got > value


def missed(name, tally):
    return name in TARGETS and below(name, tally, TARGETS[name][2])


def regressed(name, tally):
    return name in TARGETS and below(name, tally, FLOORS.get(name, TARGETS[name][2]))


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    extra = []
    if "--" in argv:
        extra = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", default=os.path.join(HERE, "..", "build", "release", "eval", "tavrimo-eval"))
    ap.add_argument("--set", action="append", help="a folder of categories (default: eval/devset)")
    ap.add_argument("--errors", type=int, default=0, help="print up to N wrong lines a category")
    ap.add_argument("--kinds", action="store_true", help="also score per kind of error (.tags)")
    ap.add_argument("--markdown", action="store_true", help="print tables for eval/README.md")
    ap.add_argument("--check", action="store_true", help="exit 1 when a category misses its target")
    ap.add_argument("--letters-only", action="store_true", help="count only words with a letter")
    ap.add_argument("--quiet", action="store_true", help="print nothing; for tune.py")
    ap.add_argument("--ratchet", help="hold every line to the record in this file (eval/ratchet.json)")
    ap.add_argument("--update", action="store_true", help="with --ratchet: write the record when nothing is worse")
    ap.add_argument("--force", action="store_true",
                    help="with --update: record lines worse too (a change whose gains outweigh them; say so)")
    args = ap.parse_args(argv)
    sets = args.set or [os.path.join(HERE, "devset")]
    out = (lambda *a: None) if args.quiet else print
    summary = []  # (set, category, Tally, {tag: Tally})
    failed = []
    record = {}
    if args.markdown:
        out("| set | category | lines | lines right | words | words right | words changed | target |")
        out("|---|---|---|---|---|---|---|---|")
    for folder in sets:
        label = os.path.relpath(folder, os.path.join(HERE, ".."))
        names = categories(folder)
        if not names:
            sys.exit("%s: no NAME.in files" % folder)
        for name in names:
            tally, by_tag, errors, wrong = score_category(args.tool, folder, name, extra, args.letters_only,
                                                          args.errors)
            record["%s/%s" % (label, name)] = {"lines": tally.lines, "wrong": {str(n): w for n, w in wrong.items()}}
            summary.append((label, name, tally, by_tag))
            miss = missed(name, tally)
            if args.check and regressed(name, tally):
                failed.append("target missed: %s/%s: %s, held at %g%% until reached, got %.3f%%" % (
                    label, name, target_text(name), FLOORS.get(name, TARGETS[name][2]),
                    tally.measure(TARGETS[name][0])))
            elif miss and args.check:
                print("target not reached yet: %s/%s: %s, got %.3f%%" % (
                    label, name, target_text(name), tally.measure(TARGETS[name][0])), file=sys.stderr)
            if args.markdown:
                out("| %s | %s | %d | %.2f%% | %d | %.3f%% | %.3f%% | %s%s |" % (
                    label, name, tally.lines, tally.measure("lines right"), tally.words,
                    tally.measure("words right"), tally.measure("words changed"), target_text(name),
                    " **missed**" if miss else ""))
            else:
                out("%-22s %-10s lines %5d right %7.2f%%   words %6d right %7.3f%% changed %7.3f%%  %s%s" % (
                    label, name, tally.lines, tally.measure("lines right"), tally.words,
                    tally.measure("words right"), tally.measure("words changed"), target_text(name),
                    "  MISSED" if miss else ""))
            for e in errors:
                out(e)
    if args.kinds:
        out("")
        if args.markdown:
            out("| set | category | kind of error | lines | lines right | words right | words changed |")
            out("|---|---|---|---|---|---|---|")
        fmt = ("| %s | %s | %s | %d | %.2f%% | %.3f%% | %.3f%% |" if args.markdown else
               "%-22s %-10s %-10s lines %5d right %7.2f%%   words right %7.3f%% changed %7.3f%%")
        for label, name, _, by_tag in summary:
            for tag, t in sorted(by_tag.items()):
                out(fmt % (label, name, tag, t.lines, t.measure("lines right"), t.measure("words right"),
                           t.measure("words changed")))
    if args.ratchet:
        failed += ["below the ratchet: " + f for f in check_ratchet(args.ratchet, record, args.update, args.force)]
    if args.check or args.ratchet:
        for f in failed:
            print(f, file=sys.stderr)
        if failed:
            sys.exit(1)
    return summary


if __name__ == "__main__":
    main()
