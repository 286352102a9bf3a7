#!/usr/bin/env bash
# Builds the Debian package from a built tree with cpack, unpacks it into a
# scratch folder with dpkg-deb -x (nothing is installed on the system), runs
# the programs from there and checks what the package declares.
# Usage: package_test.sh BUILD-DIR
set -uo pipefail
build=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The package's own work folder under the scratch folder, so that a run never
# disturbs the build tree or another run.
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
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"

# dpkg-shlibdeps declares the shared libraries the programs link.
depends=$(field Depends)
echo "Depends: $depends"
for lib in libc6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] || fail "Depends lacks $lib"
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
  [[ $("$fix" --version) == "tavrimo-fix (Tavrimo) 1.0.0.0" ]] || fail "tavrimo-fix --version: $("$fix" --version)"
else
  fail "usr/bin/tavrimo-fix missing"
fi
man=$root/usr/share/man/man1/tavrimo-fix.1.gz
if [[ -f $man ]]; then
  zcat "$man" | grep -q '^\.TH TAVRIMO-FIX "1"' || fail "tavrimo-fix.1.gz is not a manual page"
  zcat "$man" | grep -q 'Exit status' || fail "the manual page lacks the exit statuses"
else
  fail "usr/share/man/man1/tavrimo-fix.1.gz missing"
fi

# The window, once the package carries it: it must start offscreen and stay
# up, and its desktop entry, AppStream file and icon must come with it.
window=$root/usr/bin/tavrimo
if [[ -e $window ]]; then
  [[ $depends == *libqt6widgets6* ]] || fail "Depends lacks the Qt 6 widgets library"
  # Still running after 3 s is a window that came up; timeout then ends it
  # and says 124. Anything else is how it ended on its own.
  QT_QPA_PLATFORM=offscreen timeout -k 2 3 "$window" >"$scratch/window.log" 2>&1
  status=$?
  [[ $status == 124 ]] || fail "tavrimo from the package ended at once (status $status): $(cat "$scratch/window.log")"
  compgen -G "$root/usr/share/applications/*.desktop" >/dev/null || fail "no desktop entry"
  compgen -G "$root/usr/share/metainfo/*.xml" >/dev/null || fail "no AppStream metainfo"
  compgen -G "$root/usr/share/icons/hicolor/*/apps/*" >/dev/null || fail "no icon"
else
  echo "no usr/bin/tavrimo in this package: the window's checks are skipped"
fi

if ((failures)); then echo "$failures failure(s)"; exit 1; fi
echo "all passed"
