#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# The Debian source package, as a distribution builds it: the tree git
# knows of, copied to a scratch folder, built with dpkg-buildpackage (source
# and binary, unsigned), checked with lintian (the source package and the
# binary one: no errors, no warnings), and its .deb holding the programs,
# the shared conversion library they find beside them, their manual pages
# and desktop entries. debian/copyright is also checked against the file
# the package preset writes from layout/model/SOURCES.txt.
#
# Usage: source_package_test.sh [--copyright-only] SOURCE-DIR. Exit 77 when
# dpkg-buildpackage, debhelper or a build dependency is missing.
set -uo pipefail
export LC_ALL=C.UTF-8
copyright_only=0
if [[ $1 == --copyright-only ]]; then copyright_only=1; shift; fi
source_dir=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# debian/copyright is the file cmake/make-copyright.cmake writes.
cmake -DSOURCES="$source_dir/layout/model/SOURCES.txt" -DLICENSES="$source_dir/packaging/licenses" \
      -DOUTPUT="$scratch/copyright" -DHOMEPAGE="$(sed -n 's/^Homepage: //p' "$source_dir/debian/control")" \
      -DCONTACT="$(sed -n 's/^Maintainer: //p' "$source_dir/debian/control")" \
      -P "$source_dir/cmake/make-copyright.cmake" || exit 1
diff -u "$source_dir/debian/copyright" "$scratch/copyright" ||
  fail "debian/copyright is not what cmake/make-copyright.cmake writes; write it again with the command above"
if [[ $copyright_only == 1 ]]; then
  [[ $failures == 0 ]] && echo "debian/copyright: current"
  exit $((failures > 0))
fi

command -v dpkg-buildpackage >/dev/null && command -v dh >/dev/null ||
  { echo "SKIP: dpkg-buildpackage or debhelper missing"; exit 77; }
(cd "$source_dir" && dpkg-checkbuilddeps) || { echo "SKIP: build dependencies missing"; exit 77; }

tree=$scratch/tavrimo-1.0.0.0
mkdir "$tree"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree") ||
  { echo "cannot copy the tree git knows of"; exit 1; }
if ! (cd "$tree" && nice dpkg-buildpackage -us -uc) >"$scratch/build.log" 2>&1; then
  tail -50 "$scratch/build.log"
  exit 1
fi
dsc=$(echo "$scratch"/tavrimo_*.dsc)
deb=$(echo "$scratch"/tavrimo_*_*.deb)
[[ -f $dsc && -f $deb ]] || { echo "no .dsc or .deb: $(ls "$scratch")"; exit 1; }
echo "built: $(cd "$scratch" && ls tavrimo_*)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
libdir=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tavrimo
for f in usr/bin/tavrimo usr/bin/tavrimo-fix usr/bin/tavrimo-fix-selection usr/bin/tavrimo-settings \
         "$libdir/libtavrimo-layout.so" \
         usr/share/man/man1/tavrimo.1.gz usr/share/man/man1/tavrimo-fix.1.gz \
         usr/share/man/man1/tavrimo-fix-selection.1.gz usr/share/man/man1/tavrimo-settings.1.gz \
         usr/share/applications/io.github.tavrimo.Tavrimo.desktop \
         usr/share/applications/io.github.tavrimo.Tavrimo.Settings.desktop \
         usr/share/doc/tavrimo/copyright usr/share/doc/tavrimo/changelog.gz; do
  [[ -e $root/$f ]] || fail "the package lacks $f"
done
# One copy of the language model: the programs load it from the library.
[[ $(printf 'ghbdtn' | "$root/usr/bin/tavrimo-fix" --auto) == привет ]] ||
  fail "tavrimo-fix from the package does not convert with the library beside it"
for program in tavrimo-fix tavrimo-fix-selection; do
  readelf -d "$root/usr/bin/$program" | grep -q 'libtavrimo-layout.so' || fail "$program does not load the library"
done

lintian --display-info --tag-display-limit 0 "$dsc" "$deb" >"$scratch/lintian.log" 2>&1
echo "lintian:"
sed 's/^/  /' "$scratch/lintian.log"
grep -Eq '^[EW]: ' "$scratch/lintian.log" && fail "lintian reports errors or warnings"

[[ $failures == 0 ]] && echo "source package: passed"
[[ $failures == 0 ]]
