#!/usr/bin/env bash
# Sets everything up, builds the tool optimized and with debug information (the release preset),
# and starts it.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$project_dir/scripts/setup.sh" release shifter-calibration
program="$project_dir/build/release/shifter-calibration"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set)."
  echo "Start the tool on a virtual display instead:"
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' $program${*:+ $*}"
  exit 1
fi
exec "$program" "$@"
