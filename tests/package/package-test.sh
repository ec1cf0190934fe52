#!/usr/bin/env bash
# Builds the .deb with CPack, unpacks it with dpkg-deb into a temporary root and tries it there:
# the control fields, the unpacked programs on the installed demo catalog, the desktop entry, the
# metainfo, the man pages, the icons and the bash completion.
# Usage: package-test.sh CPACK BUILD_DIR VERSION
set -euo pipefail

cpack="$1"
build="$2"
version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if ! "$@" >"$work/check.log" 2>&1; then
        fail "$what"
        cat "$work/check.log" >&2
    fi
}

# The home folder of whoever built the package, which no installed file may name.
builder_home="${HOME:-}"

started=$SECONDS
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
debs=("$work"/out/ostra_*.deb)
deb="${debs[0]}"
echo "built $(basename "$deb"), $(stat -c %s "$deb") bytes, in $((SECONDS - started)) s"

# The control file: what apt-get needs to install it on a clean machine.
[ "$(dpkg-deb -f "$deb" Package)" = ostra ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Section)" = electronics ] || fail "section"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version".* ]] || fail "version $(dpkg-deb -f "$deb" Version)"
[[ "$(dpkg-deb -f "$deb" Maintainer)" == *@* ]] || fail "maintainer"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6 libudev1 libqt6widgets6 libqt6network6 libsqlite3-0; do
    [[ "$depends" == *"$library "* || "$depends" == *"$library," || "$depends" == *"$library" ]] ||
        fail "Depends lacks $library (shared library dependencies): $depends"
done
[[ "$(dpkg-deb -f "$deb" Description)" == *"AVR"* ]] || fail "description"
# The package makes the serial ledger's folder for group ostra.
dpkg-deb -e "$deb" "$work/control"
grep -q "install -d -m 2770 -o root -g ostra /var/lib/ostra" "$work/control/postinst" ||
    fail "the postinst makes no ledger folder"
[ -x "$work/control/postinst" ] || fail "the postinst is not executable"

root="$work/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
for file in bin/ostra bin/ostra-cli bin/ostra-sim \
    share/ostra/demo/ostra.INI \
    share/applications/de.brelo.Ostra.desktop share/metainfo/de.brelo.Ostra.metainfo.xml \
    share/icons/hicolor/scalable/apps/de.brelo.Ostra.svg \
    share/man/man1/ostra.1.gz share/man/man1/ostra-cli.1.gz share/man/man1/ostra-sim.1.gz \
    share/bash-completion/completions/ostra-cli \
    share/doc/ostra/copyright share/doc/ostra/changelog.gz; do
    [ -f "$usr/$file" ] || fail "missing /usr/$file"
done
if [ -n "$(find "$root" -path "$usr" -prune -o -type f -print)" ]; then
    fail "files outside /usr: $(find "$root" -path "$usr" -prune -o -type f -print)"
fi

# The unpacked programs, with this test's own user folders: no catalog beside them and none of
# the user's, so the installed demo is found relative to the programs.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
    XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cli="$usr/bin/ostra-cli"

if grep -q -- '--version' <<<"$("$cli" --help)"; then
    check "ostra-cli --version" bash -c '"$1" --version | grep -qF "$2"' _ "$cli" "$version"
else
    # No --version yet: the tool must at least start and describe itself.
    check "ostra-cli --help" bash -c '"$1" --help | grep -q "^Usage: ostra-cli"' _ "$cli"
fi
check "ostra --help" bash -c '"$1" --help | grep -q "^Usage: ostra "' _ "$usr/bin/ostra"
check "ostra-sim --help" "$usr/bin/ostra-sim" --help

# Every firmware file and picture the demo names came along: the same tree as in the build.
"$build/bin/ostra-cli" catalog --production --catalog "$build/bin/ostra.INI" >"$work/expected"
if "$cli" catalog --production >"$work/catalog" 2>"$work/catalog.err"; then
    diff -u "$work/expected" "$work/catalog" >&2 || fail "the installed demo catalog differs"
else
    fail "ostra-cli catalog"
    cat "$work/catalog.err" >&2
fi

# The demo's one deliberate problem, and nothing else, in the installed catalog.
if "$cli" catalog --check >"$work/check" 2>&1; then
    fail "catalog --check found no problem in the demo"
fi
grep -q '\[ITEM_4\] Firmware: .*rt2_remote.hex does not exist' "$work/check" &&
    grep -q '^1 problem in 10 items of ' "$work/check" || {
    fail "catalog --check on the installed demo"
    cat "$work/check" >&2
}

