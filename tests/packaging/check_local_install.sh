#!/usr/bin/env bash
# `cmake --install` of a build tree into a scratch root puts every file in its place, and no
# other file: not the package's copies of the udev rule and the zsh completion.
# Arguments: the build tree, the udev rules folder it was configured with, the programs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/expected_files.sh"
build_dir=$1 udev_rules_dir=$2
shift 2

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build_dir" --prefix /usr/local
mapfile -t expected < <(expected_files /usr/local "$udev_rules_dir" "$@")
(cd "$root" && find . -type f | sed 's|^\./||') | require_files "${expected[@]}"
