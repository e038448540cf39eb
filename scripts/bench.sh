#!/usr/bin/env bash
# Sets everything up, builds the benchmarks under the release preset and runs them: the live view
# against a plain QCustomPlot curve and the report intake (offscreen), then the running program's
# CPU use with the simulated adapter streaming 1000 reports a second (on a virtual X display).
# --short runs each of them briefly and checks no figure, for CI.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$project_dir/scripts/setup.sh" release bench_live_view bench_program_cpu
bench_dir="$project_dir/build/release/bench"
status=0
QT_QPA_PLATFORM=offscreen "$bench_dir/bench_live_view" "$@" || status=$?
echo
xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24" \
  "$bench_dir/bench_program_cpu" "$@" || status=$?
exit $status
