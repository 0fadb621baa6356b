#!/usr/bin/env bash
# Wake-up and sleep of 32 demo clients in 4 stages of 8, with transition callbacks of 0 ms and
# 100 ms, against the ideal (sum over stages of the slowest client's delay) and against a
# sequential baseline (one `ros2 lifecycle set` per client in dependency order), each with the
# diagnostics off (diagnostics_period 0) and on (every second, plus one report per stage).
# Prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_BENCHMARKS=ON bash scripts/build.sh >/dev/null
source scripts/env.sh
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-96}" RCUTILS_COLORIZED_OUTPUT=0
reps="${REPS:-3}"
work=$(mktemp -d /tmp/sequence_bench.XXXXXX)
pids=()
stop_all() { for p in "${pids[@]}"; do kill -INT "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; pids=(); }
trap stop_all EXIT

ms_now() { echo $(( $(date +%s%N) / 1000000 )); }
names=(); for i in $(seq -w 0 31); do names+=("c$i"); done

# Manager-side duration of the last sequence: from "<kind>_call." to "sync <kind> success".
last_sequence_ms() {
  awk -v start="$1" -v end="$2" '
    function ts(l) { sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); return l + 0 }
    index($0, start) { s = ts($0) }
    index($0, end) { e = ts($0) }
    END { printf "%.1f", (e - s) * 1000 }' "$work/manager.log"
}

for delay in 0 100; do
for period in 0 1; do
  {
    echo "sleep_manager:"
    echo "  ros__parameters:"
    echo "    client_nodes: [$(IFS=,; echo "${names[*]}" | sed 's/,/, /g')]"
    echo "    constraint_node_list: [$(IFS=,; echo "${names[*]:8}" | sed 's/,/, /g')]"
    echo "    constraint:"
    for i in $(seq 8 31); do echo "      ${names[$i]}: [${names[$((i - 8))]}]"; done
    echo "    resync_time: 3600"
    echo "    wait_async_done: 30"
    echo "    diagnostics_period: $period"
  } > "$work/params.yaml"
  for n in "${names[@]}"; do
    demo_lifecycle_node --ros-args -r __node:="$n" -p activate_delay_ms:=$delay \
      -p deactivate_delay_ms:=$delay 2>/dev/null &
    pids+=($!)
  done
  sleep 2
  sleep_manager --ros-args --params-file "$work/params.yaml" 2> "$work/manager.log" &
  manager=$!; pids+=($manager)
  until grep -q "params configue done" "$work/manager.log"; do sleep 0.2; done
  ideal=$((4 * delay))

  for rep in $(seq 1 "$reps"); do
    t0=$(ms_now); ros2 lifecycle set /sleep_manager awake >/dev/null; t1=$(ms_now)
    wake_log=$(last_sequence_ms "awake_call." "sync awake success")
    t2=$(ms_now); ros2 lifecycle set /sleep_manager sleep >/dev/null; t3=$(ms_now)
    sleep_log=$(last_sequence_ms "sleep_call." "sync sleep success")
    printf 'delay %3d ms, diagnostics %s, run %d: wake-up %s ms (request %d ms), sleep %s ms (request %d ms); ideal %d ms\n' \
      "$delay" "$([ "$period" = 0 ] && echo off || echo on)" "$rep" "$wake_log" $((t1 - t0)) \
      "$sleep_log" $((t3 - t2)) "$ideal"
  done

  tck=$(getconf CLK_TCK)
  read -r u0 s0 < <(awk '{print $14, $15}' /proc/$manager/stat)
  sleep 5
  read -r u1 s1 < <(awk '{print $14, $15}' /proc/$manager/stat)
  echo "manager idle between sequences (diagnostics_period $period): $(( (u1 + s1) - (u0 + s0) )) CPU ticks of 1/$tck s over 5 s"

  if [ "$period" = 1 ]; then
    stop_all
    sleep 1
    continue
  fi
  # Baseline: what a user does by hand, one client after the other in dependency order.
  t0=$(ms_now)
  for n in "${names[@]}"; do ros2 lifecycle set "/$n" activate >/dev/null; done
  t1=$(ms_now)
  for ((i = 31; i >= 0; i--)); do ros2 lifecycle set "/${names[$i]}" deactivate >/dev/null; done
  t2=$(ms_now)
  printf 'delay %3d ms, sequential baseline: wake-up %d ms, sleep %d ms\n' "$delay" $((t1 - t0)) $((t2 - t1))
  stop_all
  sleep 1
done
done
rm -rf "$work"
