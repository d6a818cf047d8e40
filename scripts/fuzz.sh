#!/usr/bin/env bash
# Fuzzes the ghost reader with libFuzzer (clang, address and undefined-behaviour
# sanitizers) for a bounded time, starting from the seed ghosts in
# tests/fixtures/ghosts. Exits non-zero when the fuzzer finds a crash; the input
# that caused it is left in build-fuzz/. A single allocation above 16 MB, more
# than any input of at most 64 kB can justify, counts as a crash.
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
"$out/ghost_reader" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=16 \
  -artifact_prefix="$out/" "$out/corpus" tests/fixtures/ghosts
