#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds the package preset (release build,
# prefix /usr, udev rule in /usr/lib/udev/rules.d, no tests) and lets CPack pack it. The package
# lands in build/package/; its path is the last line printed.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$project_dir"  # presets are read from the project folder
bash "$project_dir/scripts/setup.sh" package
rm -f build/package/*.deb  # one package in the folder: the one just built
cpack --preset package
ls "$project_dir"/build/package/*.deb
