# Controllers that give no io= or mem= get free bases of their own, as a
# PC's BIOS assigns them: the part list shows both, and each can be chosen.
set -- --controller device=1 --target "0:image=$WORK/a.img" --controller device=3 \
  --target "2:image=$WORK/b.img"
input '1\n\n0\n'
vyx "$@"
