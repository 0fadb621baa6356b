#!/usr/bin/env bash
# Copyright 2026 The sleep_manager Authors
#
# Licensed under the Apache License, Version 2.0 (the "License");
# you may not use this file except in compliance with the License.
# You may obtain a copy of the License at
#
#     http://www.apache.org/licenses/LICENSE-2.0
#
# Unless required by applicable law or agreed to in writing, software
# distributed under the License is distributed on an "AS IS" BASIS,
# WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
# See the License for the specific language governing permissions and
# limitations under the License.

# The manager at fleet size: N clients in processes of K lifecycle nodes (fleet_node), spread
# over H hosts (network namespaces of scripts/multihost.sh; H=1: one namespace of its own), in S
# chained stages. Client j of a process is in stage j mod S and, past the first stage, constrained
# on client j-1 of the next process, so every constraint crosses processes (and hosts). Each
# activate and deactivate takes D ms.
#
#   bench/scale_bench.sh [--real] [-n N] [-k K] [--hosts H] [--stages S] [--delay D]
#                        [--runs R] [--startups U] [--probe cli|graph] [--memory-only]
#                        [--floor | --floor-no-cli]
#
# Prints the manager's start-up (launch to "params configue done", U times), per run the wake-up and sleep
# (the manager's log from the request's first line to its "success" line) against the ideal,
# S x D + 2 loopback round trips per stage (bench_node's median round trip), the manager's CPU
# per sequence, its RSS, the clients' RSS per process, and how many `ros2 lifecycle set` requests
# were answered. --memory-only stops after the clients' RSS, without a manager. Figures of the
# runs are medians. As root; every process it starts is stopped by its PID at the end.
# MANAGER_BIN: another build of the manager, for a before and after on the same fleet. PERF=1
# profiles the manager over the requests (PERF_CALL_GRAPH as perf record's call-graph option)
# and prints its top symbols. MANAGER_ARGS: more ROS arguments of the manager (e.g.
# "--log-level sleep_manager:=debug" for each client's call times). MANAGER_CPUS, FLEET_CPUS:
# taskset CPU lists for the manager and for the fleet, to give the manager cores of its own.
# --floor: stage_floor instead of the manager, the same calls in the same stages and nothing else
# (start-up: launch to its first get_state of all answered), each sequence asked for by
# `ros2 lifecycle set /stage_floor awake|sleep` as for the manager; --floor-no-cli: stage_floor
# runs the sequences itself, with no CLI participant joining. FLOOR_ARGS: more of its arguments
# (e.g. "--threads 4"); MANAGER_CPUS pins it.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/mode_lib.sh
source bench/startup_lib.sh

mode=standin clients=50 per_process=10 hosts=1 stages=5 delay=100 runs=3 startups=3 probe=cli
memory_only=0 floor=""
args=("$@")
while [ $# -gt 0 ]; do
  case $1 in
    --real) mode=real ;;
    -n) clients=$2; shift ;;
    -k) per_process=$2; shift ;;
    --hosts) hosts=$2; shift ;;
    --stages) stages=$2; shift ;;
    --delay) delay=$2; shift ;;
    --runs) runs=$2; shift ;;
    --startups) startups=$2; shift ;;
    --probe) probe=$2; shift ;;
    --memory-only) memory_only=1 ;;
    --floor) floor=cli ;;
    --floor-no-cli) floor=self ;;
    *) echo "scale_bench: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
case $probe in cli | graph) ;; *) echo "scale_bench: --probe cli|graph" >&2; exit 2 ;; esac
[ "$per_process" -ge "$stages" ] || { echo "scale_bench: -k must be at least --stages" >&2; exit 2; }
[ $((clients % per_process)) -eq 0 ] || { echo "scale_bench: -n must be a multiple of -k" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "scale_bench: needs root (network namespaces)" >&2; exit 2; }

