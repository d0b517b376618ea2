# The READ example of examples/scripts/ against a LUN of tgtd (Debian's
# user-space iSCSI target) behind our bus: the dump is the LUN's block 1,
# written into its backing file from outside.
. "$(dirname "$case_file")/../../iscsi/tgtd_case.sh"
ex="$(dirname "$case_file")/../../../examples/scripts"
mask="$mask;s|$ex|@EXAMPLES@|g"
printf 'block one of the LUN, written from outside' |
  dd of="$TGT/lun.img" bs=512 seek=1 conv=notrunc 2>/dev/null || fail "cannot write the LUN"
vyx --run-script "$ex/read.s" --target "0:iscsi=$URL" --dump buffer,512
got=$(awk '/^Dump of/ { on = 1; next } on && /^ *[0-9a-f]+: / { sub(/^ *[0-9a-f]+: /, ""); sub(/   .*/, ""); printf "%s", $0 }' "$WORK/stdout" | tr -d ' ')
want=$(od -An -v -tx1 -j 512 -N 512 "$TGT/lun.img" | tr -d ' \n')
[ "$got" = "$want" ] || fail "the dump is not block 1 of the LUN"
