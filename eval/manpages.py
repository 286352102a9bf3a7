#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Counts the words the automatic mode changes in correctly typed text of
other languages and in English: the installed manual pages, rendered.

    python3 eval/manpages.py [--tool build/release/eval/tavrimo-eval]
                             [--reference OTHER-TOOL] [--pages 40]
                             [--lang de --lang uk ...]

Each language's first PAGES pages of sections 1 and 8 (/usr/share/man/LANG;
"en" is /usr/share/man itself) are rendered with man and col, and every
word that the tool gives back other than typed is counted. Every word of
them was typed right, so every change is a false one. A word counts when
it holds a letter. With --reference, the same for another build of the
tool, side by side. Prints a Markdown table and the changed words most
often seen.
"""
import argparse
import collections
import glob
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LETTER = re.compile(r"[^\W\d_]")
LANGS = ["en", "de", "fr", "es", "it", "pt", "nl", "sv", "pl", "cs", "uk"]


def render(lang, pages):
    folder = "/usr/share/man" if lang == "en" else os.path.join("/usr/share/man", lang)
    files = sorted(glob.glob(os.path.join(folder, "man1", "*.gz")))[:pages] + \
        sorted(glob.glob(os.path.join(folder, "man8", "*.gz")))[:pages // 4]
    env = dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8")
    text = []
    for f in files:
        page = subprocess.run(["man", "-l", f], capture_output=True, env=env).stdout
        text.append(subprocess.run(["col", "-b"], input=page, capture_output=True).stdout.decode("utf-8", "replace"))
    return "".join(text)


def changed_words(tool, text):
    out = subprocess.run([tool], input=text.encode("utf-8"), capture_output=True, check=True).stdout.decode("utf-8")
    typed, got = text.split(), out.split()
    if len(typed) != len(got):
        sys.exit("%s: the words differ in number" % tool)
    counted = [(t, g) for t, g in zip(typed, got) if LETTER.search(t)]
    return len(counted), [(t, g) for t, g in counted if t != g]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", default=os.path.join(HERE, "..", "build", "release", "eval", "tavrimo-eval"))
    ap.add_argument("--reference", help="another build of the tool, counted beside it")
    ap.add_argument("--pages", type=int, default=40)
    ap.add_argument("--lang", action="append", help="default: %s" % " ".join(LANGS))
    ap.add_argument("--examples", type=int, default=5, help="changed words shown a language")
    args = ap.parse_args()
    tools = [("new", args.tool)] + ([("reference", args.reference)] if args.reference else [])
    print("| language | words | " + " | ".join("%s: changed" % n for n, _ in tools) + " |")
    print("|---|---|" + "---|" * len(tools))
    examples = {}
    for lang in args.lang or LANGS:
        text = render(lang, args.pages)
        if not text.strip():
            continue
        cells = []
        for name, tool in tools:
            words, changed = changed_words(tool, text)
            cells.append("%d (%.3f%%)" % (len(changed), 100.0 * len(changed) / words if words else 0.0))
            if name == "new":
                examples[lang] = collections.Counter(changed).most_common(args.examples)
        print("| %s | %d | %s |" % (lang, words, " | ".join(cells)))
    for lang, common in examples.items():
        if common:
            print("%s: %s" % (lang, ", ".join("%s -> %s (%d)" % (t, g, n) for (t, g), n in common)))


if __name__ == "__main__":
    main()
