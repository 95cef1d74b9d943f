#!/usr/bin/env bash
# Renders one export as N parts on a Slurm cluster and joins them:
#
#   scripts/slurm-export.sh OUT.mp4 N [vorlix options] [-- sbatch options]
#
# The parts run as an N-task job array, one part a task; the join runs as a
# job of its own once every part has ended well, and this script waits for
# it and exits with its code. The parts go into OUT.parts/ beside OUT.mp4
# and are removed after a good join. Run again after a failure, it renders
# only the parts that are missing (a part is written whole or not at all).
#
# It runs the installed vorlix, or the program $VORLIX names, with one data
# folder for every task: --data when given, else ./data when it is here,
# else the data installed with the program. Every machine must see the
# program, the data and OUT's folder under the same paths.
set -euo pipefail

usage() {
    echo "usage: $0 OUT.mp4 N [vorlix options] [-- sbatch options]" >&2
    exit 2
}
[ $# -ge 2 ] || usage
out="$1"; parts="$2"; shift 2
[[ "$parts" =~ ^[1-9][0-9]*$ ]] || { echo "$0: N must be a whole number from 1 up, not '$parts'" >&2; exit 2; }
case "$out" in
*.mp4) ;;
*) echo "$0: the video to write must end in .mp4: $out" >&2; exit 2 ;;
esac

options=(); sbatch_options=(); data=""
while [ $# -gt 0 ]; do
    case "$1" in
    --) shift; sbatch_options=("$@"); break ;;
    --data) [ $# -ge 2 ] || usage; data="$2"; shift 2 ;;
    --export|--part|--join) echo "$0: $1 is given by this script" >&2; exit 2 ;;
    *) options+=("$1"); shift ;;
    esac
done

vorlix="${VORLIX:-vorlix}"
vorlix="$(command -v "$vorlix")" || { echo "$0: no program ${VORLIX:-vorlix} to run (set VORLIX)" >&2; exit 1; }
[[ "$vorlix" = /* ]] || vorlix="$PWD/$vorlix"
for tool in sbatch squeue; do
    command -v "$tool" > /dev/null || { echo "$0: $tool is not here: is this a Slurm submit host?" >&2; exit 1; }
done
[ -z "$data" ] && [ -d data ] && data=data
[ -n "$data" ] && { data="$(cd "$data" && pwd)" || exit 2; }

out_dir="$(cd "$(dirname "$out")" && pwd)"
out="$out_dir/$(basename "$out")"
folder="${out%.mp4}.parts"
mkdir -p "$folder"

# A folder left by another command starts over: its parts would not join.
data_option=()
[ -n "$data" ] && data_option=(--data "$data")
command_line="$(printf '%q ' "$vorlix" "$parts" ${options[@]+"${options[@]}"} ${data_option[@]+"${data_option[@]}"})"
if [ -f "$folder/command" ] && [ "$(cat "$folder/command")" != "$command_line" ]; then
    echo "$folder holds parts of another command: they are removed"
    rm -f "$folder"/part-*.mp4
fi
printf '%s' "$command_line" > "$folder/command"
# What a killed task left half written.
rm -f "$folder"/.vorlix-*.partial

part_file() { printf '%s/part-%d-of-%d.mp4' "$folder" "$1" "$parts"; }
missing=()
for k in $(seq 1 "$parts"); do
    [ -f "$(part_file "$k")" ] || missing+=("$k")
done

# Words quoted for the task's shell (none for none).
q() { [ $# -eq 0 ] || printf '%q ' "$@"; }
dependency=()
if [ ${#missing[@]} -gt 0 ]; then
    list="$(IFS=,; echo "${missing[*]}")"
    echo "rendering part${missing[1]:+s} $list of $parts"
    # Each task runs in a folder of its own under the parts' folder, where
    # its demo.log stays.
    task='${SLURM_ARRAY_TASK_ID}'
    job=$(sbatch --parsable --job-name=vorlix-parts --array="$list" --output="$folder/part-%a.log" \
        "${sbatch_options[@]}" \
        --wrap="mkdir -p $(printf %q "$folder")/run-$task && cd $(printf %q "$folder")/run-$task && exec $(q "$vorlix") --export $(printf %q "$folder")/part-$task-of-$parts.mp4 --part $task/$parts $(q "${options[@]}" "${data_option[@]}")")
    job="${job%%;*}"
    echo "parts: job $job"
    dependency=(--dependency="afterok:$job" --kill-on-invalid-dep=yes)
else
    echo "every part of $parts is there"
fi

all_parts=()
for k in $(seq 1 "$parts"); do all_parts+=("$(part_file "$k")"); done
# sbatch --wait gives 0 for a join that never ran (its parts failed and
# Slurm dropped it), so the join leaves its own exit code in a file.
rm -f "$folder/join.code"
join_dir="$(printf %q "$folder/run-join")"
sbatch --wait --parsable --job-name=vorlix-join --output="$folder/join.log" "${dependency[@]}" \
    "${sbatch_options[@]}" \
    --wrap="mkdir -p $join_dir && cd $join_dir && { $(q "$vorlix" --join "$out" "${all_parts[@]}" "${data_option[@]}"); code=\$?; echo \$code > $(printf %q "$folder/join.code"); exit \$code; }" \
    > "$folder/join.job" || true
code="$(cat "$folder/join.code" 2> /dev/null || true)"
cat "$folder/join.log" 2> /dev/null || true
if [ "$code" = 0 ]; then
    rm -rf "$folder"
    echo "$out: joined from $parts parts"
    exit 0
fi
failed=()
for k in $(seq 1 "$parts"); do
    [ -f "$(part_file "$k")" ] || failed+=("$k")
done
if [ -z "$code" ]; then
    echo "$0: the join did not run: part${failed[1]:+s} $(IFS=,; echo "${failed[*]:-?}") of $parts did not end well" \
        "(see $folder/part-K.log for part K)" >&2
    code=1
else
    echo "$0: the join ended with exit code $code (its log is $folder/join.log)" >&2
fi
echo "$0: the parts made are kept in $folder: run the same command again to render only the missing ones" >&2
exit "$code"
