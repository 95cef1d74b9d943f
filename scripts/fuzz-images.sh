#!/usr/bin/env bash
# Fuzzes the image path (the checks before the decoder, then the decoder
# itself) with libFuzzer under AddressSanitizer, one format at a time,
# starting from the show's own images. Not part of the test suite: run it
# by hand after changing the image checks. Needs clang and libclang-rt-dev.
#   scripts/fuzz-images.sh [SECONDS-PER-FORMAT] [FORMAT...]   (png jpeg bmp)
# Crashing inputs are left in fuzz-images/crashes/; put each into the
# damaged-image table of tests/assets/image_files_test.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
shift || true
formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(png jpeg bmp)

out=fuzz-images
mkdir -p "$out/crashes"
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer -I.)
clang++ "${flags[@]}" tests/fuzz/image_fuzz.cpp assets/texture.cpp assets/image_size.cpp assets/bmp_v4v5.cpp common/printable.cpp \
    $(pkg-config --cflags --libs IL ILU ILUT glew) -lGL -o "$out/image-fuzz"

# Seeds: the show's own images (made by a built vorlix-data, when there is
# one), and a few of each format made here.
data=$out/show/data
tool=$(ls build*/vorlix-data 2>/dev/null | head -n 1 || true)
if [ ! -d "$data" ] && [ -n "$tool" ]; then
    mkdir -p "$out/show"
    (cd "$out/show" && "../../$tool" make data >/dev/null)
fi
for format in "${formats[@]}"; do
    seeds="$out/seeds-$format"
    mkdir -p "$seeds" "$out/corpus-$format"
    case $format in
        png) pattern='*.png' ;;
        jpeg) pattern='*.jpg' ;;
        bmp) pattern='*.bmp' ;;
        *) echo "unknown format $format" >&2; exit 2 ;;
    esac
    [ -d "$data" ] && find "$data" -iname "$pattern" -size -300k -exec cp {} "$seeds/" \; || true
    for size in 4x4 17x9 64x33; do
        case $format in
            png) convert -size "$size" plasma:fractal "$seeds/$size.png" ;;
            jpeg) convert -size "$size" plasma:fractal "$seeds/$size.jpg"
                  convert -size "$size" plasma:fractal -interlace JPEG "$seeds/$size-progressive.jpg" ;;
            bmp) convert -size "$size" plasma:fractal BMP3:"$seeds/$size.bmp"
                 convert -size "$size" plasma:fractal -type Palette BMP3:"$seeds/$size-8.bmp"
                 convert -size "$size" plasma:fractal -type Bilevel BMP3:"$seeds/$size-1.bmp"
                 convert -size "$size" plasma:fractal "$seeds/$size-v5.bmp" ;;
        esac
    done
    echo "== $format: $seconds s"
    # Forked, so that a crash is kept and the fuzzing goes on.
    "$out/image-fuzz" "$out/corpus-$format" "$seeds" -max_total_time="$seconds" -max_len=4096 \
        -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 -rss_limit_mb=2048 \
        -artifact_prefix="$out/crashes/$format-" 2>&1 | tail -n 15 || true
done
ls -l "$out/crashes"
