#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Generates the language model of the automatic layout mode from Debian's
language data: layout/model/ModelData.cpp (compiled in, read in place) and
layout/model/SOURCES.txt (every package it was made from, with its version
and licence).

    python3 tools/automodel/make_model.py [--without PART ...] [--out DIR]

Deterministic: the same packages give the same files byte for byte. Needs
the data packages installed (apt-get install fortunes hunspell-ru
hunspell-en-us hunspell-tools mueller7-dict); the build never does. Every
package read must have a reviewed licence that a GPL-3.0-or-later program
can take (licences.py), or the generator stops naming it.

Each language gets
  * its vocabulary: every form of the hunspell dictionary (expanded by
    unmunch or corpus.expand_suffixes), the words of the training text seen
    at least twice, the chat words of chatwords.txt, the brands, services,
    acronyms and first names of names.txt and the Russian colloquial words
    of colloquial.txt, in a minimal acyclic automaton (dawg.py)
    whose output for a word is its cost class and whether the dictionary
    spells it only with a capital (a name) or only in capitals (an
    abbreviation);
  * character n-grams of order ORDER over its letters with a word-boundary
    mark, trained on the word types with interpolated Kneser-Ney smoothing,
    as costs (-ln p in steps of 1/8 nat) in one dense table;
  * the cost of each class of listed word; of an unlisted word of the
    vocabulary, the lesser of its n-gram cost plus a constant and a flat
    cost; of any other string of letters, its n-gram cost plus a constant;
  * the cost of each punctuation character before and after the letters of a
    word, and of a word with none.

