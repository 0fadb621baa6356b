#!/usr/bin/env bash
# Prints the stand-in's speed, CPU and memory figures. Not a test: nothing here fails on a figure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_BENCHMARKS=ON bash scripts/build.sh >/dev/null
source scripts/env.sh
source scripts/build_root.sh
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-97}"
bin="${BUILD_DIR:-$build_root/build}/bin"
pids=()
cleanup() { for p in "${pids[@]}"; do kill -INT "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

ms_now() { echo $(( $(date +%s%N) / 1000000 )); }
stats() { sort -n | awk '{a[NR]=$1} END {printf "min %d / median %d / max %d ms (%d runs)\n", a[1], a[int((NR+1)/2)], a[NR], NR}'; }

echo "== service round trip across two processes (goal: median under 1 ms)"
"$bin/bench_node" server 2>/dev/null & pids+=($!)
"$bin/bench_node" client 1000

echo "== ros2 node list with 20 nodes up (goal: under 300 ms)"
for i in $(seq 1 20); do
  "$bin/demo_lifecycle_node" --ros-args -r __node:=bench_n$i 2>/dev/null & pids+=($!)
done
sleep 3
missed=0
for i in $(seq 1 20); do
  t0=$(ms_now); n=$(ros2 node list | grep -c '^/bench_n' || true); t1=$(ms_now)
  echo $((t1 - t0)) >> /tmp/bench_node_list.$$
  [ "$n" -eq 20 ] || missed=$((missed + 1))
done
printf 'ros2 node list: '; stats < /tmp/bench_node_list.$$; rm -f /tmp/bench_node_list.$$
echo "calls that missed a node: $missed of 20"

echo "== idle process: a node, three services and a 1 s timer, over 10 s (goals: < 0.5 % CPU, < 15 MB RSS)"
"$bin/bench_node" idle 2>/dev/null & idle=$!; pids+=($idle)
sleep 2
tck=$(getconf CLK_TCK)
read -r u0 s0 < <(awk '{print $14, $15}' /proc/$idle/stat)
sleep 10
read -r u1 s1 < <(awk '{print $14, $15}' /proc/$idle/stat)
awk -v d=$(( (u1 + s1) - (u0 + s0) )) -v t="$tck" 'BEGIN {printf "CPU: %.2f %% of one core\n", 100 * d / t / 10}'
awk '/VmRSS/ {printf "RSS: %.1f MB\n", $2 / 1024}' /proc/$idle/status
