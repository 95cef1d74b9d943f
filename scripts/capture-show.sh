#!/usr/bin/env bash
# Plays the whole show once in DIR (which must hold ./data) on the current
# X display, holding F1 for a moment in the middle of each scene so that
# ./capture/ gets a few frames of every scene. The show is left to end by
# itself at "finish"; no key ends it.
#
# Usage: capture-show.sh DIR [HOLD_SECONDS]
#   VORLIX_BIN        the demo (default build/vorlix)
#   VORLIX_BINARY_DIR the build tree holding vorlix-data (default build)
#
# Prints, with times in seconds since the music started:
#   start EPOCH              when "FMOD: Unpausing..." reached demo.log
#   scene NN FROM TO         each scene's window, from the sync-point file
#   hold NN DOWN UP          when F1 went down and up in that scene
#   exit CODE                the program's exit code ("still running" first
#                            when it had to be killed)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
hold="${2:-1.0}"
bin="${VORLIX_BIN:-$root/build/vorlix}"
tool="${VORLIX_BINARY_DIR:-$root/build}/vorlix-data"
cd "$dir"
mkdir -p capture

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

# Scene windows: from 0 to the first "<scene" cut, cut to cut, and the last
# scene up to "finish". In each, F1 goes down in the middle of the longest
# stretch between sync points, away from flashes and from the other sync
# points (which restart the scene's clock).
plan="$("$tool" sync dump data/syncpoints.rys | awk '
  /^[0-9]+smp / {
    t = substr($1, 1, length($1) - 3) / 44100.0
    name = $0; sub(/^[^ ]+ /, "", name)
    n += 1; time[n] = t; cut[n] = (index(name, "<scene") > 0); fin[n] = (name == "finish")
  }
  END {
    scene = 0; from = 0; best = -1; bestAt = 0; last = 0
    for (i = 1; i <= n; i++) {
      gap = time[i] - last
      if (gap > best) { best = gap; bestAt = last + gap / 2 }
      last = time[i]
      if (cut[i] || fin[i]) {
        printf "%02d %.3f %.3f %.3f\n", scene, from, time[i], bestAt
        scene += 1; from = time[i]; best = -1
      }
      if (fin[i]) break
    }
  }')"
[ -n "$plan" ] || { echo "no scene cuts in data/syncpoints.rys"; exit 3; }
showEnd="$(echo "$plan" | tail -n 1 | awk '{ print $3 }')"

# Waits are generous and by the clock, so that a machine busy with other
# work only makes them longer: loading may take minutes there.
start_limit=600

"$bin" & pid=$!
start=''
until_start=$((SECONDS + start_limit))
while [ "$SECONDS" -lt "$until_start" ]; do
  if grep -q 'FMOD: Unpausing' demo.log 2>/dev/null; then start="$(now)"; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$start" ]; then
  echo "the show never started (waited up to $start_limit s for FMOD: Unpausing in demo.log)"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" || true
  exit 4
fi
echo "start $start"

while read -r scene from to at; do
  echo "scene $scene $from $to"
  # Sleep until the hold is due (a scene is never skipped: a late hold
  # still lands inside its window unless the show has fallen far behind).
  wait_for="$(awk -v at="$at" -v now="$(since "$start")" 'BEGIN { d = at - now; print (d > 0 ? d : 0) }')"
  sleep "$wait_for"
  down="$(since "$start")"
  # Held, not tapped: keys are polled once per frame and are not sticky.
  # On a busy machine a frame may take longer than the hold: F1 then stays
  # down until a frame is written, at most until 1.5 s before the scene ends.
  before="$(ls capture | wc -l)"
  xdotool keydown F1; sleep "$hold"
  while [ "$(ls capture | wc -l)" -le "$before" ] &&
        awk -v to="$to" -v now="$(since "$start")" 'BEGIN { exit !(now < to - 1.5) }'; do
    sleep 0.1
  done
  xdotool keyup F1
  [ "$(ls capture | wc -l)" -gt "$before" ] || echo "no capture while F1 was held in scene $scene"
  echo "hold $scene $down $(since "$start")"
done <<< "$plan"

# The show ends itself at "finish"; allow five minutes for a slow last
# frame on a busy machine.
limit="$(awk -v e="$showEnd" 'BEGIN { printf "%d", e + 300 }')"
while kill -0 "$pid" 2>/dev/null && [ "$(since "$start" | cut -d. -f1)" -lt "$limit" ]; do
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "still running $limit s after the music started"; kill -9 "$pid"; fi
code=0; wait "$pid" || code=$?
echo "exit $code"
