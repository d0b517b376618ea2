#!/bin/sh
# Type-ahead on a terminal cannot confirm a format: the operator types
# "7", "0" and "y", each with Enter, all at once at the menu. The program
# reads 7 and the drive; the "y" line was typed before the question was
# asked, so it is discarded with the rest of the terminal's input and the
# question waits for a fresh answer. "n" then cancels: no "format drive"
# line, and the disk is not formatted.
#
#   typeahead.sh VYXDIAG
set -u
bin=$1
. "$(dirname "$0")/tmux_lib.sh"

wait_prompt
keys "$bin --target 0:image=$img,size=1M; echo status=\$?" Enter
wait_for 'Choose a part: '
keys 0 Enter
wait_for 'Hit any key to continue.'
keys x
wait_for 'Enter Choice ->'

# One burst, typed ahead of the question.
keys 7 Enter 0 Enter y Enter
wait_for 'Are you sure you want to format the drive?'
keys n Enter
wait_for 'Enter Choice ->' 2
keys 0 Enter
wait_for 'status=1'
screen | grep -q 'format drive #' && fail "the typed-ahead y confirmed the format"
exit 0
