#!/usr/bin/env bash
# Sets up the machine, builds and runs every test: the stand-in suite always; where a real ROS 2
# Humble is installed (sourced, or in /opt/ros/humble) also the package built with colcon against
# it (build-humble/; every tree in the build root of scripts/build_root.sh, outside the checkout)
# and the interop tests; where a real ROS 2 Jazzy is (sourced, named in
# SLEEP_MANAGER_JAZZY_SETUP, or in /opt/ros/jazzy) the package built and tested against it
# (build-jazzy/), its security tests (label security: the graph under SROS2, in a network
# namespace of their own) among them; as root, the multi-host tests (label multihost: hosts as
# network namespaces, scripts/multihost.sh). Prints one summary line per mode.
# Arguments go to the stand-in suite's ctest. HUMBLE=0 leaves the real-Humble modes out, JAZZY=0
# the real-Jazzy one, MULTIHOST=0 the multi-host tests, OVERLAP=0 runs no test phase during a
# real build.
set -euo pipefail
cd "$(dirname "$0")/.."

# The setup.bash of a distribution: named in $2, else the sourced one, else /opt/ros/<distro>.
find_setup() {
  local distro="$1" named="$2"
  if [ -n "$named" ]; then
    echo "$named"
  elif [ "${ROS_DISTRO:-}" = "$distro" ] && [ -n "${AMENT_PREFIX_PATH:-}" ]; then
    # The underlay comes last in the path.
    local prefix found=""
    for prefix in ${AMENT_PREFIX_PATH//:/ }; do
      [ -f "$prefix/setup.bash" ] && found="$prefix/setup.bash"
    done
    echo "$found"
  elif [ -f "/opt/ros/$distro/setup.bash" ]; then
    echo "/opt/ros/$distro/setup.bash"
  fi
}
find_humble_setup() { find_setup humble "${SLEEP_MANAGER_HUMBLE_SETUP:-}"; }
find_jazzy_setup() { find_setup jazzy "${SLEEP_MANAGER_JAZZY_SETUP:-}"; }

# The stand-in must not see a sourced ROS 2: CMake would pick it, and its libraries would be
# loaded into the stand-in's processes. Start again in a clean environment.
if [ -z "${_SLEEP_MANAGER_CLEAN_ENV:-}" ] && [ -n "${AMENT_PREFIX_PATH:-}${ROS_DISTRO:-}" ]; then
  keep=()
  for var in SANITIZE BUILD_DIR SLEEP_MANAGER_BUILD_ROOT BUILD_TYPE JOBS TEST_JOBS HUMBLE JAZZY MULTIHOST OVERLAP TMPDIR; do
    [ -n "${!var:-}" ] && keep+=("$var=${!var}")
  done
  exec env -i HOME="$HOME" LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    _SLEEP_MANAGER_CLEAN_ENV=1 SLEEP_MANAGER_HUMBLE_SETUP="$(find_humble_setup)" \
    SLEEP_MANAGER_JAZZY_SETUP="$(find_jazzy_setup)" "${keep[@]}" bash "$0" "$@"
fi
humble_setup="$(find_humble_setup)"
if [ "${HUMBLE:-1}" = 0 ] || [ -n "${SANITIZE:-}" ]; then
  humble_setup=""
fi
export SLEEP_MANAGER_HUMBLE_SETUP="${humble_setup:-none}"
jazzy_setup="$(find_jazzy_setup)"
if [ "${JAZZY:-1}" = 0 ] || [ -n "${SANITIZE:-}" ]; then
  jazzy_setup=""
fi

source scripts/build_root.sh
sanitize="${SANITIZE:-}"
build_dir="${BUILD_DIR:-$build_root/build${sanitize:+-$sanitize}}"
jobs="${TEST_JOBS:-8}"
# One line per phase with the time since the start; not "test.sh: ", which the summary keeps.
phase() { printf '\n== test.sh [%d:%02d] %s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$*"; }

standin="stand-in mode${sanitize:+ (SANITIZE=$sanitize)}"
modes=""
[ -z "$humble_setup" ] || modes+=", then real Humble mode ($humble_setup) and interop"
if [ -n "$jazzy_setup" ]; then
  if [ -n "$modes" ]; then modes+=","; else modes=", then"; fi
  modes+=" real Jazzy mode ($jazzy_setup)"
fi
phase "modes: $standin${modes:- only}"
phase "setup: Debian packages (installs the missing ones)"
bash scripts/setup.sh
phase "$standin: build every test and benchmark into $build_dir/"
# The benchmarks too, so that they keep building.
BUILD_BENCHMARKS=ON bash scripts/build.sh
# Each part writes its summary lines to a file of its own, so that parts run in the background
# too; they are printed in this order at the end.
summary_parts=(lint standin humble interop jazzy multihost)
summary_dir="$build_dir/test-summary"
rm -rf "$summary_dir"
mkdir -p "$summary_dir"
summarize() {  # part, lines
  local part="$1"
  shift
  printf '%s\n' "$@" >> "$summary_dir/$part"
}
failed() { : > "$summary_dir/failed"; }

# "N% tests passed, F tests failed out of T" -> "P/T passed"
ctest_figure() {
  sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$1" |
    tail -n 1 | { read -r bad all && echo "$((all - bad))/$all passed" || echo "no result"; }
}

run_logged() {  # log file, command...: shows the output and keeps a copy
  local log="$1"
  shift
  local rc=0
  "$@" 2>&1 | tee "$log" || rc=$?
  return "$rc"
}

# Test phases that mostly wait on processes and timers leave much of the cores idle: a real
# build runs beside them at the lowest priority, so that the tests keep the cores they need
# (the Humble build beside the stand-in suite, the Jazzy build beside the Humble suite and the
# interop tests). A real suite never runs beside another suite, as its ros2 CLI calls are slow
# enough under load. OVERLAP=0 runs every phase one after the other.
overlap="${OVERLAP:-1}"
build_niceness=19
background_pid=""
background_name=""
background_log=""
in_background() {  # name, log file, command...: output to the log only
  background_name="$1"
  background_log="$2"
  shift 2
  phase "$background_name: in the background, output in $background_log"
  "$@" > "$background_log" 2>&1 &
  background_pid=$!
}
await_background() {  # shows the background phase's output once it has finished
  [ -n "$background_pid" ] || return 0
  local rc=0
  wait "$background_pid" || rc=$?
  phase "$background_name: finished (exit $rc); its output:"
  cat "$background_log"
  background_pid=""
}

lint() {  # niceness
  phase "lint: scripts/lint.sh"
  local rc=0
  run_logged "$build_dir/lint.log" nice -n "${1:-0}" bash scripts/lint.sh || rc=$?
  local figure
  figure="$(sed -n 's/^lint: //p' "$build_dir/lint.log" | tail -n 1)"
  summarize lint "lint: ${figure:-no result}"
  [ "$rc" -eq 0 ] || failed
}

standin_suite() {  # ctest arguments
  phase "$standin: suite (ctest -LE 'interop|multihost' -j $jobs in $build_dir/)"
  # Tests mostly wait on processes and timers, so they run well above the core count. The
  # multi-host tests run on their own below, in namespaces of their own.
  local start=$SECONDS rc=0
  # shellcheck disable=SC2016
  run_logged "$build_dir/standin-tests.log" \
    bash -c 'cd "$1" && shift && ROS_LOCALHOST_ONLY=1 ctest --output-on-failure -LE "interop|multihost" "$@"' \
    bash "$build_dir" -j "$jobs" "$@" || rc=$?
  summarize standin \
    "stand-in suite: $(ctest_figure "$build_dir/standin-tests.log") in $((SECONDS - start)) s"
  [ "$rc" -eq 0 ] || failed
}

# colcon build and test against one real distribution, in build-<distro>/ (scripts/humble.sh);
# one summary line, its time from the start of the build. Arguments: Humble or Jazzy, its
# setup.bash; for the build, a niceness (a build beside tests takes only what they leave).
real_build() {
  local name="$1" setup="$2" niceness="${3:-0}"
  local ws="$build_root/build-${name,,}" rc=0 unity=OFF
  phase "real $name mode: colcon build in $ws/ (every test)"
  echo "$SECONDS" > "$summary_dir/${name,,}-start"
  mkdir -p "$ws"
  # Humble's tree builds the core file by file, which checks each file's includes.
  [ "$name" = Humble ] || [ -z "$humble_setup" ] || unity=ON
  run_logged "$ws/build.log" env CORE_UNITY_BUILD="$unity" nice -n "$niceness" \
    bash scripts/humble.sh "$setup" build || rc=$?
  echo "$rc" > "$summary_dir/${name,,}-built"
  return "$rc"
}
real_test() {
  local name="$1" setup="$2"
  local ws="$build_root/build-${name,,}" rc=0 start built
  start="$(cat "$summary_dir/${name,,}-start")"
  built="$(cat "$summary_dir/${name,,}-built" 2> /dev/null || echo 1)"
  if [ "$built" -eq 0 ]; then
    phase "real $name mode: colcon test in $ws/"
    run_logged "$ws/tests.log" bash scripts/humble.sh "$setup" test || rc=$?
  else
    rc=1
    : > "$ws/tests.log"
  fi
  local figure
  figure="$(sed -n 's/^Summary: \([0-9]*\) tests\{0,1\}, \([0-9]*\) errors\{0,1\}, \([0-9]*\) failures\{0,1\}, \([0-9]*\) skipped$/\1 \2 \3 \4/p' \
    "$ws/tests.log" | tail -n 1 |
    { read -r all errors failures skipped &&
      echo "$((all - errors - failures - skipped))/$all passed" || echo "no result"; })"
  summarize "${name,,}" \
    "real $name suite (colcon, $setup): $figure in $((SECONDS - start)) s" \
    "real $name security tests (label security, part of the suite): $(security_figure \
      "$ws/log/latest_test/sleep_manager/stdout_stderr.log")"
  [ "$rc" -eq 0 ] || failed
}

# The verdicts ctest gave the test binaries of test/security/ in the log of a colcon test:
# "P/T passed", with the skipped and failed ones named.
security_figure() {
  local log="$1" src name verdict all=0 passed=0 others=()
  for src in test/security/*_test.cpp; do
    name="$(basename "$src" .cpp)"
    all=$((all + 1))
    verdict="$(sed -n "s/^.*Test *#[0-9]*: $name \.* *\(\**[A-Za-z]*\).*$/\1/p" "$log" 2>/dev/null |
      tail -n 1)"
    case "$verdict" in
      Passed) passed=$((passed + 1)) ;;
      "") others+=("$name: not run") ;;
      *) others+=("$name: ${verdict//\*/}") ;;
    esac
  done
  echo "$passed/$all passed${others[*]:+ (${others[*]})}"
}

