#!/usr/bin/env bash
# The viewer in a window, heard through the PulseAudio server of
# pulse_session.sh, in the current folder (which holds data/):
#   drive_viewer_sound.sh VORLIX
# From 30 s: about 2 s of music, Space (pause), Right (5 s on, still
# paused), Space (resume), about 2 s of music, Escape. Leaves rec.raw
# (float32 stereo, 44100 Hz) and prints what it saw, one fact a line:
# "paused TITLE", "moved TITLE", "exit CODE", or which wait ran out.
set -u
. "$(dirname "$0")/../support/waits.sh"
bin="$1"
export SDL_AUDIODRIVER=pulseaudio
rate=44100; frame=8
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done; wait 2> /dev/null; }
trap cleanup EXIT

parec -d out.monitor --raw --format=float32le --rate=$rate --channels=2 > rec.raw &
pids+=($!)
"$bin" --window 960x540 --from 30 > out.txt 2> err.txt &
show=$!
wid=""

# Waits up to $2 s for the command $1 to succeed, giving up as soon as the
# show has ended; says which wait ran out.
await() {
    wait_until "$2" "$1" eval "$1 || ended $show" || return 1
    ! ended "$show" || { echo "ended while waiting for: $1"; return 1; }
}
title() { xdotool getwindowname "$wid" 2> /dev/null; }
# The show time the title gives.
shown() { [[ "$1" =~ ^vorlix\ \ ([0-9.]+)\ s ]] && echo "${BASH_REMATCH[1]}"; }
# Waits until $1 more seconds of sound have been recorded.
recorded() {
    local want=$(($(stat -c %s rec.raw) + $1 * rate * frame))
    await '[ "$(stat -c %s rec.raw)" -ge '$want' ]' $(($1 * 4 + 60))
}
# Held for a moment: at a few frames per second a tap may fall between two frames.
press() { xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"; }

run() {
    await 'grep -q "FMOD: Unpausing" demo.log 2> /dev/null' 900 || return
    await 'wid=$(xdotool search --name "^vorlix  [0-9]" 2> /dev/null | head -1); [ -n "$wid" ]' 120 || return
    # No window manager gives the window focus: a click does.
    xdotool mousemove --window "$wid" 20 20 click 1
    recorded 2 || return
    press space
    await '[[ "$(title)" == *paused ]]' 60 || return
    local paused; paused=$(title)
    echo "paused $paused"
    recorded 1 || return
    press Right
    local at; at=$(shown "$paused")
    await 't=$(title); [[ "$t" == *paused ]] && awk -v a="$(shown "$t")" -v b="$at" "BEGIN { exit !(a - b > 1) }"' 60 || return
    echo "moved $(title)"
    press space
    await '[[ "$(title)" != *paused ]]' 60 || return
    recorded 2
}
run
end_with_escape "$show"
