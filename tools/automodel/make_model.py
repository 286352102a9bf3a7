#!/usr/bin/env python3
"""Generates layout/AutoLayoutModel.cpp, the language models of the automatic
layout mode, from Debian's language data (see corpus.py for the packages).

    python3 tools/automodel/make_model.py [output]

Deterministic: the same packages give the same file byte for byte. Needs the
data packages installed (apt-get install fortunes fortunes-ru hunspell-ru
hunspell-en-us hunspell-tools mueller7-dict); the build never does.

Each language gets
  * a character trigram model over its letters with a word-boundary mark,
    trained on word types (hunspell forms and the words of the training text),
    interpolated with its bigram and unigram models, stored as quantised
    costs (-ln p in steps of 1/8);
  * its most frequent words of the training text with the cost of each
    (unigram probability mixed with the trigram model's, since a listed word
    could also be spelt out letter by letter);
  * the cost of each punctuation character before and after the letters of a
    word, and of a word with none.
Russian words are stored as the US keys that type them (1 byte a letter).
"""
import collections
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402

STEP = 8           # quantisation: cost units per nat
MAX_Q = 255
LIST_SIZE = {"en": 24000, "ru": 48000}
MIN_COUNT = 2

EN_LETTERS = "abcdefghijklmnopqrstuvwxyz'"
RU_LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюяё"
ALPHABET = {"en": EN_LETTERS, "ru": RU_LETTERS}
RUN = {"en": re.compile(r"[a-z]+(?:'[a-z]+)*"), "ru": re.compile(r"[а-яё]+")}
OTHER = {"en": re.compile(r"[а-яё]"), "ru": re.compile(r"[a-z]")}

# The US key of each Russian letter, from the layout's letter rows.
RU_KEYS = dict(zip("йцукенгшщзхъфывапролджэячсмитьбюё", "qwertyuiop[]asdfghjkl;'zxcvbnm,.`"))


def quant(cost):
    return max(0, min(MAX_Q, int(round(cost * STEP))))


def texts(lang):
    """Training prose of the language."""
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


def trigram_costs(lang, types):
    alpha = ALPHABET[lang]
    n = len(alpha) + 1
    b = n - 1
    index = {c: i for i, c in enumerate(alpha)}
    c3 = collections.Counter()
    for w in types:
        s = [b, b] + [index[c] for c in w] + [b]
        for i in range(2, len(s)):
            c3[(s[i - 2], s[i - 1], s[i])] += 1
    c2 = collections.Counter()
    c1 = collections.Counter()
    for (x, y, z), k in c3.items():
        c2[(y, z)] += k
        c1[z] += k
    # Witten-Bell interpolation: trigram -> bigram -> unigram -> uniform.
    def table(counts, ctx_of):
        tot = collections.Counter()
        kinds = collections.Counter()
        for key, k in counts.items():
            tot[ctx_of(key)] += k
            kinds[ctx_of(key)] += 1
        return tot, kinds
    t1 = sum(c1.values())
    p1 = [(c1[z] + 1) / (t1 + n) for z in range(n)]
    tot2, kinds2 = table(c2, lambda k: k[0])
    p2 = {}
    for y in range(n):
        for z in range(n):
            t, u = tot2[y], kinds2[y]
            p2[(y, z)] = (c2[(y, z)] + u * p1[z]) / (t + u) if t else p1[z]
    tot3, kinds3 = table(c3, lambda k: (k[0], k[1]))
    out = bytearray()
    for x in range(n):
        for y in range(n):
            t, u = tot3[(x, y)], kinds3[(x, y)]
            for z in range(n):
                p = (c3[(x, y, z)] + u * p2[(y, z)]) / (t + u) if t else p2[(y, z)]
                out.append(quant(-math.log(p)))
    return out, index


def word_char_cost(word, tri, index, n):
    b = n - 1
    s = [b, b] + [index[c] for c in word] + [b]
    return sum(tri[(s[i - 2] * n + s[i - 1]) * n + s[i]] for i in range(2, len(s))) / STEP


def build(lang):
    words, lead, trail, tokens = count(lang)
    types = set(w for w in words)
    for form in corpus.hunspell_forms(lang):
        low = form.lower()
        types.update(RUN[lang].findall(low))
    types = sorted(types)
    tri, index = trigram_costs(lang, types)
    n = len(ALPHABET[lang]) + 1
    total = sum(words.values())
    ranked = sorted((w for w, k in words.items() if k >= MIN_COUNT), key=lambda w: (-words[w], w))
    listed = ranked[:LIST_SIZE[lang]]
    covered = sum(words[w] for w in listed)
    oov = 1 - covered / total
    entries = []
    for w in listed:
        p = words[w] / total + oov * math.exp(-word_char_cost(w, tri, index, n))
        entries.append((quant(-math.log(p)), w))
    entries.sort()

    def edge_costs(counter):
        out = [MAX_Q] * 128
        tot = sum(counter.values())
        chars = tot - counter[""]
        has = tokens - counter[""]
        out[0] = quant(-math.log(counter[""] / tokens))
        for c, k in counter.items():
            if c == "":
                continue
            cost = -math.log(has / tokens) - math.log((k + 0.5) / (chars + 64))
            out[1 if c == "other" else ord(c)] = quant(cost)
        unseen = quant(-math.log(has / tokens) - math.log(0.5 / (chars + 64)))
        for i in range(1, 128):
            if out[i] == MAX_Q:
                out[i] = unseen
        return out

    return {
        "tri": tri, "n": n, "entries": entries, "oov": quant(-math.log(oov)),
        "lead": edge_costs(lead), "trail": edge_costs(trail),
        "stats": (len(types), total, len(listed), covered / total),
    }


