#!/usr/bin/env bash
# Builds the game and runs its main job headless on a fresh data folder: the
# first launch (login, device tiering test, tutorial race, main menu), a
# second launch that logs in and plays the session of scripts/menu-walk.txt
# through the menu (ending with a log-out), a third launch (`kiln state`)
# that logs in again and checks that the player kept what the session
# showed, the session once more on the same data folder, then one race on a
# built track with the scripted driver.
# One line per screen and race; a step that fails is named and the script
# exits non-zero. Arguments go to every launch (try ./build/kiln --help).
#   KILN_BUILD=DIR   use the kiln already built in DIR (no configure or build)
#   KILN_PASSES=N    how often the session is played on the data folder (default 2)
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

build="${KILN_BUILD:-build}"
passes="${KILN_PASSES:-2}"
if [ -z "${KILN_BUILD:-}" ]; then
  step "install missing packages" bash scripts/deps.sh
  step "configure" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_MESSAGE_LOG_LEVEL=WARNING
  # Ninja's own [n/N] lines are the progress of the longest step.
  step "build kiln" cmake --build build --target kiln
fi
kiln="$build/kiln"
data="$(mktemp -d)"
logs="$(mktemp -d)"
trap 'rm -rf "$data" "$logs"' EXIT

# Runs kiln, its lines shown as they come and kept in $logs/$1.log.
launch() {
  local log="$logs/$1.log"
  shift
  "$kiln" "$@" 2>&1 | tee "$log"
}

# The value after `key ` on the state command's line "kiln state: key value".
state_value() {
  sed -n "s/^kiln state: $2 //p" "$logs/$1.log" | head -n 1
}

# Compares what the third launch found with what the session showed; every
# difference is named.
# $1: the session's log, $2: the state launch's, then the logs of every session
# on the data folder (the claims they made), $1's own when none are given.
check_kept() {
  local session="$logs/$1.log" state="$2" failures=0 claims=()
  shift 2
  for name in "${@:-${session##*/}}"; do claims+=("$logs/${name%.log}.log"); done
  expect() {
    if [ "$2" != "$3" ]; then
      echo "run.sh: not kept: $1: the session showed \"$2\", the next launch found \"$3\"" >&2
      failures=$((failures + 1))
    fi
  }
  local player last_back level points ec
  player="$(sed -n 's/^kiln:   MainMenu: player \([0-9A-F]*\) .*/\1/p' "$session" | tail -n 1)"
  last_back="$(grep 'race: back to the menu:' "$session" | tail -n 1)"
  level="$(sed -n 's/.*, level \([0-9]*\), .*/\1/p' <<< "$last_back")"
  points="$(sed -n 's/.*, \([0-9]*\) points, .*/\1/p' <<< "$last_back")"
  ec="$(sed -n 's/.*, \([0-9]*\) EC\(,.*\)\{0,1\}$/\1/p' <<< "$last_back")"
  expect "player" "$player" "$(state_value "$state" player)"
  expect "level" "$level" "$(state_value "$state" level)"
  expect "points" "$points" "$(state_value "$state" points)"
  expect "EC balance" "$ec" "$(state_value "$state" 'balance EC')"
  # The first track's best: the session's fastest lap there, its medal, and the lap's ghost file.
  local best medal
  best="$(sed -n 's/.*race: results: USA Easy 02, time \([0-9.]*\) s.*/\1/p' "$session" | sort -n | head -n 1)"
  medal="$(grep "race: results: USA Easy 02, time $best s" "$session" | head -n 1 | sed -n 's/.*, medal \([A-Za-z]*\).*/\1/p')"
  expect "usa_easy_01 best time and medal, ghost file" "$best s, medal $medal, ghost file kept" \
    "$(state_value "$state" 'track usa_easy_01 best')"
  # A second race on the track raced the ghost of that lap.
  if [ "$(grep -c 'race: results: USA Easy 02' "$session")" -gt 1 ] &&
    ! grep -q "replaying the lap of $player recorded at $best s" "$session"; then
    echo "run.sh: the second race on usa_easy_01 did not race the ghost of the best lap ($best s)" >&2
    failures=$((failures + 1))
  fi
  # The car the session raced is the one equipped, in the paint it raced with.
  local car
  car="$(sed -n 's/.*race: overview: car \([a-z_]*\), .*/\1/p' "$session" | tail -n 1)"
  # A player who never chose a car races the region's own (the data stores no choice).
  local kept_car
  kept_car="$(state_value "$state" 'equipped muscle')"
  expect "equipped car" "$car" "${kept_car:-reference_muscle}"
  local paint kept_paint="paint_red"
  paint="$(sed -n 's/.*race: overview: car [a-z_]*, paint \([a-z_]*\),.*/\1/p' "$session" | tail -n 1)"
  # A car the player never dressed keeps its default look, which the data does not store.
  if grep -q "^kiln state: look $car " "$logs/$state.log"; then
    kept_paint="$(state_value "$state" "look $car" | sed -n 's/.*"BodyPaint":"\([a-z_]*\)".*/\1/p')"
  fi
  expect "the car's paint" "$paint" "$kept_paint"
  # Every challenge the sessions on this data folder claimed shows as claimed, and nothing else.
  expect "claimed challenges" "$(cat "${claims[@]}" | grep -c 'race: challenge claimed: ' || true)" \
    "$(grep -c '^kiln state: challenge .* claimed' "$logs/$state.log" || true)"
  [ "$failures" -eq 0 ]
}

