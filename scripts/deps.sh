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
  zip unzip binutils xvfb xdotool x11-apps strace iproute2
  netpbm
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev ffmpeg
  python3-pil libstb-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  locales
)

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# One query for the whole list: one a package took a quarter of a second on a loaded machine.
mapfile -t installed < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ { print $1 }')
have=" ${installed[*]} "
missing=()
for p in "${packages[@]}"; do
  case "$have" in *" $p "*) ;; *) missing+=("$p") ;; esac
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The decimal-comma cases (settings and key values read the same whatever the locale) need a
# locale that writes 1,5; Debian generates none by default. Only this one is built, and only once.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the de_DE.UTF-8 locale"
  if [ -f /etc/locale.gen ] && ! grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO localedef -i de_DE -c -f UTF-8 -A /usr/share/locale/locale.alias de_DE.UTF-8
fi
