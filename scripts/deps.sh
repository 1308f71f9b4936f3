#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, and only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git lld clang
  libsdl2-dev libopenal-dev liblua5.1-0-dev lua5.1
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libgtest-dev libgmock-dev libbenchmark-dev libglm-dev
  zlib1g-dev libdeflate-dev libssl-dev libenet-dev
  libasound2-dev sox libsndfile1-dev sndfile-programs
  libode-dev libbullet-dev
  zip unzip binutils xvfb xdotool x11-apps strace
  netpbm
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev ffmpeg
  python3-pil libstb-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
