#!/usr/bin/env bash
# Runs a command beside a private PulseAudio server whose one sink is the
# null sink "out" (float32le, 44100 Hz), so that what the command plays can
# be recorded from out.monitor: pulse_session.sh [--beside] COMMAND [ARGS...].
# The server lives in a runtime folder of its own and is stopped afterwards.
# Exits 77 (skipped) when no PulseAudio server is installed.
#
# --beside adds the four-channel null sink "beside" (front and rear pairs)
# and turns the server's channel remixing off, so that a program playing
# stereo there fills only the front pair and a peer client given the rear
# pair (pacat --channel-map=rear-left,rear-right) only the rear: one
# recording of beside.monitor (parec --channels=4 with the sink's channel
# map, $PULSE_SESSION_BESIDE_MAP) holds both, on one time line.
#
# As a desktop gives it (a desktop's server runs at nice -11 with real-time
# scheduling), the server and whatever the command starts with
# "$PULSE_SESSION_RAISE" (the recorder) run at a raised priority where this
# runs as root; two lines on the standard error stream say what they got.
set -u
beside=""
if [ "${1:-}" = "--beside" ]; then beside=1; shift; fi
if ! command -v pulseaudio > /dev/null || ! command -v parec > /dev/null; then
    echo "pulse_session: pulseaudio and parec (pulseaudio-utils) are not installed" >&2
    exit 77
fi
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
unset PULSE_SERVER PULSE_LATENCY_MSEC PULSE_SINK

# A raised priority where it can be had: real-time round robin at 5, else
# nice -11, else none.
raise=()
if [ "$(id -u)" = 0 ]; then
    if chrt -r 5 true 2> /dev/null; then
        raise=(chrt -r 5)
    elif nice -n -11 true 2> /dev/null; then
        raise=(nice -n -11)
    fi
fi
export PULSE_SESSION_RAISE="${raise[*]:-}"

modules=(-L "module-null-sink sink_name=out format=float32le rate=44100" -L module-native-protocol-unix)
server_env=()
if [ -n "$beside" ]; then
    export PULSE_SESSION_BESIDE_MAP=front-left,front-right,rear-left,rear-right
    modules+=(-L "module-null-sink sink_name=beside format=float32le rate=44100 channels=4 channel_map=$PULSE_SESSION_BESIDE_MAP")
    # The server's configuration, in place of the system's.
    echo "enable-remixing = no" > "$XDG_RUNTIME_DIR/daemon.conf"
    server_env=(env PULSE_CONFIG="$XDG_RUNTIME_DIR/daemon.conf")
fi
# The server's own real-time threads get what it is allowed (as root, its
# IO threads take round robin themselves); nice -11 for the rest of it.
server_nice=()
[ "$(id -u)" = 0 ] && nice -n -11 true 2> /dev/null && server_nice=(nice -n -11)
"${server_env[@]}" "${server_nice[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$XDG_RUNTIME_DIR/server.log" \
    --high-priority=yes --realtime=yes "${modules[@]}" \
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
# What the server's threads got: scheduling class, real-time priority and
# nice value of each, once.
echo >&2 "priority server: $(ps -L -o cls=,rtprio=,ni= -p "$server" | sort | uniq -c |
    awk '{ printf "%s%d threads class %s rtprio %s nice %s", (NR > 1 ? "; " : ""), $1, $2, $3, $4 }')"
echo >&2 "priority recorder: ${PULSE_SESSION_RAISE:-none}"
"$@"
