#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds the release tree (hardened, no
# tests) and lets CPack pack it under the prefix /usr, with the udev rule in
# /usr/lib/udev/rules.d (the tree's own `cmake --install` keeps /usr/local and /etc/udev/rules.d;
# see packaging/CMakeLists.txt). The package lands in build/package/; its path is the last line
# printed.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$project_dir"  # presets are read from the project folder
bash "$project_dir/scripts/install-packages.sh" package
bash "$project_dir/scripts/setup.sh" release
rm -f build/package/*.deb  # one package in the folder: the one just built
cpack --preset package -B "$project_dir/build/package"
ls "$project_dir"/build/package/*.deb
