#!/bin/sh
# A password in an iSCSI URL never shows, whatever option the URL is given
# to and however it fails: each shape below runs through each option, and
# no word of its password may be in what the program prints. Passwords
# libiscsi cannot carry are refused with the way round them; the ones it
# can pass the parser and fail only at the connection.
#
#   passwords_never_shown.sh VYXDIAG
set -u
bin=$1
. "$(dirname "$0")/../support/scratch.sh"
scratch_begin passwords
cd "$WORK" || exit 1

failed=0
iqn=iqn.2026-12.test:disk/1
# Every password is made of the words Zq9x and Kv7w (and a separator), so
# that any piece of it that shows is found.
# shape|URL|what the refusal must say (empty: no refusal of the password)
shapes="at|iscsi://u%Zq9x@Kv7w@127.0.0.1:1/$iqn|holds '@'
query|iscsi://alice%Zq9x?Kv7w@127.0.0.1:1/$iqn|holds '?'
comma|iscsi://u%Zq9x,Kv7w@127.0.0.1:1/$iqn|single ','
ampersand|iscsi://u%pw@127.0.0.1:1/$iqn?target_password=Zq9x&Kv7w|holds '&'
long|iscsi://u%Zq9x$(printf 'Kv7w%.0s' $(seq 70))@127.0.0.1:1/$iqn|longer than
one_slash|iscsi:/u%Zq9xKv7w@127.0.0.1:1/$iqn|
colon|iscsi://u:Zq9xKv7w@127.0.0.1:1/$iqn|
no_scheme|u%Zq9xKv7w@127.0.0.1:1/$iqn|
doubled_comma|iscsi://u%Zq9x,,Kv7w@127.0.0.1:1/$iqn|
target_comma|iscsi://127.0.0.1:1/$iqn?target_user=t&target_password=Zq9x,Kv7w|
target|iscsi://u%Zq9xKv7w@127.0.0.1:1/$iqn?target_user=bob@corp&target_password=Kv7wZq9x|
control|iscsi://u%Zq9x$(printf '\033')Kv7w@127.0.0.1:1/$iqn|"

# Each option, the URL as @U@. Only --target's list splits at commas.
options='--target|0:iscsi=@U@
--target|0:iscsi=@U@,unit-attention=no,colour=red
--target|0:image=@U@
--target|0:fault=@U@
--target|@U@
--controller|@U@
--controller|fault=@U@
--pci-bios|@U@
--trace|@U@
--vcd|@U@
--disassemble|@U@
--assemble|@U@
--run-script|@U@
--tarxet=@U@|
@U@|'

echo "$shapes" | while IFS='|' read -r shape url refusal; do
  echo "$options" | while IFS='|' read -r option value; do
    value=$(printf '%s' "$value" | sed "s|@U@|$(printf '%s' "$url" | sed 's/[&|\\]/\\&/g')|")
    option=$(printf '%s' "$option" | sed "s|@U@|$(printf '%s' "$url" | sed 's/[&|\\]/\\&/g')|")
    if [ -n "$value" ]; then
      "$bin" "$option" "$value" </dev/null >out 2>&1
    else
      "$bin" "$option" </dev/null >out 2>&1
    fi
    status=$?
    if grep -q 'Zq9x\|Kv7w' out; then
      echo "FAIL $shape: $option $value: the password shows:"
      cat out
      failed=1
    fi
    if [ "$status" = 0 ] || [ "$status" -gt 2 ]; then
      echo "FAIL $shape: $option $value: exit status $status"
      failed=1
    fi
    case "$option $value" in
      "--target 0:iscsi="*)
        if [ -n "$refusal" ] && ! grep -q "$refusal.*LIBISCSI_CHAP_PASSWORD" out; then
          echo "FAIL $shape: $option $value: not refused as a password that $refusal:"
          cat out
          failed=1
        fi
        if [ -z "$refusal" ] && grep -q LIBISCSI_CHAP out; then
          echo "FAIL $shape: $option $value: a password libiscsi can carry was refused:"
          cat out
          failed=1
        fi
        ;;
    esac
    [ "$failed" = 0 ] || exit 1
  done || exit 1
done || failed=1
[ "$failed" = 0 ] && echo "every shape through every option: no password shown"
exit "$failed"