if "$cli" program --item 1 --port SIM >"$work/program" 2>&1; then
    grep -qx "done without any problem." "$work/program" || fail "program: no end line"
    grep -q "^opening serial port SIM" "$work/program" || fail "program: not on SIM"
else
    fail "ostra-cli program --item 1 --port SIM"
    cat "$work/program" >&2
fi

# The desktop's view of the program.
check "desktop-file-validate" desktop-file-validate "$usr/share/applications/de.brelo.Ostra.desktop"
check "appstreamcli validate" appstreamcli validate --no-net \
    "$usr/share/metainfo/de.brelo.Ostra.metainfo.xml"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/de.brelo.Ostra.metainfo.xml" ||
    fail "the metainfo has no release entry for $version"
grep -qx "Exec=ostra" "$usr/share/applications/de.brelo.Ostra.desktop" || fail "desktop Exec"

for program in ostra ostra-cli ostra-sim; do
    page="$usr/share/man/man1/$program.1.gz"
    grep -qi "^\.TH \"*$program\"* \"*1" <<<"$(gzip -dc "$page")" || fail "man page of $program"
done
# ostra-cli's manual has every command with its own options, and names the user's folders by
# their variables rather than the build machine's home.
manual="$(gzip -dc "$usr/share/man/man1/ostra-cli.1.gz")"
for text in 'ostra\-cli catalog' '\-\-check' 'ostra\-cli verify' '\-q,\-\-quiet' \
    'ostra\-cli installed' '$XDG_STATE_HOME/ostra/runs.jsonl' 'ostra\-cli serials settle' \
    '\-\-reason TEXT' 'OSTRA_LEDGER'; do
    grep -qF -- "$text" <<<"$manual" || fail "the manual of ostra-cli lacks $text"
done
if [ -n "$builder_home" ] && [ "$builder_home" != / ] &&
    grep -qF -- "$builder_home/" <<<"$manual"; then
    fail "the manual of ostra-cli names the build machine's home $builder_home"
fi

# Each rendered icon has the size its folder names (PNG width and height at bytes 16 to 23).
icons=0
for png in "$usr"/share/icons/hicolor/*x*/apps/de.brelo.Ostra.png; do
    size="$(basename "$(dirname "$(dirname "$png")")")"
    read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
    width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
    height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
    [ "${width}x${height}" = "$size" ] || fail "icon $png is ${width}x${height}"
    icons=$((icons + 1))
done
[ "$icons" -ge 6 ] || fail "only $icons PNG icons"

# The completion offers the tool's commands, and a command's options.
completion="$usr/share/bash-completion/completions/ostra-cli"
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ostra_cli;
             printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
# (Captured first: grep -q ends early, and pipefail would count that against the writer.)
offered="$(complete_words "$cli" "")"
grep -qx program <<<"$offered" || fail "completion of the commands: $offered"
offered="$(complete_words "$cli" program --it)"
grep -qx -- --item <<<"$offered" || fail "completion of program's options: $offered"
offered="$(complete_words "$cli" catalog --ch)"
grep -qx -- --check <<<"$offered" || fail "completion of catalog's options: $offered"
offered="$(complete_words "$cli" check --port S)"
grep -qx SIM <<<"$offered" || fail "completion of a port: $offered"
offered="$(complete_words "$cli" serials s)"
grep -qx settle <<<"$offered" || fail "completion of serials' subcommands: $offered"
offered="$(complete_words "$cli" serials settle 12 --re)"
grep -qx -- --reason <<<"$offered" || fail "completion of serials settle's options: $offered"
offered="$(complete_words "$cli" program --eeprom)"
grep -qx -- --eeprom-from <<<"$offered" || fail "completion of --eeprom-from: $offered"
mkdir -p "$XDG_DATA_HOME/ostra/eeprom-backups"
touch "$XDG_DATA_HOME/ostra/eeprom-backups/ATmega644P-20260101-000000.000-SIM.eep.hex"
offered="$(complete_words "$cli" program --eeprom-from "$XDG_DATA_HOME/ostra/eeprom-backups/AT")"
grep -qx -- "$XDG_DATA_HOME/ostra/eeprom-backups/ATmega644P-20260101-000000.000-SIM.eep.hex" \
    <<<"$offered" || fail "completion of a backup: $offered"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks of the package failed" >&2
    exit 1
fi
echo "package checks passed in $((SECONDS - started)) s"
