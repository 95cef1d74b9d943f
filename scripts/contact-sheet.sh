#!/usr/bin/env bash
# Makes docs/contact-sheet.png: plays the generated show once under Xvfb,
# holding F1 in the middle of each scene, and lays one frame of each of the
# eight scenes out in a labelled 4 x 2 grid. Takes about three minutes. F1 is
# held three seconds per scene, so that a frame lands in each hold even when
# frames are slow.
#
# Usage: contact-sheet.sh [OUT.png]   (default docs/contact-sheet.png)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="${1:-$root/docs/contact-sheet.png}"
case "$out" in /*) ;; *) out="$root/$out" ;; esac

if [ -f build/CMakeCache.txt ]; then
  cmake --build build -j2 --target vorlix vorlix-data
else
  bash scripts/build.sh build -DVORLIX_TESTS=OFF -DVORLIX_BENCHMARKS=OFF
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/vorlix-data make "$work/data"
VORLIX_BIN="$root/build/vorlix" VORLIX_BINARY_DIR="$root/build" \
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash scripts/capture-show.sh "$work" 3.0 | tee "$work/run.txt"
grep -qx 'exit 0' "$work/run.txt" || { echo "contact-sheet: the show did not end cleanly" >&2; exit 1; }

# For each scene, the last frame written during its hold (the key may go
# down a frame late, never up early).
start="$(awk '$1 == "start" { print $2 }' "$work/run.txt")"
thumbs=()
while read -r scene down up; do
  pick=''
  for f in "$work"/capture/*.bmp; do
    at="$(awk -v t="$(stat -c %.9Y "$f")" -v s="$start" 'BEGIN { printf "%.3f", t - s }')"
    if awk -v a="$at" -v d="$down" -v u="$up" 'BEGIN { exit !(a >= d - 0.5 && a <= u + 1.5) }'; then
      pick="$f"
    fi
  done
  [ -n "$pick" ] || { echo "contact-sheet: no capture in scene $scene" >&2; exit 1; }
  convert "$pick" -resize 480x270 "$work/scene$scene.png"
  thumbs+=(-label "scene $scene" "$work/scene$scene.png")
done < <(awk '$1 == "hold" { print $2, $3, $4 }' "$work/run.txt")

mkdir -p "$(dirname "$out")"
# A 256-colour palette keeps the sheet well under a megabyte.
montage "${thumbs[@]}" -tile 4x2 -geometry +6+6 -background white -font DejaVu-Sans -pointsize 18 \
  -colors 256 -strip "PNG8:$out"
echo "contact-sheet: wrote $out ($(stat -c %s "$out") bytes)"
