#!/usr/bin/env bash
# Installs everything vorlix needs to build, make its data, play and test,
# from Debian 12's own packages.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another package manager may hold the package lock (another install beside
# this one; on a fresh desktop the system's own unattended upgrades in its
# first minutes): wait for it this long, in seconds, before giving up.
lock_wait=600

# apt-get install waits for the lock itself, and says so each second.
apt_install() {
  $SUDO apt-get -o DPkg::Lock::Timeout="$lock_wait" install -y --no-install-recommends "$@"
}

# apt-get update does not wait for the package lists' lock: it is tried
# again until it gets the lock or the wait runs out.
apt_update() {
  local errors waited=0
  errors=$(mktemp)
  until $SUDO apt-get -o DPkg::Lock::Timeout="$lock_wait" update 2> "$errors"; do
    if ! grep -q "Could not get lock" "$errors" || [ "$waited" -ge "$lock_wait" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return 1
    fi
    if [ "$waited" = 0 ]; then
      echo "install-deps: waiting for another package manager to let go of its lock, at most $lock_wait s ($(sed -n 's/^E: //; /Could not get lock/{p;q}' "$errors"))" >&2
    fi
    sleep 2
    waited=$((waited + 2))
  done
  cat "$errors" >&2
  rm -f "$errors"
}

apt_update
apt_install \
  ca-certificates cmake g++ make pkg-config \
  libglfw3-dev libglew-dev libglu1-mesa-dev libgl-dev libegl-dev libegl-mesa0 libx11-dev libxfixes-dev \
  libdevil-dev lib3ds-dev libvorbis-dev libsdl2-dev \
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev \
  libgtest-dev libbenchmark-dev \
  xvfb xauth libgl1-mesa-dri xfonts-base fonts-dejavu-core x11-utils xdotool xclip imagemagick ffmpeg \
  dpkg-dev desktop-file-utils libglib2.0-bin groff-base
# The sound tests play through a PulseAudio server of their own; a desktop
# with PipeWire's PulseAudio service already has what they use.
if ! command -v pulseaudio > /dev/null && ! command -v pipewire-pulse > /dev/null; then
  apt_install pulseaudio pulseaudio-utils
fi
