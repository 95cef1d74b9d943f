#!/usr/bin/env bash
# Builds vorlix, makes the show data into ./data and plays the show from
# this folder (the log goes to ./demo.log, F1 captures to ./capture/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build -DVORLIX_TESTS=OFF -DVORLIX_BENCHMARKS=OFF
if [ -x build/vorlix-data ]; then
  build/vorlix-data make data
else
  echo "play: the data tool is not built yet; vorlix will stop and say which data file is missing (see demo.log)." >&2
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)," >&2
  echo "play: so the show runs under Xvfb, a virtual screen: nothing is visible and no sound device is used." >&2
  exec xvfb-run -a -s "-screen 0 1920x1080x24" build/vorlix "$@"
fi
exec build/vorlix "$@"
