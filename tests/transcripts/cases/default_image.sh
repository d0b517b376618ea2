# The default machine's image persists between sessions: the first run
# writes the pattern to block 3, the second reads it back. Without
# XDG_DATA_HOME, or with one that is not an absolute path (the XDG rule), the
# image lives in ~/.local/share/vyxdiag/. A data directory that cannot be
# made refuses the start-up (status 2, one line).
unset XDG_DATA_HOME
input '0\n\n8\n3\n0,3,1\n0\n'
vyx
[ -f "$HOME/.local/share/vyxdiag/disk0.img" ] || fail "no image in ~/.local/share/vyxdiag"
input '0\n\n2\n0,3,1\n0\n'
(cd "$WORK" && export XDG_DATA_HOME=relative && vyx)
[ -e "$WORK/relative" ] && fail "a relative XDG_DATA_HOME was used"
: >"$WORK/not-a-directory"
export XDG_DATA_HOME="$WORK/not-a-directory"
input ''
vyx
