#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
build=${ZR_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_SANITIZE=ON -DZR_TESTS=ON -DZR_BENCH=ON -DZR_FUZZ=ON -DZR_WERROR=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-allow_user_segv_handler=1:detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ZR_MSGBOX=auto
# llvmpipe without worker threads (see tests/CMakeLists.txt); also for the programs tests start.
export LP_NUM_THREADS=0
# A test that fails runs once more: LeakSanitizer's exit-time thread stop now and then crashes
# in its own tracer on a busy machine ("Tracer caught signal 11") after the test itself passed.
# A test fails the run only when it fails twice.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900 --repeat until-pass:2
