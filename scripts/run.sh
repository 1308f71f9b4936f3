#!/usr/bin/env bash
# Builds the game and starts it on the bundled demo data. Arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=${ZR_BUILD:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZR_TESTS=OFF -DZR_FUZZ=OFF
cmake --build "$build" -j "$(nproc)"

# The game writes its log and settings in its working folder.
mkdir -p run
cd run
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
  export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
fi
# The demo data is made by the build into <build>/data; it is the second data home. Without
# arguments the game opens its front end (profile, single player, multiplayer, options).
exec "../$build/bin/zrgame" +path "$(cd "../$build/data" && pwd)" "$@"