--without vocabulary|frequencies|chat|names|colloquial makes the model without
that part, to measure what it buys (eval/score.py on a tuning set). --forms
WORD=MODEL ... prints the forms an entry of colloquial.txt would get.
"""
import argparse
import collections
import functools
import math
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
import corpus  # noqa: E402
import keytable  # noqa: E402
import dawg  # noqa: E402
import licences  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STEP = 8           # quantisation: cost units per nat
MAX_Q = 255
ORDER = 4
MIN_COUNT = 2
CLASSES = 62       # classes 2..63 of listed words; 1: a vocabulary word with no count
NAME, ABBREVIATION = 0x40, 0x80
# A chat word counts as this share of the training words: they are common in
# the text the mode repairs and rare in the text it learns from.
CHAT_SHARE = 1 / 20000
# A listed brand, service or acronym (names.txt), the same.
NAME_SHARE = 1 / 50000

# The words of one letter: any other letter alone is an abbreviation, an
# option or a name of a key, as likely in one language as in the other.
ONE_LETTER = {"en": {"a", "i"}, "ru": set("авикосуя")}

EN_LETTERS = "abcdefghijklmnopqrstuvwxyz'"
RU_LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюяё"
ALPHABET = {"en": EN_LETTERS, "ru": RU_LETTERS}
RUN = {"en": re.compile(r"[a-z]+(?:'[a-z]+)*"), "ru": re.compile(r"[а-яё]+")}
OTHER = {"en": re.compile(r"[а-яё]"), "ru": re.compile(r"[a-z]")}


def quant(cost):
    return max(0, min(MAX_Q, int(round(cost * STEP))))


def texts(lang):
    """Training prose of the language."""
    if lang == "en":
        for s, text in corpus.fortunes(lang):
            if s == "train":
                yield text
    for s, en, ru in corpus.catalogues():
        if s == "train":
            yield en if lang == "en" else ru
    heads, bodies = corpus.mueller()
    yield "\n".join(heads if lang == "en" else bodies)


def count(lang):
    words = collections.Counter()
    lead = collections.Counter()
    trail = collections.Counter()
    letters = set(ALPHABET[lang]) - {"'"}
    tokens = 0
    for text in texts(lang):
        for token in text.split():
            low = token.lower()
            if OTHER[lang].search(low):
                continue
            for run in RUN[lang].findall(low):
                words[run] += 1
            first = next((i for i, c in enumerate(low) if c in letters), None)
            if first is None:
                continue
            last = max(i for i, c in enumerate(low) if c in letters)
            tokens += 1
            for counter, edge in ((lead, low[:first]), (trail, low[last + 1:])):
                if not edge:
                    counter[""] += 1
                for c in edge:
                    counter[c if ord(c) < 128 else "other"] += 1
    return words, lead, trail, tokens


@functools.lru_cache(maxsize=None)
def vocabulary(lang):
    """Word -> flags, from the dictionary's forms: NAME when the dictionary
    has it only capitalised, ABBREVIATION only in capitals."""
    plain, capital = set(), {}
    for form in corpus.hunspell_forms(lang):
        runs = RUN[lang].findall(form.lower())
        if len(runs) != 1 or not form[:1].isupper():
            plain.update(runs)
            continue
        upper = len(form) > 1 and form.upper() == form
        capital[runs[0]] = capital.get(runs[0], 0) | (ABBREVIATION if upper else NAME)
    words = {w: 0 for w in plain}
    for w, f in capital.items():
        if w not in words:
            words[w] = NAME if f & NAME else ABBREVIATION
    if lang == "ru":  # ё is often typed as е
        for w in list(words):
            if "ё" in w:
                words.setdefault(w.replace("ё", "е"), words[w])
    return words


def hand_written(name):
    """The lines of one of our hand-written lists, split at blanks, without
    comments and empty lines."""
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].split()
            if len(line) > 1:
                yield line


def chat_words(lang):
    """The hand-written chat words and abbreviations of the language: word ->
    its share of the text (an "@every N" line sets the share of the words
    after it to 1/N)."""
    out = {}
    share = CHAT_SHARE
    for line in hand_written("chatwords.txt"):
        if len(line) == 2 and line[0] == "@every":
            share = 1 / int(line[1])
        elif line[0] == lang:
            for w in line[1:]:
                if RUN[lang].fullmatch(w):
                    out[w] = max(out.get(w, 0), share)
    return out


def colloquial_pairs():
    """The entries of colloquial.txt: (word, the dictionary word it inflects
    like, or None)."""
    pairs = []
    for line in hand_written("colloquial.txt"):
        if line[0] != "ru":
            raise ValueError("colloquial.txt: only Russian lines ('ru ...') are read: %s" % " ".join(line))
        for entry in line[1:]:
            word, _, model = entry.partition("=")
            if not RUN["ru"].fullmatch(word) or (model and not RUN["ru"].fullmatch(model)):
                raise ValueError("colloquial.txt: not a lowercase Russian word: %s" % entry)
            pairs.append((word, model or None))
    return pairs


def inflected(pairs):
    """Each (word, model) of `pairs` -> (its forms, the forms left out): what
    corpus.inflect_like gives it, less the forms that read as an English
    word on US keys (such a form typed there is as likely the English word)."""
    english = vocabulary("en")
    out = {}
    for pair, forms in corpus.inflect_like(pairs).items():
        forms = sorted(set(forms))
        clash = {f for f in forms if keytable.to_latin(f) in english}
        out[pair] = ([f for f in forms if f not in clash], [f for f in forms if f in clash])
    return out


def colloquial_words():
    """The Russian colloquial and slang words of colloquial.txt with all
    their forms, and the forms left out (see inflected)."""
    words, dropped = set(), set()
    for kept, clash in inflected(colloquial_pairs()).values():
        words.update(kept)
        dropped.update(clash)
    return words, dropped


def named_words(lang):
    """The hand-written brands, services, programs, acronyms and first names
    of the language: lowercase word -> flags, from how it is spelt
    (names.txt), and the set of the words as written. A Russian entry
    "Римма=мама" also gives the forms that ru_RU gives its model (Римму,
    Риммы), less those that read as an English word on US keys."""
    out = {}

    def add(w, flags):
        for spelling in {w, w.replace("ё", "е")}:  # ё is often typed as е
            out[spelling] = out.get(spelling, flags) & flags  # any lowercase spelling makes it a plain word

    pairs = {}
    for line in hand_written("names.txt"):
        if line[0] != lang:
            continue
        for entry in line[1:]:
            w, _, model = entry.partition("=")
            low = w.lower()
            if not RUN[lang].fullmatch(low):
                continue
            flags = 0 if w == low else ABBREVIATION if len(w) > 1 and w == w.upper() else NAME
            if model and lang == "ru":
                pairs[(low, model)] = flags
            add(low, flags)
    entries = set(out)
    if pairs:
        for pair, (kept, _) in inflected(list(pairs)).items():
            for form in kept:
                add(form, pairs[pair])
    return out, entries


def kneser_ney(types, width, order):
    """Interpolated Kneser-Ney over the symbols of the word types, as a
    dense table of costs indexed by the symbols of (context, next)."""
    b = width - 1
    top = collections.Counter()
    for w in types:
        s = [b] * (order - 1) + list(w) + [b]
        for i in range(order - 1, len(s)):
            top[tuple(s[i - order + 1:i + 1])] += 1
    # counts[k]: raw counts at the top order, continuation counts (distinct
    # symbols before) below it.
    counts = {order: top}
    for k in range(order - 1, 0, -1):
        c = collections.Counter()
        for gram in counts[k + 1]:
            c[gram[1:]] += 1
        counts[k] = c
    prob = [1.0 / width] * width  # order 0: uniform
    for k in range(1, order + 1):
        c = counts[k]
        n1 = sum(1 for v in c.values() if v == 1)
        n2 = sum(1 for v in c.values() if v == 2)
        d = min(0.95, max(0.1, n1 / (n1 + 2 * n2))) if n1 + 2 * n2 else 0.5
        total = collections.Counter()
        kinds = collections.Counter()
        for gram, v in c.items():
            total[gram[:-1]] += v
            kinds[gram[:-1]] += 1
        lower = prob
        prob = [0.0] * width ** k
        span = width ** (k - 1)
        for ctx_index in range(span):
            ctx = []
            x = ctx_index
            for _ in range(k - 1):
                ctx.append(x % width)
                x //= width
            ctx = tuple(reversed(ctx))
            t = total.get(ctx, 0)
            back_index = ctx_index % (width ** (k - 2)) if k > 1 else 0
            base = back_index * width
            if t == 0:
                for z in range(width):
                    prob[ctx_index * width + z] = lower[base + z]
                continue
            weight = d * kinds[ctx] / t
            for z in range(width):
                v = c.get(ctx + (z,), 0)
                prob[ctx_index * width + z] = max(v - d, 0) / t + weight * lower[base + z]
    return bytes(quant(-math.log(p)) for p in prob)


class CharModel:
    def __init__(self, table, width, order):
        self.table, self.width, self.order = table, width, order

    def cost(self, word):
        """Cost in units of a word's symbols, as the program sums it."""
        w, b = self.width, self.width - 1
        span = w ** (self.order - 1)
        ctx = 0
        for _ in range(self.order - 1):
            ctx = ctx * w + b
        total = 0
        for s in list(word) + [b]:
            index = ctx * w + s
            total += self.table[index]
            ctx = index % span
        return total


