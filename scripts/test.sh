#!/usr/bin/env bash
# Sets everything up, builds the tool and its tests and runs the whole test suite.
# An optional argument names the CMake preset: debug (the default), whose build runs under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, or tsan.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$project_dir"  # presets are read from the project folder
preset=${1:-debug}
bash "$project_dir/scripts/setup.sh" "$preset"
ctest --preset "$preset"
