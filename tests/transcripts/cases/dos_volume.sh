# Prepare drive for DOS on a 64 MiB image, then an independent FAT tool
# (mtools) reads the volume: the label DOSREF_DISK and an empty root
# directory. A file it copies onto the volume is then read back through the
# program's Read: the FAT (block 1), the directory (block 65) and the file's
# first cluster (blocks 97 and 98). A target of 100 blocks gets blocks 0 to
# 99 and nothing else.
command -v mdir >/dev/null 2>&1 || { echo "mtools not installed: skipped"; exit 77; }
# The boot sector gives no geometry (0 heads, 0 sectors per track), which
# mtools would refuse before reading anything else.
export MTOOLS_SKIP_CHECK=1

input '0\n\n9\n0\ny\n0\n'
vyx --target "0:image=$IMG"
[ "$(wc -c <"$IMG")" -eq 67108864 ] || fail "the image is not 64 MiB"

mlabel -s -i "$IMG" :: >"$WORK/label" 2>&1 || fail "mlabel: $(cat "$WORK/label")"
grep -q 'Volume label is DOSREF_DISK' "$WORK/label" || fail "mlabel says: $(cat "$WORK/label")"
mdir -i "$IMG" :: >"$WORK/dir" 2>&1 || fail "mdir: $(cat "$WORK/dir")"
grep -q 'No files' "$WORK/dir" || fail "root directory not empty: $(cat "$WORK/dir")"

# 600 bytes, so the file's data spans two blocks of its first cluster; a
# fixed time, so the directory entry is the same on every run.
i=0
while [ $i -lt 30 ]; do printf 'line %02d of the file on disk\n' $i; i=$((i + 1)); done \
  | head -c 600 >"$WORK/hello.txt"
touch -d '2024-05-06 07:08:10' "$WORK/hello.txt"
mcopy -m -i "$IMG" "$WORK/hello.txt" ::HELLO.TXT || fail "mcopy failed"

input '0\n\n2\n0,1,1\n2\n0,65,1\n2\n0,97,2\n0\n'
vyx --target "0:image=$IMG"

# A target smaller than the volume: 100 blocks.
small="$WORK/small.img"
input '0\n\n9\n0\ny\n0\n'
vyx --target "0:image=$small,size=51200"
[ "$(wc -c <"$small")" -eq 51200 ] || fail "the small image changed size"
cmp -s -n 512 "$IMG" "$small" || fail "the small image lacks the boot sector"
