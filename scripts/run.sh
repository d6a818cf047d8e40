#!/usr/bin/env bash
# Builds the game and runs its main job headless: the boot run (login, data,
# heartbeat, log-out), then one race on a built track with the scripted
# driver. Arguments go to the boot run (try ./build/kiln --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kiln
./build/kiln "$@"
exec ./build/kiln race --track usa_easy_01 --driver scripted
