# A target that sends only 5 bytes of INQUIRY data, probed after one that
# sends all 36 and offers synchronous transfer: the bytes it does not send
# show as 0, in the probe's dump and in Drive_info's after the buffer
# pattern, and no negotiation is made with it (its byte 7 is 0).
input '0\n\n8\n1\n1\n0\n'
vyx --target "0:image=$IMG,sync=50/8" --target "1:image=$WORK/short.img,inquiry-length=5"
