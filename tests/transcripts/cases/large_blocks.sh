# Block lengths that do not fit in 16 bits (65537 and 66048): the probe
# shows the low 16 bits as always, and Read and Write are refused like a
# length of 0, nothing sent. The image is not touched.
input '0\n\n8\n2\n0,0,1\n3\n0,0,1\n2\n1,0,1\n3\n1,0,1\n0\n'
vyx --target "0:image=$IMG,block=65537,size=1M" --target "1:image=$WORK/b.img,block=66048,size=1M"
for f in "$IMG" "$WORK/b.img"; do
  [ -z "$(tr -d '\000' <"$f" | head -c 1)" ] || fail "$f was written"
done
