#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Builds the Debian package as a packager does (the package preset: Debian's
# build flags, manual pages required) in BUILD-DIR/package-build, makes the
# .deb with cpack, unpacks it into a scratch folder with dpkg-deb -x (nothing
# is installed on the system), runs the programs from there and checks what
# the package declares and carries, the hardening of its programs, and
# lintian's verdict: no errors, no warnings, and every remaining
# informational tag explained in packaging/README.md.
# Usage: package_test.sh SOURCE-DIR BUILD-DIR
set -uo pipefail
export LC_ALL=C.UTF-8
source_dir=$(realpath "$1")
build=$(realpath "$2")/package-build
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The build folder stays between runs, so that a second run builds only what
# changed.
if ! { (cd "$source_dir" && cmake --preset package -B "$build") &&
       nice cmake --build "$build"; } >"$scratch/build.log" 2>&1; then
  cat "$scratch/build.log"
  exit 1
fi
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  exit 1
fi
debs=("$scratch"/cpack/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "expected one .deb, found: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == tavrimo ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == 1.0.0.0 ]] || fail "Version is '$(field Version)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)'"
# A real address: no domain reserved for examples and tests (RFC 2606).
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[[ $(field Maintainer) =~ (\.example|example\.(com|net|org)|\.invalid|\.test|\.localhost)\> ]] &&
  fail "Maintainer is on a domain reserved for examples: '$(field Maintainer)'"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"

# dpkg-shlibdeps declares the shared libraries the programs link: the C++
# runtime among them, linked the ordinary way.
depends=$(field Depends)
echo "Depends: $depends"
has() { [[ ", $1," == *", $2"[\ ,]* ]]; }
for lib in libc6 libstdc++6 libqt6widgets6; do
  has "$depends" $lib || fail "Depends lacks $lib"
done
recommends=$(field Recommends)
echo "Recommends: $recommends"
for pkg in qt6-wayland xclip wl-clipboard "fcitx5 | ibus"; do
  has "$recommends" "$pkg" || fail "Recommends lacks $pkg"
done
# The input method engines link their frameworks' client libraries.
for lib in libfcitx5core7 libibus-1.0-5; do
  has "$depends" $lib || fail "Depends lacks $lib"
done

# apt could install it here: its dependencies resolve (simulated, as any user).
apt-get install --simulate "$deb" >"$scratch/apt.log" 2>&1 && grep -q '^Inst tavrimo ' "$scratch/apt.log" ||
  fail "apt-get install --simulate: $(cat "$scratch/apt.log")"

root=$scratch/root
dpkg-deb -x "$deb" "$root" || exit 1
# Everything lives under /usr, nothing in /usr/local or the build tree.
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $outside ]] || fail "files outside /usr: $outside"
[[ ! -e $root/usr/local ]] || fail "files in /usr/local"

# tavrimo-fix and its manual page.
fix=$root/usr/bin/tavrimo-fix
if [[ -x $fix ]]; then
  [[ $(printf 'ghbdtn' | "$fix") == привет ]] || fail "tavrimo-fix from the package does not convert"
  [[ $("$fix" --version | head -1) == "tavrimo-fix (Tavrimo) 1.0.0.0" ]] || fail "tavrimo-fix --version: $("$fix" --version)"
  [[ $(printf 'ghbdtn, rfr ltkf&' | "$fix" --auto) == 'привет, как дела?' ]] || fail "tavrimo-fix --auto from the package"
else
  fail "usr/bin/tavrimo-fix missing"
fi
# One copy of the language model on disk: the conversion library, shared,
# in a private folder that every program loads.
library=$(cd "$root" && compgen -G "usr/lib/*/tavrimo/libtavrimo-layout.so")
if [[ -n $library ]]; then
  for program in tavrimo tavrimo-fix tavrimo-fix-selection; do
    readelf -d "$root/usr/bin/$program" | grep -q 'NEEDED.*\[libtavrimo-layout.so\]' ||
      fail "$program does not load $library"
  done
