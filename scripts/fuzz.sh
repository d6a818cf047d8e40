#!/usr/bin/env bash
# Fuzzes for a bounded time, each target for the given seconds; exits non-zero
# when a target finds a crash, and leaves the input that caused it in build-fuzz/.
#
# The ghost reader runs under libFuzzer (clang, address and undefined-behaviour
# sanitizers), starting from the seed ghosts in tests/fixtures/ghosts. A single
# allocation above 16 MB, more than any input of at most 64 kB can justify,
# counts as a crash.
#
# The service's request handling (head, path, headers and body, through the
# real service: fuzz/service_requests.cpp) needs the whole project, which this
# machine's clang cannot compile, so it runs in the sanitizer tree (build-asan/,
# as scripts/test.sh --sanitize builds it) under the project's seeded mutation
# driver, starting from tests/fixtures/service-requests. Its seed is printed;
# KILN_FUZZ_SEED=<seed> repeats a run input for input.
#   scripts/fuzz.sh [seconds]    default 60
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
seconds="${1:-60}"
out=build-fuzz
mkdir -p "$out/corpus"

# Only what the reader needs, compiled with the fuzzer's instrumentation.
sources=(
  fuzz/ghost_reader.cpp
  race/ghosts/Ghost.cpp race/ghosts/GhostFrame.cpp
  engine/io/*.cpp engine/time/*.cpp engine/math/*.cpp
)
clang++ -std=c++20 -O1 -g -I. -Wall -Wextra -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${sources[@]}" -o "$out/ghost_reader"

# New inputs go to the first folder; the seeds are only read.
echo "== ghost reader for ${seconds} s"
"$out/ghost_reader" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=16 \
  -artifact_prefix="$out/" "$out/corpus" tests/fixtures/ghosts

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKILN_WERROR=ON -DKILN_SANITIZE=ON
cmake --build build-asan --target fuzz_service_requests
seed="${KILN_FUZZ_SEED:-$(date +%s)}"
echo "== service requests for ${seconds} s, seed ${seed}"
if ! build-asan/fuzz_service_requests --seconds "$seconds" --seed "$seed" --artifact "$out/service-crash" \
  tests/fixtures/service-requests; then
  echo "the service request fuzzer found a crash (seed ${seed}); its input is $out/service-crash" >&2
  exit 1
fi
