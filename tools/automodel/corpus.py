# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Language data for the automatic layout mode: reading the sources and the
deterministic split between training and held-out text.

Sources (Debian packages; none of them is needed to build or test):
  fortunes        English fortune cookies, /usr/share/games/fortunes/*
  fortunes-ru     Russian fortune cookies, /usr/share/games/fortunes/ru/*
  translation catalogues: /usr/share/locale/ru/LC_MESSAGES/NAME.mo for the
                  domains in CATALOGUES (English msgid, Russian msgstr)
  mueller7-dict   English-Russian dictionary (training only)
  hunspell-ru, hunspell-en-us, hunspell-tools (unmunch): word forms
                  (training only)

Fortune cookies and catalogue messages are split by a CRC-32 of their text:
remainder 0 of 10 is the development set, 1 the tuning set, the rest trains
the models. Equal texts land in the same share wherever they occur.
"""
import glob
import gzip
import os
import re
import struct
import subprocess
import sys
import zlib

FORTUNES = "/usr/share/games/fortunes"
LOCALE = "/usr/share/locale/ru/LC_MESSAGES"
MUELLER = "/usr/share/dictd/mueller7.dict.dz"
HUNSPELL = "/usr/share/hunspell"
# The translation catalogues read, by domain: those of the packages of a
# Debian 12 development machine, fixed so that installing another package
# does not change the model. The ISO code lists (iso-codes) are left out,
# being names only, and help2man's, being pieces of manual pages, a kind
# of text kept apart for evaluation; git's, being GPL-2.0-only, which this
# program's licence cannot take (licences.py). A catalogue that is missing
# is skipped with a warning.
CATALOGUES = (
    "Linux-PAM", "PackageKit", "adduser", "appstream", "apt", "at-spi2-core", "avahi", "bash",
    "bfd", "binutils", "coreutils", "diffutils", "dpkg-dev", "dpkg", "findutils", "gas",
    "gdk-pixbuf", "gettext-runtime", "gettext-tools", "glib20", "gnupg2", "gprof",
    "grep", "gsettings-desktop-schemas", "gstreamer-1.0", "gtk20-properties", "gtk20",
    "gtk30-properties", "gtk30", "initdb-15", "ld", "libapt-pkg6.0", "libc",
    "libidn2", "libpq5-15", "make", "man-db-gnulib", "man-db", "openbox", "pg_amcheck-15",
    "pg_archivecleanup-15", "pg_basebackup-15", "pg_checksums-15", "pg_config-15",
    "pg_controldata-15", "pg_ctl-15", "pg_dump-15", "pg_resetwal-15", "pg_rewind-15",
    "pg_test_fsync-15", "pg_test_timing-15", "pg_upgrade-15", "pg_verifybackup-15",
    "pg_waldump-15", "pgscripts-15", "plpgsql-15", "postgres-15", "psmisc", "psql-15",
    "python-apt", "sed", "shadow", "shared-mime-info", "software-properties", "systemd", "tar",
    "wget-gnulib", "wget", "xdg-user-dirs", "xkeyboard-config",
)
# Files of pictures, not prose.
SKIP_FORTUNES = {"art", "ascii-art"}

SPLITS = ("train", "dev", "tune")


def share(text):
    r = zlib.crc32(text.encode("utf-8")) % 10
    return "dev" if r == 0 else "tune" if r == 1 else "train"


def package_versions(names):
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Package}\t${Version}\n"] + sorted(names),
                         capture_output=True, text=True, check=True).stdout
    return [tuple(line.split("\t")) for line in out.splitlines()]


def _cookies(path):
    with open(path, "rb") as f:
        data = f.read().decode("utf-8", errors="replace")
    data = re.sub(".\b", "", data)  # overstriking
    for cookie in data.replace("\r\n", "\n").split("\n%\n"):
        cookie = cookie.strip("%\n")
        if cookie.strip():
            yield cookie


def fortune_files(lang):
    base = os.path.join(FORTUNES, "ru") if lang == "ru" else FORTUNES
    for path in sorted(glob.glob(os.path.join(base, "*"))):
        name = os.path.basename(path)
        if "." in name or os.path.islink(path) or not os.path.isfile(path) or name in SKIP_FORTUNES:
            continue
        yield path


def fortunes(lang):
    """(share, text) for every cookie of the language."""
    for path in fortune_files(lang):
        for cookie in _cookies(path):
            yield share(cookie), cookie


def catalogue_files():
    found = []
    for name in CATALOGUES:  # in the order of their file names
        path = os.path.join(LOCALE, name + ".mo")
        if os.path.isfile(path):
            found.append(path)
        else:
            print("warning: no catalogue %s" % path, file=sys.stderr)
    return found


def _mo_pairs(path):
    with open(path, "rb") as f:
        d = f.read()
    e = "<" if struct.unpack("<I", d[:4])[0] == 0x950412DE else ">"
    _, n, ids, strs = struct.unpack(e + "4I", d[4:20])
    for i in range(n):
        l1, o1 = struct.unpack(e + "2I", d[ids + 8 * i: ids + 8 * i + 8])
        l2, o2 = struct.unpack(e + "2I", d[strs + 8 * i: strs + 8 * i + 8])
        msgid = d[o1:o1 + l1].decode("utf-8", errors="replace")
        msgstr = d[o2:o2 + l2].decode("utf-8", errors="replace")
        if not msgid or not msgstr:
            continue
        msgid = msgid.split("\x04")[-1].split("\x00")[0]
        msgstr = msgstr.split("\x00")[0]
        yield msgid, msgstr


_FORMAT = re.compile(r"%(\d+\$)?[-+ #0']*\d*(\.\d+)?(hh|h|ll|l|L|q|j|z|t)?[diouxXeEfFgGaAcspm%]|\{\d*\}|\$\{?\w+\}?")


def clean_message(text):
    """A catalogue message as plain prose: no format directives or accelerators."""
    text = _FORMAT.sub(" ", text)
    text = re.sub(r"(?<=\w)_(?=\w)", "", text) if "_" in text and " " not in text else text
    text = re.sub(r"(^|\s)_(?=\w)", r"\1", text)
    text = text.replace("&&", "&")
    text = re.sub(r"&(?=\w)", "", text)
    return text


def has_directives(text):
    return bool(_FORMAT.search(text))


def catalogues(raw=False):
    """(share, english, russian) for every distinct catalogue message, as
    plain prose, or as written with raw set."""
    seen = set()
    for path in catalogue_files():
        for msgid, msgstr in _mo_pairs(path):
            if (msgid, msgstr) in seen:
                continue
            seen.add((msgid, msgstr))
            if raw:
                yield share(msgid), msgid, msgstr
            else:
                yield share(msgid), clean_message(msgid), clean_message(msgstr)


def catalogue_packages():
    """Package -> the catalogue domains read from it."""
    out = subprocess.run(["dpkg", "-S"] + catalogue_files(), capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        if ": " in line:
            package, path = line.split(": ", 1)
            found.setdefault(package.split(":")[0].strip(), []).append(os.path.basename(path)[:-3])
    return {p: sorted(d) for p, d in sorted(found.items())}


def mueller():
    """(english headwords, russian text) of the dictionary."""
    with gzip.open(MUELLER, "rb") as f:
        data = f.read().decode("utf-8", errors="replace")
    heads, bodies = [], []
    for line in data.splitlines():
        if not line.strip() or line.startswith(("00-", "_")):
            continue
        (bodies if line[0].isspace() else heads).append(line.strip())
    return heads, bodies


def hunspell_forms(lang):
    """Every word form of the language's hunspell dictionary."""
    name = "ru_RU" if lang == "ru" else "en_US"
    dic, aff = os.path.join(HUNSPELL, name + ".dic"), os.path.join(HUNSPELL, name + ".aff")
    if lang == "ru":
        return expand_suffixes(dic, aff)
    out = subprocess.run(["unmunch", dic, aff], capture_output=True, check=True).stdout
    return out.decode("utf-8", errors="replace").split()


def suffix_rules(aff):
    """The suffix rules of an affix file with suffixes only and no
    continuation classes (ru_RU's): flag -> [(strip, add, condition)]."""
    rules = {}
    with open(aff, encoding="utf-8") as f:
        for line in f:
            p = line.split()
            if p[:1] == ["PFX"] or (p[:1] == ["SFX"] and len(p) >= 4 and "/" in p[3]):
                raise ValueError("%s: prefixes or continuation classes, which this does not expand" % aff)
            if p[:1] != ["SFX"] or len(p) < 5:
                continue
            strip, add, cond = ("" if p[2] == "0" else p[2]), ("" if p[3] == "0" else p[3]), p[4]
            rules.setdefault(p[1], []).append((strip, add, None if cond == "." else re.compile("(?:%s)$" % cond)))
    return rules


def dictionary_entries(dic):
    """The entries of a hunspell dictionary, in order: (word, flags)."""
    with open(dic, encoding="utf-8") as f:
        next(f)  # the number of entries
        for line in f:
            word, _, flags = line.strip().partition("/")
            if word:
                yield word, flags


def inflect(word, flags, rules):
    """The word and the forms its flags make of it."""
    forms = [word]
    for flag in flags:
        for strip, add, cond in rules.get(flag, ()):
            if word.endswith(strip) and (cond is None or cond.search(word)):
                forms.append(word[:len(word) - len(strip)] + add)
    return forms


def expand_suffixes(dic, aff):
    """The forms of a dictionary whose affix file has suffixes only, with no
    continuation classes (ru_RU's). unmunch misreads a condition longer than
    what its suffix strips: "SFX Y сать шу [^о]сать" gives "писаю", not
    "пишу", and so it loses most forms of verbs whose stem changes."""
    rules = suffix_rules(aff)
    forms = []
    for word, flags in dictionary_entries(dic):
        forms.extend(inflect(word, flags, rules))
    return forms


def inflect_like(pairs, dic=None, aff=None):
    """Russian words no dictionary holds, each inflected as ru_RU inflects a
    word it does: (word, model) -> the word's forms. The model must be an
    entry of the dictionary, and end as the word does where its rules look,
    or its rules make nothing of the word; None as the model gives the word
    alone. Raises KeyError naming a model the dictionary lacks."""
    dic = dic or os.path.join(HUNSPELL, "ru_RU.dic")
    rules = suffix_rules(aff or os.path.join(HUNSPELL, "ru_RU.aff"))
    wanted = {m for _, m in pairs if m}
    flags = {}
    for word, f in dictionary_entries(dic):
        if word in wanted:
            flags[word] = flags.get(word, "") + f
    out = {}
    for word, model in pairs:
        if model and model not in flags:
            raise KeyError(model)
        out[(word, model)] = inflect(word, flags[model], rules) if model else [word]
    return out
