#!/usr/bin/env bash
# Builds the game and runs its main job headless: on a fresh data folder the
# first launch (login, device tiering test, tutorial race, main menu), then a
# second launch (login, straight to the main menu, a walk through the menu
# from scripts/menu-walk.txt), then one race on a
# built track with the scripted driver. Arguments go to both launches
# (try ./build/kiln --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kiln
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
echo "run.sh: first launch"
./build/kiln --data "$data" "$@"
echo "run.sh: second launch"
./build/kiln --data "$data" --script scripts/menu-walk.txt "$@"
./build/kiln race --track usa_easy_01 --driver scripted
