#!/usr/bin/env bash
# Runs a command beside a private PulseAudio server whose one sink is the
# null sink "out" (float32le, 44100 Hz), so that what the command plays can
# be recorded from out.monitor: pulse_session.sh COMMAND [ARGS...]. The
# server lives in a runtime folder of its own and is stopped afterwards.
# Exits 77 (skipped) when no PulseAudio server is installed.
set -u
if ! command -v pulseaudio > /dev/null || ! command -v parec > /dev/null; then
    echo "pulse_session: pulseaudio and parec (pulseaudio-utils) are not installed" >&2
    exit 77
fi
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
unset PULSE_SERVER PULSE_LATENCY_MSEC
pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$XDG_RUNTIME_DIR/server.log" \
    -L "module-null-sink sink_name=out format=float32le rate=44100" -L module-native-protocol-unix \
    > /dev/null 2>&1 &
server=$!
stop() {
    kill "$server" 2> /dev/null
    wait "$server" 2> /dev/null
    rm -rf "$XDG_RUNTIME_DIR"
}
trap stop EXIT
up=""
for _ in $(seq 1 300); do
    if pactl info > /dev/null 2>&1; then up=1; break; fi
    kill -0 "$server" 2> /dev/null || break
    sleep 0.1
done
if [ -z "$up" ]; then
    echo "pulse_session: the server did not answer within 30 s" >&2
    cat "$XDG_RUNTIME_DIR/server.log" >&2 2> /dev/null
    exit 1
fi
pactl set-default-sink out > /dev/null 2>&1
"$@"
