# A read-only pass-through disk: Write and Format unit are refused here with
# CHECK CONDITION, DATA PROTECT (Request sense shows key 7), the target never
# sees them (its backing file keeps its bytes), and Mode sense shows the
# write-protect bit (byte 2 of the header: 90, tgtd's 10 with WP).
. "$(dirname "$case_file")/../../iscsi/tgtd_case.sh"

printf 'kept' | dd of="$TGT/lun.img" bs=512 seek=50 conv=notrunc 2>/dev/null || fail "cannot write the LUN"
input_lines <<'IN'
0

8
3
0,50,1
5
0
7
0
y
5
0
4
0,8,4
2
0,50,1
0
IN
vyx --target "0:iscsi=$URL,readonly,unit-attention=no"
[ "$(dd if="$TGT/lun.img" bs=512 skip=50 count=1 2>/dev/null | head -c 4)" = kept ] ||
  fail "the refused Write reached the target"
