#!/usr/bin/env bash
# Builds everything and runs every test through ctest.
#   scripts/test.sh              optimised build in build/
#   scripts/test.sh --sanitize   address + undefined-behaviour sanitizer build in build-asan/
#   scripts/test.sh --thread     thread-sanitizer build in build-tsan/ of the test programs whose
#                                suites start threads (tasks, log, HTTP, client library, service,
#                                background decoding of data), run directly
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

if [ "${1:-}" = "--thread" ]; then
  programs=(engine_tests core_tests data_tests backend_tests service_tests)
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKILN_WERROR=ON -DKILN_SANITIZE_THREAD=ON
  cmake --build build-tsan --target "${programs[@]}"
  for program in "${programs[@]}"; do
    echo "== $program under the thread sanitizer"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "build-tsan/$program" --gtest_brief=1
  done
  exit 0
fi

build=build
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  extra=(-DKILN_SANITIZE=ON)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKILN_WERROR=ON "${extra[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
