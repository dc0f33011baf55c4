#!/bin/sh
# A 24-megapixel photo-like JPEG made by ImageMagick (plasma clouds with fine detail,
# hard-edged shapes and a little grain), decoded by djpeg in full and at 1/2 and 3/8
# scale (3/8 is the smallest of libjpeg's scales that still covers 1920 x 1280), each
# shrunk by area to 1920 x 1280, and the PSNR of every reduced path against the full one.
# Usage: scale_psnr.sh PATH/TO/scale_psnr
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 6000x4000 -seed 7 plasma:fractal -blur 0x1 -attenuate 0.3 +noise Gaussian \
  -fill none -stroke black -strokewidth 3 -draw "circle 2000,2000 2000,3200" \
  -stroke white -strokewidth 1 -draw "line 100,100 5900,3900" -quality 90 "$work/photo.jpg"
djpeg -bmp -outfile "$work/full.bmp" "$work/photo.jpg"
for scale in 1/2 3/8; do
  djpeg -bmp -scale "$scale" -outfile "$work/reduced.bmp" "$work/photo.jpg"
  printf 'djpeg -scale %s: ' "$scale"
  "$program" "$work/full.bmp" "$work/reduced.bmp" 1920 1280
done
