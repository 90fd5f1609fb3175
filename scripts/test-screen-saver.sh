#!/usr/bin/env bash
# The program as the X screen saver's hack, set up as README.md's "As a screen saver" says: the
# real xscreensaver under an Xvfb of its own, with the settings file the README's command
# makes, run by a user with a home of its own (xscreensaver runs no hack as root: as root this
# makes a system user for it, smear-saver, and removes it at the end if it made it).
# `xscreensaver-command -activate` must start the program drawing its picture in the screen
# saver's window, `-deactivate` must end it, nothing of the run may be left running after the
# screen saver exits, and the screen saver's log must not complain of the hack.
#   bash scripts/test-screen-saver.sh [BINARY]    (default build/release/smear)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/release/smear}")
bash scripts/install-dependencies.sh --tests
[[ -x "$binary" ]] || { echo "test-screen-saver: no program at $binary" >&2; exit 1; }

fail() {
  echo "test-screen-saver: $*" >&2
  if [[ -s "${log:-}" ]]; then
    echo "--- the screen saver's log:" >&2
    cat "$log" >&2
  fi
  exit 1
}

# The README's command that makes the settings file.
recipe=$(awk '/^### As a screen saver/ { on = 1; next } /^##/ { on = 0 }
              on && /^    .*> ~\/\.xscreensaver$/ { sub(/^    /, ""); print }' README.md)
[[ -n "$recipe" ]] || fail "README.md's section As a screen saver has no command that writes ~/.xscreensaver"

work=$(mktemp -d /tmp/smear-screen-saver-XXXXXX)
home=$work/home
log=$work/xscreensaver.log
made_user=""
xvfb=""
cleanup() {
  # Whatever of the run is still there (a failed check leaves it), and the server.
  local pids
  pids=$(of_the_run || true)
  [[ -n "$pids" ]] && kill -KILL $pids 2>/dev/null || true
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null || true
  [[ -n "$made_user" ]] && userdel "$made_user" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The processes of the run: those whose environment holds its home, which no other has.
of_the_run() {
  local p
  for p in /proc/[0-9]*; do
    [[ $p == /proc/$$ || $p == /proc/$BASHPID ]] && continue
    if tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx "HOME=$home"; then
      echo "${p#/proc/}"
    fi
  done
}

# Wait up to 30 s for a condition (a shell command); false if it never holds.
await() {
  local _
  for _ in $(seq 1 300); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

mkdir -p "$home/bin"
# The program as the screen saver finds a hack: by name, in its path.
cp "$binary" "$home/bin/smear"
if [[ $(id -u) -eq 0 ]]; then
  user=smear-saver
  if ! id "$user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$user"
    made_user=$user
  fi
  chown -R "$user:" "$work"
  as_user=(setpriv --reuid="$user" --regid="$user" --init-groups)
else
  as_user=()
fi

# An X server of its own, on a display number it picks.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
await '[[ -s "$work/display" ]]' || fail "Xvfb did not start"
display=:$(head -n 1 "$work/display")

# Everything the user runs gets this environment and nothing else of ours.
run() {
  "${as_user[@]}" env -i HOME="$home" PATH="$home/bin:/usr/bin:/bin" DISPLAY="$display" \
    LANG=C.UTF-8 "$@"
}

run sh -c "$recipe"
echo "test-screen-saver: ~/.xscreensaver, as the README makes it:"
sed 's/^/    /' "$home/.xscreensaver"

run xscreensaver -no-splash -verbose >"$log" 2>&1 &
saver=$!
await 'run xscreensaver-command -version >/dev/null 2>&1' || fail "xscreensaver did not start"

# The hack: the run's process named smear.
hack() {
  local p
  for p in $(of_the_run); do
    [[ $(cat "/proc/$p/comm" 2>/dev/null) == smear ]] && echo "$p"
  done
  return 0
}
run xscreensaver-command -activate >/dev/null
await '[[ -n "$(hack)" ]]' || fail "the screen saver started no smear"
# The window the screen saver gave it, which covers the screen.
hack_pid=$(hack)
[[ $(readlink "/proc/$hack_pid/exe") == "$home/bin/smear" ]] || fail "another smear runs"
window=$(tr '\0' '\n' <"/proc/$hack_pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
[[ -n "$window" ]] || fail "the hack was given no window"

# The picture: the program's colours, many of them, and changing. Its own colours are those
# of a headless run's screenshot.
"$binary" --headless --frames 5000 --stdin console --stdout stream --screenshot "$work/own.png"
colours() { convert "$1" -unique-colors -depth 8 txt:- | awk 'NR > 1 { print $3 }' | sort; }
colours "$work/own.png" >"$work/own-colours.txt"
shows_picture() {
  DISPLAY=$display import -window root "$work/shown.png" 2>/dev/null || return 1
  colours "$work/shown.png" >"$work/shown-colours.txt"
  [[ $(wc -l <"$work/shown-colours.txt") -ge 8 ]] &&
    [[ -z $(comm -23 "$work/shown-colours.txt" "$work/own-colours.txt") ]]
}
await shows_picture || fail "the screen does not show the picture (colours: $(tr '\n' ' ' <"$work/shown-colours.txt"))"
cp "$work/shown.png" "$work/first.png"
await 'shows_picture && ! cmp -s "$work/shown.png" "$work/first.png"' ||
  fail "the picture does not move"
echo "test-screen-saver: activated, smear (pid $hack_pid) draws in window $window:" \
  "$(wc -l <"$work/shown-colours.txt") of its colours, moving"

run xscreensaver-command -deactivate >/dev/null
await '[[ -z "$(hack)" ]]' || fail "smear still runs after the screen saver was deactivated"
echo "test-screen-saver: deactivated, smear has ended"

run xscreensaver-command -exit >/dev/null
await '! kill -0 $saver 2>/dev/null' || fail "xscreensaver did not exit"
await '[[ -z "$(of_the_run)" ]]' ||
  fail "left running after the screen saver exited: $(of_the_run | xargs -r ps -o pid=,args= -p)"
echo "test-screen-saver: the screen saver has exited, nothing of the run is left"

# What the log says of the hack: only that it was started, told to stop, and stopped by
# that signal. The program's own messages would be lines of its own.
complaints=$(grep -E '(^|[^-[:alnum:]])smear([^-[:alnum:]]|$)' "$log" |
  grep -vE 'forked "smear --root" in pid [0-9]+ on window|killing pid [0-9]+ \(smear\)$|child pid [0-9]+ \(smear\) exited normally with SIGTERM$' || true)
[[ -z "$complaints" ]] || fail "the log complains of the hack:
$complaints"
grep -E '(^|[^-[:alnum:]])smear([^-[:alnum:]]|$)' "$log" | sed 's/^/    /'
echo "test-screen-saver: the log does not complain of the hack"
