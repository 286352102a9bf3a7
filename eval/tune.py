#!/usr/bin/env python3
"""Chooses the decision costs on the tuning set (never the development set).

    python3 eval/make_devset.py --share tune     # writes eval/tuneset (not kept)
    python3 eval/tune.py [--tool build/release/eval/tavrimo-eval]

Tries a grid around the defaults and prints the settings with the fewest
weighted errors: a wrong change of correctly typed text counts three times a
missed repair.
"""
import argparse
import io
import itertools
import os
import sys
from contextlib import redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import score  # noqa: E402

GRID = {
    "--switch": [3, 5, 7],
    "--language": [0, 2, 4],
    "--bias": [0, 1, 2],
    "--margin": [0, 1, 2, 3],
    "--keep-edges": [1.5, 3, 4.5],
}


def evaluate(tool, options):
    argv = ["--tool", tool, "--set", os.path.join(HERE, "tuneset"), "--"] + options
    sys.argv = ["score.py"] + argv
    with redirect_stdout(io.StringIO()):
        summary = score.main()
    errors = 0
    for cat, total, right, changed in summary:
        wrong = total - right
        errors += 3 * wrong if cat.endswith("clean") else wrong
    return errors, summary


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default=os.path.join(HERE, "..", "build", "release", "eval", "tavrimo-eval"))
    args = ap.parse_args()
    results = []
    for values in itertools.product(*GRID.values()):
        options = ["%s=%s" % (k, v) for k, v in zip(GRID, values)]
        errors, summary = evaluate(args.tool, options)
        results.append((errors, options, summary))
    results.sort(key=lambda r: r[0])
    for errors, options, summary in results[:10]:
        print(errors, " ".join(options),
              " ".join("%s=%.3f" % (c, 100.0 * r / t) for c, t, r, _ in summary))


if __name__ == "__main__":
    main()
