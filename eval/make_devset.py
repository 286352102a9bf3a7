#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Builds the development set of the automatic mode from held-out text.

    python3 eval/make_devset.py [--share dev|tune] [--out DIR] [--size N]

Sentences come from the fortune cookies and translation catalogues that
tools/automodel/corpus.py holds out of training (the 'dev' share, or the
'tune' share used to choose the settings). Each category is a pair of files,
NAME.in (what was typed) and NAME.ref (what was meant), line by line:

  ru-garbled  Russian sentences typed on US keys (the table's exact inverse)
  en-garbled  English sentences typed on the Russian layout
  ru-clean    the Russian sentences untouched
  en-clean    the English sentences untouched
  mixed       a garbled fragment beside a correct one: two sentences of
              different languages typed on one layout, or one sentence where
              the layout was switched midway

Deterministic: the same packages give the same files. Needs the language data
packages (see corpus.py) and python3 only; the garbling is the key table's,
through tools/python/keytable.py.
"""
import argparse
import os
import random
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "automodel"))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "python"))
import corpus  # noqa: E402
import keytable  # noqa: E402


LATIN = re.compile(r"[A-Za-z]")
CYR = re.compile(r"[А-Яа-яЁё]")


def sentences(text):
    lines = [l for l in text.splitlines() if not l.strip().startswith("--")]
    flat = " ".join(" ".join(lines).split())
    for s in re.split(r"(?<=[.!?…])\s+", flat):
        words = s.split()
        if 3 <= len(words) <= 25:
            yield s


def good(s, lang):
    if lang == "ru":
        return not LATIN.search(s) and len(CYR.findall(s)) >= 8 and all(ord(c) < 0x2200 for c in s)
    return all(32 <= ord(c) < 127 for c in s) and len(LATIN.findall(s)) >= 8


def collect(share):
    out = {"en": [], "ru": []}
    seen = set()
    for lang in ("en", "ru"):
        for s, text in corpus.fortunes(lang):
            if s == share:
                out[lang] += [x for x in sentences(text) if good(x, lang)]
    for s, en, ru in corpus.catalogues(raw=True):
        if s != share:
            continue
        if corpus.has_directives(en) or corpus.has_directives(ru):  # no sentences once removed
            continue
        en, ru = corpus.clean_message(en), corpus.clean_message(ru)
        for lang, text in (("en", en), ("ru", ru)):
            out[lang] += [x for x in sentences(text) if good(x, lang)]
    for lang in out:
        uniq = []
        for x in out[lang]:
            if x not in seen:
                seen.add(x)
                uniq.append(x)
        out[lang] = uniq
    return out


def garble(s, lang):
    return keytable.to_latin(s) if lang == "ru" else keytable.to_cyrillic(s)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--share", default="dev", choices=["dev", "tune"])
    ap.add_argument("--out", default=None)
    ap.add_argument("--size", type=int, default=1500)
    args = ap.parse_args()
    out = args.out or os.path.join(HERE, "devset" if args.share == "dev" else "tuneset")
    os.makedirs(out, exist_ok=True)
    text = collect(args.share)
    rng = random.Random(20240605)
    for lang in text:
        rng.shuffle(text[lang])
    n = args.size
    ru, en = text["ru"][:n], text["en"][:n]
    cats = {
        "ru-garbled": [(garble(s, "ru"), s) for s in ru],
        "en-garbled": [(garble(s, "en"), s) for s in en],
        "ru-clean": [(s, s) for s in ru],
        "en-clean": [(s, s) for s in en],
    }
    ru2, en2 = text["ru"][n:2 * n], text["en"][n:2 * n]
    mixed = []
    for i in range(min(len(ru2), len(en2))):
        r, e = ru2[i], en2[i]
        kind = i % 6
        if kind == 0:    # English, then Russian typed on US keys
            mixed.append((e + " " + garble(r, "ru"), e + " " + r))
        elif kind == 1:  # Russian typed on US keys, then English
            mixed.append((garble(r, "ru") + " " + e, r + " " + e))
        elif kind == 2:  # Russian, then English typed on the Russian layout
            mixed.append((r + " " + garble(e, "en"), r + " " + e))
        elif kind == 3:  # English typed on the Russian layout, then Russian
            mixed.append((garble(e, "en") + " " + r, e + " " + r))
        else:            # one sentence, the layout switched midway
            s, lang = (r, "ru") if kind == 4 else (e, "en")
            words = s.split(" ")
            cut = rng.randrange(1, len(words))
            head, tail = " ".join(words[:cut]), " ".join(words[cut:])
            if rng.random() < 0.5:
                mixed.append((garble(head, lang) + " " + tail, s))
            else:
                mixed.append((head + " " + garble(tail, lang), s))
    cats["mixed"] = mixed
    for name, pairs in cats.items():
        with open(os.path.join(out, name + ".in"), "w", encoding="utf-8") as f:
            f.write("".join(a + "\n" for a, _ in pairs))
        with open(os.path.join(out, name + ".ref"), "w", encoding="utf-8") as f:
            f.write("".join(b + "\n" for _, b in pairs))
        print("%-10s %5d lines" % (name, len(pairs)), file=sys.stderr)


if __name__ == "__main__":
    main()