# Several hosts: the network of scripts/multihost.sh around a second run of this script.
if [ "$hosts" -gt 1 ] && [ -z "${MULTIHOST_NAME:-}" ]; then
  host_names=""
  for ((h = 0; h < hosts; h++)); do host_names+="h$h "; done
  exec bash scripts/multihost.sh run "scale$$" "$host_names" -- bash "$0" "${args[@]}"
fi
[ "$hosts" -gt 1 ] || bench_isolate SCALE_BENCH_NS "${args[@]}"

if [ "$mode" = real ]; then
  bench_use_real
  fleet_bin="$humble_build/bin/fleet_node"
  bench_bin="$humble_build/bin/bench_node"
  floor_bin="$humble_build/bin/stage_floor"
  ros2_bin=$(command -v ros2)
else
  bench_use_standin fleet_node bench_node stage_floor _ros2_daemon
  fleet_bin="$BUILD_DIR/bin/fleet_node"
  bench_bin="$BUILD_DIR/bin/bench_node"
  floor_bin="$BUILD_DIR/bin/stage_floor"
  ros2_bin="$BUILD_DIR/bin/ros2"
fi
manager_bin="${MANAGER_BIN:-$manager_bin}"
manager_pin=() fleet_pin=()
[ -z "${MANAGER_CPUS:-}" ] || manager_pin=(taskset -c "$MANAGER_CPUS")
[ -z "${FLEET_CPUS:-}" ] || fleet_pin=(taskset -c "$FLEET_CPUS")
export ROS_DOMAIN_ID="${ROS_DOMAIN_ID:-91}" RCUTILS_COLORIZED_OUTPUT=0
export RCUTILS_CONSOLE_OUTPUT_FORMAT='[{severity}] [{time}] [{name}]: {message}'
bench_work_dir scale_bench
processes=$((clients / per_process))
threads=$(((per_process + stages - 1) / stages))

# `$@` on host $1 (an index): in its namespace with its Cyclone file when there are several.
on_host() {
  local h=$1
  shift
  if [ "$hosts" -gt 1 ]; then
    ip netns exec "$MULTIHOST_NAME-h$h" env ROS_LOCALHOST_ONLY=0 \
      CYCLONEDDS_URI="file://$MULTIHOST_DIR/h$h/cyclonedds.xml" "$@"
  else
    "$@"
  fi
}
# `$@` on host $1 in the background, output to $2; $! is its own PID, so it can be stopped.
spawn() {
  local h=$1 log=$2
  shift 2
  if [ "$hosts" -gt 1 ]; then
    set -- ip netns exec "$MULTIHOST_NAME-h$h" env ROS_LOCALHOST_ONLY=0 \
      CYCLONEDDS_URI="file://$MULTIHOST_DIR/h$h/cyclonedds.xml" "$@"
  fi
  "$@" > "$log" 2>&1 &
}
ros2_on_manager_host() { on_host 0 timeout 120 "$ros2_bin" "$@"; }
name_of() { echo "p$1n$2"; }  # process, index in it
threads_of() { awk '/^Threads/ {print $2}' "/proc/$1/status" 2>/dev/null || echo -; }
rss_mb() { awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo -; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "-"}'; }

# The loopback round trip of one service call, as the ideal counts it.
spawn 0 /dev/null "$bench_bin" server
server=$!
pids+=("$server")
rtt_us=$(on_host 0 timeout 60 "$bench_bin" client 200 2>/dev/null |
  sed -n 's/.*median \([0-9]*\) us.*/\1/p')
stop_pids "$server"
pids=()
rtt_us=${rtt_us:-0}
ideal_ms=$(awk -v s="$stages" -v d="$delay" -v r="$rtt_us" 'BEGIN {printf "%.1f", s * d + 2 * s * r / 1000}')

echo "== $clients clients ($processes processes of $per_process on $hosts host(s)), $stages stages," \
  "$delay ms per transition, $mode, ${floor:+stage_floor ($floor), not }presence_probe $probe"
