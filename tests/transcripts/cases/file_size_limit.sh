# A file-size limit (ulimit -f) ends nothing by a signal:
#  - a WRITE past it ends in CHECK CONDITION, and REQUEST SENSE then gives
#    MEDIUM ERROR naming the first block not written (8000, 0x1F40);
#  - a new image that cannot have the size asked for is refused and
#    removed, and so is the default image, with its data directory;
#  - a trace past the limit stops with one line, the session goes on and
#    ends with status 3.
# The runs go through a wrapper that sets the limit: $LIMIT blocks of 512
# bytes (the shell's unit for ulimit -f).
cat >"$WORK/limited" <<WRAP
#!/bin/sh
ulimit -f \$LIMIT || exit 99
exec "$bin" "\$@"
WRAP
chmod +x "$WORK/limited"
bin="$WORK/limited"

export LIMIT=2048
truncate -s 4M "$IMG"
input '0\n\n8\n3\n0,8000,1\n5\n0\n3\n0,10,1\n0\n'
vyx --target "0:image=$IMG"
input '0\n\n0\n'
vyx --target "0:image=$WORK/new.img,size=4M"
[ ! -e "$WORK/new.img" ] || fail "the refused image was left behind"
vyx
[ ! -e "$XDG_DATA_HOME" ] || fail "a refused start left $XDG_DATA_HOME"
LIMIT=4
vyx --target 0:size=1M --trace "$WORK/trace"
