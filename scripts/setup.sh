#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing the panel needs.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake ninja-build pkg-config ccache clang-format git \
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins \
  qt6-multimedia-dev libqt6multimedia6 \
  libcurl4-openssl-dev libsodium-dev libbenchmark-dev \
  libgl1-mesa-dev libxkbcommon-dev \
  xvfb xauth libxcb1-dev libxcb-xtest0-dev fonts-dejavu-core fonts-wqy-microhei \
  wmdocker openbox icewm fluxbox xfwm4 metacity dbus dbus-x11 \
  qt6-base-private-dev qt6-wayland libwayland-dev libwayland-bin wayland-protocols weston sway