echo "  loopback round trip $rtt_us us; ideal wake-up and sleep $ideal_ms ms"
# Starved of CPU, Cyclone queues what discovery brings faster than it delivers it: 50 processes
# started at once on a few cores grew to gigabytes each. Stop before the machine runs out.
memory_left_mb() { awk '/MemAvailable/ {printf "%.0f", $2 / 1024}' /proc/meminfo; }
min_memory_mb="${MIN_MEMORY_MB:-3000}"
memory_guard() {
  [ "$(memory_left_mb)" -ge "$min_memory_mb" ] ||
    { echo "  memory available $(memory_left_mb) MB: stopped"; exit 1; }
}
# The processes start in waves (STARTUP_WAVE at once, default 5), each wave once the last is up,
# so that discovery does not all come at once; the manager starts only after all of them.
wave="${STARTUP_WAVE:-5}"
fleet_pids=()
deadline=$((SECONDS + 600))
for ((p = 0; p < processes; p++)); do
  spawn $((p % hosts)) "$work/fleet$p.log" "${fleet_pin[@]}" "$fleet_bin" "p${p}n" "$per_process" "$delay" "$threads"
  pids+=($!)
  fleet_pids+=($!)
  [ $(((p + 1) % wave)) -eq 0 ] || [ $((p + 1)) -eq "$processes" ] || continue
  for ((q = p + 1 - ((p % wave) + 1); q <= p; q++)); do
    until grep -qs "fleet_node: $per_process nodes up" "$work/fleet$q.log"; do
      [ "$SECONDS" -lt "$deadline" ] || { echo "process $q not up after 600 s"; exit 1; }
      memory_guard
      sleep 0.2
    done
  done
done
# All of them in the manager host's graph before the manager starts.
listed=0
until [ "$listed" -ge "$clients" ]; do
  [ "$SECONDS" -lt "$deadline" ] || { echo "only $listed of $clients clients listed"; exit 1; }
  memory_guard
  sleep 2
  listed=$({ ros2_on_manager_host node list 2>/dev/null || true; } | grep -c '^/p[0-9]*n[0-9]*$' || true)
done
echo "  $clients clients listed after $SECONDS s; memory available $(memory_left_mb) MB"
sleep 5
client_rss=$(for p in "${fleet_pids[@]}"; do rss_mb "$p"; echo; done | median)
echo "  client processes: RSS median $client_rss MB per process of $per_process nodes"
if [ "$memory_only" = 1 ]; then
  echo "  memory available: $(awk '/MemAvailable/ {printf "%.0f", $2 / 1024}' /proc/meminfo) MB"
  exit 0
fi

