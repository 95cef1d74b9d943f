#!/usr/bin/env bash
# Plays the show through the PulseAudio server of pulse_session.sh and
# records what a listener hears, in the current folder (which holds data/):
#   drive_sound.sh [--peer MUSIC.raw] VORLIX SECONDS [OPTIONS...]
# Live play, fullscreen, with two CPU-bound processes beside it, until
# SECONDS of the music have been recorded; then Escape. Leaves rec.raw
# (float32 stereo, 44100 Hz), demo.log, out.txt and err.txt, and prints
# what it saw, one fact a line. The program plays through SDL's pulseaudio
# output unless SDL_AUDIODRIVER is set (set and empty: it picks one itself,
# as vorlix.exe under Wine does).
#
# With --peer (in a session started with pulse_session.sh --beside), a
# peer client plays MUSIC.raw (float32 stereo) from the moment the show's
# music starts, at the show's latency, on the rear pair of the sink
# "beside" while the show plays on its front pair: rec.raw then holds four
# channels, the show's and the peer's on one time line.
set -u
. "$(dirname "$0")/../support/waits.sh"
peer=""
if [ "${1:-}" = "--peer" ]; then peer="$2"; shift 2; fi
bin="$1"; seconds="$2"; shift 2
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER-pulseaudio}"
rate=44100; frame=8
# The show's device buffer: its music stream asks the audio layer for 80 ms.
latency_ms=80
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done; wait 2> /dev/null; }
trap cleanup EXIT

# The recorder at the session's raised priority, if any.
if [ -n "$peer" ]; then
    export PULSE_SINK=beside
    frame=16
    ${PULSE_SESSION_RAISE:-} parec -d beside.monitor --raw --format=float32le --rate=$rate --channels=4 \
        --channel-map="$PULSE_SESSION_BESIDE_MAP" > rec.raw &
else
    ${PULSE_SESSION_RAISE:-} parec -d out.monitor --raw --format=float32le --rate=$rate --channels=2 > rec.raw &
fi
pids+=($!)
for _ in 1 2; do
    bash -c 'while :; do :; done' &
    pids+=($!)
done

"$bin" "$@" > out.txt 2> err.txt &
show=$!

# Waits up to $2 s for the command $1 to succeed, giving up as soon as the
# show has ended; says which wait ran out.
await() {
    wait_until "$2" "$1" eval "$1 || ended $show" || return 1
    ! ended "$show" || { echo "ended while waiting for: $1"; return 1; }
}

if await 'grep -q "FMOD: Unpausing" demo.log 2> /dev/null' 900; then
    echo "playing"
    if [ -n "$peer" ]; then
        pacat --raw --format=float32le --rate=$rate --channels=2 --channel-map=rear-left,rear-right \
            --latency-msec=$latency_ms -d beside "$peer" &
        pids+=($!)
    fi
    at=$(stat -c %s rec.raw)
    want=$((at + (seconds + 2) * rate * frame))
    await '[ "$(stat -c %s rec.raw)" -ge '$want' ]' $((seconds * 4 + 120)) && echo "recorded"
fi
end_with_escape "$show"