interop() {
  phase "interop: stand-in and real Humble processes in one graph (ctest -L interop)"
  local start=$SECONDS rc=0
  # shellcheck disable=SC2016
  run_logged "$build_dir/interop-tests.log" \
    bash -c 'cd "$1" && ctest --output-on-failure -L interop -j 2' bash "$build_dir" || rc=$?
  summarize interop \
    "interop tests: $(ctest_figure "$build_dir/interop-tests.log") in $((SECONDS - start)) s"
  [ "$rc" -eq 0 ] || failed
}

# Hosts as network namespaces need root; the tests' own processes stay in a network namespace of
# their own too (unshare -n), apart from anything else on the machine. Real Humble's build runs
# its own copies of them with real processes.
multihost_why=""
if [ "${MULTIHOST:-1}" = 0 ]; then
  multihost_why="MULTIHOST=0"
elif [ -n "$sanitize" ]; then
  multihost_why="a sanitizer run"
else
  multihost_why="$(bash scripts/multihost.sh check)" || true
fi
# One tree's multi-host tests. Arguments: the tree, the setup.bash of the distribution it was
# built against (none for the stand-in's).
multihost_tree() {
  [ -z "$multihost_why" ] || return 0
  local tree="$1" setup="$2" start=$SECONDS rc=0
  phase "multi-host tests (ctest -L multihost -j 2, hosts as network namespaces) in $tree"
  # shellcheck disable=SC2016
  run_logged "$build_dir/multihost-tests.$(basename "$tree").log" \
    unshare -n bash -c 'set -e; ip link set lo up; if [ -n "$2" ]; then set +u; source "$2"; fi
      cd "$1" && ctest --output-on-failure -L multihost -j 2' bash "$tree" "$setup" || rc=$?
  echo "$((SECONDS - start)) $build_dir/multihost-tests.$(basename "$tree").log" \
    >> "$summary_dir/multihost-runs"
  [ "$rc" -eq 0 ] || failed
}
# One figure over the trees, and their time together.
multihost_summary() {
  if [ -n "$multihost_why" ]; then
    summarize multihost "multihost tests: skipped ($multihost_why)"
    return 0
  fi
  local runs="$summary_dir/multihost-runs" seconds log figure all=0
  : > "$build_dir/multihost-tests.log"
  [ -f "$runs" ] || : > "$runs"
  while read -r seconds log; do
    all=$((all + seconds))
    cat "$log" >> "$build_dir/multihost-tests.log"
  done < "$runs"
  figure="$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' \
    "$build_dir/multihost-tests.log" |
    awk '{bad += $1; all += $2} END {if (NR) print all - bad "/" all " passed"; else print "no result"}')"
  summarize multihost "multihost tests: $figure in $all s"
}

