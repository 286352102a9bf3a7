#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Chooses the decision costs on the tuning parts (never on the scored ones).

    python3 eval/make_devset.py --share tune --out eval/tuneset   # not kept
    python3 eval/tune.py [--tool build/release/eval/tavrimo-eval]
                         [--set eval/tuneset --set eval/everyday/tune]
                         [--only switch,known-word ...] [--list]

Every setting of the automatic mode is in its reach: the tool lists them
with their defaults and what each weighs (tavrimo-eval --settings; --list
prints them). Searches one setting at a time over a few values, keeping each
best, for a few rounds (coordinate descent from the defaults), and prints
the best settings with their figures. The objective counts errors the way users feel them and
the targets weigh them: a word changed in correctly typed text counts ten
times a missed repair, and a line of the everyday set that is not exactly
right counts once more.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import score  # noqa: E402

# option -> values tried beside the default. Any other setting is tried at
# its default times FACTORS.
SPACE = {
    "switch": [7, 8, 10, 11],
    "return": [2, 4, 5, 7],
    "language": [3, 4.5, 7.5, 9],
    "bias": [0, 1],
    "margin": [1, 2, 2.5, 3],
    "code": [7, 14],
    "keep-edges": [7.5, 10.5],
    "keep-letters": [5, 6.5, 9.5, 11],
    "line-start": [1, 3],
}
FACTORS = [0.5, 0.75, 1.25, 1.5]


def settings(tool):
    """[(option, default, what it weighs)] in the tool's order."""
    out = subprocess.run([tool, "--settings"], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        option, weighs = line.split("\t", 1)
        name, value = option[2:].split("=")
        rows.append((name, float(value), weighs))
    return rows


def values(name, default):
    tried = SPACE.get(name) or [round(default * f, 3) for f in FACTORS]
    return [default] + [v for v in tried if v != default]


def objective(summary):
    errors = 0
    for label, name, t, _ in summary:
        wrong = t.words - t.right
        errors += 10 * t.changed if name.endswith("clean") else wrong
        if "everyday" in label:
            errors += t.lines - t.lines_right
    return errors


def evaluate(tool, sets, chosen):
    options = ["--%s=%s" % kv for kv in chosen.items()]
    argv = ["--tool", tool, "--quiet"] + sum((["--set", s] for s in sets), []) + ["--"] + options
    summary = score.main(argv)
    return objective(summary), summary


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default=os.path.join(HERE, "..", "build", "release", "eval", "tavrimo-eval"))
    ap.add_argument("--set", action="append")
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--only", help="comma-separated settings to search (default: all)")
    ap.add_argument("--list", action="store_true", help="print the settings and exit")
    args = ap.parse_args()
    table = settings(args.tool)
    if args.list:
        for name, default, weighs in table:
            print("%-22s %6g  %s" % (name, default, weighs))
        return
    only = set(args.only.split(",")) if args.only else None
    unknown = (only or set()) - {name for name, _, _ in table}
    if unknown:
        sys.exit("tune.py: no such setting: %s" % ", ".join(sorted(unknown)))
    space = {name: values(name, default) for name, default, _ in table if only is None or name in only}
    sets = args.set or [os.path.join(HERE, "tuneset"), os.path.join(HERE, "everyday", "tune")]
    best = {k: v[0] for k, v in space.items()}
    best_err, summary = evaluate(args.tool, sets, best)
    print("start", best_err, best, flush=True)
    for _ in range(args.rounds):
        for key, tried in space.items():
            for v in tried:
                if v == best[key]:
                    continue
                trial = dict(best, **{key: v})
                err, s = evaluate(args.tool, sets, trial)
                if err < best_err:
                    best_err, best, summary = err, trial, s
                    print("better", best_err, best, flush=True)
    print("best", best_err, " ".join("--%s=%s" % kv for kv in best.items()))
    for label, name, t, _ in summary:
        print("  %-28s %-10s lines %.2f%% words right %.3f%% changed %.3f%%" % (
            label, name, t.measure("lines right"), t.measure("words right"), t.measure("words changed")))


if __name__ == "__main__":
    main()
