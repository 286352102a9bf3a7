# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""The key table for Python scripts, read from layout/include/layout/LayoutTable.h.

The C++ header is the only place the 73 rows are written; every script that
garbles, checks or measures text imports this module instead of retyping
them.

    import keytable
    keytable.ROWS                 # [(key, cp1251_byte, character), ...] in table order
    keytable.to_cyrillic("ghbdtn")  # 'привет'
    keytable.to_latin("руддщ")      # 'hello'
"""
import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      "..", "..", "layout", "include", "layout", "LayoutTable.h")

_ROW = re.compile(r"\{'(\\?.)',\s*0x([0-9A-F]{2}),\s*U'(\\u[0-9A-F]{4}|\\?.)'\}")


def _unescape(s):
    return s.encode("ascii").decode("unicode_escape")


def _read(path=HEADER):
    with open(path, encoding="utf-8") as f:
        rows = [(_unescape(k), int(b, 16), _unescape(u)) for k, b, u in _ROW.findall(f.read())]
    if len(rows) != 73:
        raise ValueError(f"{path}: expected 73 key rows, found {len(rows)}")
    return rows


ROWS = _read()
TO_CYRILLIC = {key: char for key, _, char in ROWS}
TO_LATIN = {char: key for key, _, char in ROWS}
_TO_CYR = str.maketrans(TO_CYRILLIC)
_TO_LAT = str.maketrans(TO_LATIN)


def to_cyrillic(text):
    """What the keys of `text` (typed on US QWERTY) give on the Russian layout."""
    return text.translate(_TO_CYR)


def to_latin(text):
    """What the keys of `text` (typed on the Russian layout) give on US QWERTY."""
    return text.translate(_TO_LAT)
