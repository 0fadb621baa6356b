#!/usr/bin/env bash
# Regenerates the demo's plan picture, docs/demo_plan.dot and docs/demo_plan.svg, from the demo's
# parameter file with check_plan (built into build/ of the build root, scripts/build_root.sh, when it is not there; CHECK_PLAN=path uses
# another). The check_plan test compares docs/demo_plan.dot with the tool's output.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/build_root.sh
check_plan="${CHECK_PLAN:-${BUILD_DIR:-$build_root/build}/bin/check_plan}"
if [ -z "${CHECK_PLAN:-}" ]; then
  bash scripts/build.sh check_plan > /dev/null
fi
mkdir -p docs
"$check_plan" --params-file demo/demo_params.yaml --dot docs/demo_plan.dot --svg docs/demo_plan.svg
echo "demo_plan.sh: wrote docs/demo_plan.dot and docs/demo_plan.svg"
