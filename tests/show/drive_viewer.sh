#!/usr/bin/env bash
# Drives the program in a window as a viewer would, in the current folder
# (which holds data/): drive_viewer.sh VORLIX VORLIX_DATA SCENARIO. Prints
# what it saw, one fact a line, for the test to read; a wait that ran out
# prints "timeout: " and what it waited for.
set -u
bin="$1"; tool="$2"; scenario="$3"
. "$(dirname "$0")/../support/waits.sh"
export SDL_AUDIODRIVER=dummy
wid=""; pid=""

# As wait_until, for a wait on the running program: once it has ended
# (crashed, or could not start) nothing it was to do can come, so the wait
# stops at once and says so instead of running out its limit.
program_gone=0
holds_or_gone() {
    "$@" && return 0
    [ -n "$pid" ] && ended "$pid" && program_gone=1
}
wait_on_program() {
    local limit="$1" what="$2"
    shift 2
    program_gone=0
    wait_until "$limit" "$what" holds_or_gone "$@" || return 1
    if [ "$program_gone" = 1 ]; then
        echo "ended: the program ended before $what"
        return 1
    fi
}

start() {
    "$bin" "$@" > out.txt 2> err.txt &
    pid=$!
    wait_until "$start_limit" "the program's window" \
        eval 'wid=$(xdotool search --name "^vorlix" 2>/dev/null | head -1); [ -n "$wid" ] || ended $pid'
    # Playing once the title says where the show is, unless it has already
    # ended by itself (started just before "finish"); no window manager
    # gives the window focus, so a click does.
    local playing='^vorlix  [0-9]'
    wait_until "$start_limit" "title /$playing/" \
        eval '[[ "$(xdotool getwindowname "$wid" 2>/dev/null)" =~ $playing ]] || ended $pid'
    ended "$pid" && return 0
    xdotool mousemove --window "$wid" 20 20 click 1
    wait_on_program "$step_limit" "the keyboard focus on the window" focused '^vorlix'
}

# Waits (up to $2 s) for the title to match $1; prints it.
title() {
    local pattern="$1" limit="${2:-$step_limit}" t=""
    wait_on_program "$limit" "title /$pattern/" \
        eval 't=$(xdotool getwindowname "$wid" 2>/dev/null); [[ "$t" =~ $pattern ]]' || {
        echo "last title: $t"
        return 1
    }
    echo "title $t"
}

# The show time the title gives.
show_time() { xdotool getwindowname "$wid" 2>/dev/null | awk '{ print $2 + 0 }'; }

# Waits for the title's show time to pass $1 seconds: frames are drawn.
past() {
    local after="$1"
    wait_on_program "$step_limit" "the show going on past $after s" \
        eval '[ "$(show_time | awk -v a="$after" "{ print (\$1 > a) }")" = 1 ]'
}

# Held for a moment: at a few frames per second a tap may fall between
# two frames, and the press must still count.
press() { xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"; }

# Waits for the log to hold $2 lines matching $1.
logged() { wait_on_program "$step_limit" "log /$1/ x${2:-1}" log_has "$1" "${2:-1}"; }

# Waits until the title is no longer $1: the show is still drawing and
# polling its window.
title_not() { local t; t=$(xdotool getwindowname "$wid" 2>/dev/null); [ -n "$t" ] && [ "$t" != "$1" ]; }
moving() {
    wait_on_program "$step_limit" "the title moving on from '$1'" title_not "$1" &&
        echo "moving $(xdotool getwindowname "$wid")"
}

finish() { end_with_escape "$pid"; }

# Resident memory of the program, in kB.
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }

# Sends a run of keys as fast as xdotool types, 12 ms apart (GLFW merges
# presses of one key sent with no time between them): $1 copies of $2, then
# the rest as given.
storm() {
    local times="$1" key="$2"; shift 2
    xdotool key $(for _ in $(seq 1 "$times"); do printf '%s ' "$key"; done) "$@"
}

seconds() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.2f", b - a }'; }

compile() { "$tool" sync compile "$1" "$2" data/melva.ogg > /dev/null; }

# The window as it is on screen, into $1.png. The title is set only once
# the frame it tells of is drawn, so after a title wait this is that frame.
shot() { import -window "$wid" "$1.png"; }

# Waits for the program's standard output to hold $2 lines matching $1.
said() { wait_on_program "$step_limit" "output /$1/ x${2:-1}" log_has "$1" "${2:-1}" out.txt; }

