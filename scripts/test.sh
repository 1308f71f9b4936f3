#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The clang build of the fuzz targets compiles vector code GCC would let through; its cheap form.
bash scripts/check-simd-clang.sh

jobs=$(nproc)
build=${ZR_TEST_BUILD:-build-test}
# The benchmarks are built optimised by scripts/bench.sh: under the sanitizers they measure
# nothing, and building them here cost some 120 of its edges (74 objects, 42 links).
# Each layer's test program runs in shards of about 25 cases a process: one process a case
# spent more processor time starting and ending sanitizer programs than running the cases.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_SANITIZE=ON -DZR_TESTS=ON -DZR_BENCH=OFF -DZR_FUZZ=ON -DZR_WERROR=ON -DZR_TEST_SHARD_SIZE=25
cmake --build "$build" -j "$jobs"

# intercept_tls_get_addr=0: the sanitizer's record of dynamic TLS keeps blocks of the GL driver the
# program unloads at exit, and LeakSanitizer's exit scan then read a stale block and crashed in its
# tracer ("Tracer caught signal 11", "DTLS ... at 0x151d-...") after drawing tests had passed. That
# was the tracer crash on a busy machine: without the record it no longer comes, so no test gets a
# second try to hide it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allow_user_segv_handler=1:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ZR_MSGBOX=auto
# The gallery's real-input tests start their own Xvfb (deps.sh installs it, xdotool and xwd) and
# pace their clicks and keys by what the gallery has handled, so they hold on a loaded machine.
export ZR_UI_XVFB_TEST=1
# Each test runs once: one that fails fails the run. The program tests (app, net) run each in a
# network namespace of their own (tests/support/own-network.sh), side by side on the game port.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900
