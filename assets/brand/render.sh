#!/usr/bin/env bash
# Regenerates the raster brand assets from assets/brand/vorn_shredder.svg.
# Usage (from the repository root): bash assets/brand/render.sh
# Needs: rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
svg="$here/vorn_shredder.svg"
logo="$root/console/logo.png"
rgba="$here/window_icon_64.rgba"

for tool in rsvg-convert convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "render.sh: '$tool' not found" >&2; exit 1; }
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$(dirname "$logo")"
rsvg-convert -w 128 -h 128 -o "$logo" "$svg"

rsvg-convert -w 64 -h 64 -o "$tmp/icon64.png" "$svg"
convert "$tmp/icon64.png" -depth 8 "rgba:$rgba"

size="$(wc -c < "$rgba" | tr -d ' ')"
if [ "$size" -ne 16384 ]; then
  echo "render.sh: $rgba is $size bytes, expected 16384 (64x64x4)" >&2
  exit 1
fi

echo "wrote $logo"
echo "wrote $rgba ($size bytes)"
