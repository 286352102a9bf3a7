#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Writes N UTF-16 code units of mixed text as UTF-8 to standard output: text
typed on the wrong layout, digits and punctuation, emoji (with a skin-tone
modifier: two surrogate pairs), letters with combining marks, Hebrew and
Arabic. The text a user might paste from anywhere, and the hardest kind for
Qt to lay out. The same N always gives the same text.

Usage: mixed_text.py N > FILE
"""
import random
import sys

PIECES = [
    "Ghbdtn? Rfr ltkf& ", "руддщ цщкдв ", "12345 67,89 ", "[];',./ {}:\"<>? ",
    "\U0001F600\U0001F44D\U0001F3FD ", "e\u0301a\u0308o\u0302 ",
    "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd ", "\u0645\u0631\u062d\u0628\u0627 ",
]


def units(text):
    return len(text.encode("utf-16-le")) // 2


def main():
    n = int(sys.argv[1])
    rng = random.Random(1)
    out, size = [], 0
    while size < n:
        piece = rng.choice(PIECES)
        out.append(piece)
        size += units(piece)
    text = "".join(out)
    # Cut at N units, never inside a surrogate pair; pad with blanks.
    cut = text.encode("utf-16-le")[: 2 * n].decode("utf-16-le", errors="ignore")
    cut += " " * (n - units(cut))
    sys.stdout.buffer.write(cut.encode("utf-8"))


if __name__ == "__main__":
    main()