case "$scenario" in
keys)
    start --window 480x270
    press Next; title 'scene 01'
    press Next; title 'scene 02'
    press Next; title 'scene 03'
    press Home; title '^vorlix  [0-4]\.[0-9] s  scene 00'
    press Next; title 'scene 01'; press Next; title 'scene 02'
    press space; title 'paused$'
    sleep 1; echo "stands $(xdotool getwindowname "$wid")"
    sleep 1.5; echo "stands $(xdotool getwindowname "$wid")"
    press Right; logged 'Seek to' 7; title 'paused$'
    press space; title '[0-9] fps$'
    press Left; logged 'Seek to' 8
    # Presses that arrive together land once: 1 to 7 seeks.
    for _ in 1 2 3 4 5 6 7; do press Next; done
    logged 'Seek to 147.191 s'; title 'scene 07 .* paused$'
    echo "end $(xdotool getwindowname "$wid")"
    finish
    ;;
watch)
    start --window 320x180 --watch
    # A new timeline whose scenes all lie in the first seconds.
    printf '1s <scene01\n2s <scene02\n3s <scene03\n4s <scene04\n140s finish\n' > early.timeline
    compile early.timeline early.rys
    # Replaced past 5 s, where the new timeline has scene 04 playing.
    title '^vorlix  ([5-9]|[1-9][0-9])\.'
    cp early.rys data/.new.rys && mv data/.new.rys data/syncpoints.rys
    t0=$(date +%s.%N)
    logged 'Timeline read again' 1
    echo "delay $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
    title 'scene 04' 
    # Half a file, left standing: refused; then the rest: taken.
    head -c 100 early.rys > data/syncpoints.rys
    logged 'Timeline not read again' 1
    tail -c +101 early.rys >> data/syncpoints.rys
    logged 'Timeline read again' 2
    # A file whose count promises more than it holds.
    printf '\011\000\000\000' > data/syncpoints.rys
    logged 'Timeline not read again' 2
    rm data/syncpoints.rys
    logged 'Timeline not read again' 3
    # The show goes on as it was.
    past "$(show_time | awk '{ print $1 + 0.5 }')"; title 'scene 04'
    finish
    ;;
maker)
    # The maker's loop: the timeline text compiled on every save, the
    # running show reading the result.
    cp "$4" show.timeline
    "$tool" sync compile --watch show.timeline data/syncpoints.rys data/melva.ogg > compile.txt 2>&1 &
    cpid=$!
    wait_until "$step_limit" "the first compile" log_has compiled 1 compile.txt
    start --window 320x180 --watch
    sed -i 's/^10.692s   <scene01/1s <scene01/' show.timeline
    t0=$(date +%s.%N)
    logged 'Timeline read again' 1
    echo "delay $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
    title 'scene 01' 
    kill "$cpid"; wait "$cpid" 2> /dev/null
    finish
    ;;
grow)
    # A timeline saved slowly: the file starts over with its first piece
    # and grows by a piece every tenth of a second for about two seconds.
    # Each write's time is printed.
    start --window 320x180 --watch
    printf '1s <scene01\n2s <scene02\n3s <scene03\n4s <scene04\n140s finish\n' > early.timeline
    compile early.timeline early.rys
    # The pieces as printf escapes of 18 bytes, so that the writes start no
    # process and keep their pace.
    pieces=()
    piece=''
    n=0
    for byte in $(od -An -v -tx1 early.rys); do
        piece+="\\x$byte"
        n=$((n + 1))
        if [ "$n" = 18 ]; then pieces+=("$piece"); piece=''; n=0; fi
    done
    [ -z "$piece" ] || pieces+=("$piece")
    title '^vorlix  ([5-9]|[1-9][0-9])\.'
    printf "${pieces[0]}" > data/syncpoints.rys
    echo "wrote $EPOCHREALTIME"
    for piece in "${pieces[@]:1}"; do
        pause 0.1
        printf "$piece" >> data/syncpoints.rys
        echo "wrote $EPOCHREALTIME"
    done
    cmp -s early.rys data/syncpoints.rys || echo "the pieces do not make the file"
    logged 'Timeline read again' 1
    title 'scene 04'
    finish
    ;;
from)
    start --window 320x180 --from "$4"
    finish
    ;;
storm)
    # 75 keys that reach the program together (sent while it is stopped):
    # none lost, and the show lands once, where each key in turn takes it.
    start --window 480x270
    press space; title 'paused$'
    before=$(grep -c 'Seek to' demo.log)
    t0=$(seconds)
    kill -STOP "$pid"
    storm 70 Right Left Left Left Left Left
    kill -CONT "$pid"
    title '^vorlix  122\.2 s  scene 06  .*paused$' 120
    echo "landed in $(since "$t0") s"
    echo "seeks $(( $(grep -c 'Seek to' demo.log) - before ))"
    finish
    ;;
