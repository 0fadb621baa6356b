#!/usr/bin/env bash
# What DDS security (SROS2, Enforce) costs the manager, secured and unsecured side by side in one
# run on real ROS 2: manager start-up (presence probes through the ros2 daemon), wake-up wall time
# of the demo graph (6 clients in 3 stages, none failing), per-stage overhead and RSS of the
# manager and of a client. The two modes alternate, ROUNDS manager starts each (default 3) with
# WAKES wake-ups each (default 3). Argument: a setup.bash of Humble or Jazzy with sros2 (default
# /opt/ros/humble/setup.bash); builds the package with scripts/humble.sh. Prints figures, ratios
# secured / unsecured last, and how the manager ended on SIGINT in each mode. As root, runs in a
# network namespace of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/mode_lib.sh
bench_isolate SECURITY_BENCH_INSIDE "$@"
setup="${1:-/opt/ros/humble/setup.bash}"
rounds="${ROUNDS:-3}"
wakes="${WAKES:-3}"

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
# Each mode on a domain of its own, so that each keeps its own ros2 daemon for the whole run.
domain="${ROS_DOMAIN_ID:-91}"
export RCUTILS_COLORIZED_OUTPUT=0 PYTHONUNBUFFERED=1
CYCLONEDDS_URI="file://$(pwd)/config/cyclonedds_loopback.xml"
export CYCLONEDDS_URI
if [ "$distro" = humble ]; then export ROS_LOCALHOST_ONLY=0; else unset ROS_LOCALHOST_ONLY; fi
export RCUTILS_CONSOLE_OUTPUT_FORMAT='[{severity}] [{time}] [{name}]: {message}'
bench_work_dir security_bench
stop_daemons() {
  local d
  for d in "$domain" $((domain + 1)); do
    ROS_DOMAIN_ID=$d timeout 60 ros2 daemon stop >/dev/null 2>&1 || true
  done
}
trap 'stop_daemons; bench_cleanup' EXIT

clients=(camera_driver lidar_driver diagnostics obstacle_detector localization path_planner)
cat > "$work/params.yaml" <<'EOF'
sleep_manager:
  ros__parameters:
    client_nodes: [camera_driver, lidar_driver, diagnostics, obstacle_detector, localization,
      path_planner]
    constraint_node_list: [obstacle_detector, localization, path_planner]
    constraint:
      obstacle_detector: [camera_driver, lidar_driver]
      localization: [lidar_driver]
      path_planner: [obstacle_detector, localization]
    resync_time: 3600
    wait_async_done: 30
EOF
us_now; t0=$now_us
ROS_DOMAIN_ID=$((domain + 1)) bash scripts/keystore.sh "$work/params.yaml" "$work/keystore" \
  >/dev/null 2>&1
us_now
keystore_ms=$(( (now_us - t0) / 1000 ))

# The environment of one mode ($1: secured or unsecured); $2 an enclave override for the CLI.
mode_env() {
  unset ROS_SECURITY_ENABLE ROS_SECURITY_STRATEGY ROS_SECURITY_KEYSTORE ROS_SECURITY_ENCLAVE_OVERRIDE
  export ROS_DOMAIN_ID="$domain"
  if [ "$1" = secured ]; then
    export ROS_DOMAIN_ID=$((domain + 1))
    export ROS_SECURITY_ENABLE=true ROS_SECURITY_STRATEGY=Enforce
    export ROS_SECURITY_KEYSTORE="$work/keystore"
    [ -z "${2:-}" ] || export ROS_SECURITY_ENCLAVE_OVERRIDE="$2"
  fi
}
enclave_args() { [ "$1" = secured ] && echo "--enclave $2" || true; }

# Milliseconds between the first line containing $2 and the first later line containing $3 in
# log $1, from the lines' own timestamps.
log_span_ms() {
  awk -v a="$2" -v b="$3" -v skip="${4:-0}" '
    function t(l) { sub(/^\[[A-Z]+\] \[/, "", l); sub(/\].*/, "", l); return l }
    index($0, a) && start == "" { if (skip-- > 0) next; start = t($0) }
    start != "" && index($0, b) { printf "%.0f", (t($0) - start) * 1000; exit }' "$1"
}
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

