#!/usr/bin/env bash
# Usage: own_xvfb.sh COMMAND [ARGS...]
# Runs COMMAND on an X server of its own (1920x1080, 24 bits). Xvfb picks a
# free display number itself and writes it back (-displayfd), so tests that
# start their servers side by side never race for one; the server ends with
# the command, and the command's exit code is this script's.
set -u
. "$(dirname "$0")/waits.sh"
number_file=$(mktemp)
# -noreset: by default the server starts over each time its last client
# leaves (a test's xdotool call, the program between two runs), loading its
# GL driver again, and a client that connects meanwhile is refused: "Failed
# to open display".
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$number_file" 2>/dev/null &
server=$!
stop_server() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -f "$number_file"
}
trap 'stop_server; exit 143' TERM INT
numbered_or_gone() { grep -q . "$number_file" || ended "$server"; }
if ! wait_until "$start_limit" "Xvfb's display number" numbered_or_gone || ! grep -q . "$number_file"; then
    echo "own_xvfb: Xvfb did not start" >&2
    stop_server
    exit 1
fi
# The number is written once the server accepts clients.
export DISPLAY=":$(head -n 1 "$number_file")"
unset WAYLAND_DISPLAY
"$@" &
child=$!
trap 'kill "$child" 2>/dev/null; wait "$child"; stop_server; exit 143' TERM INT
wait "$child"
result=$?
stop_server
exit "$result"
