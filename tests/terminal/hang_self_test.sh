#!/bin/sh
# A controller that stops without any condition at its first start: on a
# terminal the self-test waits for a key. The key ends the wait without
# being read, so the same key then answers the probe's "Hit any key", and
# the menu follows with no second key.
#
#   hang_self_test.sh VYXDIAG
set -u
bin=$1
. "$(dirname "$0")/tmux_lib.sh"

wait_prompt
keys "$bin --controller fault=hang@1 --target 0:image=$img,size=1M; echo status=\$?" Enter
wait_for 'Choose a part: '
keys 0 Enter
wait_for 'size = 616'
screen | grep -q 'Sending Test Unit Ready' && fail "the self-test did not wait for a key"
keys x
wait_for 'Enter Choice ->'
screen | grep -q 'Script interrupt #00000001' && fail "a hung self-test reported an interrupt"
keys 0 Enter
wait_for 'status=1'
exit 0