# The parts that run in the background while a real build keeps the cores busy.
standin_tests() {  # ctest arguments
  standin_suite "$@"
  multihost_tree "$build_dir" ""
}
humble_tree="$build_root/build-humble/build/sleep_manager"
humble_extra_tests() {
  interop
  [ ! -d "$humble_tree" ] || multihost_tree "$humble_tree" "$humble_setup"
}

# Lint keeps the cores busy for half a minute: where the last suite runs after the others, it
# runs beside that suite at the lowest priority, else first.
lint_last=0
[ "$overlap" = 0 ] || [ -z "$humble_setup" ] || [ -z "$jazzy_setup" ] || lint_last=1
[ "$lint_last" = 1 ] || lint 0
if [ -n "$humble_setup" ] && [ "$overlap" = 1 ]; then
  in_background "$standin: suite and multi-host tests" "$build_dir/standin-tests.out" \
    standin_tests "$@"
  real_build Humble "$humble_setup" "$build_niceness" || true
  await_background
else
  standin_tests "$@"
  [ -z "$humble_setup" ] || real_build Humble "$humble_setup" || true
fi

if [ -z "$humble_setup" ]; then
  summarize humble "real Humble suite: skipped (no real ROS 2 Humble: source it or install it in /opt/ros/humble)"
  if [ -n "$jazzy_setup" ]; then
    summarize interop "interop tests: skipped (no real ROS 2 Humble; they are Humble-only: the stand-in speaks Humble's ros_discovery_info layout, not Jazzy's)"
  else
    summarize interop "interop tests: skipped (no real ROS 2 Humble)"
  fi
