#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Chooses the decision costs on the tuning parts (never on the scored ones).

    python3 eval/make_devset.py --share tune --out eval/tuneset   # not kept
    python3 eval/tune.py [--tool build/release/eval/tavrimo-eval]
                         [--set eval/tuneset --set eval/everyday/tune]

Searches one cost at a time over a few values, keeping each best, for a few
rounds (coordinate descent from the defaults), and prints the best settings
with their figures. The objective counts errors the way users feel them and
the targets weigh them: a word changed in correctly typed text counts ten
times a missed repair, and a line of the everyday set that is not exactly
right counts once more.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import score  # noqa: E402

# option -> values tried; the first is the default of AutoLayoutSettings.
SPACE = {
    "--switch": [9, 7, 8, 10, 11],
    "--return": [3, 2, 4, 5, 7],
    "--language": [6, 3, 4.5, 7.5, 9],
    "--bias": [0.5, 0, 1],
    "--margin": [1.5, 1, 2, 2.5, 3],
    "--code": [10, 7, 14],
    "--keep-edges": [9, 7.5, 10.5],
    "--keep-letters": [8, 5, 6.5, 9.5, 11],
    "--line-start": [2, 1, 3],
}


def objective(summary):
    errors = 0
    for label, name, t, _ in summary:
        wrong = t.words - t.right
        errors += 10 * t.changed if name.endswith("clean") else wrong
        if "everyday" in label:
            errors += t.lines - t.lines_right
    return errors


def evaluate(tool, sets, settings):
    options = ["%s=%s" % kv for kv in settings.items()]
    argv = ["--tool", tool, "--quiet"] + sum((["--set", s] for s in sets), []) + ["--"] + options
    summary = score.main(argv)
    return objective(summary), summary


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default=os.path.join(HERE, "..", "build", "release", "eval", "tavrimo-eval"))
    ap.add_argument("--set", action="append")
    ap.add_argument("--rounds", type=int, default=2)
    args = ap.parse_args()
    sets = args.set or [os.path.join(HERE, "tuneset"), os.path.join(HERE, "everyday", "tune")]
    best = {k: v[0] for k, v in SPACE.items()}
    best_err, summary = evaluate(args.tool, sets, best)
    print("start", best_err, best, flush=True)
    for _ in range(args.rounds):
        for key, values in SPACE.items():
            for v in values:
                if v == best[key]:
                    continue
                trial = dict(best, **{key: v})
                err, s = evaluate(args.tool, sets, trial)
                if err < best_err:
                    best_err, best, summary = err, trial, s
                    print("better", best_err, best, flush=True)
    print("best", best_err, " ".join("%s=%s" % kv for kv in best.items()))
    for label, name, t, _ in summary:
        print("  %-28s %-10s lines %.2f%% words right %.3f%% changed %.3f%%" % (
            label, name, t.measure("lines right"), t.measure("words right"), t.measure("words changed")))


if __name__ == "__main__":
    main()