# stage_floor on the manager's host, in place of the manager: start-ups, then the sequences.
if [ -n "$floor" ]; then
  floor_cmd=("${manager_pin[@]}" "$floor_bin" -n "$clients" -k "$per_process" --stages "$stages")
  : > "$work/up" ; : > "$work/wake" ; : > "$work/sleep" ; : > "$work/cpu"
  for ((u = 1; u <= startups; u++)); do
    last=$([ "$u" -eq "$startups" ] && echo 1 || echo 0)
    if [ "$floor" = cli ]; then
      more=(--serve) until_line="stage_floor: serving"
    elif [ "$last" = 1 ]; then
      more=(--runs "$runs") until_line="stage_floor: first get_state"
    else
      more=(--runs 0) until_line="stage_floor: first get_state"
    fi
    spawn 0 "$work/floor.log" "${floor_cmd[@]}" "${more[@]}" ${FLOOR_ARGS:-}
    floor_pid=$!
    pids+=("$floor_pid")
    deadline=$((SECONDS + 1800))
    until grep -q "$until_line" "$work/floor.log"; do
      [ "$SECONDS" -lt "$deadline" ] || { echo "stage_floor not up after 1800 s"; exit 1; }
      kill -0 "$floor_pid" 2>/dev/null || { echo "stage_floor exited"; tail -5 "$work/floor.log"; exit 1; }
      memory_guard
      sleep 0.2
    done
    sed -n 's/^stage_floor: first get_state .* after \([0-9.]*\) s$/\1/p' "$work/floor.log" >> "$work/up"
    echo "  stage_floor start-up $(tail -n 1 "$work/up") s ($(grep -m1 'services of' "$work/floor.log" |
      sed 's/^stage_floor: //'))"
    [ "$last" = 1 ] && [ "$floor" = cli ] && break
    if [ "$last" = 1 ]; then
      wait "$floor_pid" || echo "  stage_floor: a sequence failed"
      unset 'pids[-1]'
      break
    fi
    stop_pids "$floor_pid"
    unset 'pids[-1]'
  done
  answered=0 asked=0
  tck=$(getconf CLK_TCK)
  if [ "$floor" = cli ]; then
    for ((r = 1; r <= runs; r++)); do
      for kind in awake sleep; do
        c0=$(cpu_ticks "$floor_pid")
        out=$(ros2_on_manager_host lifecycle set /stage_floor "$kind" 2>&1 || true)
        c1=$(cpu_ticks "$floor_pid")
        asked=$((asked + 1))
        if grep -q "^Transitioning successful" <<< "$out"; then
          answered=$((answered + 1))
        else
          echo "  run $r $kind: $(head -c 200 <<< "$out")"
        fi
        awk -v c=$((c1 - c0)) -v t="$tck" 'BEGIN {printf "%.2f\n", c / t}' >> "$work/cpu"
      done
    done
  else
    asked=$((2 * runs))
    answered=$(grep -c '^stage_floor: \(wake-up\|sleep\) .*, answered \([0-9]*\)/\2,' "$work/floor.log" || true)
  fi
  sed -n 's/^stage_floor: wake-up \([0-9.]*\) ms.*/\1/p' "$work/floor.log" > "$work/wake"
  sed -n 's/^stage_floor: sleep \([0-9.]*\) ms.*/\1/p' "$work/floor.log" > "$work/sleep"
  grep '^stage_floor: \(wake-up\|sleep\) \|  stage ' "$work/floor.log" | sed 's/^stage_floor: /  /'
  ratio() { awk -v t="$1" -v i="$ideal_ms" 'BEGIN {if (t + 0 > 0) printf "%.2f", t / i; else print "-"}'; }
  cpu=$([ -s "$work/cpu" ] && median < "$work/cpu" || echo -)
  echo "  requests answered: $answered of $asked"
  echo "summary: N=$clients K=$per_process H=$hosts mode=$mode floor=$floor start-up" \
    "$(median < "$work/up") s, wake-up/ideal $(ratio "$(median < "$work/wake")")," \
    "sleep/ideal $(ratio "$(median < "$work/sleep")"), floor CPU per sequence $cpu s," \
    "client RSS $client_rss MB per process, answered $answered/$asked"
  exit 0
fi

{
  names=()
  constrained=()
  for ((p = 0; p < processes; p++)); do
    for ((j = 0; j < per_process; j++)); do
      names+=("$(name_of "$p" "$j")")
      [ $((j % stages)) -eq 0 ] || constrained+=("$(name_of "$p" "$j")")
    done
  done
  echo "sleep_manager:"
  echo "  ros__parameters:"
  echo "    client_nodes: [$(join "${names[@]}")]"
  echo "    constraint_node_list: [$(join "${constrained[@]}")]"
  echo "    constraint:"
  for ((p = 0; p < processes; p++)); do
    for ((j = 0; j < per_process; j++)); do
      [ $((j % stages)) -eq 0 ] ||
        echo "      $(name_of "$p" "$j"): [$(name_of $(((p + 1) % processes)) $((j - 1)))]"
    done
  done
  echo "    resync_time: 3600"
  echo "    wait_async_done: 60"
} > "$work/params.yaml"

