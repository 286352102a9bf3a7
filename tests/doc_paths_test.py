#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Every path a document names exists in the source tree: each `code span`
or link target that reads as a path, outside the indented command examples
(whose paths the commands themselves make). A path ends with a file
extension, or is a folder path whose first folder is one of the tree's;
so `image/png` and `DIR/bin` are not paths, `lyout/Foo.h` is and fails. A
bare file name is looked for in each folder the document names too
("`app/` holds ... `Unit1.ui`"). Absolute paths, ~ and $VARIABLES are the
user's machine's, not the tree's, and are left out.

Usage: doc_paths_test.py SOURCE-DIR DOCUMENT... (relative to SOURCE-DIR).
"""
import os
import re
import sys

EXTENSION = re.compile(r"\.(md|txt|cpp|h|hpp|sh|py|png|svg|json|ui|ts|in|cmake|desktop|xml)$")


def named_paths(text):
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("    "):  # an indented example: commands and their output
            continue
        for token in re.findall(r"`([^`\s]+)`", line) + re.findall(r"\]\(([^)\s]+)\)", line):
            token = token.split("#", 1)[0].rstrip(".,:;")
            if not token or token[0] in "/~$-<" or "://" in token or "*" in token:
                continue
            if "/" in token or EXTENSION.search(token):
                yield number, token


def main():
    root = sys.argv[1]
    missing = []
    checked = 0
    for document in sys.argv[2:]:
        with open(os.path.join(root, document), encoding="utf-8") as f:
            text = f.read()
        paths = [(n, p) for n, p in named_paths(text)
                 if EXTENSION.search(p) or os.path.isdir(os.path.join(root, p.split("/")[0]))]
        folders = [os.path.dirname(document)] + [p for _, p in paths if p.endswith("/")]
        for number, path in paths:
            checked += 1
            places = [path] if "/" in path else [os.path.join(folder, path) for folder in [""] + folders]
            if not any(os.path.exists(os.path.join(root, place)) for place in places):
                missing.append(f"{document}:{number}: {path}")
    for m in missing:
        print("missing:", m)
    print(f"{checked} paths checked, {len(missing)} missing")
    return 1 if missing or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
