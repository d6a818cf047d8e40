#!/usr/bin/env bash
# Builds the game and runs its main job headless on a fresh data folder: the
# first launch (login, device tiering test, tutorial race, main menu), a
# second launch that logs in and plays the session of scripts/menu-walk.txt
# through the menu, then one race on a built track with the scripted driver.
# One line per screen and race; a step that fails is named and the script
# exits non-zero. Arguments go to both launches (try ./build/kiln --help).
set -euo pipefail
cd "$(dirname "$0")/.."

step_count=0
step() {
  local name="$1"
  shift
  step_count=$((step_count + 1))
  echo "run.sh: [$step_count] $name"
  local rc=0
  "$@" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "run.sh: FAILED at step $step_count ($name), exit code $rc" >&2
    exit "$rc"
  fi
}

step "install missing packages" bash scripts/deps.sh
step "configure" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_MESSAGE_LOG_LEVEL=WARNING
# Ninja's own [n/N] lines are the progress of the longest step.
step "build kiln" cmake --build build --target kiln
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
step "first launch" ./build/kiln --data "$data" "$@"
step "second launch" ./build/kiln --data "$data" --script scripts/menu-walk.txt "$@"
step "race on a built track" ./build/kiln race --track usa_easy_01 --driver scripted
echo "run.sh: all $step_count steps passed"