else
  fail "no usr/lib/<triplet>/tavrimo/libtavrimo-layout.so"
fi
man=$root/usr/share/man/man1/tavrimo-fix.1.gz
if [[ -f $man ]]; then
  zcat "$man" | grep -q '^\.TH TAVRIMO-FIX "1"' || fail "tavrimo-fix.1.gz is not a manual page"
  zcat "$man" | grep -q 'Exit status' || fail "the manual page lacks the exit statuses"
else
  fail "usr/share/man/man1/tavrimo-fix.1.gz missing"
fi

# The window must start offscreen and stay up: still running after 3 s is a
# window that came up; timeout then ends it and says 124. Its desktop entry,
# AppStream file and icons come with it.
window=$root/usr/bin/tavrimo
QT_QPA_PLATFORM=offscreen timeout -k 2 3 "$window" >"$scratch/window.log" 2>&1
status=$?
[[ $status == 124 ]] || fail "tavrimo from the package ended at once (status $status): $(cat "$scratch/window.log")"
compgen -G "$root/usr/share/applications/*.desktop" >/dev/null || fail "no desktop entry"
compgen -G "$root/usr/share/metainfo/*.xml" >/dev/null || fail "no AppStream metainfo"
for icon in 16x16 32x32 256x256 scalable; do
  compgen -G "$root/usr/share/icons/hicolor/$icon/apps/io.github.tavrimo.Tavrimo.*" >/dev/null ||
    fail "no $icon icon"
done

# tavrimo-fix-selection and tavrimo-settings, with their manual pages and
# the settings window's desktop entry; the note on the users' shortcuts
# that removing the package leaves.
for program in tavrimo-fix-selection tavrimo-settings; do
  [[ $(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version 2>&1 | head -1) == "$program (Tavrimo) 1.0.0.0" ]] ||
    fail "$program --version without a display: $("$root/usr/bin/$program" --version 2>&1 | head -3)"
  zcat "$root/usr/share/man/man1/$program.1.gz" 2>/dev/null | grep -q '^\.SH "SEE ALSO"' ||
    fail "usr/share/man/man1/$program.1.gz missing or without SEE ALSO"
done
[[ -f $root/usr/share/applications/io.github.tavrimo.Tavrimo.Settings.desktop ]] || fail "no desktop entry for tavrimo-settings"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './postrm' || fail "no postrm with the note on the users' shortcuts"

# The input method engines: the Fcitx5 addon and its files where Fcitx5
# looks, the IBus engine and the component that tells ibus-daemon to start it
# from where the package puts it.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
addon=$root/usr/lib/$multiarch/fcitx5/libtavrimo.so
[[ -f $addon ]] || fail "usr/lib/$multiarch/fcitx5/libtavrimo.so missing"
grep -qx 'Library=libtavrimo' "$root/usr/share/fcitx5/addon/tavrimo.conf" 2>/dev/null ||
  fail "usr/share/fcitx5/addon/tavrimo.conf missing or not naming libtavrimo"
grep -qx 'Addon=tavrimo' "$root/usr/share/fcitx5/inputmethod/tavrimo.conf" 2>/dev/null ||
  fail "usr/share/fcitx5/inputmethod/tavrimo.conf missing or not naming the addon"
ibus_engine=$root/usr/libexec/tavrimo-ibus-engine
[[ -x $ibus_engine ]] || fail "usr/libexec/tavrimo-ibus-engine missing"
zcat "$root/usr/share/man/man1/tavrimo-ibus-engine.1.gz" 2>/dev/null | grep -q '^\.TH TAVRIMO-IBUS-ENGINE' ||
  fail "usr/share/man/man1/tavrimo-ibus-engine.1.gz missing or not a manual page"
grep -q '<exec>/usr/libexec/tavrimo-ibus-engine --ibus</exec>' "$root/usr/share/ibus/component/tavrimo.xml" 2>/dev/null ||
  fail "usr/share/ibus/component/tavrimo.xml missing or not starting /usr/libexec/tavrimo-ibus-engine --ibus"
