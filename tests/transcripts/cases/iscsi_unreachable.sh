# An iSCSI target that cannot be reached at start-up: one line on standard
# error, exit status 2, nothing started (no banner, and the image of the
# other target, new in this run, is not left behind). Port 1 of 127.0.0.1
# refuses connections.
if "$bin" --target "0:iscsi=iscsi://127.0.0.1:1/iqn.x:y/1" </dev/null 2>&1 |
  grep -q 'without iSCSI support'; then
  echo "vyxdiag built without iSCSI support: skipped"
  exit 77
fi
input '0\n\n0\n'
vyx --target "0:image=$IMG" --target "1:iscsi=iscsi://bob%s3cr3t@127.0.0.1:1/iqn.2026-12.test:none/1"
[ -e "$IMG" ] && fail "a refused start-up left $IMG behind"
vyx --target "0:iscsi=iscsi://127.0.0.1:1/"
vyx --target "0:iscsi=iscsi://127.0.0.1:99999/iqn.2026-12.test:none/1"
vyx --target "0:iscsi=iscsi://bob%s3cr3t@/iqn.2026-12.test:none/1"
# A LUN libiscsi would send only one byte of (257 reaches LUN 1), and the
# target's side of a mutual login in the URL's arguments, never shown.
vyx --target "0:iscsi=iscsi://127.0.0.1:1/iqn.2026-12.test:none/257?target_password=s3cr3t"
vyx --target "0:iscsi=iscsi://127.0.0.1:1/iqn.2026-12.test:none/1?target_user=bob&target_password=s3cr3t"
grep -v '^=== vyxdiag ' "$WORK/transcript" | grep -q 's3cr3t' && fail "a password was shown"
