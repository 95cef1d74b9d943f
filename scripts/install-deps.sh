#!/usr/bin/env bash
# Installs everything vorlix needs to build, make its data, play and test,
# from Debian 12's own packages.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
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
  $SUDO apt-get install -y --no-install-recommends pulseaudio pulseaudio-utils
fi
