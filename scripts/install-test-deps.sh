#!/usr/bin/env bash
# Installs what only the tests use, on top of scripts/install-deps.sh: a
# Slurm scheduler and MUNGE, for the test that renders an export on a
# one-node cluster it starts itself. A player never needs them. Where
# systemd runs, Debian's packages enable and start their services
# (munge, slurmctld, slurmd); the test starts its own and needs none of them.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Waits for another package manager's lock as install-deps.sh does.
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends slurmctld slurmd slurm-client munge