step "first launch" launch first --data "$data" "$@"
# A second pass starts from the player the first one left: it plays the same
# walk, whose laps are no better than the kept best, so a race has a reward
# summary only when it completes a challenge drawn for the player, no level-up
# splash shows, and the bought paint is only put on.
sed -e 's/^RewardSummary ClaimButton$/RewardSummary? ClaimButton/' -e '/^LevelUpRewardSplash /d' -e '/^PurchaseItemConfirmDialog /d' \
  -e '/^ConfirmEquipDialog /d' -e 's/^CustomisationBody PurchaseButton$/CustomisationBody EquipButton/' \
  scripts/menu-walk.txt > "$logs/menu-walk-again.txt"
for pass in $(seq 1 "$passes"); do
  walk=scripts/menu-walk.txt
  [ "$pass" -gt 1 ] && walk="$logs/menu-walk-again.txt"
  step "session $pass: second launch (the menu walk)" launch "session$pass" --data "$data" --script "$walk" "$@"
  step "session $pass: third launch (kiln state)" launch "state$pass" --data "$data" "$@" state
  step "session $pass: the player kept what the session showed" check_kept "session$pass" "state$pass" \
    $(seq -f 'session%g' 1 "$pass")
done

# The back end as its own process, killed as a campaign race is picked and
# started again on the same database once the results are shown: the race's
# result is sent to the dead back end, the reward summary's claim is pressed
# again once it is back, and the service takes the result once.
backend_data="$(mktemp -d)"
outage_data="$(mktemp -d)"
signals="$(mktemp -d)"
backend_pid=""
trap 'if [ -n "$backend_pid" ]; then kill "$backend_pid" 2> /dev/null || true; fi; rm -rf "$data" "$logs" "$backend_data" "$outage_data" "$signals"' EXIT
port=0
# Starts kiln-backend on $port (0 the first time: any free port, kept for the restart).
start_backend() {
  local log="$logs/backend-$1.log"
  "$build/kiln-backend" --port "$port" --database "$backend_data/kiln-backend.sqlite3" > "$log" 2>&1 &
  backend_pid=$!
  for _ in $(seq 1 200); do
    if grep -q "listening on" "$log"; then
      port="$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$log")"
      cat "$log"
      return 0
    fi
    kill -0 "$backend_pid" 2> /dev/null || break
    sleep 0.1
  done
  cat "$log" >&2
  return 1
}
kill_backend() {
  kill -9 "$backend_pid"
  wait "$backend_pid" 2> /dev/null || true
  backend_pid=""
  echo "run.sh: the back end is killed"
}
# Waits until the session's log shows that it waits for the file $1 (at most $2 tenths of a second).
await_wait_line() {
  for _ in $(seq 1 "${2:-1200}"); do
    grep -q "kiln: wait for $1\$" "$logs/outage.log" 2> /dev/null && return 0
    kill -0 "$kiln_pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}
outage_session() {
  cat > "$logs/outage-walk.txt" << EOF
GameModeSelect CampaignButton
RegionSelect Region0Tier0
TrackSelect Track0
Wait $signals/killed
CampaignTrackInfo RaceButton
PreRace RaceButton
ResultsDisplay ContinueButton
Wait $signals/restarted
RewardSummary ClaimButton
ProgressionLine EndSessionButton
EndSessionConfirm? ConfirmButton
TrackSelect Home
GameModeSelect Back
EOF
  "$kiln" --backend "http://127.0.0.1:$port" --data "$outage_data" --script "$logs/outage-walk.txt" "$@" \
    > "$logs/outage.log" 2>&1 &
  kiln_pid=$!
  tail -n +1 -f "$logs/outage.log" --pid "$kiln_pid" &
  local tail_pid=$!
  local rc=0
  # The back end comes back once the walk waits for it at the reward summary,
  # or after ten seconds down.
  { await_wait_line "$signals/killed" && kill_backend && touch "$signals/killed" &&
    { await_wait_line "$signals/restarted" 100 || true; } && start_backend restarted &&
    touch "$signals/restarted"; } || rc=$?
  wait "$kiln_pid" || rc=$?
  wait "$tail_pid" 2> /dev/null || true
  return "$rc"
}
step "back end: start kiln-backend" start_backend first
step "back end: first launch" launch outage-first --backend "http://127.0.0.1:$port" --data "$outage_data" "$@"
step "back end: a race whose result meets the killed back end, claimed again once it is back" outage_session "$@"
step "back end: kiln state" launch outage-state --backend "http://127.0.0.1:$port" --data "$outage_data" "$@" state
step "back end: the result was taken once and the player kept what the session showed" check_kept outage outage-state
kill "$backend_pid"
wait "$backend_pid" 2> /dev/null || true
backend_pid=""

step "race on a built track" "$kiln" race --track usa_easy_01 --driver scripted
echo "run.sh: all $step_count steps passed"