one_round() {  # $1 mode
  local mode=$1 i pid up n
  mode_env "$mode"
  pids=()
  for n in "${clients[@]}"; do
    # shellcheck disable=SC2046
    "$bin/demo_lifecycle_node" --ros-args -r __node:="$n" $(enclave_args "$mode" "/$n") \
      2>/dev/null & pids+=($!)
  done
  # The probe's daemon, in the "/" enclave as the probe would start it; it stays for the run.
  if [ "$(timeout 30 ros2 daemon status 2>/dev/null)" != "The daemon is running" ]; then
    timeout 60 setsid -w ros2 daemon start >/dev/null 2>&1 || true
  fi
  local deadline=$((SECONDS + 120))
  until [ "$(timeout 30 ros2 node list 2>/dev/null | grep -c -x -F -f <(printf '/%s\n' "${clients[@]}") || true)" -eq 6 ]; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "  $mode: clients not listed" >&2; return 1; }
    sleep 0.5
  done
  local log="$work/manager.$mode.log"
  # shellcheck disable=SC2046
  time_startup "$log" "$bin/sleep_manager" --ros-args --params-file "$work/params.yaml" \
    $(enclave_args "$mode" /sleep_manager)
  echo "$up_ms" >> "$work/$mode.startup"
  [ "$up_absent" -eq 0 ] || echo "  $mode: $up_absent clients seen absent" >&2
  # Once more, to run on: time_startup stops the manager it timed.
  # shellcheck disable=SC2046
  "$bin/sleep_manager" --ros-args --params-file "$work/params.yaml" \
    $(enclave_args "$mode" /sleep_manager) 2> "$log" & pid=$!
  until grep -q "sleep stages:" "$log"; do sleep 0.05; done
  mode_env "$mode" /operator
  for i in $(seq 1 "$wakes"); do
    us_now; up=$now_us
    timeout 120 ros2 lifecycle set /sleep_manager awake >/dev/null 2>&1
    us_now; echo $((now_us - up)) >> "$work/$mode.set"
    timeout 120 ros2 lifecycle set /sleep_manager sleep >/dev/null 2>&1
  done
  for i in $(seq 0 $((wakes - 1))); do
    log_span_ms "$log" "camera_driver Syncing target state: wake" "sync awake success" "$i" \
      >> "$work/$mode.wake"
    echo >> "$work/$mode.wake"
  done
  rss_kb "$pid" >> "$work/$mode.rss"
  rss_kb "${pids[0]}" >> "$work/$mode.client_rss"
  # How the manager ends on Ctrl-C: 0, or the status of a crash.
  local status=0
  kill -INT "$pid"
  wait "$pid" 2>/dev/null || status=$?
  echo "$status" >> "$work/$mode.end"
  stop_pids "${pids[@]}"
  pids=()
}

echo "== security_bench on $distro: ${#clients[@]} clients in 3 stages, $rounds rounds x $wakes wake-ups per mode"
echo "keystore.sh for the demo graph (9 enclaves): $keystore_ms ms"
for r in $(seq 1 "$rounds"); do
  for mode in unsecured secured; do
    one_round "$mode"
  done
  echo "  round $r done ($SECONDS s)"
done

stop_daemons

median_of() { grep -v '^$' "$1" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for mode in unsecured secured; do
  sed -i '/^$/d' "$work/$mode.wake"
  echo "== $mode"
  printf '  manager start-up (6 probes):      '; awk '{print $1 * 1000}' "$work/$mode.startup" | stats
  printf '  wake-up, manager side:            '; awk '{print $1 * 1000}' "$work/$mode.wake" | stats
  printf '  wake-up, ros2 lifecycle set:      '; stats < "$work/$mode.set"
  echo "  manager ends on SIGINT with status: $(sort -n "$work/$mode.end" | uniq -c |
    awk '{printf "%s%s x%s", (NR > 1 ? ", " : ""), $2, $1}')"
  echo "  manager RSS: median $(median_of "$work/$mode.rss") kB; a client's: median $(median_of "$work/$mode.client_rss") kB"
done
ratio() { awk -v a="$(median_of "$work/secured.$1")" -v b="$(median_of "$work/unsecured.$1")" \
  'BEGIN {printf "%.2f", a / b}'; }
stage() { awk -v m="$(median_of "$work/$1.wake")" 'BEGIN {printf "%.0f", m / 3}'; }
echo "== secured / unsecured (medians)"
echo "  start-up x$(ratio startup), wake-up x$(ratio wake) (manager side), x$(ratio set) (CLI)," \
  "manager RSS x$(ratio rss), client RSS x$(ratio client_rss)"
echo "  per stage: $(stage unsecured) ms unsecured, $(stage secured) ms secured"
echo "whole run: $SECONDS s"
