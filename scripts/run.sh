#!/usr/bin/env bash
# Builds the game and runs its main job headless. Arguments go to kiln (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kiln
exec ./build/kiln "$@"
