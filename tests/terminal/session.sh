#!/bin/sh
# A session on a terminal, typed key by key into a tmux pane:
#   - every prompt is on the screen before the input it waits for, and a
#     prompt without a line end leaves the cursor right after it;
#   - line answers are echoed, key waits are not, and a key wait goes on
#     after a single key (no Enter);
#   - after Quit the exit status is 1 and the terminal is as it was;
#   - Ctrl-Z in a key wait hands the shell a sane terminal, and after fg the
#     wait still takes one key without echo;
#   - Ctrl-C in a key wait (the terminal then neither echoes nor edits lines)
#     ends the program and leaves the terminal sane: stty shows icanon, echo;
#   - so does output into a pipe that closes early (vyxdiag | head).
# The screen is polled a bounded number of times; nothing waits a fixed time
# for the program.
#
#   session.sh VYXDIAG
set -u
bin=$1
. "$(dirname "$0")/tmux_lib.sh"

# Runs stty -a in the pane's shell and checks that the terminal edits lines
# and echoes.
check_stty() {
  keys "stty -a >$WORK/stty.$1; echo stty-done-$1" Enter
  wait_for "stty-done-$1" 2
  grep -Eq '(^| )icanon( |;|$)' "$WORK/stty.$1" || fail "$1: terminal left without icanon"
  grep -Eq '(^| )echo( |;|$)' "$WORK/stty.$1" || fail "$1: terminal left without echo"
}

# Waits until the pane's terminal shows the mode flag (e.g. -icanon), as the
# program sets it: read from outside, on the pane's own terminal device.
pane_tty=$(t display -p -t vyx '#{pane_tty}')
wait_mode() {
  tries=0
  until stty -a <"$pane_tty" | grep -Eq -- "(^| )$1( |;|$)"; do
    tries=$((tries + 1))
    [ $tries -le 800 ] || fail "the terminal never showed $1"
    sleep 0.025
  done
}

wait_prompt
keys "$bin --target 0:image=$img; echo status=\$?" Enter

# The part prompt, then its answer echoed on the same line.
wait_for 'Choose a part: '
at_prompt 'Choose a part: '
keys 0 Enter
wait_for 'Choose a part: 0'

# The key wait after the probe goes on after one key, which is not echoed.
wait_for 'Hit any key to continue.'
keys x
wait_for 'Enter Choice ->'
screen | grep -q '^xPick' && fail "the key was echoed"

# A line answer on the line below the menu, echoed.
keys 1 Enter
wait_for 'Drive #? :'
keys 0 Enter
wait_for 'Enter Choice ->' 2

# Read: the prompt waits on its own line with the cursor after it.
keys 2 Enter
wait_for 'Input drive, block, number: '
at_prompt 'Input drive, block, number: '
keys 0,0,1 Enter
wait_for 'Input drive, block, number: 0,0,1'
wait_for 'Enter Choice ->' 3

# The register display's key wait. Ctrl-Z there stops the program and
# gives the shell a sane terminal; fg gives the program its key mode back,
# so one key, not echoed, ends the wait.
keys 10 Enter
wait_for 'Hit any key to continue.' 2
keys C-z
wait_for 'Stopped'
wait_prompt
check_stty stopped
keys fg Enter
wait_mode -icanon
keys q
wait_for 'Enter Choice ->' 4
screen | grep -q '^qPick' && fail "the key of the register display was echoed"

keys 0 Enter
wait_for 'status=1'
screen | grep -q '^end program$' || fail "no 'end program' line"

# The terminal after Quit, then a second run ended by Ctrl-C in a key wait.
check_stty quit

# The screen keeps the first run, so the counts go on from there.
keys "$bin --target 0:image=$img; echo status=\$?" Enter
wait_for 'Choose a part: ' 2
keys 0 Enter
wait_for 'Hit any key to continue.' 3
keys x
wait_for 'Enter Choice ->' 5
keys 10 Enter
wait_for 'Hit any key to continue.' 4
keys C-c
# The shell drops the rest of an interrupted command line: ask it afterwards.
wait_prompt
keys 'echo status=$?' Enter
wait_for 'status=130'
check_stty ctrl-c

# A third run whose output goes into a pipe that closes early (vyxdiag |
# head): the program dies writing while the terminal is in key mode.
# head shows the first lines when the program flushes them to read the
# part's number; the answer makes it print on into the closed pipe.
keys "$bin --target 0:image=$img | head -n 3; echo piped-done" Enter
wait_for 'The following parts were located:' 3
keys 0 Enter
wait_for 'piped-done' 2
check_stty broken-pipe
exit 0
