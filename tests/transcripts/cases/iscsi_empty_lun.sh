# A LUN of no blocks is refused at start-up with one line and status 2, as
# an image smaller than one block is: READ CAPACITY(10) would describe it as
# FFFFFFFFh blocks.
TGT_SIZE=0
. "$(dirname "$case_file")/../../iscsi/tgtd_case.sh"
vyx --target "0:iscsi=$URL"
