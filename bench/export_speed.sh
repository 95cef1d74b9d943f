#!/usr/bin/env bash
# Export speed against the bare glow pass, in one run on this machine:
#   bash bench/export_speed.sh [BUILD_DIR] [FRAMES]
# Makes the show data if needed, then times the bare glow pass (clear,
# capture, composite) and an export of FRAMES frames at 1920 x 1080, 60 fps.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${1:-build}"
frames="${2:-300}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$root/$build/vorlix-data" make "$work/data" > /dev/null
cd "$work"
"$root/$build/bench/model_render_bench" "$frames" glow | tee glow.txt
seconds=$(awk -v f="$frames" 'BEGIN { printf "%.4f", f / 60 }')
# The export's own progress lines give its rate once loading is done.
"$root/$build/vorlix" --export "$work/speed.mp4" \
  --to "$seconds" > export.txt 2> /dev/null
tail -n 1 export.txt
glow=$(awk '/bare glow pass/ { print $4 }' glow.txt)
fps=$(awk '/^frame/ { for (i = 1; i < NF; ++i) if ($(i + 1) == "fps") v = $i } END { print v }' export.txt)
awk -v f="$fps" -v g="$glow" -v n="$frames" 'BEGIN {
  printf "export: %.2f fps over %d frames; bare glow %.2f fps; ratio %.2f\n", f, n, g, f / g }'
