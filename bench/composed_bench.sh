#!/usr/bin/env bash
# The composed bring-up against the same graph as separate processes, on real ROS 2 (argument:
# its setup.bash, default /opt/ros/humble/setup.bash; builds the package with scripts/humble.sh):
# one component_container_mt holding the manager and 6 demo clients, against 6
# demo_lifecycle_node processes and the sleep_manager executable. For each, RUNS times: the
# resident memory (VmRSS) summed over the graph's processes once it serves, their CPU time
# while idle for IDLE_S seconds and over one wake-up and sleep, and the wall time of the wake-up
# and of the sleep from the manager's own log ("awake_call." to "sync awake success").
# Run it in a network namespace of its own: unshare -n bash -c 'ip link set lo up; bash ...'.
set -euo pipefail
cd "$(dirname "$0")/.."
setup="${1:-/opt/ros/humble/setup.bash}"
bash scripts/humble.sh "$setup" build >/dev/null
source scripts/build_root.sh
set +u
# shellcheck disable=SC1090
source "$setup"
distro="$ROS_DISTRO"
# shellcheck disable=SC1090
source "$build_root/build-$distro/install/setup.bash"
set -u
source bench/startup_lib.sh
bin="$build_root/build-$distro/install/sleep_manager/lib/sleep_manager"
container="$(ros2 pkg prefix rclcpp_components)/lib/rclcpp_components/component_container_mt"
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-97}" RCUTILS_COLORIZED_OUTPUT=0
unset ROS_LOCALHOST_ONLY
export CYCLONEDDS_URI="file://$(pwd)/config/cyclonedds_loopback.xml"
export RCUTILS_CONSOLE_OUTPUT_FORMAT='[{severity}] [{time}] [{name}]: {message}'
runs="${RUNS:-3}"
idle_s="${IDLE_S:-10}"
work=$(mktemp -d /tmp/composed_bench.XXXXXX)
pids=()
clients=(c1 c2 c3 c4 c5 c6)
tick=$(getconf CLK_TCK)

