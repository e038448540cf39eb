#!/usr/bin/env bash
# Sets everything up, builds the release preset and runs the live-view benchmark.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$project_dir/scripts/setup.sh" release
QT_QPA_PLATFORM=offscreen "$project_dir/build/release/bench/bench_live_view"
