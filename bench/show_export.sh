#!/usr/bin/env bash
# The whole show exported at 1920 x 1080, 60 fps, against the bare glow pass,
# in one run on this machine:
#   bash bench/show_export.sh [BUILD_DIR] [FLOOR_FRAMES]
# Times the bare glow pass (clear, capture, reference composite: the floor)
# before and after the export, and prints the export's wall time, its CPU
# time (every thread), its rate and the ratio of that rate to the floor's
# mean, with the load at the start and the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${1:-build}"
floorFrames="${2:-120}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$root/$build/vorlix-data" make "$work/data" > /dev/null
cd "$work"
echo "load at the start: $(uptime)"
"$root/$build/bench/model_render_bench" "$floorFrames" glow > before.txt
start=$(date +%s.%N)
/usr/bin/time -f "%U %S" -o cpu.txt "$root/$build/vorlix" --export "$work/show.mp4" > export.txt 2> /dev/null
end=$(date +%s.%N)
"$root/$build/bench/model_render_bench" "$floorFrames" glow > after.txt
frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 show.mp4)
before=$(awk '/bare glow pass/ { print $4 }' before.txt)
after=$(awk '/bare glow pass/ { print $4 }' after.txt)
read -r user sys < cpu.txt
awk -v s="$start" -v e="$end" -v n="$frames" -v b="$before" -v a="$after" -v u="$user" -v y="$sys" 'BEGIN {
  t = e - s; fps = n / t; floor = (b + a) / 2
  printf "whole show: %d frames in %.1f s (%.2f min), %.2f fps; CPU %.1f s (%.1f ms a frame)\n", n, t, t / 60, fps, u + y, 1000 * (u + y) / n
  printf "floor: %.2f fps before, %.2f after; ratio to their mean %.2fx\n", b, a, fps / floor }'
tail -n 1 export.txt
echo "load at the end: $(uptime)"
