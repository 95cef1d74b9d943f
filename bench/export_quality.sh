#!/usr/bin/env bash
# The export's encoder settings and colour conversion on the show's own
# frames, in one run on this machine:
#   bash bench/export_quality.sh [BUILD_DIR] [FRAMES] [SCENES] [PRESET:CRF ...]
# Draws FRAMES frames from each scene's cut (SCENES: "0,2"), converts them
# both ways and encodes them at each setting (export_quality prints the CPU
# and sizes), then measures each file's PSNR and SSIM on Y against the
# frames as the writer converts them before encoding.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${1:-build}"
frames="${2:-60}"
scenes="${3:-0,2}"
shift $(( $# < 3 ? $# : 3 ))
settings=("$@")
[ ${#settings[@]} -gt 0 ] || settings=(veryfast:17 superfast:21 superfast:19 veryfast:20 faster:17)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$root/$build/vorlix-data" make "$work/data" > /dev/null
mkdir "$work/out"
uptime
"$root/$build/bench/export_quality" "$work" "$work/out" "$frames" "$scenes" "${settings[@]}"
# The reference: the raw frames through the writer's conversion (HD matrix,
# video range, bilinear with accurate rounding).
ref="scale=out_color_matrix=bt709:out_range=tv:flags=bilinear+accurate_rnd,format=yuv420p"
for s in "${settings[@]}"; do
  file="$work/out/${s%%:*}-${s##*:}.mp4"
  scores=$(ffmpeg -hide_banner -nostats -i "$file" \
    -f rawvideo -pix_fmt bgr24 -s 1920x1080 -r 60 -i "$work/out/frames.bgr" \
    -lavfi "[1:v]$ref[r];[0:v]format=yuv420p[d];[d]split[d1][d2];[r]split[r1][r2];[d1][r1]psnr;[d2][r2]ssim" \
    -f null - 2>&1 | grep -E "PSNR|SSIM" | sed -E 's/.*Parsed_(psnr|ssim)_[0-9]+ @ [^]]*\] //')
  echo "$s:"
  echo "$scores" | sed 's/^/  /'
done
uptime
