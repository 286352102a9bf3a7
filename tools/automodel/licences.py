# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""The licence of every package the model is made from, as read from its
/usr/share/doc/PACKAGE/copyright, and the licences the program (under
GPL-3.0-or-later) may take data under.

A package that is not in REVIEWED, or whose licence is not in ALLOWED, stops
the generator with a message naming it: nothing enters the model without a
licence someone has read. A new version of a reviewed package is taken as
long as its copyright file still names the licence recorded here (the
`evidence` text, compared with runs of white space as one blank); when it no longer does, the review has to be redone.
"""
import os
import subprocess

DOC = "/usr/share/doc"

# Licences whose terms let their data go into a GPL-3.0-or-later program.
ALLOWED = {
    "GPL-2.0-or-later", "GPL-3.0-or-later", "LGPL-2.0-or-later", "LGPL-2.1-or-later",
    "LGPL-3.0-or-later", "MPL-2.0", "Apache-2.0", "BSD-2-Clause", "BSD-3-Clause", "MIT",
    "PostgreSQL", "CC0-1.0",
    # SCOWL's word lists: permission to use, copy, modify, distribute and
    # sell, keeping the notice (the permissive HPND form); its parts are in
    # the public domain or under the same kind of notice.
    "LicenseRef-SCOWL",
    # Alexander Lebedev's Russian dictionary: BSD terms without an
    # advertising clause, plus "modified versions must be clearly marked".
    "LicenseRef-Lebedev-BSD",
}

# Package -> (SPDX expression of what is taken, text of its copyright file
# that states it). For catalogues, the licence of the translations.
REVIEWED = {
    # Text and word lists.
    "fortunes": ("BSD-3-Clause", "This program falls under the BSD copyright"),
    "fortunes-ru": ("GPL-2.0-only", "Files: *\nCopyright: 2003 Pavel Maryanov aka Acid Jack <acid_jack@ukr.net>\nLicense: GPL-2\n"),
    "mueller7-dict": ("GPL-2.0-or-later", "either version 2\n  of the License, or (at your option) any later version."),
    "hunspell-en-us": ("LicenseRef-SCOWL", "Permission to use, copy, modify, distribute and sell these word"),
    "hunspell-ru": ("LicenseRef-Lebedev-BSD", "Files: dictionaries/ru_RU/*\nCopyright: 1997-2008 Alexander I. Lebedev\nLicense: custom-bsd-4-clauses"),
    # The tool that expands the dictionaries; none of it goes into the model.
    "hunspell-tools": ("MPL-1.1 OR GPL-2.0-or-later OR LGPL-2.1-or-later", "MPL 1.1/GPL 2.0/LGPL 2.1"),
    # Translation catalogues.
    "adduser": ("GPL-2.0-or-later", "Files: po/adduser.pot"),
    "appstream": ("GPL-2.0-or-later AND LGPL-2.1-or-later", "License: GPL-2+ and LGPL-2.1+"),
    "apt": ("GPL-2.0-or-later", "License: GPL-2+"),
    "at-spi2-common": ("LGPL-2.0-or-later", "License: LGPL-2+"),
    "bash": ("GPL-3.0-or-later", "Files: *\n"),
    "binutils-common": ("GPL-3.0-or-later", "either version 3 of the License, or\n   (at your option) any later version."),
    "coreutils": ("GPL-3.0-or-later", "License: GPL-3+"),
    "diffutils": ("GPL-3.0-or-later", "License: GPL-3+"),
    "dpkg": ("GPL-2.0-or-later", "License: GPL-2+"),
    "findutils": ("GPL-3.0-or-later", "License: GPL-3+"),
    "gettext": ("GPL-3.0-or-later", "the Free Software Foundation; either version 3 of the License, or"),
    "gettext-base": ("GPL-3.0-or-later", "the Free Software Foundation; either version 3 of the License, or"),
    "git": ("GPL-2.0-only", "Files: *\nCopyright: © 2005-2022, Linus Torvalds and others.\nLicense: GPL-2\n"),
    "gnupg-l10n": ("GPL-3.0-or-later", "License: GPL-3+"),
    "grep": ("GPL-3.0-or-later", "License: GPL-3+"),
    "gsettings-desktop-schemas": ("LGPL-2.1-or-later", "License: LGPL-2.1+"),
    "libapt-pkg6.0": ("GPL-2.0-or-later", "License: GPL-2+"),
    "libavahi-common-data": ("LGPL-2.1-or-later", "version 2 of the License, or (at your option) any later version."),
    "libc-l10n": ("LGPL-2.1-or-later", "version 2.1 of the License, or (at your option) any later version."),
    "libdpkg-perl": ("GPL-2.0-or-later", "License: GPL-2+"),
    "libgdk-pixbuf2.0-common": ("LGPL-2.0-or-later", "License: LGPL-2+"),
    "libglib2.0-data": ("LGPL-2.1-or-later", "License: LGPL-2.1+"),
    "libgstreamer1.0-0": ("LGPL-2.0-or-later", "License: LGPL-2+"),
    "libgtk-3-common": ("LGPL-2.0-or-later", "Files: po/* po-properties/*"),
    "libgtk2.0-common": ("LGPL-2.1-or-later", "Lesser General Public License as published by the Free Software Foundation; either version 2.1 of the License, or (at your option) any later version."),
    "libidn2-0": ("GPL-3.0-or-later", "License: GPL-3+"),
    "libpam-runtime": ("BSD-3-Clause OR GPL-2.0-or-later", "License: BSD-3-clause or GPL"),
    "libpq5": ("PostgreSQL", "License: PostgreSQL"),
    "login": ("BSD-3-Clause", "License: BSD-3-clause"),
    "make": ("GPL-3.0-or-later", "License: GPL-3+"),
    "man-db": ("GPL-2.0-or-later", "License: GPL-2+"),
    "openbox": ("GPL-2.0-or-later", "License: GPL-2+"),
    "packagekit": ("GPL-2.0-or-later AND LGPL-2.1-or-later", "License: GPL-2+ and LGPL-2.1+"),
    "postgresql-15": ("PostgreSQL", "License: PostgreSQL"),
    "postgresql-client-15": ("PostgreSQL", "License: PostgreSQL"),
    "psmisc": ("GPL-2.0-or-later", "License: GPL-2+"),
    "python-apt-common": ("GPL-2.0-or-later", "Files: po/*"),
    "sed": ("GPL-3.0-or-later", "License: GPL-3+"),
    "shared-mime-info": ("GPL-2.0-or-later", "either version 2 of the License, or\n   (at your option) any later version."),
    "software-properties-common": ("GPL-2.0-or-later", "Files: po/*"),
    "systemd": ("LGPL-2.1-or-later", "License: LGPL-2.1+"),
    "tar": ("GPL-3.0-or-later", "License: GPL-3+"),
    "wget": ("GPL-3.0-or-later", "Released under the terms of the GPL; see \n/usr/share/common-licenses/GPL-3."),
    "xdg-user-dirs": ("GPL-2.0-or-later", "either version 2 of the\n  License, or (at your option) any later version."),
    "xkb-data": ("MIT", "Permission is hereby granted, free of charge, to any person obtaining"),
}


class LicenceError(Exception):
    pass


def _allowed(expression):
    """Whether an SPDX expression of AND, OR and licence names allows the
    data in: OR needs one allowed choice, AND needs all."""
    return any(all(part.strip() in ALLOWED for part in choice.split(" AND "))
               for choice in expression.split(" OR "))


def licence_of(package):
    """The SPDX licence of a package's data; raises LicenceError when it was
    never reviewed, its copyright file changed its terms, or the licence is
    not one the program can take."""
    if package not in REVIEWED:
        raise LicenceError("%s: its licence was never reviewed; read /usr/share/doc/%s/copyright "
                           "and add it to tools/automodel/licences.py" % (package, package))
    spdx, evidence = REVIEWED[package]
    path = os.path.join(DOC, package, "copyright")
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError as e:
        raise LicenceError("%s: cannot read %s (%s)" % (package, path, e.strerror))
    if " ".join(evidence.split()) not in " ".join(text.split()):
        raise LicenceError("%s: %s no longer says what was reviewed (%r); review its licence again"
                           % (package, path, evidence.splitlines()[0]))
    if not _allowed(spdx):
        raise LicenceError("%s: licensed %s, which a GPL-3.0-or-later program cannot take" % (package, spdx))
    return spdx


def allowed(package):
    """Whether a reviewed package may be read at all (for the lists of
    catalogues, which drop what is not allowed instead of failing)."""
    return package in REVIEWED and _allowed(REVIEWED[package][0])


def versions(packages):
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Package}\t${Version}\n"] + sorted(packages),
                         capture_output=True, text=True, check=True).stdout
    return dict(line.split("\t") for line in out.splitlines())


def write_record(path, sources):
    """Writes SOURCES.txt: one line a source, tab-separated package,
    version, SPDX licence and what is taken from it. `sources` maps a
    package to what is taken; every package is checked again here."""
    ver = versions(sources)
    lines = ["# The data the language model of the automatic mode is made from, written by",
             "# tools/automodel/make_model.py: Debian package, version, SPDX licence of what",
             "# is taken, what is taken (tab-separated)."]
    for package in sorted(sources):
        lines.append("\t".join((package, ver[package], licence_of(package), sources[package])))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
