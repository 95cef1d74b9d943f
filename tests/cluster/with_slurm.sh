#!/usr/bin/env bash
# Runs a command on a one-node Slurm cluster started for it:
#   with_slurm.sh COMMAND...
# MUNGE, slurmctld and slurmd run as children of this script, every file
# they keep (key, sockets, state, logs, configuration) in a temporary
# folder, on ports nobody listens on, so that it starts beside any other
# cluster. COMMAND runs with SLURM_CONF naming the configuration; the
# cluster stops when it ends, and its exit code is this script's.
# Where the cluster cannot run, it says why on one line starting
# "skip: " and exits 77.
set -u
. "$(dirname "$0")/../support/waits.sh"

skip() { echo "skip: $*"; exit 77; }
for tool in munged munge unmunge slurmctld slurmd sbatch squeue sinfo runuser; do
    command -v "$tool" > /dev/null || [ -x "/usr/sbin/$tool" ] ||
        skip "$tool is not installed (scripts/install-test-deps.sh installs Slurm and MUNGE)"
done
export PATH="$PATH:/usr/sbin"
[ "$(id -u)" = 0 ] || skip "starting slurmd needs root, and this runs as $(id -un)"
id munge > /dev/null 2>&1 || skip "there is no munge user"

dir=$(mktemp -d /tmp/vorlix-slurm.XXXXXX)
chmod 755 "$dir"
pids=()
stop() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null; done
    rm -rf "$dir"
}
trap stop EXIT

# MUNGE with a key and socket of its own.
mkdir -p "$dir/munge"
dd if=/dev/urandom of="$dir/munge/key" bs=1024 count=1 status=none
chown -R munge: "$dir/munge"
chmod 711 "$dir/munge"
chmod 400 "$dir/munge/key"
socket="$dir/munge/socket"
runuser -u munge -- munged --foreground --force --key-file="$dir/munge/key" --socket="$socket" \
    --pid-file="$dir/munge/pid" --log-file="$dir/munge/log" --seed-file="$dir/munge/seed" > "$dir/munged.out" 2>&1 &
pids+=($!)
wait_until 60 "MUNGE answering" eval "munge -S '$socket' -n 2> /dev/null | unmunge -S '$socket' > /dev/null 2>&1" ||
    skip "MUNGE did not start: $(tail -3 "$dir/munge/log" 2> /dev/null)"

# Two free ports.
free_port() {
    local port
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 20000))
        ss -ltn "( sport = :$port )" 2> /dev/null | grep -q ":$port" || { echo "$port"; return; }
    done
}
host=$(hostname -s)
conf="$dir/slurm.conf"
cat > "$conf" <<CONF
ClusterName=vorlixtest
SlurmctldHost=$host
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
SlurmctldParameters=enable_configless
NodeName=$host CPUs=2 RealMemory=2000 State=UNKNOWN
PartitionName=vorlixtest Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
mkdir -p "$dir/state" "$dir/spool"
export SLURM_CONF="$conf"
slurmctld -D -i -f "$conf" > "$dir/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$conf" > "$dir/slurmd.out" 2>&1 &
pids+=($!)
idle() { sinfo -h -o %T 2> /dev/null | grep -q '^idle'; }
wait_until 120 "the node idle" idle ||
    skip "the cluster did not start: $(tail -2 "$dir/slurmctld.log" "$dir/slurmd.log" 2> /dev/null | tr '\n' ' ')"

"$@"
