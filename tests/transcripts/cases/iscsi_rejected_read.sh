# A real target that rejects a command moves no data. Target 1 drives a bus
# reset during a Read, which becomes a LUN reset on tgtd; tgtd then answers
# the next Read of target 0 with its unit attention, after filling the data
# with whatever its buffer held. The bus shows CHECK CONDITION without DATA
# IN, and the Read dump is the pattern put in the buffer before (choice 8),
# none of the target's bytes. Mode sense with length 0 then answers GOOD
# without reaching tgtd (which dies of it), and tgtd still writes and reads.
. "$(dirname "$case_file")/../../iscsi/tgtd_case.sh"

input '0\n\n2\n1,0,1\n8\n2\n0,0,1\n4\n0,63,0\n3\n0,50,1\n2\n0,50,1\n0\n'
vyx --target "0:iscsi=$URL" --target 1:size=1M,fault=reset:read --trace "$WORK/trace"

# The first Read of target 0 after the reset: status at once, no data phase.
after=$(awk '/BUS RESET driven by target 1/ { reset = 1 } reset && /COMMAND 08 / { getline; print; exit }' "$WORK/trace")
case $after in
  *"STATUS 02  CHECK CONDITION"*) ;;
  *) fail "after the reset, the Read of target 0 shows: $after" ;;
esac
[ "$(od -An -tx1 -j $((50 * 512)) -N 2 "$TGT/lun.img" | tr -d ' ')" = fffe ] ||
  fail "the Write after Mode sense with length 0 is not in the backing file"
