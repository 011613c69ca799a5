#!/usr/bin/env bash
# Remakes the launcher's pictures from their sources in this folder.
#
#   ui/assets/src/make-art.sh                 rewrite the SVG sources and render every picture
#   ui/assets/src/make-art.sh --brand-icons   also copy the brand icons again from the pinned
#                                             simple-icons package (fetched with npm pack)
#
# The rendered files are committed, so building the page never runs this.
# Needs python3, rsvg-convert (librsvg2-bin), ImageMagick, pngquant and the
# Bebas Neue face (fonts-bebas-neue); scripts/bootstrap.sh installs them.
set -euo pipefail

src=$(cd "$(dirname "$0")" && pwd)
assets=$(dirname "$src")
images=$assets/images
icons=$assets/icons
app_icon=$assets/app-icon
simple_icons_version=16.37.0
brand_icons=(tiktok telegram instagram youtube discord)

for tool in python3 rsvg-convert convert pngquant fc-list; do
  command -v "$tool" >/dev/null || { echo "make-art: $tool is missing; run scripts/bootstrap.sh" >&2; exit 1; }
done
fc-list | grep -q "Bebas Neue" || { echo "make-art: the Bebas Neue face is missing; run scripts/bootstrap.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

PYTHONDONTWRITEBYTECODE=1 python3 "$src/gen_svg.py" "$src/svg"
mkdir -p "$images/news" "$icons" "$app_icon"

jpeg() { # svg, output, [extra convert options...]
  local in=$1 out=$2
  shift 2
  rsvg-convert "$in" -o "$work/render.png"
  convert "$work/render.png" -background black -flatten "$@" \
    -sampling-factor 4:2:0 -quality 85 -interlace Plane -strip "$out"
}

small_png() { # input png, output png: palette PNG with alpha, dithered, for large art
  pngquant --force --skip-if-larger --quality 80-98 --speed 1 --strip --output "$2" -- "$1" || cp "$1" "$2"
}

# Background: a touch of film grain keeps the dark gradients from banding.
jpeg "$src/svg/background.svg" "$images/background.jpg" -seed 2026 -attenuate 0.25 +noise Gaussian

rsvg-convert "$src/svg/main-art.svg" -o "$work/main-art.png"
small_png "$work/main-art.png" "$images/main-art.png"

# Logos at twice the width they are shown at (330 and 190 CSS pixels).
rsvg-convert -w 2000 "$src/svg/logo.svg" -o "$work/logo-full.png"
convert "$work/logo-full.png" -trim +repage -bordercolor none -border 8 "$work/logo-trim.png"
convert "$work/logo-trim.png" -filter Lanczos -resize 660x "PNG32:$work/logo.png"
convert "$work/logo-trim.png" -filter Lanczos -resize 380x "PNG32:$work/logo-small.png"
small_png "$work/logo.png" "$images/logo.png"
small_png "$work/logo-small.png" "$images/logo-small.png"

for name in sum26upd sum26bp spring_upd spring_bp; do
  jpeg "$src/svg/news/$name.svg" "$images/news/$name.jpg"
done

# Tray and window icons: the plain emblem up to 32 px, where the fine ring would blur.
for size in 16 24 32 48 64 256; do
  source_svg=$src/svg/emblem.svg
  ((size <= 32)) && source_svg=$src/svg/emblem-simple.svg
  rsvg-convert -w "$size" -h "$size" "$source_svg" -o "$work/icon.png"
  convert "$work/icon.png" -strip "PNG32:$app_icon/icon-$size.png"
done

if [[ ${1:-} == --brand-icons ]]; then
  (cd "$work" && npm pack --silent "simple-icons@$simple_icons_version" >/dev/null && tar xzf simple-icons-*.tgz)
  for name in "${brand_icons[@]}"; do
    sed -e 's|<svg role="img" viewBox="0 0 24 24" xmlns="http://www.w3.org/2000/svg">|<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="currentColor" role="img">|' \
      "$work/package/icons/$name.svg" >"$icons/$name.svg"
    grep -q 'fill="currentColor"' "$icons/$name.svg" || { echo "make-art: unexpected markup in $name.svg" >&2; exit 1; }
  done
fi

du -ch "$images"/*.jpg "$images"/*.png "$images"/news/*.jpg "$icons"/*.svg "$app_icon"/*.png | tail -1
