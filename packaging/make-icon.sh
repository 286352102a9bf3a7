#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
# Makes every icon file from the drawing packaging/icons/hicolor/scalable/
# apps/io.github.tavrimo.Tavrimo.svg:
#   - PNGs of 16 to 256 pixels with transparency, in the hicolor theme's
#     folders beside it, for Linux desktops;
#   - packaging/io.github.tavrimo.Tavrimo.png, 32 x 32 in 24-bit colour on the
#     window's colour, the window's own icon;
#   - packaging/io.github.tavrimo.Tavrimo.ico for the Windows resource: that
#     24-bit 32 x 32 image first, then 16, 24, 48 and 64 pixels with
#     transparency and 256 as PNG.
# All are checked in; run this only after changing the drawing. Needs
# rsvg-convert, ImageMagick and icotool (Debian: librsvg2-bin imagemagick
# icoutils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
id=io.github.tavrimo.Tavrimo
hicolor=$here/icons/hicolor
svg=$hicolor/scalable/apps/$id.svg
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for size in 16 24 32 48 64 128 256; do
  mkdir -p "$hicolor/${size}x$size/apps"
  rsvg-convert --width=$size --height=$size "$svg" --output="$scratch/$size.png"
  # Without ImageMagick's date chunks, so that an unchanged drawing gives
  # unchanged files.
  convert "$scratch/$size.png" -strip "PNG32:$hicolor/${size}x$size/apps/$id.png"
done

# The window's colour behind the picture, as the window shows it.
convert "$scratch/32.png" -background 'rgb(233,221,199)' -flatten -alpha off \
  -depth 8 -strip -define png:color-type=2 "PNG24:$here/$id.png"

icotool --create --output="$here/$id.ico" \
  --bit-depth=24 "$here/$id.png" \
  --bit-depth=32 "$scratch/16.png" "$scratch/24.png" "$scratch/48.png" "$scratch/64.png" \
  --raw="$scratch/256.png"