def c_bytes(data, indent="    "):
    rows = []
    for i in range(0, len(data), 24):
        rows.append(indent + ",".join(str(v) for v in data[i:i + 24]) + ",")
    return "\n".join(rows)


def c_words(words):
    chunks, cur = [], ""
    for w in words:
        if len(cur) + len(w) + 1 > 96:
            chunks.append(cur)
            cur = ""
        cur += w + " "
    if cur:
        chunks.append(cur)
    return "\n".join('    "%s"' % c for c in chunks)


def emit(models, packages):
    out = ["// Generated by tools/automodel/make_model.py; do not edit.",
           "// Language models of the automatic layout mode, made from:"]
    out += ["//   %s %s" % p for p in packages]
    out += ["// Costs are -ln p in units of 1/%d." % STEP, "",
            '#include "AutoLayoutModel.h"', "", "namespace layout::detail {", ""]
    for lang, m in models.items():
        types, total, listed, cov = m["stats"]
        words = [w if lang == "en" else "".join(RU_KEYS[c] for c in w) for _, w in m["entries"]]
        runs = []
        for q, _ in m["entries"]:
            if runs and runs[-1][0] == q:
                runs[-1][1] += 1
            else:
                runs.append([q, 1])
        name = "English" if lang == "en" else "Russian"
        out.append("// %s: %d word types for the trigrams; %d word tokens of training text, of which"
                   % (name, types, total))
        out.append("// the %d listed words cover %.1f%%." % (listed, 100 * cov))
        out.append("static const unsigned char k%sTrigrams[%d] = {" % (name, len(m["tri"])))
        out.append(c_bytes(m["tri"]))
        out.append("};")
        out.append("// Words by rising cost, separated by blanks%s."
                   % (", spelt with the US keys that type them" if lang == "ru" else ""))
        out.append("static const char k%sWords[] =\n%s;" % (name, c_words(words)))
        out.append("// (cost, number of words) runs over the list above.")
        out.append("static const unsigned short k%sWordCosts[%d][2] = {" % (name, len(runs)))
        out.append("\n".join("    {%d, %d}," % (q, k) for q, k in runs))
        out.append("};")
        for pos in ("lead", "trail"):
            out.append("// Cost of each ASCII character %s the letters; [0] none, [1] any non-ASCII."
                       % ("before" if pos == "lead" else "after"))
            out.append("static const unsigned char k%s%s[128] = {" % (name, pos.capitalize()))
            out.append(c_bytes(m[pos]))
            out.append("};")
        out.append("")
    out.append("const LanguageData kEnglishData{kEnglishTrigrams, %d, kEnglishWords, sizeof kEnglishWords - 1,"
               % models["en"]["n"])
    out.append("                                kEnglishWordCosts, %d, %d, kEnglishLead, kEnglishTrail};"
               % (sum(1 for _ in _runs(models["en"])), models["en"]["oov"]))
    out.append("const LanguageData kRussianData{kRussianTrigrams, %d, kRussianWords, sizeof kRussianWords - 1,"
               % models["ru"]["n"])
    out.append("                                kRussianWordCosts, %d, %d, kRussianLead, kRussianTrail};"
               % (sum(1 for _ in _runs(models["ru"])), models["ru"]["oov"]))
    out += ["", "}  // namespace layout::detail", ""]
    return "\n".join(out)


def _runs(m):
    last = None
    for q, _ in m["entries"]:
        if q != last:
            last = q
            yield q


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "layout", "AutoLayoutModel.cpp")
    packages = corpus.package_versions(
        {"fortunes", "fortunes-ru", "hunspell-ru", "hunspell-en-us", "hunspell-tools", "mueller7-dict"}
        | set(corpus.catalogue_packages()))
    models = {lang: build(lang) for lang in ("en", "ru")}
    with open(target, "w", encoding="utf-8") as f:
        f.write(emit(models, packages))
    for lang, m in models.items():
        print(lang, "types %d tokens %d listed %d coverage %.3f" % m["stats"], file=sys.stderr)


if __name__ == "__main__":
    main()
