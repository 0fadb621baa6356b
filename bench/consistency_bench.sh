#!/usr/bin/env bash
# Consistency of the manager under overlapping change_state requests. Starts 12 demo clients in
# 3 chained stages of 4 (every stage-2 client waits for all of stage 1, every stage-3 client for
# all of stage 2; stage 1 takes STAGE1_ACTIVATE_MS to activate, every other transition
# OTHER_DELAY_MS) and the manager (resync_time 5, wait_async_done 12), then runs request_driver:
#   race      [--trials N ...]              default 300 trials
#   hammer    [--callers K --duration-s T]  default 8 callers for 120 s
#   alternate [--requests N]                default 2000 requests
# Further arguments go to the driver (request_driver without arguments lists them). Checks, once
# every answer is in and the graph is quiet, that the clients are all active when the manager
# says "wake" and all inactive when it says "sleep". Prints figures; never fails on one.
#
#   bench/consistency_bench.sh race                stand-in, built into BUILD_DIR (build/)
#   bench/consistency_bench.sh --real race         real Humble (HUMBLE_SETUP, default
#                                                  /opt/ros/humble/setup.bash), colcon build in
#                                                  build-humble/; REAL=1 does the same
# As root it runs in a network namespace of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/mode_lib.sh
bench_isolate CONSISTENCY_BENCH_ISOLATED "$@"

real="${REAL:-0}"
if [ "${1:-}" = --real ]; then
  real=1
  shift
fi
mode="${1:-race}"
shift || true
case "$mode" in
  race) defaults=(--trials 300) ;;
  hammer) defaults=(--callers 8 --duration-s 120) ;;
  alternate) defaults=(--requests 2000) ;;
  *) echo "usage: $0 [--real] race|hammer|alternate [request_driver options]" >&2; exit 2 ;;
esac

if [ "$real" = 1 ]; then
  bench_use_real
  # Built beside the package's executables, not installed.
  driver_bin="$humble_build/bin/request_driver"
else
  bench_use_standin request_driver
  driver_bin="$BUILD_DIR/bin/request_driver"
fi
source bench/startup_lib.sh
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-92}" RCUTILS_COLORIZED_OUTPUT=0
stage1_ms="${STAGE1_ACTIVATE_MS:-100}"
other_ms="${OTHER_DELAY_MS:-10}"
bench_work_dir consistency_bench

names=()
for s in 1 2 3; do for c in 1 2 3 4; do names+=("s${s}c$c"); done; done
{
  echo "sleep_manager:"
  echo "  ros__parameters:"
  echo "    client_nodes: [$(join "${names[@]}")]"
  echo "    constraint_node_list: [$(join "${names[@]:4}")]"
  echo "    constraint:"
  for i in $(seq 4 11); do
    echo "      ${names[$i]}: [$(join "${names[@]:$(( (i / 4 - 1) * 4 )):4}")]"
  done
  echo "    resync_time: 5"
  echo "    wait_async_done: 12"
} > "$work/params.yaml"

for i in "${!names[@]}"; do
  activate=$other_ms
  [ "$i" -lt 4 ] && activate=$stage1_ms
  "$demo_bin" --ros-args -r __node:="${names[$i]}" -p activate_delay_ms:="$activate" \
    -p deactivate_delay_ms:="$other_ms" 2>"$work/${names[$i]}.log" &
  pids+=($!)
done
sleep 2
"$manager_bin" --ros-args --params-file "$work/params.yaml" 2>"$work/manager.log" &
manager=$!
pids+=($manager)
deadline=$((SECONDS + 180))
until grep -q "params configue done" "$work/manager.log"; do
  if ! kill -0 "$manager" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
    echo "the manager did not start:"; tail -20 "$work/manager.log"; exit 1
  fi
  sleep 0.2
done
absent=$(grep -c " not exit" "$work/manager.log" || true)
[ "$absent" = 0 ] || echo "warning: the manager saw $absent clients as absent"

printf '== %s on %s: 12 clients in 3 stages of 4, stage 1 activates in %s ms, others %s ms\n' \
  "$mode" "$([ "$real" = 1 ] && echo "real Humble" || echo "the stand-in")" "$stage1_ms" "$other_ms"
t0=$SECONDS
if ! "$driver_bin" "$mode" --clients "$(IFS=,; echo "${names[*]}")" --pid "$manager" \
  "${defaults[@]}" "$@" 2>"$work/driver.log"; then
  echo "driver failed:"; tail -20 "$work/driver.log"
fi
printf '  manager log: %s lines, %s ErrorCode, %s WARN; driver run %d s, whole run %d s\n' \
  "$(wc -l < "$work/manager.log")" "$(grep -c ErrorCode "$work/manager.log" || true)" \
  "$(grep -c '^\[WARN\]' "$work/manager.log" || true)" $((SECONDS - t0)) "$SECONDS"
