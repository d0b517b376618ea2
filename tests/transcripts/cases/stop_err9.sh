# A reselection: the Write disconnects once, the script interrupt 0000ff09 and
# "disconnect", then the resumed run's own result.
input '0\n\n3\n0,0,1\n0\n'
vyx --target 0:size=1M,disconnect=1
