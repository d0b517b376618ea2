#!/bin/sh
# Makes docs/waveforms.png again: the README's READ in GTKWave under Xvfb,
# zoomed on its first 4.4 us (arbitration, selection, IDENTIFY, the READ(6)
# block), with docs/scsi-bus.gtkw. Needs gtkwave, xvfb-run and imagemagick.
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
    --vcd read.vcd --trace read.trace >/dev/null || [ $? = 1 ]  # 1: the normal end
# The READ's arbitration, from the trace.
t0=$(awk '/ARBITRATION/ { t = $1 } /READ\(6\)/ { print t; exit }' read.trace | tr -d .)
t0=$(expr "$t0" + 0)
echo "gtkwave::setZoomRangeTimes $((t0 - 300)) $((t0 + 4100))" >zoom.tcl
xvfb-run -a -s "-screen 0 1400x700x24" sh -c \
  'gtkwave -S zoom.tcl read.vcd "$0" >/dev/null 2>&1 & sleep 4; import -window root shot.png; kill $!' \
  "$docs/scsi-bus.gtkw"
cp shot.png "$docs/waveforms.png"
echo "wrote $docs/waveforms.png"
