# A real SCSI target: a LUN of tgtd (Debian's user-space iSCSI target) on a
# private port, as disk 0 behind our bus, offering synchronous transfer. One
# session runs every menu choice. Bytes put into the LUN's backing file from
# outside show in a Read (block 30000); Format unit, Prepare drive for DOS,
# the pattern (choice 8) and a Write of it to block 20000 follow, after which
# the pattern is in the backing file at byte 20000 * 512 and mtools reads the
# volume: label DOSREF_DISK, empty root directory. Two more runs with a bus
# trace give the same trace, and a Read disconnects as disconnect=2 asks.
command -v mdir >/dev/null 2>&1 || { echo "mtools not installed: skipped"; exit 77; }
. "$(dirname "$case_file")/../../iscsi/tgtd_case.sh"

printf 'written into the backing file from outside' |
  dd of="$TGT/lun.img" bs=512 seek=30000 conv=notrunc 2>/dev/null || fail "cannot write the LUN"

input_lines <<'IN'
0

1
0
2
0,30000,1
7
0
y
9
0
y
8
3
0,20000,1
4
0,8,24
5
0
6
0
10

11
0
IN
vyx --target "0:iscsi=$URL,sync=50/8"

# The pattern: FF FE ... 01 00 in the first 256 bytes of the block.
i=255
want=
while [ $i -ge 0 ]; do want="$want$(printf '%02x' $i)"; i=$((i - 1)); done
got=$(od -An -v -tx1 -j $((20000 * 512)) -N 256 "$TGT/lun.img" | tr -d ' \n')
[ "$got" = "$want" ] || fail "the pattern is not at block 20000 of the backing file: $got"

export MTOOLS_SKIP_CHECK=1
mlabel -s -i "$TGT/lun.img" :: >"$WORK/label" 2>&1 || fail "mlabel: $(cat "$WORK/label")"
grep -q 'Volume label is DOSREF_DISK' "$WORK/label" || fail "mlabel says: $(cat "$WORK/label")"
mdir -i "$TGT/lun.img" :: >"$WORK/dir" 2>&1 || fail "mdir: $(cat "$WORK/dir")"
grep -q 'No files' "$WORK/dir" || fail "root directory not empty: $(cat "$WORK/dir")"

# The same answers give the same bus trace, however long each round trip
# took: every command takes the same simulated time.
input '0\n\n2\n0,30000,1\n0\n'
vyx --target "0:iscsi=$URL,sync=50/8" --trace "$WORK/trace1"
vyx --target "0:iscsi=$URL,sync=50/8" --trace "$WORK/trace2"
cmp -s "$WORK/trace1" "$WORK/trace2" || fail "two runs gave different traces"
grep -q 'READ(6)' "$WORK/trace1" || fail "the trace shows no READ(6)"

# Disconnections are the bus side's: a Read of 10 blocks with disconnect=2
# disconnects twice and reselects, as on an image disk.
input '0\n\n2\n0,30000,10\n0\n'
vyx --target "0:iscsi=$URL,disconnect=2"
