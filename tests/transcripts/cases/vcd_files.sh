# The --vcd file is handled as the trace file is:
#  - naming one of the images (by another name too) is refused, status 2,
#    nothing truncated;
#  - a dump that cannot be written is reported once; the session goes on and
#    ends with status 3;
#  - a device such as /dev/null takes both the trace and the dump.
input '0\n\n0\n'
printf 'keep' >"$IMG" && truncate -s 1M "$IMG" && cp "$IMG" "$WORK/before.img"
ln "$IMG" "$WORK/link.img"
vyx --vcd "$IMG" --target "0:image=$IMG"
vyx --vcd "$WORK/./link.img" --target "0:image=$IMG"
cmp -s "$IMG" "$WORK/before.img" || fail "the image was cut by --vcd"
vyx --vcd /dev/full --target 0:size=1M
vyx --trace /dev/null --vcd /dev/null --target 0:size=1M