cleanup() {
  [ ${#pids[@]} -eq 0 ] || stop_pids "${pids[@]}"
  timeout 30 ros2 daemon stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Three stages of two: c3 and c4 after c1 and c2, c5 and c6 after c3 and c4.
cat > "$work/params.yaml" <<EOF
sleep_manager:
  ros__parameters:
    client_nodes: [$(join "${clients[@]}")]
    constraint_node_list: [c3, c4, c5, c6]
    constraint:
      c3: [c1, c2]
      c4: [c1, c2]
      c5: [c3, c4]
      c6: [c3, c4]
    resync_time: 3600
    wait_async_done: 30
EOF

rss_kb() { local p s=0; for p in "$@"; do s=$((s + $(awk '/^VmRSS/ {print $2}' "/proc/$p/status"))); done; echo "$s"; }
cpu_ticks() { local p s=0; for p in "$@"; do s=$((s + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done; echo "$s"; }
ms_of() { awk -v n="$1" '{printf "%.0f", n * 1000 / $1}' <<< "$tick"; }
# Milliseconds between the first line holding $2 and the next holding $3, in log $1.
span_ms() {
  awk -v a="$2" -v b="$3" '
    function t(l) { sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); return l }
    !s && index($0, a) { s = t($0) } s && index($0, b) { printf "%.0f", (t($0) - s) * 1000; exit }' "$1"
}
wait_log() {
  local deadline=$((SECONDS + 120))
  until grep -q -- "$2" "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "no \"$2\" in $1" >&2; tail -5 "$1" >&2; exit 1; }
    sleep 0.1
  done
}
set_manager() {
  local out
  out=$(timeout 60 ros2 lifecycle set /sleep_manager "$1" 2>&1 || true)
  [ "$out" = "Transitioning successful" ] || { echo "lifecycle set $1: $out" >&2; exit 1; }
}

# One bring-up of $1 (composed|separate): starts it, measures, stops it; appends a result line.
run_once() {
  local mode=$1 log="$work/$1.log" graph=() c0 c1 c2 rss
  : > "$log"
  if [ "$mode" = composed ]; then
    "$container" --ros-args -r __node:=bench_container 2>> "$log" >> "$log" & pids+=($!)
    graph=($!)
    local deadline=$((SECONDS + 60))
    until ros2 component list 2>/dev/null | grep -q -x /bench_container; do
      [ "$SECONDS" -lt "$deadline" ] || { echo "no container" >&2; exit 1; }
      sleep 0.2
    done
    for c in "${clients[@]}"; do
      ros2 component load /bench_container sleep_manager \
        sleep_manager_demo::DemoLifecycleComponent --node-name "$c" > /dev/null
    done
    ros2 component load /bench_container sleep_manager sleep_manage::SleepManagerComponent \
      --node-name sleep_manager -p "client_nodes:=[$(join "${clients[@]}")]" \
      -p "constraint_node_list:=[c3, c4, c5, c6]" -p "constraint.c3:=[c1, c2]" \
      -p "constraint.c4:=[c1, c2]" -p "constraint.c5:=[c3, c4]" -p "constraint.c6:=[c3, c4]" \
      -p resync_time:=3600 -p wait_async_done:=30 > /dev/null
    wait_log "$log" "ready: serving"
  else
    for c in "${clients[@]}"; do
      "$bin/demo_lifecycle_node" --ros-args -r __node:="$c" 2>> "$work/clients.log" & pids+=($!)
      graph+=($!)
    done
    local deadline=$((SECONDS + 60))
    until [ "$(ros2 node list 2>/dev/null | grep -c -x '/c[1-6]' || true)" -eq 6 ]; do
      [ "$SECONDS" -lt "$deadline" ] || { echo "clients not listed" >&2; exit 1; }
      sleep 0.2
    done
    "$bin/sleep_manager" --ros-args --params-file "$work/params.yaml" 2>> "$log" & pids+=($!)
    graph+=($!)
    wait_log "$log" "sleep stages:"
  fi
  if [ "$(grep -c " not exit" "$log" || true)" -ne 0 ]; then
    echo "$mode: a client was not found at start-up" >&2; exit 1
  fi
  # Until the services answer (the executable creates them right after the plan lines).
  local deadline=$((SECONDS + 60))
  until timeout 30 ros2 lifecycle get /sleep_manager 2>/dev/null | grep -q unsync; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "$mode: manager not serving" >&2; exit 1; }
    sleep 0.2
  done
  sleep 3
  rss=$(rss_kb "${graph[@]}")
  c0=$(cpu_ticks "${graph[@]}")
  sleep "$idle_s"
  c1=$(cpu_ticks "${graph[@]}")
  set_manager awake
  set_manager sleep
  c2=$(cpu_ticks "${graph[@]}")
  echo "$mode $rss $(ms_of $((c1 - c0))) $(ms_of $((c2 - c1))) $(span_ms "$log" "awake_call." \
    "sync awake success") $(span_ms "$log" "sleep_call." "sync sleep success") ${#graph[@]}" \
    >> "$work/results"
  stop_pids "${graph[@]}"
  pids=()
}

timeout 30 ros2 daemon start >/dev/null 2>&1 || true
for _ in $(seq 1 "$runs"); do
  run_once composed
  run_once separate
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "== $distro: manager and 6 demo clients, 3 stages of 2; medians of $runs runs"
printf '%-10s %10s %14s %16s %10s %10s\n' mode "RSS (MB)" "idle CPU (ms)" "wake+sleep CPU" "wake (ms)" \
  "sleep (ms)"
for mode in composed separate; do
  r() { awk -v m="$mode" -v f="$1" '$1 == m {print $f}' "$work/results" | median; }
  printf '%-10s %10.1f %14s %16s %10s %10s   (%s processes)\n' "$mode" \
    "$(awk -v k="$(r 2)" 'BEGIN {print k / 1024}')" "$(r 3)" "$(r 4)" "$(r 5)" "$(r 6)" "$(r 7)"
done
echo "idle CPU over ${idle_s} s; CPU is user + system time of the graph's processes"
echo "whole run: $SECONDS s"
