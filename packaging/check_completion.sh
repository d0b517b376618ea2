#!/bin/sh
# The bash completion offers what --help lists: every option, the keys of
# --target and --controller, and the values of a key or option with a fixed
# choice; words with "=", ":" and "," complete as bash would replace them.
#
#   check_completion.sh VYXDIAG COMPLETION
set -u
set -f  # the expected words hold a '*'
bin=$1
script=$2
command -v bash >/dev/null 2>&1 || { echo "bash is not installed"; exit 77; }

help=$("$bin" --help)
options=$(printf '%s\n' "$help" | sed -n 's/^  \(-[a-zA-Z], \)\{0,1\}\(--[a-z-]*\).*/\2/p' | sort)

# complete LINE: the words the completion offers with the cursor at the end,
# whole, as bash would leave the word: bash replaces only what follows the
# opening quote of a word whose quote is still open, else what follows the
# last word-break character ("=", ":") of the word, so the replies are put
# after what precedes that.
complete_line() {
  bash "$files/complete.bash" "$script" "$1" | sort
}

# The keys of OPTION as --help lists them, each after PREFIX.
keys() {
  printf '%s\n' "$help" | sed -n "/^Keys of --$1:/,/^\$/p" |
    sed -n 's/^  \([a-z][a-z-]*\)\(=\)\{0,1\}.*/\1\2/p' | sed "s|^|${2-}|" | sort
}

# The words --help lists after LABEL ("KIND:", "CMD:") in the keys of
# OPTION, one a line, each after PREFIX.
listed() {
  printf '%s\n' "$help" | sed -n "/^Keys of --$1:/,/^\$/p" | tr '\n' ' ' |
    sed -n "s/.*$2 \([^.]*\)\..*/\1/p" | tr -s ' ' '\n' | grep . | sed "s|^|${3-}|" | sort
}

# File names complete where a value is a FILE or PATH, and only there.
files=$(mktemp -d "${TMPDIR:-/tmp}/vyx-completion.XXXXXX") || exit 1
trap 'rm -rf "$files"' EXIT INT TERM
: >"$files/disk.img"
: >"$files/my disk.img"
: >"$files/a,b.img"
: >"$files/star*.img"
: >"$files/stars.img"
script=$(realpath "$script")
cd "$files" || exit 1
cat >"$files/complete.bash" <<'END'
. "$1"
COMP_LINE=$2 COMP_POINT=${#2} COMP_WORDBREAKS=${COMP_WORDBREAKS:-"
 	\"'><=;|&(:"}
compopt() { :; }
set -u  # some users have it on; the completion must not trip over it
_vyxdiag
word=${2##*[[:blank:]]}
case $2 in
  *\'*)  # an open single quote (the cases below open at most one)
    before=${2%\'*}
    word=${before##*[[:blank:]]}\'${2##*\'}
    keep=${before##*[[:blank:]]}\'
    ;;
  *)
    keep=
    for ((n = 0; n < ${#word}; n++)); do
      [[ $COMP_WORDBREAKS == *"${word:n:1}"* ]] && keep=${word:0:n+1}
    done
    ;;
esac
for reply in "${COMPREPLY[@]}"; do printf "%s%s\n" "$keep" "$reply"; done
END

status=0
expect() {
  got=$(complete_line "$1")
  if [ "$got" != "$2" ]; then
    printf 'completing "%s":\n  expected: %s\n  got:      %s\n' "$1" "$(echo $2)" "$(echo $got)"
    status=1
  fi
}

expect "vyxdiag --" "$options"
expect "vyxdiag --tr" "$(printf '%s\n' "$options" | grep '^--tr')"
expect "vyxdiag --target " "$(printf '%s:\n' 0 1 2 3 4 5 6)"
expect "vyxdiag --target 3:" "$(keys target 3:)"
expect "vyxdiag --target 3:image=a,,b.img," "$(keys target 3:image=a,,b.img,)"
expect "vyxdiag --controller " "$(keys controller)"
expect "vyxdiag --controller device=2,de" "$(printf 'device=2,decode=\ndevice=2,device=\n')"
expect "vyxdiag --controller decode=m" "decode=mem"
expect "vyxdiag --target 0:readonly=" "$(printf '0:readonly=no\n0:readonly=yes\n')"
expect "vyxdiag --target 0:sync=r" "0:sync=reject"
expect "vyxdiag --pci-bios " "$(printf '16\n32\nnone\nunknown\n')"
expect "vyxdiag --pci-bios=n" "--pci-bios=none"
expect "vyxdiag --trace-script --dis" "--disassemble"
expect "vyxdiag --trace d" "disk.img"
expect "vyxdiag --target 0:block=512,image=d" "0:block=512,image=disk.img"
expect "vyxdiag --target 0:size=d" ""
# A blank or a '*' in a file name stays in its one reply; a comma in a
# name is written twice inside a key list, once in an option's value.
expect "vyxdiag --trace my" "my disk.img"
expect "vyxdiag --trace star" "$(printf 'star*.img\nstars.img\n')"
expect "vyxdiag --trace a" "a,b.img"
expect "vyxdiag --target 0:image=a" "0:image=a,,b.img"
expect "vyxdiag --target 0:image=a,,b.img,fa" "0:image=a,,b.img,fault="
# The fault kinds and commands, as --help lists them.
kinds=$(listed target KIND:)
[ -n "$kinds" ] || { echo "--help lists no KIND of --target's fault="; status=1; }
expect "vyxdiag --target 0:fault=" "$(listed target KIND: 0:fault=)"
expect "vyxdiag --target 0:fault=parity:" "$(listed target CMD: 0:fault=parity:)"
expect "vyxdiag --target 0:fault=parity:re" "$(listed target CMD: 0:fault=parity: | grep ':re')"
expect "vyxdiag --target 0:fault=parity:tur:" ""
expect "vyxdiag --controller io=0xd000,fault=" "$(listed controller KIND: io=0xd000,fault=)"
expect "vyxdiag --controller fault=hang@" ""
expect "vyxdiag --target :" ""
# After an opening quote bash replaces only what follows it: the replies
# keep the first character typed, a blank inside the quotes included.
expect "vyxdiag --trace 'dis" "'disk.img"
expect "vyxdiag --trace 'my d" "'my disk.img"
expect "vyxdiag --target 0:image='my" "0:image='my disk.img"
expect "vyxdiag --target 0:image='a" "0:image='a,,b.img"
expect "vyxdiag --trace my\\ d" "my disk.img"

# Completing leaves the user's variables as they were, whichever branch
# runs (a value, a key list, an option name).
for line in "vyxdiag --trace d" "vyxdiag --target 0:image=a,,b.img,fa" "vyxdiag --tr"; do
  kept=$(bash -c '. "$1"; compopt() { :; }; i=kept start=kept cur=kept
    COMP_LINE=$2 COMP_POINT=${#2} _vyxdiag; echo "$i $start $cur"' sh "$script" "$line")
  [ "$kept" = "kept kept kept" ] || { echo "completing \"$line\" changed i start cur: $kept"; status=1; }
done
exit $status
