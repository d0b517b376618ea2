#!/bin/sh
# The register trace of the default machine's start-up: the chip set-up
# writes each register in the order the start-up prescribes, with the values
# it prescribes, RST held for 1 ms and the bus left 300 ms to settle, all
# before the transfer table's address goes into DSA.
#
#   init_order.sh VYXDIAG port|window [ARG...]
#
# The second argument says how every access must have gone: through the I/O
# ports or through the memory window (the ARGs choose the machine).
set -u

bin=$1
via=$2
shift 2
. "$(dirname "$0")/../support/scratch.sh"
scratch_begin init

printf '0\n\n0\n' | "$bin" --trace "$WORK/trace" --trace-registers "$@" >/dev/null 2>"$WORK/stderr"
expect_quit $? "$WORK/stderr"

# Every access went the one way.
if grep ' REGISTER ' "$WORK/trace" | grep -v ", $via 0x" >"$WORK/other"; then
  echo "register accesses not through the $via:" >&2
  head -5 "$WORK/other" >&2
  exit 1
fi

# The writes up to the first one to DSA: "NAME VALUE", and their times.
awk '$3 == "REGISTER" && $4 == "write" {
       if ($5 == "DSA0") exit
       print $5, $8 > "'"$WORK/writes"'"
       print $5, $8, $1 > "'"$WORK/timed"'"
     }' "$WORK/trace"

cat >"$WORK/expected" <<'ORDER'
ISTAT 0x40,
ISTAT 0x00,
SCSI_CHIP_ID 0x07,
RESPONSE_ID 0x80,
SCNTL3 0x33,
SCSI_CTL1 0x08,
SCSI_CTL1 0x00,
CHIP_TEST0 0x80,
DMA_MODE 0x80,
SCSI_CTL0 0x0C,
SCSI_CHIP_ID 0x67,
SCSI_TEST2 0x02,
SEL_TIMEOUT 0x0F,
ORDER

if ! cmp -s "$WORK/expected" "$WORK/writes"; then
  echo "the start-up's register writes differ from the prescribed order:" >&2
  diff -u "$WORK/expected" "$WORK/writes" >&2
  exit 1
fi

# RST is held at least 1 ms; the targets get at least 300 ms after it.
if ! awk '$1 == "SCSI_CTL1" && $2 == "0x08," { on = $3 }
          $1 == "SCSI_CTL1" && $2 == "0x00," { off = $3 }
          $1 == "CHIP_TEST0" { next_step = $3 }
          END { exit !(off - on >= 0.001 && next_step - off >= 0.3) }' "$WORK/timed"; then
  echo "the bus reset is not held 1 ms, or not followed by 300 ms to settle:" >&2
  cat "$WORK/timed" >&2
  exit 1
fi
exit 0
