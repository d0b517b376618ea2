#!/bin/sh
# Installs vyxdiag as a user would and checks the result, from a build folder
# that has been built:
#   - cmake --install into a scratch DESTDIR, with the documentation beside
#     it; the installed binary runs the default session; its manual page renders without a warning (man -l,
#     groff -ww -z, lexgrog); its completion offers the options and keys;
#   - cpack -G DEB; dpkg -i on this machine; dpkg -L lists the copyright;
#     vyxdiag --version from the installed path; dpkg -r removes it all.
# Needs root for dpkg (CI is root).
#
#   ci_install.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vyx-install.XXXXXX")
installed=""
cleanup() {
  [ -z "$installed" ] || dpkg -r vyxdiag >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM
fail() {
  echo "ci_install: $*" >&2
  exit 1
}

stage="$scratch/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
bin="$stage/usr/bin/vyxdiag"
page="$stage/usr/share/man/man1/vyxdiag.1.gz"
completion="$stage/usr/share/bash-completion/completions/vyxdiag"
doc="$stage/usr/share/doc/vyxdiag"
for f in "$bin" "$page" "$completion" "$doc/copyright" "$doc/changelog.gz" "$doc/README.md" \
  "$doc/docs/trace.md" "$stage/usr/share/vyxdiag/sigrok/scsi/pd.py"; do
  [ -f "$f" ] || fail "not installed: $f"
done
[ ! -e "$doc/docs/waveforms_screenshot.sh" ] || fail "the screenshot script is installed"
for f in "$doc"/examples/scripts/*.s; do
  "$bin" --assemble "$f" >/dev/null || fail "the installed example $f does not assemble"
done
[ -f "$doc/examples/scripts/read.s" ] || fail "no example scripts installed"

# The default session, on a fresh default image: status 1 is its normal end.
mkdir -p "$scratch/home"
status=0
printf '0\n\n0\n' | HOME="$scratch/home" XDG_DATA_HOME= "$bin" >"$scratch/session.txt" 2>&1 ||
  status=$?
[ "$status" -eq 1 ] || fail "installed binary: exit $status on the default session"
grep -q '^end program$' "$scratch/session.txt" || fail "installed binary: no normal end"
[ -f "$scratch/home/.local/share/vyxdiag/disk0.img" ] || fail "no default image made"

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l failed"
[ -z "$warnings" ] || fail "man -l warns: $warnings"
sh "$here/check_man_page.sh" "$bin" "$page" || fail "manual page"
sh "$here/check_completion.sh" "$bin" "$completion" || fail "completion"
echo "ci_install: DESTDIR install, session, manual page and completion: clean"

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vyxdiag_*.deb)
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package declares no dependencies"
installed=yes
dpkg -i "$deb" >/dev/null
dpkg -L vyxdiag | grep -qx /usr/share/doc/vyxdiag/copyright || fail "dpkg -L lists no copyright"
version=$(/usr/bin/vyxdiag --version)
[ "$version" = "$("$bin" --version)" ] || fail "installed package says '$version'"
dpkg -r vyxdiag >/dev/null
installed=""
for f in /usr/bin/vyxdiag /usr/share/doc/vyxdiag /usr/share/man/man1/vyxdiag.1.gz \
  /usr/share/vyxdiag; do
  [ ! -e "$f" ] || fail "dpkg -r left $f"
done
echo "ci_install: $(basename "$deb") ($(dpkg-deb -f "$deb" Depends)): installed, ran, removed"
