#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Scores correction as you type, replaying each line through the engine.

    python3 eval/score_typed.py [--tool build/release/cli/tavrimo-fix]
                                [--set eval/everyday/tune ...] [--errors N]
                                [--markdown] [--check]

Each category's NAME.in is given to `tavrimo-fix --as-typed`, which types
every line, as the user's keys gave it, into an empty field through the
engine and prints what the field holds after the line's Enter; that is
compared with NAME.ref (see score.py for the sets and how words count).
The measures:

  wholly garbled    lines of ru-chat and en-chat (typed whole on the wrong
                    layout) that come out exactly as meant
  short replies     the same for `short` (one to three words)
  partly garbled    lines of `partial` that come out exactly as meant
  first word        the first word of every line of every category, typed
                    alone and ended with Enter (a message of one word,
                    decided with nothing after it), that comes out as meant
  clean changed     counted words of `clean` (correctly typed) that come
                    out other than typed

--manpages LANG,... replays correctly typed text instead: the installed
manual pages of each language (rendered as eval/manpages.py renders them),
each line typed through the engine, and counts the words changed (every
change is a false one), with the changes most often seen.

--check holds every measure to the figure the held-out part reaches today
(FLOORS: a ratchet that only moves up) and exits 1 when one falls below;
a target not reached yet is said on standard error.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import score  # noqa: E402

# measure -> ("min" or "max", target percent)
TARGETS = {
    "wholly garbled": ("min", 97.0),
    "partly garbled": ("min", 90.0),
    "first word": ("min", 95.0),
    "clean changed": ("max", 0.1),
}
# The held-out part's figures today (eval/README.md), rounded towards worse
# by less than one line or word: the test suite fails when a change makes
# any of them worse, target reached or not. Raise them when the figures rise.
FLOORS = {
    "wholly garbled": ("min", 99.82),
    "short replies": ("min", 96.24),
    "partly garbled": ("min", 93.13),
    "first word": ("min", 98.66),
    "clean changed": ("max", 0.20),
}
MEASURES = ["wholly garbled", "short replies", "partly garbled", "first word", "clean changed"]
# The everyday set's categories, and the development set's, by measure.
GROUPS = {"ru-chat": "wholly garbled", "en-chat": "wholly garbled", "ru-garbled": "wholly garbled",
          "en-garbled": "wholly garbled", "short": "short replies", "partial": "partly garbled",
          "mixed": "partly garbled"}
CLEAN = {"clean", "ru-clean", "en-clean"}


class Count:
    def __init__(self):
        self.part = self.whole = 0

    def pct(self):
        return score.pct(self.part, self.whole)


def replay(tool, lines):
    data = "".join(line + "\n" for line in lines).encode("utf-8")
    out = subprocess.run([tool, "--as-typed"], input=data, capture_output=True, check=True).stdout
    got = out.decode("utf-8").split("\n")
    if got[-1] != "" or len(got) - 1 != len(lines):
        sys.exit("%s --as-typed: %d lines in, %d out" % (tool, len(lines), len(got) - 1))
    return got[:-1]


def score_set(tool, folder, max_errors):
    counts = {m: Count() for m in MEASURES}
    errors = []
    firsts = []  # (typed first word, meant first word, category)
    for name in score.categories(folder):
        typed = [l for l in score.read_lines(os.path.join(folder, name + ".in"))]
        meant = score.read_lines(os.path.join(folder, name + ".ref"))
        pairs = [(t, m) for t, m in zip(typed, meant) if t.strip() or m.strip()]
        got = replay(tool, [t for t, _ in pairs])
        for (t, m), g in zip(pairs, got):
            tw, mw, gw = t.split(), m.split(), g.split()
            if name in GROUPS:
                c = counts[GROUPS[name]]
                c.whole += 1
                c.part += g == m
            if name in CLEAN:
                if len(gw) != len(tw):
                    sys.exit("%s/%s: words differ in line %r / %r" % (folder, name, t, g))
                for w, h in zip(tw, gw):
                    if score.counts(w, False):
                        counts["clean changed"].whole += 1
                        counts["clean changed"].part += w != h
            if g != m and len(errors) < max_errors:
                errors.append("  %-8s typed %s\n           got   %s\n           meant %s" % (name, t, g, m))
            if tw and mw and (score.counts(tw[0], False) or score.counts(mw[0], False)):
                firsts.append((tw[0], mw[0], name))
    got = replay(tool, [t for t, _, _ in firsts])
    for (t, m, name), g in zip(firsts, got):
        counts["first word"].whole += 1
        counts["first word"].part += g == m
        if g != m and len(errors) < 2 * max_errors:
            errors.append("  first    typed %s  got %s  meant %s  (%s)" % (t, g, m, name))
    return counts, errors


