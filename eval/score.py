#!/usr/bin/env python3
"""Scores the automatic mode on the development set, word by word.

    python3 eval/score.py [--tool build/release/eval/tavrimo-eval] [--set eval/devset]
                          [--errors N] [-- tool options...]

Runs the tool on each NAME.in, compares its output with NAME.ref word by word
(words are split at whitespace, which the tool keeps) and counts only words
with a letter in them. For each category it prints the share of words right
(the output word equals the meant word) and the share changed (the output
word differs from the typed one). Targets: garbled, at least 99% right;
clean, at most 0.5% changed; mixed, at least 97% right.
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LETTER = re.compile(r"[A-Za-zА-Яа-яЁё]")
CATEGORIES = ["ru-garbled", "en-garbled", "ru-clean", "en-clean", "mixed"]


def main():
    argv = sys.argv[1:]
    extra = []
    if "--" in argv:
        extra = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default=os.path.join(HERE, "..", "build", "release", "eval", "tavrimo-eval"))
    ap.add_argument("--set", default=os.path.join(HERE, "devset"))
    ap.add_argument("--errors", type=int, default=0, help="print up to N wrong words a category")
    args = ap.parse_args(argv)
    summary = []
    for cat in CATEGORIES:
        typed = open(os.path.join(args.set, cat + ".in"), encoding="utf-8").read()
        meant = open(os.path.join(args.set, cat + ".ref"), encoding="utf-8").read()
        got = subprocess.run([args.tool] + extra, input=typed.encode(), capture_output=True,
                             check=True).stdout.decode("utf-8")
        total = right = changed = 0
        errors = []
        for tl, ml, gl in zip(typed.splitlines(), meant.splitlines(), got.splitlines()):
            tw, mw, gw = tl.split(), ml.split(), gl.split()
            assert len(tw) == len(mw) == len(gw), (tl, ml, gl)
            for i, (t, m, g) in enumerate(zip(tw, mw, gw)):
                if not LETTER.search(t):
                    continue
                total += 1
                right += g == m
                changed += g != t
                if g != m and len(errors) < args.errors:
                    errors.append("  %s -> %s (meant %s)   | %s" % (t, g, m, gl))
        summary.append((cat, total, right, changed))
        print("%-10s words %6d  right %7.3f%%  changed %7.3f%%" %
              (cat, total, 100.0 * right / total, 100.0 * changed / total))
        for e in errors:
            print(e)
    return summary


if __name__ == "__main__":
    main()
