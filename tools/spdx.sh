#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
#
# Puts the licence and copyright lines at the top of every source file of the
# project that lacks them, in the file's own comment syntax: after a shebang
# line, a Python coding line or an XML declaration. Files that already carry
# an SPDX-License-Identifier are left as they are, so running it twice
# changes nothing.
#
#   tools/spdx.sh [FILE]...           add the lines (default: every file git
#                                     knows of that takes comments)
#   tools/spdx.sh --check [FILE]...   change nothing; list the files without
#                                     the lines and exit 1 if there are any
#
# Left alone: generated files, whose first line says "do not edit" (their
# generator is to write the lines), data,
# pictures, Markdown and JSON (which has no comments).
set -euo pipefail
cd "$(dirname "$0")/.."

license=GPL-3.0-or-later
copyright="2026 The Tavrimo developers"

check=0
if [[ ${1:-} == --check ]]; then check=1; shift; fi

# Sets kind to the comment syntax of the file whose first lines are in top,
# or to nothing when it takes none of ours.
syntax() {
  local name=${1##*/}
  name=${name%.in}  # a template has the syntax of what it makes
  kind=
  case $name in
    *.cpp | *.cc | *.h | *.hpp | *.rc) kind=cpp ;;
    CMakeLists.txt | *.cmake | *.sh | *.py | *.desktop | *.supp | .gitignore) kind=hash ;;
    *.ui | *.xml | *.svg) kind=xml ;;
    *.*) ;;
    *) [[ ${top[0]:-} == '#!'* ]] && kind=hash ;;  # scripts without a suffix
  esac
  return 0
}

# The licence a file is under: AppStream metadata is CC0, as it declares.
license_of() {
  case $1 in
    *.metainfo.xml*) echo CC0-1.0 ;;
    *) echo "$license" ;;
  esac
}

# The file with the lines added, on standard output.
with_lines() {
  local path=$1 kind=$2 id lines keep=0
  id=$(license_of "$path")
  case $kind in
    cpp) lines="// SPDX-License-Identifier: $id"$'\n'"// SPDX-FileCopyrightText: $copyright" ;;
    hash) lines="# SPDX-License-Identifier: $id"$'\n'"# SPDX-FileCopyrightText: $copyright" ;;
    xml) lines="<!-- SPDX-License-Identifier: $id -->"$'\n'"<!-- SPDX-FileCopyrightText: $copyright -->" ;;
  esac
  # Lines that must stay first.
  local first second
  first=$(head -n 1 "$path")
  second=$(sed -n 2p "$path")
  if [[ $kind == hash && $first == '#!'* ]]; then
    keep=1
    [[ $second =~ ^#.*coding[:=] ]] && keep=2
  elif [[ $kind == hash && $first =~ ^#.*coding[:=] ]]; then
    keep=1
  elif [[ $kind == xml && $first == '<?xml'* ]]; then
    keep=1
  fi
  head -n "$keep" "$path"
  printf '%s\n' "$lines"
  tail -n +"$((keep + 1))" "$path"
}

if [[ $# -eq 0 ]]; then
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files)
  else
    mapfile -t files < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||' | sort)
  fi
else
  files=("$@")
fi

missing=()
for path in "${files[@]}"; do
  [[ -f $path ]] || continue
  mapfile -t -n 10 top <"$path"
  syntax "$path"
  [[ -n $kind ]] || continue
  # A generated file says so on its first line; its generator is to write
  # the lines.
  [[ ${top[0]:-} =~ [Dd]o\ not\ edit ]] && continue
  [[ ${top[*]} == *SPDX-License-Identifier:* ]] && continue
  if ((check)); then
    missing+=("$path")
  else
    with_lines "$path" "$kind" >"$path.spdx-new"
    chmod --reference="$path" "$path.spdx-new"
    mv "$path.spdx-new" "$path"
    echo "added: $path"
  fi
done

if ((check)) && ((${#missing[@]})); then
  echo "${#missing[@]} file(s) without an SPDX-License-Identifier line (add them with tools/spdx.sh):"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
