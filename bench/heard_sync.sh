#!/usr/bin/env bash
# Sync reports against the moment their clicks are heard: through a private
# PulseAudio server (its null sink's monitor recorded), then on SDL's silent
# output. Usage: bench/heard_sync.sh [BUILD_DIR] (default build-test).
set -u
cd "$(dirname "$0")/.."
build="${1:-build-test}"
tool="$build/bench/heard_sync_bench"
[ -x "$tool" ] || { echo "build $tool first (-DVORLIX_BENCHMARKS=ON)" >&2; exit 2; }
echo "== through PulseAudio"
bash tests/support/pulse_session.sh "$tool" pulse | head -3
echo "== on the dummy output"
"$tool" dummy | head -3
