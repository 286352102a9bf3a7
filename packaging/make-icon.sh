#!/usr/bin/env bash
# Draws the program's icon, 32 x 32 pixels in 24-bit colour, as the PNG the
# desktop and the window use and the ICO the Windows resource script embeds.
# Both files are checked in; run this only to change the picture. Needs
# ImageMagick, python3 and the DejaVu fonts (Debian: imagemagick python3
# fonts-dejavu-core).
#
# The picture: a dark key cap with a Latin Q and, below it, the Cyrillic Й
# that the same key gives on the Russian layout.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
png="$here/io.github.tavrimo.Tavrimo.png"
ico="$here/io.github.tavrimo.Tavrimo.ico"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

convert -size 32x32 'xc:rgb(233,221,199)' \
  -fill 'rgb(150,120,80)' -draw 'roundrectangle 1,2 30,30 5,5' \
  -fill 'rgb(58,58,70)' -draw 'roundrectangle 1,1 30,28 5,5' \
  -font "$font" -pointsize 13 \
  -fill white -annotate +4+14 'Q' \
  -fill 'rgb(255,176,64)' -annotate +14+26 'Й' \
  -alpha off -depth 8 -strip -define png:color-type=2 "PNG24:$png"

# ImageMagick writes 32-bit ICOs; this one is packed by hand: one image, a
# 24-bit bottom-up bitmap and an all-clear AND mask.
convert "$png" -depth 8 rgb:- | python3 -c '
import struct, sys
size = 32
rgb = sys.stdin.buffer.read()
assert len(rgb) == size * size * 3
rows = [rgb[y * size * 3:(y + 1) * size * 3] for y in range(size)]
xor = b"".join(bytes(b for i in range(0, len(r), 3) for b in (r[i + 2], r[i + 1], r[i]))
               for r in reversed(rows))
mask = bytes(4 * size)  # 1 bit a pixel, rows padded to 4 bytes
header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
image = header + xor + mask
sys.stdout.buffer.write(struct.pack("<HHH", 0, 1, 1)
                        + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 24, len(image), 22)
                        + image)
' > "$ico"
