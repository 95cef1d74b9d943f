#!/usr/bin/env bash
# Runs scripts/slurm-export.sh as a maker would, on the cluster that
# with_slurm.sh started, in the current folder (which holds data/):
#   drive_cluster.sh VORLIX SLURM_EXPORT_SH
# One single lossless export of the range to compare with; then the split
# export with part 3's task killed half way, which fails; then the same
# command again, which renders part 3 only and joins. Prints what it saw,
# one fact a line, for the test to read.
set -u
vorlix="$1"; script="$2"
. "$(dirname "$0")/../support/waits.sh"
range=(--fps 30 --size 320x180 --from 8 --to 24 --crf 0)
export VORLIX="$vorlix"

t0=$SECONDS
"$vorlix" --export single.mp4 "${range[@]}" > single.txt 2>&1
echo "single exit $? in $((SECONDS - t0)) s"

t0=$SECONDS
bash "$script" out.mp4 4 "${range[@]}" > first.txt 2>&1 &
first=$!
wait_until 60 "the parts' job" grep -q '^parts: job ' first.txt || { cat first.txt; exit 1; }
job=$(sed -n 's/^parts: job //p' first.txt)
echo "job $job"
# Half way: part 3 has drawn 60 of its 120 frames (its progress line each
# second of show time).
wait_until "$start_limit" "part 3 half drawn" grep -qs 'frame 60/120' out.parts/part-3.log ||
    { cat first.txt out.parts/*.log; kill "$first"; exit 1; }
scancel --signal=KILL --full "${job}_3"
wait "$first"
echo "first exit $? in $((SECONDS - t0)) s"
sed 's/^/first: /' first.txt
echo "after first: $(ls out.parts 2> /dev/null | grep '^part-.*\.mp4$' | tr '\n' ' ')"
[ -e out.mp4 ] && echo "out.mp4 written by the failed run"

t0=$SECONDS
bash "$script" out.mp4 4 "${range[@]}" > second.txt 2>&1
echo "second exit $? in $((SECONDS - t0)) s"
sed 's/^/second: /' second.txt
[ -d out.parts ] && echo "the parts' folder is left"

# How long each job ran, while the controller still holds them.
scontrol show job -o 2> /dev/null | tr ' ' '\n' | awk -F= '
    $1 == "JobName" { name = $2 } $1 == "ArrayTaskId" { task = $2 } $1 == "JobState" { state = $2 }
    $1 == "RunTime" { print "time " name (task != "" ? " " task : "") " " state " " $2; task = "" }'

frames() { ffmpeg -v error -i "$1" -map 0:v -f framemd5 - | grep -v '^#'; }
sound() { ffmpeg -v error -i "$1" -map 0:a -f s16le - | md5sum | cut -d' ' -f1; }
echo "single frames $(frames single.mp4 | wc -l)"
echo "joined frames $(frames out.mp4 | wc -l)"
if cmp -s <(frames single.mp4) <(frames out.mp4); then echo "frames equal"; else echo "frames differ"; fi
echo "single sound $(sound single.mp4)"
echo "joined sound $(sound out.mp4)"
