#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Checks one of the files that tell a desktop or Windows about the program,
# with the tool made for it. Exits 77 (skipped) when that tool is missing.
#
#   packaging_test.sh desktop-entry FILE.desktop
#   packaging_test.sh settings-entry FILE.desktop   (tavrimo-settings')
#   packaging_test.sh metainfo FILE.metainfo.xml
#   packaging_test.sh windows-resource FILE.rc
#   packaging_test.sh icons PACKAGING-DIR
set -euo pipefail
export LC_ALL=C.UTF-8
kind=$1
file=$2
description='Исправление текста, набранного не в той раскладке'

need() { command -v "$1" >/dev/null || { echo "$1 is not installed: skipped"; exit 77; }; }
fail() { echo "FAIL: $*" >&2; exit 1; }

case $kind in
  desktop-entry)
    need desktop-file-validate
    desktop-file-validate "$file"
    grep -qx "Comment\[ru\]=$description" "$file" || fail "Comment[ru] is not the program's description"
    grep -q "^Comment=[A-Z]" "$file" || fail "no English Comment"
    grep -qx "Exec=tavrimo" "$file" || fail "Exec is not the installed program"
    ;;
  settings-entry)
    need desktop-file-validate
    desktop-file-validate "$file"
    grep -qx "Exec=tavrimo-settings" "$file" || fail "Exec is not the installed program"
    for key in 'Name\[ru\]' 'Comment' 'Comment\[ru\]'; do
      grep -q "^$key=." "$file" || fail "no $key"
    done
    ;;
  metainfo)
    need appstreamcli
    appstreamcli validate --no-net --explain "$file"
    grep -q '<release version="1.0.0.0"' "$file" || fail "no release 1.0.0.0"
    for tag in '<project_license>GPL-3.0-or-later<' '<url type="homepage">https://' '<screenshot type="default">' \
               '<content_rating' '<summary xml:lang="ru">'; do
      grep -qF "$tag" "$file" || fail "the metainfo lacks $tag"
    done
    ;;
  windows-resource)
    need x86_64-w64-mingw32-windres
    need cpp
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # windres runs the C preprocessor; the cross compiler's is seldom there.
    windres() {
      x86_64-w64-mingw32-windres --preprocessor=cpp --preprocessor-arg=-xc \
        --preprocessor-arg=-DRC_INVOKED "$@"
    }
    windres -O coff "$file" "$work/tavrimo.o"
    windres -O res "$file" "$work/tavrimo.res"
    rc=$(windres -i "$work/tavrimo.res" -O rc)
    expect() { grep -qF -- "$1" <<<"$rc" || fail "the compiled resources lack: $1"; }
    expect '"MAINICON" 14 /* RT_GROUP_ICON */'
    expect '"\040\040\000\000", 1, 24,'  # 32 x 32, 24 bits a pixel
    expect 'FILEVERSION 1, 0, 0, 0'
    expect 'PRODUCTVERSION 1, 0, 0, 0'
    expect 'VALUE "FileVersion", "1.0.0.0"'
    expect 'VALUE "ProductVersion", "1.0.0.0"'
    expect 'BLOCK "041904E3"'                 # Russian, code page 1251
    expect 'VALUE "Translation", 0x419, 1251'
    # windres writes each non-ASCII character as \xHHHH, a UTF-16 unit.
    raw=$(sed -n 's/^ *VALUE "FileDescription", L"\(.*\)"$/\1/p' <<<"$rc")
    shown=$(printf '%b' "${raw//\\x/\\u}")
    [[ $shown == "$description" ]] || fail "FileDescription is \"$shown\""
    ;;
  icons)
    need rsvg-convert
    need icotool
    id=io.github.tavrimo.Tavrimo
    # A PNG's width, height and colour type, from its header.
    png_form() { od -An -tu1 -j16 -N10 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8, $10}'; }
    # The theme's sizes, each with transparency (colour type 6, RGBA).
    for size in 16 24 32 48 64 128 256; do
      png=$file/icons/hicolor/${size}x$size/apps/$id.png
      [[ -f $png ]] || fail "no $png"
      [[ $(png_form "$png") == "$size $size 6" ]] || fail "$png is $(png_form "$png") (width height colour-type), not $size $size 6"
    done
    svg=$file/icons/hicolor/scalable/apps/$id.svg
    rsvg-convert --width=64 --height=64 "$svg" >/dev/null || fail "$svg does not render"
    # The window's own icon: 32 x 32, 24-bit colour (type 2).
    [[ $(png_form "$file/$id.png") == "32 32 2" ]] || fail "$id.png is $(png_form "$file/$id.png"), not 32 32 2"
    # The Windows icon: that 24-bit image first, then the other sizes.
    entries=$(icotool --list "$file/$id.ico" | sed 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=\([0-9]*\).*/\1x\2x\3/' | tr '\n' ' ')
    [[ $entries == "32x32x24 16x16x32 24x24x32 48x48x32 64x64x32 256x256x32 " ]] ||
      fail "$id.ico holds $entries"
    ;;
  *)
    fail "unknown kind $kind"
    ;;
esac
echo "$kind: $file passed"