def score_manpages(tool, langs, pages, examples):
    """Words of correctly typed manual pages changed by typing them."""
    import collections
    import manpages
    print("| language | words | changed | most often |")
    print("|---|---|---|---|")
    for lang in langs:
        lines = manpages.render(lang, pages).split("\n")
        got = replay(tool, lines)
        words = changed = 0
        seen = collections.Counter()
        for typed, out in zip(lines, got):
            tw, gw = typed.split(), out.split()
            if len(tw) != len(gw):  # words joined or split: every word of the line counts as changed
                counted = [t for t in tw if manpages.LETTER.search(t)]
                words += len(counted)
                changed += len(counted)
                seen["(a line's words joined or split)"] += 1
                continue
            for t, g in zip(tw, gw):
                if manpages.LETTER.search(t):
                    words += 1
                    if t != g:
                        changed += 1
                        seen["%s -> %s" % (t, g)] += 1
        print("| %s | %d | %d (%.3f%%) | %s |" % (lang, words, changed, score.pct(changed, words),
                                                 ", ".join("%s (%d)" % kv for kv in seen.most_common(examples))))


def target_text(measure):
    if measure not in TARGETS:
        return ""
    way, value = TARGETS[measure]
    return "%s %g%%" % ("≥" if way == "min" else "≤", value)


def below(measure, got, value):
    way, _ = TARGETS[measure]
    return got < value if way == "min" else got > value


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", default=os.path.join(HERE, "..", "build", "release", "cli", "tavrimo-fix"))
    ap.add_argument("--set", action="append", help="a folder of categories (default: eval/everyday/tune)")
    ap.add_argument("--errors", type=int, default=0, help="print up to N wrong lines")
    ap.add_argument("--markdown", action="store_true", help="print a table for eval/README.md")
    ap.add_argument("--check", action="store_true", help="exit 1 when a measure falls below its floor")
    ap.add_argument("--manpages", help="replay correctly typed manual pages of these languages (en,de,uk...)")
    ap.add_argument("--pages", type=int, default=40, help="with --manpages: pages of section 1 a language")
    args = ap.parse_args(argv)
    if args.manpages:
        score_manpages(args.tool, args.manpages.split(","), args.pages, 5)
        return
    sets = args.set or [os.path.join(HERE, "everyday", "tune")]
    failed = []
    if args.markdown:
        print("| set | measure | of | figure | target |")
        print("|---|---|---|---|---|")
    for folder in sets:
        label = os.path.relpath(folder, os.path.join(HERE, ".."))
        counts, errors = score_set(args.tool, folder, args.errors)
        for m in MEASURES:
            c = counts[m]
            if c.whole == 0:
                continue  # a set without the categories of this measure
            unit = "words" if m == "clean changed" else "lines"
            miss = m in TARGETS and below(m, c.pct(), TARGETS[m][1])
            if args.check and m in FLOORS:
                way, floor = FLOORS[m]
                if c.pct() < floor if way == "min" else c.pct() > floor:
                    failed.append("%s: %s %.2f%%, held at %s %g%%" % (label, m, c.pct(),
                                                                      "≥" if way == "min" else "≤", floor))
            if args.check and miss:
                print("target not reached yet: %s: %s %.2f%%, wanted %s" % (label, m, c.pct(), target_text(m)),
                      file=sys.stderr)
            if args.markdown:
                print("| %s | %s | %d %s | %.2f%% | %s%s |" % (label, m, c.whole, unit, c.pct(), target_text(m),
                                                              " **missed**" if miss else ""))
            else:
                print("%-22s %-15s %6d %s %7.2f%%  %s%s" % (label, m, c.whole, unit, c.pct(), target_text(m),
                                                            "  MISSED" if miss else ""))
        for e in errors:
            print(e)
    if args.check and failed:
        for f in failed:
            print("below its floor: " + f, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
