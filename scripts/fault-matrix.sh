#!/usr/bin/env bash
# The fault matrix: every output of the program (--trace, --screenshot, --record as a GIF and as
# a WebP, and standard output, here --trace -) under every fault: a full disk, a limit on file size, a protected file,
# a reader that takes nothing or has gone, a termination request (SIGTERM, SIGINT) before the
# first frame and late in a run, SIGKILL likewise, no thread to be had. Each cell checks that
# nothing is lost (the file is whole, or as it was before), nothing is left (no temporary beside
# it), the status is the one the README gives, and the messages are what they should be. Prints
# the table, and fails when any cell does.
#   bash scripts/fault-matrix.sh         (BUILD=dir: another build than build/release)
# Root (as CI is) runs every cell; otherwise the full disk and the protected file, which need a
# file system of their own and another user, are skipped (and fail under CI=true).
set -uo pipefail
cd "$(dirname "$0")/.." || exit
build=${BUILD:-build/release}
if [[ ! -x $build/smear || ! -x $build/tests/without_threads ]]; then
  cmake --preset release >/dev/null && cmake --build --preset release --target smear without_threads
fi
SMEAR=$(realpath "$build/smear")
WITHOUT_THREADS=$(realpath "$build/tests/without_threads")
export SMEAR WITHOUT_THREADS
unset NO87

work=$(mktemp -d /tmp/smear-faults-XXXXXX)
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT

root=false
[[ $(id -u) -eq 0 ]] && unshare -m true 2>/dev/null && root=true

outputs=(trace screenshot record webp stdout)
faults=(none full-disk size-limit protected stalled-reader vanished-reader
        early-TERM early-INT early-KILL late-TERM late-INT late-KILL no-threads)
# OUTPUTS="trace record", FAULTS="full-disk": a part of the matrix.
[[ -n ${OUTPUTS:-} ]] && read -r -a outputs <<< "$OUTPUTS"
[[ -n ${FAULTS:-} ]] && read -r -a faults <<< "$FAULTS"

# What each output writes, and how a whole one is told.
option_of() {
  case $1 in
    trace) echo "--trace t.tsv" ;;
    screenshot) echo "--screenshot s.png" ;;
    record) echo "--record r.gif" ;;
    webp) echo "--record-format webp --record r.webp" ;;
    stdout) echo "--trace -" ;;
  esac
}
file_of() {
  case $1 in
    trace) echo t.tsv ;;
    screenshot) echo s.png ;;
    record) echo r.gif ;;
    webp) echo r.webp ;;
    stdout) echo out ;;
  esac
}
# A run that ends by itself, its file of some size: a screenshot needs the frames to grow, a
# WebP's encoder is slower than the frames.
frames_of() {
  [[ $1 == screenshot || $1 == webp ]] && echo 300 || echo 100000
}

whole() {  # whole OUTPUT FILE
  local file=$2
  [[ -s $file ]] || return 1
  case $1 in
    trace | stdout)
      [[ $(tail -c 1 "$file" | od -An -c | tr -d ' ') == '\n' ]] &&
        awk -F'\t' 'NF != 21 || $1 != NR { bad = 1 } END { exit bad }' "$file"
      ;;
    screenshot)
      [[ $(head -c 8 "$file" | od -An -tx1 | tr -d ' ') == 89504e470d0a1a0a ]] &&
        [[ $(tail -c 8 "$file" | head -c 4) == IEND ]]
      ;;
    record)
      [[ $(head -c 6 "$file") == GIF89a && $(tail -c 1 "$file" | od -An -tx1 | tr -d ' ') == 3b ]]
      ;;
    webp)
      # RIFF's own length, of all that follows it.
      [[ $(head -c 4 "$file") == RIFF && $(head -c 12 "$file" | tail -c 4) == WEBP ]] &&
        (($(od -An -tu4 -j4 -N4 "$file") + 8 == $(stat -c %s "$file")))
      ;;
  esac
}

# Wait until the program has had half a second of the processor: late in its run.
wait_late() {
  local pid=$1 ticks
  for _ in $(seq 3000); do
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null) || return
    ((ticks >= 50)) && return
    sleep 0.01
  done
}

