#!/bin/sh
# The bus checker against hand-made dumps: the three in rules/ keep every
# rule, and each row below breaks one of them by a small edit (sed) of one
# of those dumps, which the checker must then report by the rule's name.
#
#   check_rules.sh VCD_BUS_CHECK
set -u

check=$1
rules=$(dirname "$0")/rules
. "$(dirname "$0")/../support/scratch.sh"
scratch_begin rules

bad=0
for base in async reset_timeout sync; do
  if ! "$check" "$rules/$base.vcd" >"$WORK/out"; then
    echo "rules/$base.vcd keeps every rule, but the checker says:" >&2
    cat "$WORK/out" >&2
    bad=1
  fi
done

# rule|dump|edit
while IFS='|' read -r rule base edit; do
  case $rule in '' | '#'*) continue ;; esac
  sed -e "$edit" "$rules/$base.vcd" >"$WORK/case.vcd"
  if cmp -s "$WORK/case.vcd" "$rules/$base.vcd"; then
    echo "$rule: the edit changes nothing in $base.vcd" >&2
    bad=1
  elif "$check" "$WORK/case.vcd" >"$WORK/out"; then
    echo "$rule: not reported on $base.vcd edited with $edit" >&2
    bad=1
  elif ! grep -q " $rule: " "$WORK/out"; then
    echo "$rule: $base.vcd edited with $edit gives instead:" >&2
    cat "$WORK/out" >&2
    bad=1
  fi
done <<'CASES'
# Arbitration 500 ns after the bus went free.
bus-free-delay|async|s/^#1000$/#500/
# SEL 2 us after arbitration began.
arbitration-delay|async|s/^#3400$/#3000/
# The ids 600 ns after SEL.
bus-clear-settle|async|s/^#4600$/#4000/
# MSG drops (COMMAND) at the instant ACK falls.
phase-change|async|/^#7880$/d
# REQ 120 ns after the phase lines changed.
req-settle|async|s/^#8280$/#8000/
# The target drives the status while the initiator still drives its byte.
data-contention|async|/^#10270$/,+9d
# I/O 380 ns earlier: the initiator lets the data lines go 470 ns after it.
data-release|async|s/^#10180$/#9800/
# REQ of the status byte with nobody driving the data lines.
undriven-data|async|/^#10525$/,+9d
# ACK falls before REQ in the second message-out byte.
interlock|async|/^#6355$/{n;s/0q/0a/};/^#6417$/{n;s/0a/0q/}
# The status byte 20 ns before its REQ.
setup|async|s/^#10525$/#10560/
# The status byte changes while REQ waits for ACK.
hold|async|s/^#10642$/#10600\n10\n&/
# ATN drops in the second byte of the SDTR message.
atn|async|/^#7261$/,+1d;s/^#6292$/#6261\n0A\n&/
# Even parity on IDENTIFY.
parity|async|/^#5987$/,+9s/^0P$/1P/
# RST held for 19 us.
reset-hold|reset_timeout|s/^#27000$/#20000/
# SEL released 100 us after the data lines of an unanswered selection.
selection-abort|reset_timeout|s/^#248090$/#148090/
# Synchronous REQ asserted for 70 ns.
sync-assertion|sync|s/^#8030$/#8050/
# Synchronous REQ negated for 60 ns.
sync-negation|sync|s/^#8320$/#8370/
# Synchronous REQ 170 ns after the last, under the agreed 200 ns.
sync-period|sync|s/^#8430$/#8400/
CASES
exit $bad
