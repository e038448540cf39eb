#!/usr/bin/env bash
# Installs the missing Debian packages of scripts/packages.txt: those that the tool and its test
# suite need, and those of the groups named as arguments (package, screenshot, format, fuzz,
# kernel-hid). Safe to run again: nothing is fetched when nothing is missing.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The packages of the first group and of the named groups.
wanted_packages() {
  awk -v groups=" $* " '
    /^[[:space:]]*(#|$)/ { next }
    /^\[.*\]$/ { group = substr($0, 2, length($0) - 2); next }
    group == "" || index(groups, " " group " ") { print $1 }
  ' "$project_dir/scripts/packages.txt"
}

missing=()
for package in $(wanted_packages "$@"); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends \
  "${missing[@]}"
