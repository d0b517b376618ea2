# Shared by the terminal tests: a tmux server of their own with one pane
# running sh, and helpers that read the pane's screen. Sourced after `bin`
# is set; skips (77) where tmux is not installed. Every wait polls the screen
# a bounded number of times; nothing waits a fixed time for the program.
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vyx-terminal.XXXXXX") || exit 1
sock="$WORK/tmux.sock"
t() { tmux -S "$sock" "$@"; }
cleanup() {
  t kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

export HOME="$WORK" XDG_DATA_HOME="$WORK/data" LC_ALL=C PS1='$ ' ENV=
img="$WORK/disk.img"
# The pane's shell gets its settings on its own command line: a tmux server
# does not hand every variable of its client on to the panes.
t -f /dev/null new-session -d -x 120 -y 40 -s vyx \
  "env HOME='$HOME' XDG_DATA_HOME='$XDG_DATA_HOME' LC_ALL=C PS1='\$ ' ENV= sh" ||
  { echo "tmux cannot start" >&2; exit 1; }
t set-option -t vyx history-limit 5000 >/dev/null

screen() { t capture-pane -p -J -S - -t vyx; }
cursor_line() { t capture-pane -p -J -t vyx | sed -n "$(($(t display -p -t vyx '#{cursor_y}') + 1))p"; }
cursor_x() { t display -p -t vyx '#{cursor_x}'; }

fail() {
  echo "terminal session: $*" >&2
  echo "--- screen:" >&2
  screen | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >&2
  exit 1
}

# Waits until the screen holds at least N lines containing TEXT.
wait_for() {
  text=$1 want=${2:-1} tries=0
  while [ "$(screen | grep -c -F -- "$text")" -lt "$want" ]; do
    tries=$((tries + 1))
    [ $tries -le 800 ] || fail "'$text' did not appear $want time(s)"
    sleep 0.025
  done
}

# A prompt typed on its own line: the cursor sits right after it.
at_prompt() {
  line=$(cursor_line)
  [ "$line" = "$1" ] || fail "cursor line is '$line', not the prompt '$1'"
  [ "$(cursor_x)" -eq "${#1}" ] || fail "cursor not right after '$1'"
}

keys() { t send-keys -t vyx "$@"; }

# Waits until the shell's prompt is back on the cursor line.
wait_prompt() {
  tries=0
  until [ "$(cursor_line)" = '$ ' ]; do
    tries=$((tries + 1))
    [ $tries -le 800 ] || fail "the shell's prompt did not come back"
    sleep 0.025
  done
}

