#!/usr/bin/env bash
# Sets up, builds and runs a small robot-like graph of lifecycle nodes managed by sleep_manager:
#
#   stage 1: camera_driver  lidar_driver  diagnostics (may fail; it always does here)
#   stage 2: obstacle_detector (needs both drivers)  localization (needs lidar_driver; its first
#            activation fails)
#   stage 3: path_planner (needs obstacle_detector and localization)
#
# It checks its parameter file (demo/demo_params.yaml) with check_plan first, then shows the
# first wake-up by the re-sync timer with a failed stage and its resumption, a sleep
# requested with `ros2 lifecycle set`, a wake-up again, then a table of states and stage times.
# Ends by itself in well under a minute; Ctrl-C stops everything it started.
set -euo pipefail
cd "$(dirname "$0")/.."

bold=$'\e[1m'; dim=$'\e[2m'; off=$'\e[0m'
[ -t 1 ] || { bold=""; dim=""; off=""; }
say() { printf '\n%s== %s%s\n' "$bold" "$*" "$off"; }
elapsed() { printf '%d:%02d' $((SECONDS / 60)) $((SECONDS % 60)); }
phase() { printf '%s== [%s] %s%s\n' "$bold" "$(elapsed)" "$*" "$off"; }

# Keeps the build's whole output in $1 and shows its phases and progress lines.
show_build() {
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line" >> "$1"
    case "$line" in
      "build.sh: "*) phase "${line#build.sh: }" ;;
      "["*"%]"* | "["[0-9]*/[0-9]*"] "* | "Starting >>>"* | "Finished <<<"* | "Failed "*)
        line="${line/CMakeFiles\//}"
        printf '%s   [%s] %s%s\n' "$dim" "$(elapsed)" "${line/.dir\//: }" "$off" ;;
    esac
  done
}
build_failed() {
  say "the build failed; its last lines (all of it in $1):"
  tail -n 40 "$1"
  exit 1
}

logdir=$(mktemp -d "${TMPDIR:-/tmp}/sleep_manager_demo.XXXXXX")
build_log="$logdir/build.log"
distro="${ROS_DISTRO:-}"
if { [ "$distro" = humble ] || [ "$distro" = jazzy ]; } && [ -n "${AMENT_PREFIX_PATH:-}" ]; then
  # A sourced real Humble or Jazzy: colcon-built binaries and the real CLI.
  ros_setup=""
  for prefix in ${AMENT_PREFIX_PATH//:/ }; do
    [ -f "$prefix/setup.bash" ] && ros_setup="$prefix/setup.bash"
  done
  source scripts/build_root.sh
  phase "build: colcon against the sourced ROS 2 ${distro^}, tests off ($build_root/build-$distro-demo/;" \
    "log: $build_log)"
  bash scripts/humble.sh "$ros_setup" demo 2>&1 | show_build "$build_log" ||
    build_failed "$build_log"
  set +u
  # shellcheck disable=SC1090
  source "$build_root/build-$distro-demo/install/setup.bash"
  set -u
  bin="$build_root/build-$distro-demo/install/sleep_manager/lib/sleep_manager"
  manager_bin="$bin/sleep_manager"
  check_bin="$bin/check_plan"
  demo_bin="$bin/demo_lifecycle_node"
  # On loopback without Cyclone's ten-participant cap of ROS_LOCALHOST_ONLY=1 there.
  CYCLONEDDS_URI="file://$(pwd)/config/cyclonedds_loopback.xml"
  export CYCLONEDDS_URI
  if [ "$distro" = jazzy ]; then
    # Jazzy deprecates ROS_LOCALHOST_ONLY (a warning per process when set); the file lifts the
    # LOCALHOST range's cap of 32 participants. Humble's processes on a domain break Jazzy's
    # node discovery and the other way round: another default domain.
    unset ROS_LOCALHOST_ONLY
    export ROS_AUTOMATIC_DISCOVERY_RANGE=LOCALHOST ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-43}"
  else
    export ROS_LOCALHOST_ONLY=0
  fi
else
  phase "setup: Debian packages (installs the missing ones; the first time takes a few minutes)"
  bash scripts/setup.sh
  # Only what the demo runs, not the tests and benchmarks (scripts/test.sh builds those).
  phase "build: the manager, its plan check, the demo node and the ros2 substitute (log:" \
    "$build_log)"
  # One parallel build of the five (Release); a later scripts/test.sh keeps and reuses it.
  bash scripts/build.sh _ros2_daemon ros2 sleep_manager check_plan demo_lifecycle_node 2>&1 |
    show_build "$build_log" || build_failed "$build_log"
  source scripts/env.sh
  manager_bin=sleep_manager
  check_bin=check_plan
  demo_bin=demo_lifecycle_node
fi
phase "built"
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-42}"
export RCUTILS_COLORIZED_OUTPUT=0

pids=()
stop_all() {
  for p in "${pids[@]}"; do kill -INT "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # The manager's presence probe starts the ros2 daemon of this domain.
  ros2 daemon stop > /dev/null 2>&1 || true
}
trap 'stop_all' EXIT
trap 'printf "\n"; say "interrupted: stopping everything"; stop_all; exit 0' INT TERM

