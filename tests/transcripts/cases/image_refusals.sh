# Images the disk cannot use: one line on standard error, exit status 2,
# nothing started. A FIFO is refused at once, read-only or not (opening it
# must not wait for a writer), and two targets naming one file are told so,
# however the file is named, unless all of them are read-only.
mkfifo "$WORK/fifo" || fail "cannot make a FIFO"
vyx --target "0:image=$WORK/fifo,readonly"
vyx --target "0:image=$WORK/fifo"
truncate -s 1M "$IMG"
ln -s disk.img "$WORK/alias.img"
vyx --target "0:image=$IMG" --target "1:image=$WORK/alias.img"
vyx --target "0:image=$IMG,readonly" --target "1:image=$IMG"
vyx --target "0:image=$IMG" --target "1:image=$IMG,readonly"