# Wait until a thread of the program blocks in a write to a pipe that is full.
wait_blocked() {
  local pid=$1
  for _ in $(seq 3000); do
    grep -q pipe_write /proc/"$pid"/task/*/wchan 2>/dev/null && return
    [[ -d /proc/$pid ]] || return
    sleep 0.01
  done
}

# Wait for the program, but not for ever: one that has not ended 20 s after it was told to is
# killed (a cell that fails, not a matrix that hangs). The watch is a program of its own: a
# subshell killed by a signal would run this script's EXIT trap.
wait_bounded() {
  local pid=$1
  timeout 20 tail --pid="$pid" -s 0.01 -f /dev/null || kill -KILL "$pid"
  wait "$pid"
} 2>/dev/null  # nor the shell's word on a job that a signal ended
bounded="timeout -s KILL 60"

passed=0
failed=0
skipped=0
declare -A shown
failures=()

# One cell: sets $cell_status (what the shell saw), $cell_ms (a figure, where there is one) and
# $cell_problem (empty when everything held).
run_cell() {
  local output=$1 fault=$2 dir=$work/$1-$2
  mkdir -p "$dir"
  cd "$dir" || return
  local option file frames expect_status=0 expect_file=whole expect_message=""
  option=$(option_of "$output")
  file=$(file_of "$output")
  frames=$(frames_of "$output")
  local redirect=""
  [[ $output == stdout ]] && redirect="> $file"
  cell_ms=""
  cell_problem=""
  local status
  case $fault in
    none)
      eval "$bounded \"$SMEAR\" --headless --frames $frames $option $redirect" 2>err
      status=$?
      ;;
    no-threads)
      eval "$bounded \"$WITHOUT_THREADS\" \"$SMEAR\" --headless --frames $frames $option $redirect" 2>err
      status=$?
      ;;
    size-limit)
      (
        ulimit -f 4
        eval "$bounded \"$SMEAR\" --headless --frames $frames $option $redirect" 2>err
      )
      status=$?
      expect_status=3 expect_file=absent expect_message="File too large"
      [[ $output == stdout ]] && expect_file=any
      ;;
    full-disk)
      if ! $root; then
        cell_status=skipped
        return
      fi
      mkdir disk
      unshare -m bash -c "mount -t tmpfs -o size=256k smear-faults disk && cd disk &&
        { cat /dev/zero > fill; } 2>/dev/null;
        $bounded $(printf '%q' "$SMEAR") --headless --frames $frames $option $redirect 2> ../err;
        echo \$? > ../status; ls -A > ../left"
      status=$(cat status)
      rm -f status
      expect_status=3 expect_file=absent expect_message="No space left on device"
      [[ $(cat left) == fill${redirect:+$'\n'$file} ]] || cell_problem="left on the disk: $(tr '\n' ' ' < left)"
      rm -rf disk left
      [[ $output == stdout ]] && expect_file=any
      ;;
    protected)
      if ! $root || [[ $output == stdout ]]; then
        cell_status=skipped
        [[ $output == stdout ]] && cell_status=-
        return
      fi
      echo old > "$file"
      chmod 0444 "$file"
      chown 65534:65534 . "$file"
      cp "$SMEAR" smear-copy
      local words
      read -r -a words <<< "$option"
      $bounded setpriv --reuid=65534 --regid=65534 --clear-groups \
        ./smear-copy --headless --frames "$frames" "${words[@]}" 2>err
      status=$?
      rm -f smear-copy
      expect_status=3 expect_file=old expect_message="Permission denied"
      ;;
    stalled-reader | vanished-reader)
      mkfifo f keys
      exec 7<>keys
      local target="${option% *} f"
      [[ $output == stdout ]] && target="--trace - > f"
      if [[ $fault == stalled-reader ]]; then
        # It takes nothing until it is told to, after the run.
        mkfifo go
        (
          read -r _ < go
          cat > got
        ) < f &
        local reader=$!
        eval "exec \"$SMEAR\" --headless $target" 2>err &
        local pid=$!
        # A screenshot and a WebP are written only at the end: late in the run.
        if [[ $output == screenshot || $output == webp ]]; then
          wait_late $pid
        else
          wait_blocked $pid
        fi
        local start
        start=$(date +%s%N)
        kill -TERM $pid
        wait_bounded $pid
        status=$?
        cell_ms=$((($(date +%s%N) - start) / 1000000))
        timeout -s KILL 20 sh -c 'echo > go'
        wait_bounded $reader
        expect_status=143 expect_file=none
        # What was written stays written: the reader has the output's beginning.
        case $output in
          screenshot) whole screenshot got || cell_problem="the reader got no whole PNG" ;;
          record) [[ $(head -c 6 got) == GIF89a ]] || cell_problem="the reader got no GIF" ;;
          webp) [[ $(head -c 4 got) == RIFF ]] || cell_problem="the reader got no WebP" ;;
          *) [[ $(head -c 2 got) == $'1\t' ]] || cell_problem="the reader got no trace" ;;
        esac
        [[ $cell_ms -le 1500 ]] || cell_problem="${cell_problem:+$cell_problem; }ended after $cell_ms ms"
        rm -f got go
      else
        # The reader opens and goes before the program writes anything: the program waits for
        # its first key (standard input) until then.
        eval "exec \"$SMEAR\" --headless --stdin stream $target < keys" 2>err &
        local pid=$!
        timeout -s KILL 20 sh -c ': < f'
        echo x >&7
        wait_bounded $pid
        status=$?
        expect_status=141 expect_file=none
      fi
      exec 7>&-
      rm -f f keys
      ;;
    early-* | late-*)
      local signal=${fault#*-}
      echo old > "$file"
      if [[ $fault == early-* ]]; then
        # Before its first output: the program waits for a key from standard input, which
        # never comes.
        mkfifo keys
        exec 7<>keys
        eval "exec \"$SMEAR\" --headless --stdin stream $option $redirect < keys" 2>err &
        local pid=$!
        for _ in $(seq 3000); do
          grep -q poll "/proc/$pid/wchan" 2>/dev/null && break
          sleep 0.01
        done
      else
        eval "exec \"$SMEAR\" --headless $option $redirect" 2>err &
        local pid=$!
        wait_late $pid
      fi
      local start
      start=$(date +%s%N)
      kill -"$signal" $pid
      wait_bounded $pid
      status=$?
      cell_ms=$((($(date +%s%N) - start) / 1000000))
      { exec 7>&-; } 2>/dev/null
      rm -f keys
      case $signal in
        TERM) expect_status=143 ;;
        INT) expect_status=130 ;;
        KILL) expect_status=137 expect_file=old ;;
      esac
      [[ $signal == KILL && $output == stdout ]] && expect_file=any
      ;;
  esac
  cell_status=$status
  # The checks.
  local problems=()
  [[ $status == "$expect_status" ]] || problems+=("status $status, not $expect_status")
  case $expect_file in
    whole) whole "$output" "$file" || problems+=("$file not whole") ;;
    absent) [[ ! -e $file ]] || problems+=("$file is there") ;;
    old) cmp -s "$file" <(echo old) || problems+=("$file was changed") ;;
  esac
  if [[ -n $expect_message ]]; then
    grep -q "cannot write '[^']*': $expect_message" err || problems+=("message: $(head -c 100 err)")
  elif [[ -s err ]]; then
    problems+=("message: $(head -c 100 err)")
  fi
  local left="" name
  for name in * .[!.]*; do
    [[ -e $name && $name != err && $name != "$file" ]] && left+="$name "
  done
  [[ -z $left ]] || problems+=("left: $left")
  [[ -n $cell_problem ]] && problems+=("$cell_problem")
  cell_problem=$(
    IFS=';'
    echo "${problems[*]}"
  )
  cd "$work" || return
  [[ -n ${KEEP:-} ]] || rm -rf "$dir"
}

for fault in "${faults[@]}"; do
  for output in "${outputs[@]}"; do
    run_cell "$output" "$fault"
    if [[ $cell_status == skipped || $cell_status == - ]]; then
      [[ $cell_status == skipped ]] && skipped=$((skipped + 1))
      shown[$fault,$output]=$cell_status
      continue
    fi
    text=$cell_status
    [[ -n $cell_ms ]] && text="$text in $cell_ms ms"
    if [[ -z $cell_problem ]]; then
      passed=$((passed + 1))
      shown[$fault,$output]="$text ok"
    else
      failed=$((failed + 1))
      shown[$fault,$output]="$text FAILED"
      failures+=("$fault, $output: $cell_problem")
    fi
  done
done

printf '\n%-16s' "fault"
for output in "${outputs[@]}"; do printf '| %-17s' "$output"; done
printf '\n%-16s' "----------------"
for _ in "${outputs[@]}"; do printf '| %-17s' "-----------------"; done
printf '\n'
for fault in "${faults[@]}"; do
  printf '%-16s' "$fault"
  for output in "${outputs[@]}"; do printf '| %-17s' "${shown[$fault,$output]}"; done
  printf '\n'
done
printf '\n'
for f in "${failures[@]}"; do echo "FAILED: $f"; done
if ((skipped > 0)); then
  echo "skipped $skipped cells: they need root (a file system of their own, another user)"
  [[ ${CI:-} == true ]] && failed=$((failed + skipped))
fi
echo "fault matrix: $passed passed, $failed failed"
((failed == 0))
