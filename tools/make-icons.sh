#!/usr/bin/env bash
# Regenerates every raster icon from ui/icons/app-icon.svg:
#   ui/icons/{32x32,128x128,128x128@2x,512x512}.png, icon.ico, icon.icns
#   ui/local/assets/app-icon.png (the launcher screen's copy, 256 px)
# Needs rsvg-convert (librsvg2-bin), ImageMagick's convert and png2icns (icnsutils).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
icons="$root/ui/icons"
svg="$icons/app-icon.svg"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in rsvg-convert convert png2icns; do
  command -v "$tool" >/dev/null || { echo "make-icons: $tool is missing" >&2; exit 1; }
done

render() {  # size, output
  rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio "$svg" --output "$2"
}

# Strip dates and other chunks that would make every run differ.
clean_png() {
  convert "$1" -strip -define png:exclude-chunks=date,time "PNG32:$1"
}

for size in 16 24 32 48 64 128 256 512 1024; do
  render "$size" "$work/$size.png"
  clean_png "$work/$size.png"
done

cp "$work/32.png" "$icons/32x32.png"
cp "$work/128.png" "$icons/128x128.png"
cp "$work/256.png" "$icons/128x128@2x.png"
cp "$work/512.png" "$icons/512x512.png"
cp "$work/256.png" "$root/ui/local/assets/app-icon.png"

convert "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" \
  "$work/128.png" "$work/256.png" "$icons/icon.ico"

# png2icns picks the icon type from each image's size.
png2icns "$icons/icon.icns" "$work/16.png" "$work/32.png" "$work/48.png" "$work/128.png" \
  "$work/256.png" "$work/512.png" "$work/1024.png" >/dev/null

echo "make-icons: icons written under $icons and ui/local/assets"
