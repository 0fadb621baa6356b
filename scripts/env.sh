# Source this file: puts the built executables first on PATH, like sourcing a ROS 2 workspace.
_sleep_manager_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export PATH="${BUILD_DIR:-${_sleep_manager_root}/build}/bin:${PATH}"
export ROS_LOCALHOST_ONLY=1
unset _sleep_manager_root
