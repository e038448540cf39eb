# Sourced by the packaging checks: the files that an install or the package must hold.

# Prints the expected files, one path a line without the leading slash, for an install under
# the prefix $1 with the udev rule in $2, shipping the programs named by the other arguments.
expected_files() {
    local prefix=${1#/} udev_rules_dir=${2#/}
    shift 2
    local program zsh_completions=zsh/vendor-completions
    [ "$prefix" = usr ] || zsh_completions=zsh/site-functions
    for program in "$@"; do
        echo "$prefix/bin/$program"
        echo "$prefix/share/man/man1/$program.1.gz"
    done
    echo "$prefix/share/applications/shifter-calibration.desktop"
    echo "$prefix/share/metainfo/io.github.drelvan.ShifterCalibration.metainfo.xml"
    echo "$prefix/share/icons/hicolor/64x64/apps/shifter-calibration.png"
    echo "$prefix/share/doc/shifter-calibration/copyright"
    echo "$prefix/share/doc/shifter-calibration/changelog.Debian.gz"
    echo "$prefix/share/bash-completion/completions/shifterctl"
    echo "$prefix/share/$zsh_completions/_shifterctl"
    echo "$prefix/share/fish/vendor_completions.d/shifterctl.fish"
    echo "$udev_rules_dir/60-shifter-adapter.rules"
}

# Reads the files present, one path a line, from standard input; names each expected file (the
# arguments) that is missing and each present file that is not expected, and fails if there is
# either. A file too many is a fault as well: the build installs the udev rule and the zsh
# completion twice, a local install's and the package's, and only one of each may land.
require_files() {
    local present expected missing unexpected
    present=$(sort -u)
    expected=$(printf '%s\n' "$@" | sort -u)
    missing=$(comm -13 <(echo "$present") <(echo "$expected"))
    unexpected=$(comm -23 <(echo "$present") <(echo "$expected"))
    if [ -n "$missing$unexpected" ]; then
        [ -z "$missing" ] || printf 'Missing: %s\n' $missing
        [ -z "$unexpected" ] || printf 'Not expected: %s\n' $unexpected
        printf 'Present:\n%s\n' "$present"
        return 1
    fi
    printf 'All %d expected files are in place, and no other.\n' $#
}