# name | demo_lifecycle_node parameters
clients=(
  "camera_driver|-p activate_delay_ms:=300 -p deactivate_delay_ms:=100"
  "lidar_driver|-p activate_delay_ms:=500 -p deactivate_delay_ms:=200"
  "diagnostics|-p activate_result:=failure"
  "obstacle_detector|-p activate_delay_ms:=200"
  "localization|-p activate_failures:=1 -p activate_delay_ms:=200"
  "path_planner|-p activate_delay_ms:=150 -p deactivate_delay_ms:=150"
)

cp demo/demo_params.yaml "$logdir/params.yaml"
say "check_plan --params-file demo/demo_params.yaml: what the manager will make of its parameters"
"$check_bin" --params-file "$logdir/params.yaml" --dot "$logdir/plan.dot" || [ $? -eq 2 ]
printf '%s   the picture of both plans: docs/demo_plan.svg (its source: %s/plan.dot)%s\n' \
  "$dim" "$logdir" "$off"

say "starting six demo lifecycle nodes (logs in $logdir)"
for entry in "${clients[@]}"; do
  name=${entry%%|*}; args=${entry#*|}
  # shellcheck disable=SC2086
  "$demo_bin" --ros-args -r __node:="$name" $args 2> "$logdir/$name.log" &
  pids+=($!)
done
# The manager only manages clients it finds in `ros2 node list` when it starts.
deadline=$((SECONDS + 30))
until [ "$(ros2 node list 2>/dev/null | grep -c -x -e /camera_driver -e /lidar_driver \
  -e /diagnostics -e /obstacle_detector -e /localization -e /path_planner)" -eq 6 ]; do
  if [ $SECONDS -ge $deadline ]; then
    say "the demo nodes did not show up in ros2 node list; their logs are in $logdir"; exit 1
  fi
  sleep 0.3
done
ros2 lifecycle get

say "starting sleep_manager with $logdir/params.yaml (its log follows, also in $logdir/sleep_manager.log)"
"$manager_bin" --ros-args --params-file "$logdir/params.yaml" \
  2> >(tee "$logdir/sleep_manager.log" | sed -u "s/^/${dim}  | ${off}/" >&2) &
pids+=($!)

wait_for_log() {  # pattern, seconds
  local deadline=$((SECONDS + $2))
  while ! grep -q -- "$1" "$logdir/sleep_manager.log" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
      say "gave up waiting for \"$1\""; return 1
    fi
    sleep 0.2
  done
}

# One line per status of the next DiagnosticArray: level, name, message.
show_diagnosis() {
  timeout 10 ros2 topic echo /diagnostics --once 2>/dev/null | awk '
    function unquote(v) { gsub(/^'"'"'|'"'"'$/, "", v); return v }
    /^- level: / { level = $3; gsub(/"/, "", level)
      level = level == "\\0" ? "OK" : level == "\\x01" ? "WARN" : level == "\\x02" ? "ERROR" : "STALE" }
    /^  name: / { sub(/^  name: /, ""); name = unquote($0) }
    /^  message: / { sub(/^  message: /, ""); printf "  %-6s %-32s %s\n", level, name, unquote($0) }'
}

wait_for_log "params configue done" 30
say "the re-sync timer wakes the clients one period (3 s) after start-up"
wait_for_log "timer syncing, transition:3" 10
say "localization fails its first activation: the stage fails, the timer retries only that client"
wait_for_log "sync fail " 30
say "the manager's diagnosis on /diagnostics now (ros2 topic echo /diagnostics --once, condensed)"
show_diagnosis
wait_for_log "timer cancel" 30
sleep 0.3
ros2 lifecycle get
say "and after the retry"
show_diagnosis

say "ros2 lifecycle set /sleep_manager sleep  (reverse order: planner first, drivers last)"
ros2 lifecycle set /sleep_manager sleep
sleep 0.3
ros2 lifecycle get

say "ros2 lifecycle set /sleep_manager awake"
ros2 lifecycle set /sleep_manager awake
sleep 0.3

say "final states"
ros2 lifecycle get

say "stage times (from the manager's log)"
awk '
  function ts(line) { sub(/^\[[A-Z]+\] \[/, "", line); sub(/\].*/, "", line); return line + 0 }
  function close_stage(result, end_t) {
    if (!in_stage) return
    shown = (result == "done" && last_result == "FAILED") ? "resumed" : result
    printf "  %-8s %-11s %6.2f s  [%s ]\n", dir, shown, end_t - start, names
    in_stage = 0; finished = 0; last_result = result
  }
  / Syncing target state: / {
    t = ts($0)
    if (in_stage && finished) close_stage("done", last)
    if (!in_stage) { in_stage = 1; start = t; names = ""; dir = ($NF == "wake") ? "wake-up" : "sleep" }
    split($0, parts, "]: "); split(parts[2], words, " "); names = names " " words[1]
    next
  }
  /\]: [A-Za-z0-9_\/]+ woke up$/ || /\]: [A-Za-z0-9_\/]+ sleep$/ { last = ts($0); finished = 1; next }
  /sync fail / { close_stage("FAILED", ts($0)); next }
  /sync (awake|sleep) / { if (in_stage) close_stage("done", last) }
' "$logdir/sleep_manager.log"

say "done after $(elapsed) (build included); logs are in $logdir"
