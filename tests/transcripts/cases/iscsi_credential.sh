# A LUN that asks for CHAP: the right user and password in the URL log in
# (the probe finds the target), as they do from libiscsi's environment
# variables; a wrong password is refused at start-up with
# one line and exit status 2, and neither password shows anywhere: not in
# the messages, not in the bus trace.
. "$(dirname "$case_file")/../../iscsi/tgtd_case.sh"

ctl=$(cat "$TGT/ctl")
tgtadm -C "$ctl" --lld iscsi --op new --mode account --user alice --password 'Sekr1t,pw' &&
  tgtadm -C "$ctl" --lld iscsi --op bind --mode account --tid 1 --user alice ||
  fail "tgtadm could not set up the CHAP account"
with_user() {
  echo "$URL" | sed "s|iscsi://|iscsi://alice%$1@|"
}

input '0\n\n0\n'
vyx --target "0:iscsi=$(with_user 'Sekr1t,,pw'),unit-attention=no" --trace "$WORK/trace"
vyx --target "0:iscsi=$(with_user 'Wr0ng,,pw')"
# The credential from the environment instead, off the command line.
export LIBISCSI_CHAP_USERNAME=alice LIBISCSI_CHAP_PASSWORD='Sekr1t,pw'
vyx --target "0:iscsi=$URL,unit-attention=no"
unset LIBISCSI_CHAP_USERNAME LIBISCSI_CHAP_PASSWORD
# A refused option shows no credential either.
vyx --target "0:iscsi=$(with_user 'Sekr1t,,pw'),colour=blue"

# (The transcript's own "=== vyxdiag ARGS" lines hold them, as typed.)
grep -v '^=== vyxdiag ' "$WORK/transcript" | cat - "$WORK/trace" | grep -q 'Sekr1t\|Wr0ng' &&
  fail "a password was shown"
grep -q 'INQUIRY' "$WORK/trace" || fail "the trace shows no INQUIRY"