memory)
    # About 200 keys in bursts that each end deep in scene 00, whose overlay
    # (logo and words) every replayed frame goes through. No burst passes
    # through where another lands, so the title shows each one done.
    start --window 480x270
    press space; title 'paused$'
    storm 1 Home Right; title '^vorlix  5\.0 s  scene 00  .*paused$' 300
    echo "before $(rss)"
    for _ in 1 2 3; do
        storm 40 Right $(printf 'Left %.0s' $(seq 1 28)); title '^vorlix  7\.2 s  scene 00  .*paused$' 300
        storm 1 Home Right; title '^vorlix  5\.0 s  scene 00  .*paused$' 300
    done
    echo "after $(rss)"
    echo "seeks $(grep -c 'Seek to' demo.log)"
    finish
    ;;
rounds)
    # $4 rounds of Home, Page Down, Page Down, Right while paused, each key
    # sent once the one before it has landed (its seek logged), so that
    # none merge: every first Page Down replays scene 00's frames up to its
    # cut. Resident memory after round 10 and after the last.
    start --window 320x180
    press space; title 'paused$'
    n=$(grep -c 'Seek to' demo.log)
    round=0
    while [ "$round" -lt "$4" ]; do
        for key in Home Next Next Right; do
            xdotool key "$key"
            n=$((n + 1))
            # A tighter poll than logged's: the seeks are quick, and there
            # are hundreds of them.
            end=$((SECONDS + step_limit))
            until log_has 'Seek to' "$n"; do
                if [ "$SECONDS" -ge "$end" ] || ended "$pid"; then
                    echo "timeout: seek $n, round $((round + 1))"
                    break 3
                fi
                pause 0.02
            done
        done
        round=$((round + 1))
        [ "$round" = 10 ] && echo "settled $(rss)"
    done
    echo "after $(rss)"
    echo "rounds $round"
    finish
    ;;
loop)
    printf '1s <scene01\n2s finish\n' > short.timeline
    compile short.timeline data/syncpoints.rys
    start --window 320x180 --loop
    logged 'Loop: the show starts over' 2
    title 'scene 0[01]'
    finish
    ;;
loop-at-zero)
    # A show that ends before its first frame cannot loop: it stands at 0.
    printf '0s finish\n' > zero.timeline
    compile zero.timeline data/syncpoints.rys
    start --window 320x180 --loop
    logged 'not looped' 1
    title '^vorlix  0\.0 s  scene 00 .* paused$'
    # Long enough for a loop that starts over on every pass to do so
    # hundreds of times; counted by the test.
    sleep 2
    finish
    ;;
loop-watch-zero)
    start --window 320x180 --loop --watch
    printf '0s finish\n' > zero.timeline
    compile zero.timeline zero.rys
    cp zero.rys data/.new.rys && mv data/.new.rys data/syncpoints.rys
    logged 'Timeline read again' 1
    logged 'not looped' 1
    title '^vorlix  0\.0 s  scene 00 .* paused$'
    sleep 2
    # A timeline that plays: the show goes on from 0 under it.
    printf '1s <scene01\n100s finish\n' > good.timeline
    compile good.timeline good.rys
    cp good.rys data/.new.rys && mv data/.new.rys data/syncpoints.rys
    logged 'Timeline read again' 2
    title 'scene 01  [0-9.]+ fps$'
    finish
    ;;
