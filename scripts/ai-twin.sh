#!/usr/bin/env bash
# The long run of the AI machinery against its second implementation: 100,000 frames for each
# of the test's seeds (CI runs 10,000). Uses the sanitizer build of scripts/test.sh.
#     scripts/ai-twin.sh [FRAMES_PER_SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZR_TEST_BUILD:-build-test}
cmake --build "$build" --target test_objects
export ASAN_OPTIONS=${ASAN_OPTIONS:-allow_user_segv_handler=1:detect_leaks=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ZR_MSGBOX=auto
ZR_AI_TWIN_FRAMES=${1:-100000} "$build/tests/test_objects" --gtest_filter='AiTwin.*'
