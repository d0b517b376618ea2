#!/bin/sh
# Makes docs/waveforms.png again: the README's READ in GTKWave under Xvfb,
# with docs/scsi-bus.gtkw as it opens (arbitration, selection, IDENTIFY,
# the READ(6) block, with the phase row). Needs gtkwave, xvfb-run and
# imagemagick.
#
#   docs/waveforms_screenshot.sh build/vyxdiag
set -eu
bin=$(realpath "$1")
docs=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vyx-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
printf '0\n\n2\n0,16,2\n0\n' |
  HOME="$work" XDG_DATA_HOME="$work" "$bin" --target 0:image=disk.img,size=1M,sync=50/8 \
    --vcd read.vcd >/dev/null || [ $? = 1 ]  # 1: the normal end
# The save file opens on the READ itself; it names the phase row's filter
# by its path from the project's folder.
ln -s "$docs" docs
xvfb-run -a -s "-screen 0 1400x700x24" sh -c \
  'gtkwave read.vcd docs/scsi-bus.gtkw >/dev/null 2>&1 & sleep 4; import -window root shot.png; kill $!'
cp shot.png "$docs/waveforms.png"
echo "wrote $docs/waveforms.png"
