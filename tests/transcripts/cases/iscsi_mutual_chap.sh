# Mutual CHAP: the target must prove itself with its own account. With the
# right target password the login succeeds and a Read shows what was put in
# the LUN's backing file; a wrong target password, a target with no account
# of its own, and half of the target's credential (in the URL or in
# libiscsi's environment variables) or the target's without ours are each
# refused at start-up with one line and exit status 2. Neither password
# shows anywhere, nor in the bus trace.
. "$(dirname "$case_file")/../../iscsi/tgtd_case.sh"

printf 'proved both ways' |
  dd of="$TGT/lun.img" bs=512 seek=5 conv=notrunc 2>/dev/null || fail "cannot write the LUN"
ctl=$(cat "$TGT/ctl")
account() {
  tgtadm -C "$ctl" --lld iscsi --op new --mode account --user "$1" --password "$2" &&
    tgtadm -C "$ctl" --lld iscsi --op bind --mode account --tid 1 --user "$1" ${3:+"$3"} ||
    fail "tgtadm could not set up the account $1"
}
account alice 'In1tSekr1t'
ours=$(echo "$URL" | sed "s|iscsi://|iscsi://alice%In1tSekr1t@|")
theirs='?target_user=tgtd&target_password=Targ3tSekr1t'

input '0\n\n0\n'
# Asked of a target that has no account to prove itself with.
vyx --target "0:iscsi=$ours$theirs"
account tgtd 'Targ3tSekr1t' --outgoing
input '0\n\n2\n0,5,1\n0\n'
vyx --target "0:iscsi=$ours$theirs,unit-attention=no" --trace "$WORK/trace"
input '0\n\n0\n'
vyx --target "0:iscsi=$ours?target_user=tgtd&target_password=Wr0ngSekr1t"
vyx --target "0:iscsi=$ours?target_user=tgtd"
vyx --target "0:iscsi=$ours?target_password=Targ3tSekr1t"
vyx --target "0:iscsi=$URL$theirs"
vyx --target "0:iscsi=$ours?Target_User=tgtd&Target_Password=Targ3tSekr1t"
# The same from the environment, off the command line.
export LIBISCSI_CHAP_TARGET_USERNAME=tgtd LIBISCSI_CHAP_TARGET_PASSWORD=Wr0ngSekr1t
vyx --target "0:iscsi=$ours"
unset LIBISCSI_CHAP_TARGET_PASSWORD
vyx --target "0:iscsi=$ours"
unset LIBISCSI_CHAP_TARGET_USERNAME

# (The transcript's own "=== vyxdiag ARGS" lines hold them, as typed.)
grep -v '^=== vyxdiag ' "$WORK/transcript" | cat - "$WORK/trace" | grep -q 'Sekr1t' &&
  fail "a password was shown"
grep -q 'proved both ways' "$WORK/transcript" || fail "the Read did not show the LUN's bytes"