maker-keys)
    # A maker at the timeline: paused, jumps to the cut to scene 03
    # (49.692 s) and frame steps across it, then 0.1 s steps back to 49.6 s,
    # where a cut is marked; the line, put in that cut's place in the
    # timeline the show watches, makes the cut fall on that very frame. A
    # file the show cannot read is named in the title until a good one
    # comes. Then Space plays on from the frame.
    start --window 480x270 --watch
    press space; title 'paused$'
    press Next; logged 'Seek to 10.692 s'
    press Next; logged 'Seek to 30.192 s'
    press Next; logged 'Seek to 49.692 s'; title 'scene 03  .*paused$'
    press comma; logged 'Seek to 49.683 s'; title '^vorlix  49\.7 s  scene 02  .*paused$'; shot old-before
    press period; logged 'Seek to 49.700 s'; title '^vorlix  49\.7 s  scene 03  .*paused$'; shot old-after
    press shift+Right; logged 'Seek to 49.800 s'
    press shift+Left; logged 'Seek to 49.700 s' 2
    press shift+Left; logged 'Seek to 49.600 s'; title '^vorlix  49\.6 s  scene 02  .*paused$'; shot old-marked
    press shift+m; said '<scene'
    echo "clipboard $(xclip -o -selection clipboard)"
    line=$(xclip -o -selection clipboard)
    "$tool" sync dump data/syncpoints.rys data/melva.ogg |
        awk -v line="$line" '/<scene03/ { print line; next } { print }' > marked.timeline
    compile marked.timeline marked.rys
    cp marked.rys data/.new.rys && mv data/.new.rys data/syncpoints.rys
    logged 'Timeline read again' 1; logged 'Seek to 49.600 s' 2
    title '^vorlix  49\.6 s  scene 03  .*paused$'; shot new-marked
    press comma; logged 'Seek to 49.583 s'; title '^vorlix  49\.6 s  scene 02  .*paused$'; shot new-before
    press period; logged 'Seek to 49.600 s' 3; title '^vorlix  49\.6 s  scene 03  .*paused$'
    press m; said ' mark '
    echo "clipboard $(xclip -o -selection clipboard)"
    head -c 30 marked.rys > data/syncpoints.rys
    logged 'Timeline not read again' 1
    title 'paused  timeline refused: Sync file syncpoints\.rys is shorter than its count says$'
    cp marked.rys data/.new.rys && mv data/.new.rys data/syncpoints.rys
    logged 'Timeline read again' 2; title 'scene 03  [0-9.]+ fps  paused$'
    press space; title '[0-9] fps$'; echo "playing $(xdotool getwindowname "$wid")"
    finish
    # How far apart two pictures are: 0 the same, 1 black against white.
    for pair in old-before:old-after new-before:new-marked old-marked:new-marked old-after:new-marked \
        old-marked:new-before; do
        echo "distance $pair $(compare -metric RMSE "${pair%%:*}.png" "${pair##*:}.png" null: 2>&1 |
            sed -n 's/.*(\(.*\)).*/\1/p')"
    done
    ;;
offset)
    # A listener 2 s late (--audio-offset 2000 on the silent output): the
    # titles of the first seconds after the music starts, each with the
    # seconds since "FMOD: Unpausing" reached the log ("seen T TITLE"),
    # then the title once the show has moved on.
    "$bin" --window 320x180 --audio-offset 2000 > out.txt 2> err.txt &
    pid=$!
    wait_until "$start_limit" "the program's window" \
        eval 'wid=$(xdotool search --name "^vorlix" 2>/dev/null | head -1); [ -n "$wid" ] || ended $pid'
    # Read without starting a process, so that the start is seen at once.
    unpaused() {
        local line
        while IFS= read -r line; do [[ "$line" == "FMOD: Unpausing"* ]] && return 0; done < demo.log
        return 1
    } 2> /dev/null
    end=$((SECONDS + start_limit))
    until unpaused; do
        if [ "$SECONDS" -ge "$end" ] || ended "$pid"; then echo "timeout: FMOD: Unpausing"; break; fi
        pause 0.02
    done
    t0=$EPOCHREALTIME
    elapsed() { awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }
    # For 4 s, and on until a title gives the show time (a busy machine
    # may draw its first frames late).
    while :; do
        # The time taken after the title is read: never early for it.
        t=$(xdotool getwindowname "$wid" 2>/dev/null)
        at=$(elapsed)
        echo "seen $at $t"
        awk -v a="$at" -v l="$step_limit" 'BEGIN { exit !(a >= l) }' && break
        [[ "$t" =~ ^vorlix\ \ [0-9] ]] && awk -v a="$at" 'BEGIN { exit !(a >= 4) }' && break
        pause 0.05
    done
    past 0.5 && echo "moved $(xdotool getwindowname "$wid")"
    xdotool mousemove --window "$wid" 20 20 click 1
    wait_on_program "$step_limit" "the keyboard focus on the window" focused '^vorlix'
    finish
    ;;
watch-odd)
    # Neither a FIFO nor a folder at the timeline's place holds the show.
    # Each takes the file's place in one rename, so that no look of the
    # viewer finds the place empty (a busy machine can hold a script between
    # a removal and what follows it for longer than a look). A folder cannot
    # be renamed over a FIFO: the data folder, a link, is switched to a copy
    # that has the folder instead.
    mv data data-1 && ln -s data-1 data
    cp -a data-1 data-2 && rm data-2/syncpoints.rys && mkdir data-2/syncpoints.rys
    start --window 320x180 --watch
    mkfifo data/.fifo && mv -f data/.fifo data/syncpoints.rys
    logged 'Timeline not read again' 1
    moving "$(xdotool getwindowname "$wid")"
    ln -s data-2 data.new && mv -T data.new data
    logged 'Timeline not read again' 2
    moving "$(xdotool getwindowname "$wid")"
    finish
    ;;
esac
