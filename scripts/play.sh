#!/usr/bin/env bash
# Builds vorlix, makes the show data into ./data and plays the show from
# this folder (the log goes to ./demo.log, F1 captures to ./capture/).
# Without a display it makes a video of the show instead, into
# vorlix-show.mp4 in the folder it was started from; the arguments then go
# to the export (--from, --to, --size and --fps override its defaults).
# --help and --version go to the program as they are.
set -euo pipefail
started_in="$PWD"
cd "$(dirname "$0")/.."
asks=0
for arg in "$@"; do
  case "$arg" in
    --help|-h|--version) asks=1 ;;
  esac
done
headless=0
if [ "$asks" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
  for arg in "$@"; do
    case "$arg" in
      --window|--watch|--loop)
        echo "play: $arg needs a display to play on; without one play makes a video, and $arg does not apply to it." >&2
        exit 2 ;;
    esac
  done
fi
bash scripts/build.sh build -DVORLIX_TESTS=OFF -DVORLIX_BENCHMARKS=OFF
if [ "$asks" = 1 ]; then
  exec build/vorlix "$@"
fi
if [ -x build/vorlix-data ]; then
  build/vorlix-data make data
else
  echo "play: the data tool is not built yet; vorlix will stop and say which data file is missing (see demo.log)." >&2
fi
if [ "$headless" = 1 ]; then
  video="$started_in/vorlix-show.mp4"
  # The video is named only when this run wrote it: an --export among the
  # arguments sends the show elsewhere, and an old video may be there.
  stamp() { stat -L -c '%d %i %s %y' -- "$video" 2> /dev/null || true; }
  before=$(stamp)
  echo "play: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the show is made into a video instead." >&2
  build/vorlix --export "$video" --size 1280x720 --fps 30 "$@"
  after=$(stamp)
  if [ -n "$after" ] && [ "$after" != "$before" ]; then
    # Single quotes hold any path but one with a single quote in it, which
    # closes them, gives the quote escaped and opens them again.
    quoted="'${video//\'/\'\\\'\'}'"
    echo "play: the show is in $video; play it with any video player, for example: ffplay $quoted"
  fi
  exit 0
fi
exec build/vorlix "$@"
