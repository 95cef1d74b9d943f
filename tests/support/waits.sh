# Waits for the scripts that drive the real programs, sourced by them. The
# machine the tests run on is shared and often busy: a script waits for what
# it needs (a log line, a title, a file, the program's end) with a generous
# limit, never for a fixed time, and says which wait ran out.

# Limits in seconds: for a program to load the show and start, and for each
# later step of a run. tests/support/test_support.h has the same two.
start_limit=600
step_limit=300

# wait_until LIMIT WHAT COMMAND...: runs COMMAND every tenth of a second
# until it succeeds. After LIMIT seconds prints "timeout: WHAT" and returns 1.
wait_until() {
    local limit="$1" what="$2"
    shift 2
    local end=$((SECONDS + limit))
    until "$@"; do
        if [ "$SECONDS" -ge "$end" ]; then
            echo "timeout: $what (${limit} s)"
            return 1
        fi
        sleep 0.1
    done
}

# pause SECONDS: sleeps without starting a process, so that a writer
# keeps its pace on a busy machine (a read that times out on an empty pipe).
pause() {
    if [ -z "${pause_fd:-}" ]; then
        local fifo
        fifo=$(mktemp -u)
        mkfifo "$fifo"
        exec {pause_fd}<>"$fifo"
        rm -f "$fifo"
    fi
    read -r -t "$1" -u "$pause_fd" _ || true
}

# log_has PATTERN [COUNT] [FILE]: FILE (demo.log) holds COUNT lines matching PATTERN.
log_has() {
    local n
    n=$(grep -c -- "$1" "${3:-demo.log}" 2>/dev/null)
    [ "${n:-0}" -ge "${2:-1}" ]
}

# ended PID: the process has ended (or is a zombie waiting to be reaped).
ended() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null)
    [ -z "$state" ] || [ "${state#Z}" != "$state" ]
}

# focused PATTERN: the window with the keyboard focus has a name matching PATTERN.
focused() { [[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" =~ $1 ]]; }

# focus_window: clicks into a window that is not fullscreen (no window
# manager gives it the focus) and waits for it to have the focus.
focus_window() {
    xdotool mousemove 20 20 click 1
    wait_until "$step_limit" "the keyboard focus on the window" focused '^vorlix'
}

# shown_time: the show time in the focused window's title
# ("vorlix  31.2 s  scene 02  5.8 fps"); 0 before it says one.
shown_time() { xdotool getwindowfocus getwindowname 2>/dev/null | awk '{ print $2 + 0 }'; }

# playing_past PID SECONDS: waits until the title shows a show time past
# SECONDS (frames are being drawn) or the program has ended.
playing_past() {
    wait_until "$step_limit" "the title showing the show past $2 s" \
        eval "ended $1 || [ \"\$(shown_time | awk -v a=$2 '{ print (\$1 > a) }')\" = 1 ]"
}

# started PID: waits until the program has loaded and its window has the
# keyboard focus (fullscreen it takes it; a window is clicked into by the
# caller first). Says which wait ran out; returns 1 then, or when the
# program ended before it started.
started() {
    local pid="$1"
    wait_until "$start_limit" "demo.log says the music started" \
        eval "log_has 'FMOD: Unpausing' || ended $pid" || return 1
    if ended "$pid"; then
        echo "the program ended before it started"
        return 1
    fi
}

# escape_until_ended PID: Escape held until the program has ended, then let go.
escape_until_ended() {
    xdotool keydown Escape
    wait_until "$step_limit" "the program ends on Escape" ended "$1"
    local ok=$?
    xdotool keyup Escape
    return $ok
}

# reap PID: waits for the program to end and prints "exit CODE"; one still
# running after the limit is killed ("still running" first).
reap() {
    local pid="$1" code=0
    wait_until "$step_limit" "the program's end" ended "$pid" || {
        echo "still running"
        kill -9 "$pid" 2>/dev/null
    }
    wait "$pid" || code=$?
    echo "exit $code"
}

# end_with_escape PID: Escape held until the program has ended; prints
# "exit CODE".
end_with_escape() {
    escape_until_ended "$1"
    reap "$1"
}
