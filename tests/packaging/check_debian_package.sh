#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh, lets lintian judge it (any error fails, the
# warnings are printed) and checks that it holds every file and no other, its library
# dependencies and the scripts that tell udev about the rule. Arguments: the project folder, the
# programs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/expected_files.sh"
project_dir=$1
shift

bash "$project_dir/scripts/package.sh"
deb=$(ls "$project_dir"/build/package/*.deb)

echo "== lintian $deb"
lintian --fail-on error "$deb"

echo "== files"
mapfile -t expected < <(expected_files /usr /usr/lib/udev/rules.d "$@")
dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $6 }' \
    | require_files "${expected[@]}"

echo "== dependencies found by dpkg-shlibdeps"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
for library in libqt6widgets6 libhidapi-hidraw0 libqcustomplot; do
    grep -q "$library" <<<"$depends" || { echo "Depends names no $library"; exit 1; }
done

echo "== maintainer scripts"
for script in postinst postrm; do
    dpkg-deb -I "$deb" "$script" | grep -q 'udevadm control --reload-rules' \
        || { echo "$script does not reload the udev rules"; exit 1; }
done
echo "postinst and postrm reload the udev rules."
