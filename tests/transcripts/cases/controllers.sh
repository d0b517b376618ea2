# Targets go on the bus of the last --controller before them; a target
# before any --controller goes on the first controller's bus. Choosing part
# 0 probes ids 1 and 2, choosing part 1 probes id 4 only.
set -- --target "1:image=$WORK/a.img" --controller device=1 --target "2:image=$WORK/b.img" \
  --controller device=3,io=0xd000,mem=0xde000 --target "4:image=$WORK/c.img"
input '0\n\n0\n'
vyx "$@"
input '1\n\n0\n'
vyx "$@"