# Start-ups of the manager with the clients up; the last one stays for the requests.
: > "$work/up"
for ((u = 1; u <= startups; u++)); do
  launch=$(date +%s.%N)
  spawn 0 "$work/manager.log" "${manager_pin[@]}" "$manager_bin" --ros-args --params-file "$work/params.yaml" \
    -p "presence_probe:=$probe" ${MANAGER_ARGS:-}
  manager=$!
  pids+=("$manager")
  deadline=$((SECONDS + 1800))
  until grep -q "params configue done" "$work/manager.log"; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "manager not up after 1800 s"; exit 1; }
    kill -0 "$manager" 2>/dev/null || { echo "manager exited"; tail -5 "$work/manager.log"; exit 1; }
    memory_guard
    sleep 0.2
  done
  awk -v t0="$launch" 'index($0, "params configue done") {
    l = $0; sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); printf "%.1f\n", l - t0; exit }' \
    "$work/manager.log" >> "$work/up"
  echo "  manager start-up $(tail -n 1 "$work/up") s; clients seen absent:" \
    "$(grep -c " not exit" "$work/manager.log" || true)"
  if [ "$u" -lt "$startups" ]; then
    stop_pids "$manager"
    unset 'pids[-1]'
  fi
done
up_s=$(median < "$work/up")

# The last sequence of a kind in the manager's log, in ms.
last_sequence_ms() {
  awk -v start="$1" -v end="$2" '
    function ts(l) { sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); return l + 0 }
    index($0, start) { s = ts($0) }
    index($0, end) { e = ts($0) }
    END { if (s && e >= s) printf "%.1f", (e - s) * 1000; else print "-" }' "$work/manager.log"
}
answered=0 asked=0
tck=$(getconf CLK_TCK)
bench_profile_start "$manager" "$work/perf.data"
: > "$work/wake" ; : > "$work/sleep" ; : > "$work/cpu"
for ((r = 1; r <= runs; r++)); do
  for kind in awake sleep; do
    c0=$(cpu_ticks "$manager")
    out=$(ros2_on_manager_host lifecycle set /sleep_manager "$kind" 2>&1 || true)
    c1=$(cpu_ticks "$manager")
    asked=$((asked + 1))
    if grep -q "^Transitioning successful" <<< "$out"; then
      answered=$((answered + 1))
    else
      echo "  run $r $kind: $(head -c 200 <<< "$out")"
    fi
    t=$(last_sequence_ms "${kind}_call." "sync $kind success")
    awk -v c=$((c1 - c0)) -v t="$tck" 'BEGIN {printf "%.2f\n", c / t}' >> "$work/cpu"
    [ "$kind" = awake ] && echo "$t" >> "$work/wake" || echo "$t" >> "$work/sleep"
    printf '  run %d %-5s %s ms (%s x ideal), manager CPU %s s\n' "$r" "$kind" "$t" \
      "$(awk -v t="$t" -v i="$ideal_ms" 'BEGIN {printf "%.2f", t / i}')" "$(tail -n 1 "$work/cpu")"
  done
done
wake=$(median < "$work/wake")
sleep_ms=$(median < "$work/sleep")
ratio() { awk -v t="$1" -v i="$ideal_ms" 'BEGIN {if (t + 0 > 0) printf "%.2f", t / i; else print "-"}'; }
echo "  requests answered: $answered of $asked"
echo "summary: N=$clients K=$per_process H=$hosts mode=$mode probe=$probe start-up ${up_s} s," \
  "wake-up/ideal $(ratio "$wake"), sleep/ideal $(ratio "$sleep_ms")," \
  "manager CPU per sequence $(median < "$work/cpu") s, manager RSS $(rss_mb "$manager") MB, threads $(threads_of "$manager")," \
  "client RSS $client_rss MB per process, answered $answered/$asked"
bench_profile_report "$work/perf.data" 20