def build(lang, without):
    alpha = ALPHABET[lang]
    index = {c: i for i, c in enumerate(alpha)}
    width = len(alpha) + 1

    def symbols(w):
        return tuple(index[c] for c in w)

    words, lead, trail, tokens = count(lang)
    vocab = {} if "vocabulary" in without else dict(vocabulary(lang))
    chat = {} if "chat" in without else chat_words(lang)
    named, named_entries = ({}, set()) if "names" in without else named_words(lang)
    colloquial = set() if lang != "ru" or "colloquial" in without else colloquial_words()[0]
    if "vocabulary" not in without:
        for w, flags in named.items():
            vocab.setdefault(w, flags)
        for w in colloquial:
            vocab.setdefault(w, 0)
    for w in chat:  # written in lower case in chats, whatever the dictionary says ("ok", not only "OK")
        if w in vocab:
            vocab[w] = 0
    vocab = {w: f for w, f in vocab.items() if len(w) > 1 or w in ONE_LETTER[lang]}
    types = sorted(set(words) | set(vocab) | set(chat) | set(named))
    table = kneser_ney([symbols(w) for w in types], width, ORDER)
    chars = CharModel(table, width, ORDER)

    total = sum(words.values())
    listed = {} if "frequencies" in without else {
        w: k for w, k in words.items() if k >= MIN_COUNT and (len(w) > 1 or w in ONE_LETTER[lang])}
    covered = sum(listed.values())
    for w, share in sorted(chat.items()):
        listed[w] = max(listed.get(w, 0), total * share)
    # Two letters are too few to list: most such names read as a common
    # word of the other language typed on the wrong layout ("kb" is ли).
    # The words as written only: their other forms are known, not listed.
    for w in sorted(named_entries):
        if len(w) > 2:
            listed[w] = max(listed.get(w, 0), total * NAME_SHARE)
    unlisted = {w: k for w, k in words.items() if w not in listed}
    rest = sum(unlisted.values())
    known = sum(k for w, k in unlisted.items() if w in vocab) / rest if vocab else 0.0
    known = min(max(known, 0.01), 0.99)
    oov = 1 - covered / total
    # The unlisted share of the text is spread over the vocabulary by the
    # n-gram model (renormalised over it) and over all other strings the same way.
    in_vocab = sum(math.exp(-chars.cost(symbols(w)) / STEP) for w in vocab) if vocab else 0.0
    in_vocab = min(max(in_vocab, 1e-6), 1 - 1e-6)
    # A vocabulary word is drawn half the time by the shape of its letters
    # (the 4-grams, renormalised over the vocabulary), half the time
    # uniformly, so that a dictionary word of odd spelling (a name, a brand)
    # still costs less than a string of no language.
    vocab_offset = -math.log(oov * known * 0.5 / in_vocab) if vocab else 0.0
    vocab_flat = -math.log(oov * known * 0.5 / len(vocab)) if vocab else 0.0
    unknown_offset = -math.log(oov * ((1 - known) if vocab else 1.0) / (1 - in_vocab if vocab else 1.0))

    listed_cost = {}
    for w, k in listed.items():
        ng = chars.cost(symbols(w)) / STEP
        rest_p = math.exp(-ng - vocab_offset) + math.exp(-vocab_flat) if w in vocab else math.exp(-ng - unknown_offset)
        p = k / total + rest_p
        listed_cost[w] = -math.log(p)
    lo = min(listed_cost.values()) if listed_cost else 0.0
    hi = max(listed_cost.values()) if listed_cost else 1.0
    step = (hi - lo) / (CLASSES - 1) or 1.0
    class_cost = [0, 0] + [quant(lo + i * step) for i in range(CLASSES)]

    entries = {}
    for w, flags in vocab.items():
        entries[w] = 1 | flags
    vocab_units = quant(vocab_offset)
    for w, c in listed_cost.items():
        cls = 2 + int(round((c - lo) / step))
        if w in vocab and class_cost[cls] >= min(chars.cost(symbols(w)) + vocab_units, quant(vocab_flat)):
            continue  # no cheaper than as a vocabulary word
        entries[w] = cls | vocab.get(w, 0)
    builder = dawg.Builder()
    keyed = sorted((symbols(w), out) for w, out in entries.items())
    for key, out in keyed:
        builder.add(key, out)
    automaton = builder.finish(heat=sorted((symbols(w), k) for w, k in listed.items()))
    for key, out in keyed[::997]:
        assert dawg.lookup(automaton, key) == out

    def edge_costs(counter):
        out = [MAX_Q] * 128
        chars_ = sum(counter.values()) - counter[""]
        has = tokens - counter[""]
        out[0] = quant(-math.log(counter[""] / tokens))
        for c, k in counter.items():
            if c == "":
                continue
            out[1 if c == "other" else ord(c)] = quant(-math.log(has / tokens) - math.log((k + 0.5) / (chars_ + 64)))
        unseen = quant(-math.log(has / tokens) - math.log(0.5 / (chars_ + 64)))
        return [unseen if v == MAX_Q and i else v for i, v in enumerate(out)]

    stats = "%d word types for the n-grams; %d words of training text, %d listed (%.1f%% of it); " \
            "%d words in the automaton (%d arcs)" % (
                len(types), total, len(listed), 100 * covered / total, len(entries), len(automaton) // 8 - 1)
    return {
        "ngrams": table, "width": width, "automaton": automaton, "classCosts": class_cost,
        "vocabOffset": quant(vocab_offset) if vocab else 0, "vocabFlat": quant(vocab_flat),
        "unknownOffset": quant(unknown_offset),
        "lead": edge_costs(lead), "trail": edge_costs(trail), "stats": stats,
    }


def c_string(data, indent="    "):
    """Bytes as a C string literal, 96 bytes a line: printable ASCII as it
    is, all else as three-digit octal escapes, which end by themselves (a
    digit after one is a character of its own)."""
    plain = {b for b in range(32, 127)} - {ord("\\"), ord('"'), ord("?")}
    rows = []
    for i in range(0, len(data), 96):
        row = "".join(chr(b) if b in plain else "\\%03o" % b for b in data[i:i + 96])
        rows.append(indent + '"' + row + '"')
    return "\n".join(rows) if rows else indent + '""'


def c_numbers(data, indent="    ", per_line=24):
    rows = []
    for i in range(0, len(data), per_line):
        rows.append(indent + ",".join(str(v) for v in data[i:i + per_line]) + ",")
    return "\n".join(rows)


def shared_constants():
    """Asserts, in the generated file, every constant the program shares with
    the generator: a change on either side fails the build until the model is
    made again."""
    width = {lang: len(letters) + 1 for lang, letters in ALPHABET.items()}
    return [
        "static_assert(kNgramOrder == %d, \"the n-gram tables below\");" % ORDER,
        "static_assert(kCostUnits == %d, \"costs below are in units of 1/%d nat\");" % (STEP, STEP),
        "static_assert(kWordClassMask == 0x%X && kNameWord == 0x%X && kAbbreviation == 0x%X, \"a word's output\");"
        % (CLASSES + 1, NAME, ABBREVIATION),
        "static_assert(kEnglishSymbols == %d && kEnglishApostrophe == %d && kRussianSymbols == %d, \"the alphabets\");"
        % (width["en"], EN_LETTERS.index("'"), width["ru"]),
        "static_assert(kArcLabelBits == %d && kFirstArcShift == %d && kFirstArcBits == %d && kOutputShift == %d,"
        % (dawg.MAX_SYMBOLS, dawg.FIRST_ARC_SHIFT, dawg.FIRST_ARC_BITS, dawg.OUTPUT_SHIFT),
        "              \"the automaton's records (dawg.py)\");",
    ]


def emit(models, sources):
    out = ["// Generated by tools/automodel/make_model.py; do not edit.",
           "// The language model of the automatic mode, made from the packages listed in",
           "// SOURCES.txt (%s)." % ", ".join(sorted(sources)),
           "// Costs are -ln p in units of 1/%d nat." % STEP, "",
           '#include "ModelData.h"', "", '#include "LanguageModel.h"', "", "namespace layout::detail {"]
    out += shared_constants()
    out += ["namespace {", ""]
    for lang, m in models.items():
        name = "English" if lang == "en" else "Russian"
        out.append("// %s: %s." % (name, m["stats"]))
        out.append("alignas(8) const unsigned char k%sNgrams[%d] =\n%s;"
                   % (name, len(m["ngrams"]) + 1, c_string(m["ngrams"])))
        records = struct.unpack("<%dQ" % (len(m["automaton"]) // 8), m["automaton"])
        out.append("const std::uint64_t k%sAutomaton[%d] = {\n%s\n};"
                   % (name, len(records), c_numbers(["0x%x" % r for r in records], per_line=8)))
        out.append("const unsigned short k%sClassCosts[64] = {\n%s\n};" % (name, c_numbers(m["classCosts"])))
        for pos in ("lead", "trail"):
            out.append("const unsigned char k%s%s[128] = {\n%s\n};" % (name, pos.capitalize(), c_numbers(m[pos])))
        out.append("")
    out.append("}  // namespace")
    out.append("")
    for lang, m in models.items():
        name = "English" if lang == "en" else "Russian"
        out.append("const LanguageData k%sData{%d, k%sNgrams, k%sAutomaton, %d, k%sClassCosts, %d, %d, %d,"
                   % (name, m["width"], name, name, len(m["automaton"]) // 8, name, m["vocabOffset"],
                      m["vocabFlat"], m["unknownOffset"]))
        out.append("                            k%sLead, k%sTrail};" % (name, name))
    out += ["", "}  // namespace layout::detail", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "layout", "model"))
    ap.add_argument("--without", action="append", default=[], choices=["vocabulary", "frequencies", "chat", "names", "colloquial"])
    ap.add_argument("--forms", nargs="+", metavar="WORD=MODEL",
                    help="print the forms colloquial.txt would give these entries, and exit")
    args = ap.parse_args()
    if args.forms:
        pairs = [(w, m or None) for w, _, m in (e.partition("=") for e in args.forms)]
        try:
            for (word, model), (kept, clash) in inflected(pairs).items():
                print("%s: %s%s" % (word, " ".join(sorted(kept + clash)),
                                    "  (dropped, English on US keys: %s)" % " ".join(clash) if clash else ""))
        except KeyError as e:
            sys.exit("make_model.py: the dictionary has no entry %s" % e)
        return
    # What is read from each package; every one must pass the licence check
    # before anything is read.
    sources = {
        "fortunes": "English fortune cookies (training share): word counts, punctuation",
        "mueller7-dict": "English headwords and Russian text of the dictionary: word counts",
        "hunspell-en-us": "English word forms (en_US): vocabulary, names, abbreviations",
        "hunspell-ru": "Russian word forms (ru_RU): vocabulary, names, abbreviations",
        "hunspell-tools": "unmunch, which expands the English dictionary (nothing of it is in the model)",
    }
    for package, domains in corpus.catalogue_packages().items():
        sources[package] = "translation catalogues %s (training share): word counts, punctuation" % " ".join(domains)
    try:
        for package in sorted(sources):
            licences.licence_of(package)
    except licences.LicenceError as e:
        sys.exit("make_model.py: %s" % e)
    models = {lang: build(lang, set(args.without)) for lang in ("en", "ru")}
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "ModelData.cpp"), "w", encoding="utf-8") as f:
        f.write(emit(models, sources))
    licences.write_record(os.path.join(args.out, "SOURCES.txt"), sources)
    for lang, m in models.items():
        print(lang, m["stats"], file=sys.stderr)


if __name__ == "__main__":
    main()
