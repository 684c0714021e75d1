#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Debian 12 packages the project needs, by purpose. Sourced by setup.sh.
# shellcheck disable=SC2034
BUILD_PACKAGES=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools fonts-dejavu-core
  portaudio19-dev libpulse-dev libcli11-dev libfftw3-dev
)
TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
  pipewire pipewire-bin wireplumber pipewire-pulse dbus stress-ng
  jackd2 jack-capture zsh fish
  sox sndfile-programs ffmpeg
  xvfb xauth
  desktop-file-utils appstream lintian
  python3 procps strace bindfs
  python3-numpy python3-scipy python3-matplotlib python3-pil
  clang-format
  lld
)
