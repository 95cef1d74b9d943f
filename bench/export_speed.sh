#!/usr/bin/env bash
# Export speed of each scene against the bare glow pass, in one run on this
# machine:
#   bash bench/export_speed.sh [BUILD_DIR] [FRAMES] [SCENE ...]
# Makes the show data if needed, then for each scene asked (all eight by
# default) times the bare glow pass (clear, capture, reference composite:
# the floor) over FRAMES frames and, right after it, an export of FRAMES
# frames at 1920 x 1080, 60 fps from 1 s after the scene's cut; prints each
# rate with its ratio to the floor measured beside it, and the load. The
# export's rate is its own progress line's, written every 60 frames: FRAMES
# is at least 60.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${1:-build}"
frames="${2:-120}"
[ "$frames" -ge 60 ] || frames=60
shift $(( $# < 2 ? $# : 2 ))
wanted=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$root/$build/vorlix-data" make "$work/data" > /dev/null
# Each scene's cut: 0 for the first, then the time above each "<scene" line.
mapfile -t cuts < <("$root/$build/vorlix-data" sync dump "$work/data/syncpoints.rys" "$work/data/melva.ogg" |
  awk 'BEGIN { print 0 } /^# [0-9.]+ s$/ { t = $2 } /smp <scene/ { print t }')
[ ${#wanted[@]} -gt 0 ] || wanted=($(seq 0 $(( ${#cuts[@]} - 1 ))))
cd "$work"
echo "load at the start: $(uptime)"
printf "%-6s %10s %10s %8s\n" scene floor export ratio
sum=0
for s in "${wanted[@]}"; do
  "$root/$build/bench/model_render_bench" "$frames" glow > glow.txt
  glow=$(awk '/bare glow pass/ { print $4 }' glow.txt)
  from=$(awk -v c="${cuts[$s]}" 'BEGIN { printf "%.4f", c + 1 }')
  to=$(awk -v c="${cuts[$s]}" -v f="$frames" 'BEGIN { printf "%.4f", c + 1 + f / 60 }')
  # The export's own progress lines give its rate once loading is done.
  "$root/$build/vorlix" --export "$work/speed.mp4" --from "$from" --to "$to" > export.txt 2> /dev/null
  fps=$(awk '/^frame/ { for (i = 1; i < NF; ++i) if ($(i + 1) == "fps") v = $i } END { print v }' export.txt)
  awk -v s="$s" -v f="$fps" -v g="$glow" 'BEGIN { printf "%02d     %10.2f %10.2f %7.2fx\n", s, g, f, f / g }'
done
echo "load at the end: $(uptime)"
