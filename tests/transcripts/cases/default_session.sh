# The default machine (no --target): its disk is created on first use in
# $XDG_DATA_HOME/vyxdiag/disk0.img. One session goes through every menu
# choice once, in menu order, and ends with Quit (exit status 1).
input_lines <<'IN'
0

1
0
2
0,0,1
3
0,0,1
4
0,8,24
5
0
6
0
7
0
y
8
9
0
y
10

11
0
IN
vyx
image="$XDG_DATA_HOME/vyxdiag/disk0.img"
[ -f "$image" ] || fail "the default image $image was not created"
[ "$(wc -c <"$image")" -eq 67108864 ] || fail "the default image is not 64 MiB"