else
  if [ -n "$jazzy_setup" ] && [ "$overlap" = 1 ]; then
    in_background "real Jazzy mode: colcon build" "$build_dir/jazzy-build.out" \
      real_build Jazzy "$jazzy_setup" "$build_niceness"
  fi
  real_test Humble "$humble_setup"
fi

# The interop tests run in this network namespace, where no other suite runs meanwhile.
if [ -z "$jazzy_setup" ]; then
  summarize jazzy "real Jazzy suite: skipped (no real ROS 2 Jazzy: source it, name its setup.bash in SLEEP_MANAGER_JAZZY_SETUP or install it in /opt/ros/jazzy)"
  [ -z "$humble_setup" ] || humble_extra_tests
else
  if [ -n "$humble_setup" ] && [ "$overlap" = 1 ]; then
    humble_extra_tests
    await_background
  else
    [ -z "$humble_setup" ] || humble_extra_tests
    real_build Jazzy "$jazzy_setup" || true
  fi
  [ "$lint_last" = 0 ] || in_background lint "$build_dir/lint.out" lint "$build_niceness"
  real_test Jazzy "$jazzy_setup"
  await_background
fi
multihost_summary

echo
for part in "${summary_parts[@]}"; do
  [ ! -f "$summary_dir/$part" ] || sed 's/^/test.sh: /' "$summary_dir/$part"
done
[ ! -f "$summary_dir/failed" ]
