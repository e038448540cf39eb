#!/usr/bin/env bash
# Sets everything up, builds the live-view benchmark under the release preset and runs it.
# Arguments go to the benchmark (--short: a few ticks per size, no figure checked).
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$project_dir/scripts/setup.sh" release bench_live_view
QT_QPA_PLATFORM=offscreen "$project_dir/build/release/bench/bench_live_view" "$@"