xmllint --noout "$root/usr/share/ibus/component/tavrimo.xml" 2>/dev/null ||
  fail "usr/share/ibus/component/tavrimo.xml is not well-formed XML"
# The addon exports Fcitx5's entry point and nothing of the core.
exported=$(nm -D --defined-only "$addon" 2>/dev/null | awk '$2 == "T" {print $3}')
[[ $exported == fcitx_addon_factory_instance ]] || fail "libtavrimo.so exports: $exported"

# Debian's documentation files: the machine-readable copyright file, naming
# every data source of the compiled-in models, and the changelog.
doc=$root/usr/share/doc/tavrimo
if [[ -f $doc/copyright ]]; then
  head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
  grep -qx 'License: GPL-3.0-or-later' "$doc/copyright" || fail "the copyright file lacks the project's licence"
  while read -r _ pattern; do
    [[ $pattern == '*' || -e $source_dir/$pattern ]] || fail "the copyright file names $pattern, which does not exist"
  done < <(grep '^Files: ' "$doc/copyright")
  while IFS=$'\t' read -r package version _; do
    [[ -z $package || $package == \#* ]] && continue
    grep -qF " $package $version (" "$doc/copyright" || fail "the copyright file does not list the source $package $version"
  done <"$source_dir/layout/model/SOURCES.txt"
else
  fail "usr/share/doc/tavrimo/copyright missing"
fi
[[ $(zcat "$doc/changelog.gz" 2>/dev/null | head -1) == "tavrimo (1.0.0.0) "* ]] ||
  fail "usr/share/doc/tavrimo/changelog.gz missing or not at version 1.0.0.0"

# Hardening, as dpkg-buildflags asks for it: position-independent, full
# RELRO (read-only relocations, bound at start) and the stack protector, read
# from the programs; fortified libc calls from the compiler's flags, since a
# program whose buffer sizes the compiler cannot see has no fortified call to
# show (lintian's hardening-no-fortify-functions, see packaging/README.md).
for program in "$window" "$fix" "$ibus_engine" "$addon"; do
  name=$(basename "$program")
  headers=$(readelf --file-header --program-headers --dynamic --wide "$program")
  if [[ $program != "$addon" ]]; then  # a shared object is position-independent by nature
    grep -q 'Type: *DYN' <<<"$headers" && grep -q 'Flags:.*PIE' <<<"$headers" || fail "$name is not a PIE"
  fi
  grep -q 'GNU_RELRO' <<<"$headers" || fail "$name has no RELRO segment"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$headers" || fail "$name is not bound now"
  symbols=$(readelf --dyn-syms --wide "$program")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
done
grep -E '^ *FLAGS = ' "$build/build.ninja" | grep -qv -- '-D_FORTIFY_SOURCE=[23]' &&
  fail "some sources are compiled without -D_FORTIFY_SOURCE"

# lintian: errors and warnings fail; an informational tag must be listed,
# with its reason, in packaging/README.md.
if command -v lintian >/dev/null; then
  lintian --display-info --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1
  echo "lintian:"
  sed 's/^/  /' "$scratch/lintian.log"
  grep -Eq '^[EW]: ' "$scratch/lintian.log" && fail "lintian reports errors or warnings"
  grep -Eq '^(internal error|fatal)' "$scratch/lintian.log" && fail "lintian did not run through"
  while read -r tag; do
    grep -q "\`$tag\`" "$source_dir/packaging/README.md" || fail "lintian's $tag is not explained in packaging/README.md"
  done < <(sed -n 's/^I: [^:]*: \([a-z0-9-]*\).*/\1/p' "$scratch/lintian.log" | sort -u)
else
  fail "lintian is not installed (tools/packages-test.txt lists it)"
fi

if ((failures)); then echo "$failures failure(s)"; exit 1; fi
echo "all passed"
