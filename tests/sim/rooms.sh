#!/bin/sh
# Keeps the rooms of sim/ in their order: a room includes only itself and
# the rooms below it (text, then scsi, then bus, then disk and chip, which know
# nothing of each other, then observe, then asm; the machine at the root
# may include them all). And the program's modules include no file of
# sim/ at all.
#
#   rooms.sh SOURCE_DIR
set -u
cd "$1" || exit 1
failed=0
below() {
  case $1 in
    text) echo "text" ;;
    scsi) echo "text scsi" ;;
    bus) echo "text scsi bus" ;;
    disk) echo "text scsi bus disk" ;;
    chip) echo "text scsi bus chip" ;;
    observe) echo "text scsi bus disk chip observe" ;;
    asm) echo "text scsi bus disk chip observe asm" ;;
    *) echo "" ;;
  esac
}
for dir in sim/*/; do
  room=$(basename "$dir")
  allowed=$(below "$room")
  [ -n "$allowed" ] || { echo "sim/$room: a room this check does not know"; failed=$((failed + 1)); continue; }
  for f in "$dir"*; do
    for inc in $(sed -n 's/^#include "sim\/\([^"]*\)".*/\1/p' "$f"); do
      case $inc in
        */*) r=${inc%%/*} ;;
        *) r=root ;;
      esac
      case " $allowed " in
        *" $r "*) ;;
        *) echo "$f includes sim/$inc, of a room above it"; failed=$((failed + 1)) ;;
      esac
    done
  done
done
for f in $(find PCIEXP TOOLS COMMANDS PCI OS -name '*.cpp' -o -name '*.h'); do
  grep -q '^#include "sim/' "$f" && { echo "$f: the program includes sim/"; failed=$((failed + 1)); }
done
[ "$failed" -eq 0 ] && echo "every room includes only the rooms below it; the program no file of sim/"
[ "$failed" -eq 0 ]
