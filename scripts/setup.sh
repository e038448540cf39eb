#!/usr/bin/env bash
# Installs the missing Debian packages (scripts/install-packages.sh; the fuzz preset's compiler
# too), then configures and builds the given CMake preset (default: debug): all of it, or only the
# targets named after it. Called by run.sh, test.sh, bench.sh and the others; safe to run again.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$project_dir"  # presets are read from the project folder

build_preset() {
  local preset=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "${targets[@]}"
}

preset=${1:-debug}
groups=()
[ "$preset" != fuzz ] || groups=(fuzz)
bash "$project_dir/scripts/install-packages.sh" "${groups[@]}"
build_preset "$preset" "${@:2}"
