#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Builds the everyday-text evaluation set from the hand-written sources.

    python3 eval/everyday/make.py [--check]

Reads src/<kind>.txt and then the later rounds, src/<kind>-2.txt,
src/<kind>-3.txt, src/<kind>-4.txt, src/<kind>-5.txt, src/<kind>-6.txt,
src/<kind>-7.txt, src/<kind>-8.txt and src/<kind>-9.txt, where a kind has them (one meant line a line, spans typed on the wrong
layout marked with ⟦…⟧; see README.md), garbles each span with the key
table (tools/python/keytable.py, never by hand), keeps only the lines whose
spans convert back exactly, tags the second round's lines batch2, the
third's batch3, the fourth's batch4, the fifth's batch5, the sixth's
batch6, the seventh's batch7, the eighth's batch8 and the ninth's batch9,
and writes for every kind

    tune/<kind>.in      what was typed
    tune/<kind>.ref     what was meant
    tune/<kind>.tags    the kinds of error the line exercises ('-' for none)

and the same three under heldout/. A line goes to the tuning or held-out
part by the first byte of the SHA-256 of its meant text, so adding lines
never moves the old ones. Deterministic; python3 only.

--check compares instead of writing and exits 1 when a file is stale.
"""
import argparse
import hashlib
import os
import re
import sys
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "python"))
import keytable  # noqa: E402

KINDS = ("ru-chat", "en-chat", "partial", "short", "clean")
# The rounds of writing, read in this order: the file suffix and the tag the
# round's lines carry. Only the first round's file must exist.
ROUNDS = (("", None), ("-2", "batch2"), ("-3", "batch3"), ("-4", "batch4"),
          ("-5", "batch5"), ("-6", "batch6"), ("-7", "batch7"),
          ("-8", "batch8"), ("-9", "batch9"))
WHOLE_LINE = ("ru-chat", "en-chat", "short")
OPEN, CLOSE = "⟦", "⟧"

CYR = re.compile(r"[А-Яа-яЁё]")
LAT = re.compile(r"[A-Za-z]")
LETTER = re.compile(r"[^\W\d_]")

# Tags a source line may carry by hand, in a leading "{a,b} "; the rest are
# found below from the text itself.
# "lang" marks a clean line in a language other than Russian and English
# (Ukrainian, German, Turkish...), which must stay as typed.
HAND_TAGS = {"name", "code", "address", "lang"}
# A span without letters takes its direction from the lettered spans of its
# line, else from the words around it, else from one of these.
DIRECTION_TAGS = {"ru", "en"}
TAG_PREFIX = re.compile(r"^\{([a-z,]+)\} ")

CHAT_WORDS = set("""
ок окей ок) спс спасибо пжлст пж плз щас норм кст имхо лол хз мб ну да нет
привет пока ага угу неа ладно давай го спок прив збс оч чел сорян пасиб кк
thx thanks brb bye idk btw omg lol np ok okay yes no yep nope ty pls plz
imo imho tbh gg wtf lmao rofl asap fyi k kk sry u ur cya gn hi hey yo
""".split())
EMOTICON = re.compile(r"(?<!\w)(?:[:;]-?[()DPpOo3]+|x[DР]|XD|<3|\){2,}|\({2,}|\^_\^|:\*)(?!\w)")
ONE_LETTER_RU = set("ивскаяоу")
ONE_LETTER_EN = {"a", "I"}
# Russian letters whose US key is a punctuation key.
PUNCT_KEY_LETTERS = set("юбхжэъёЮБХЖЭЪЁ")


# A correct short Russian word beside a correct Latin one: the preposition
# before a brand, the conjunction between two.
KEPT_BESIDE_LATIN = re.compile(
    r"(?<!\w)(?:в|во|на|и|или|с|со|из|к|у|для|про|через|а|но)\s+[A-Za-z]|[A-Za-z]\w*\s+(?:и|или|а|но)(?!\w)",
    re.IGNORECASE)


class SourceError(Exception):
    pass


def parse(line, kind):
    """Splits a source line into (hand tags, [(text, garbled?)])."""
    tags = set()
    m = TAG_PREFIX.match(line)
    if m:
        tags = set(m.group(1).split(","))
        unknown = tags - HAND_TAGS - DIRECTION_TAGS
        if unknown:
            raise SourceError(f"unknown tag {sorted(unknown)}")
        line = line[m.end():]
    pieces = []
    rest = line
    while rest:
        a = rest.find(OPEN)
        b = rest.find(CLOSE)
        if a < 0:
            if b >= 0:
                raise SourceError(f"{CLOSE} without {OPEN}")
            pieces.append((rest, False))
            break
        if b < 0:
            raise SourceError(f"{OPEN} without {CLOSE}")
        if b < a:
            raise SourceError(f"{CLOSE} before {OPEN}")
        inner = rest[a + 1:b]
        if OPEN in inner:
            raise SourceError("nested span")
        if not inner:
            raise SourceError("empty span")
        if a:
            pieces.append((rest[:a], False))
        pieces.append((inner, True))
        rest = rest[b + 1:]
    marked = any(g for _, g in pieces)
    if kind in WHOLE_LINE:
        if marked:
            raise SourceError(f"{kind} lines are garbled whole: no {OPEN}{CLOSE}")
        pieces = [(line, True)]
    elif kind == "partial":
        if not marked:
            raise SourceError("a partial line needs a span")
        if (not any(LAT.search(t) or CYR.search(t) for t, g in pieces if not g)
                and len({direction(t) for t, g in pieces if g} - {None}) < 2):
            raise SourceError("a partial line needs correct words outside its spans, "
                              "or spans of both directions")
    elif marked:
        raise SourceError("clean lines have no spans")
    return tags, pieces


def direction(text):
    """'ru' when the span's meant letters are Russian (typed on US keys),
    'en' when English (typed on the Russian layout), None without letters."""
    cyr, lat = bool(CYR.search(text)), bool(LAT.search(text))
    if cyr and lat:
        raise SourceError(f"span mixes alphabets: {text!r}")
    return "ru" if cyr else "en" if lat else None


def garble(pieces, hint):
    """Returns (typed, directions) or raises SourceError/ValueError."""
    dirs = [direction(t) for t, g in pieces if g]
    known = set(d for d in dirs if d)
    if None in dirs and not known:
        # Digits and signs alone: typed in the language of the line around them.
        around = "".join(t for t, g in pieces if not g)
        known = {d for d, alphabet in (("ru", CYR), ("en", LAT)) if alphabet.search(around)}
    if None in dirs and not known:
        known = hint
    if None in dirs and len(known) != 1:
        raise SourceError("a span without letters needs one language around it to take its direction from")
    typed = []
    for text, g in pieces:
        if not g:
            typed.append(text)
            continue
        d = direction(text) or next(iter(known))
        out = keytable.to_latin(text) if d == "ru" else keytable.to_cyrillic(text)
        back = keytable.to_cyrillic(out) if d == "ru" else keytable.to_latin(out)
        if out == text:
            raise ValueError(f"span is the same on both layouts: {text!r}")
        if back != text:
            bad = sorted(set(c for c, r in zip(text, back) if c != r))
            raise ValueError(f"{d} span does not convert back ({''.join(bad)!r}): {text!r}")
        typed.append(out)
    return "".join(typed), known


def auto_tags(pieces, dirs, kind):
    tags = set()
    meant = "".join(t for t, _ in pieces)
    words = re.findall(r"[\w']+", meant.lower())
    if any(w in CHAT_WORDS for w in words):
        tags.add("chat")
    if EMOTICON.search(meant):
        tags.add("emoticon")
    if len(dirs) > 1:
        tags.add("both")
    for text, g in pieces:
        if not g:
            continue
        d = direction(text) or next(iter(dirs))
        toks = text.split()
        if any(re.search(r"\d", t) for t in toks):
            tags.add("number")
        conv = keytable.to_latin if d == "ru" else keytable.to_cyrillic
        if any(not LETTER.search(t) and conv(t) != t for t in toks):
            tags.add("signs")
        if re.search(r"[,.?:\"]", text) if d == "ru" else re.search(r"[,.?:;'\"/<>]", text):
            tags.add("punct")
        bare = [re.sub(r"^\W+|\W+$", "", t) for t in toks]
        if d == "ru":
            if any(w in ONE_LETTER_RU for w in (b.lower() for b in bare)):
                tags.add("one-letter")
            if any(b and b[-1] in PUNCT_KEY_LETTERS for b in bare):
                tags.add("end-key")
        elif any(b in ONE_LETTER_EN for b in bare):
            tags.add("one-letter")
    outside = " ".join(t for t, g in pieces if not g)
    if "ru" in dirs and LAT.search(outside):
        tags.add("kept-latin")
    spans = [t for t, g in pieces if g]
    # A word or two of one language inside a line of the other (a name, a
    # service): the rest of the line has more words than the span, mostly
    # of the other alphabet.
    for i, (t, g) in enumerate(pieces):
        d = g and direction(t)
        if not d or len(t.split()) > 2:
            continue
        rest = " ".join(u for j, (u, _) in enumerate(pieces) if j != i).split()
        other = len([w for w in rest if (CYR if d == "en" else LAT).search(w)])
        same = len([w for w in rest if (LAT if d == "en" else CYR).search(w)])
        if other > same and other > len(t.split()):
            tags.add("insert")
    if dirs and KEPT_BESIDE_LATIN.search(outside):
        tags.add("keep")
    if re.search(r"\b[A-ZА-ЯЁ]{2,}\b", meant):
        tags.add("acronym")
    if kind == "clean":
        if CYR.search(meant) and LAT.search(meant):
            tags.add("mixed")
        if re.search(r"\d", meant):
            tags.add("number")
        if "://" in meant or re.search(r"\bwww\.", meant):
            tags.add("url")
        if re.search(r"\w@\w", meant):
            tags.add("email")
    return tags


def part_of(meant):
    return "tune" if hashlib.sha256(meant.encode("utf-8")).digest()[0] < 128 else "heldout"


def build():
    """Returns ({(part, kind): [(typed, meant, tags)]}, errors, drops)."""
    out = {(p, k): [] for p in ("tune", "heldout") for k in KINDS}
    errors, drops = [], []
    for kind in KINDS:
        seen = {}  # over all rounds: a later round's line may not repeat an earlier one
        for suffix, tag in ROUNDS:
            name, batch = f"{kind}{suffix}.txt", {tag} - {None}
            path = os.path.join(HERE, "src", name)
            if batch and not os.path.exists(path):
                continue
            with open(path, encoding="utf-8") as f:
                lines = list(f)
            for no, raw in enumerate(lines, 1):
                line = raw.rstrip("\n")
                if not line.strip() or line.startswith("##"):
                    continue
                where = f"src/{name}:{no}"
                if line != line.strip() or "\t" in line:
                    errors.append(f"{where}: stray whitespace at an end or a tab")
                    continue
                try:
                    hand, pieces = parse(line, kind)
                    if kind == "clean":  # typed as meant, without the hand tags
                        typed, dirs = "".join(t for t, _ in pieces), set()
                    else:
                        typed, dirs = garble(pieces, hand & DIRECTION_TAGS)
                    hand -= DIRECTION_TAGS
                except SourceError as e:
                    errors.append(f"{where}: {e}")
                    continue
                except ValueError as e:
                    drops.append(f"{where}: {e}")
                    continue
                meant = "".join(t for t, _ in pieces)
                if kind in ("ru-chat", "en-chat") and dirs != {kind[:2]}:
                    errors.append(f"{where}: a {kind} line is {kind[:2]} only")
                    continue
                if kind == "short" and not 1 <= len(meant.split()) <= 3:
                    errors.append(f"{where}: a short input has one to three words")
                    continue
                if (meant, typed) in seen:
                    drops.append(f"{where}: same line as {seen[meant, typed]}")
                    continue
                seen[meant, typed] = f"src/{name}:{no}"
                tags = hand | batch | auto_tags(pieces, dirs, kind)
                out[(part_of(meant), kind)].append((typed, meant, ",".join(sorted(tags)) or "-"))
    return out, errors, drops


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true", help="exit 1 if the written files are stale")
    args = ap.parse_args()
    out, errors, drops = build()
    for e in errors:
        print("error:", e, file=sys.stderr)
    if errors:
        return 2
    stale = []
    for (part, kind), rows in out.items():
        os.makedirs(os.path.join(HERE, part), exist_ok=True)
        for ext, col in (("in", 0), ("ref", 1), ("tags", 2)):
            path = os.path.join(HERE, part, f"{kind}.{ext}")
            text = "".join(r[col] + "\n" for r in rows)
            if args.check:
                old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
                if old != text:
                    stale.append(path)
            else:
                with open(path, "w", encoding="utf-8", newline="\n") as f:
                    f.write(text)
    for d in drops:
        print("dropped:", d)
    print(f"{'kind':10} {'tune':>6} {'heldout':>8}")
    for kind in KINDS:
        print(f"{kind:10} {len(out[('tune', kind)]):6} {len(out[('heldout', kind)]):8}")
    print(f"{'total':10} {sum(len(v) for (p, _), v in out.items() if p == 'tune'):6} "
          f"{sum(len(v) for (p, _), v in out.items() if p == 'heldout'):8}  dropped {len(drops)}")
    tags = Counter(t for rows in out.values() for r in rows for t in r[2].split(",") if t != "-")
    print("tags:", ", ".join(f"{t} {n}" for t, n in sorted(tags.items())))
    if stale:
        print("stale (run eval/everyday/make.py):", *stale, sep="\n  ", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
