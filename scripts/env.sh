# Source this file: puts the built executables first on PATH, like sourcing a ROS 2 workspace.
_sleep_manager_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The build root of scripts/build_root.sh.
export PATH="${BUILD_DIR:-${SLEEP_MANAGER_BUILD_ROOT:-${_sleep_manager_root}-build}/build}/bin:${PATH}"
export ROS_LOCALHOST_ONLY=1
unset _sleep_manager_root
