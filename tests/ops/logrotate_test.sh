#!/usr/bin/env bash
# The shipped logrotate configuration against the real logrotate: several
# processes log through the library to one file while logrotate is forced to
# rotate it again and again; then every line written must be found exactly
# once across the live file and the rotated ones, and none may be torn.
#
# The configuration is read as Debian reads it: its global defaults from
# /etc/logrotate.conf ("create" among them), then the shipped file included
# from a logrotate.d folder with only its path and its rotate count changed
# (the count so that no rotated file is dropped while the lines are counted);
# logrotate -f rotates whatever the configuration's schedule says.
# Two more runs show what is lost with this library when the nocreate line
# is left out (so that Debian's create applies) and when it is replaced by
# copytruncate; their figures are printed, and only the shipped
# configuration's make the test fail.
#
#   logrotate_test.sh LOGROTATE CONFIG GRAMMAR_TSV STRESS_LINES_HPP STRESS_WRITER
set -uo pipefail
export LC_ALL=C

logrotate=$1 shipped=$2 grammar=$3 stress_lines=$4 writer=$5

# Each run lasts this many seconds, during which this many processes at a
# time log, each with this many threads writing this many lines, a new one
# starting a moment after each ends; logrotate runs in a loop meanwhile, with
# a pause between its runs (a line's write takes microseconds, a rotation
# milliseconds: without the pause a writer descheduled between its open and
# its write could sleep through two rotations, which no real schedule does).
seconds=3 processes=4 threads=2 lines_each=500 gap=0.02 pause=0.02
# Rotated files kept during a run: more than the rotations a run makes.
keep=1000

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

# ---- The shipped file on its own ----------------------------------------

# Its directives without comments, one a line.
directives=$(sed -e 's/#.*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$shipped")
has() { grep -qxE -e "$1" <<<"$directives"; }
has 'nocreate' || fail "the configuration does not say nocreate (Debian's global default is create)"
has 'create( .*)?' && fail "the configuration says create"
has 'copytruncate' && fail "the configuration says copytruncate"
has '(prerotate|postrotate|firstaction|lastaction|preremove)' && fail "the configuration runs a script"
has 'compress' && ! has 'delaycompress' && fail "the configuration compresses without delaycompress"
has 'rotate [0-9]+' || fail "the configuration has no rotate count"
pattern=$(awk '/\{$/ { print $1; exit }' <<<"$directives")
[[ $pattern == /* ]] || fail "the configuration's first block is not for an absolute path: $pattern"
# The file the writers log to matches the shipped pattern.
glob=${pattern##*/}
log_name=${glob//\*/app}
((failures == 0)) || exit 1

# ---- What a whole line is -----------------------------------------------

message_re=$(awk -F'\t' '$1 == "message" { print $3 }' "$grammar")
[[ -n $message_re ]] || { echo "FAIL: no message rule in $grammar"; exit 1; }
tail_text=$(sed -n 's/.*kStressTail\[\] = "\(.*\)";.*/\1/p' "$stress_lines")
[[ -n $tail_text ]] || { echo "FAIL: no kStressTail in $stress_lines"; exit 1; }
# shellcheck disable=SC2016 # the $ is a character to escape
tail_re=$(sed 's/[][\.*^$(){}+?|/]/\\&/g' <<<"$tail_text")
body_re="\[proc:[0-9]+:[0-9]+\] (Error Log started|ERR writer [0-9]{3,} line [0-9]{4,} $tail_re)\$"

# ---- One run ------------------------------------------------------------

# run NAME [REPLACEMENT]: logs while rotating with the shipped block, its
# nocreate line replaced by REPLACEMENT if given ("-" leaves it out), and
# prints the figures. Sets written, lost, duplicated, torn, rotations and
# errors.
run() {
  local name=$1 replacement=${2-}
  local dir=$work/${name// /-}
  local log=$dir/$log_name
  mkdir -p "$dir/logrotate.d" || exit 1
  printf '%s\n' '# Debian'\''s global defaults' weekly 'rotate 4' create "include $dir/logrotate.d" \
    >"$dir/logrotate.conf"
  awk -v path="$dir/$glob" -v keep="$keep" -v replacement="$replacement" '
    !block && !/^[[:space:]]*#/ && /\{[[:space:]]*$/ { print path " {"; block = 1; next }
    $1 == "rotate" { sub(/rotate[[:space:]]+[0-9]+/, "rotate " keep) }
    replacement == "-" && $1 == "nocreate" { next }
    replacement != "" && $1 == "nocreate" { sub(/nocreate/, replacement) }
    { print }' "$shipped" >"$dir/logrotate.d/errorlog"
  chmod 644 "$dir/logrotate.conf" "$dir/logrotate.d/errorlog"
  # The derived file differs from the shipped one in those lines only.
  local changed expected=4
  [[ $replacement == - ]] && expected=5
  [[ -n $replacement && $replacement != - ]] && expected=6
  changed=$(diff "$shipped" "$dir/logrotate.d/errorlog" | grep -c '^[<>]')
  ((changed == expected)) || fail "$name: the configuration differs in $changed lines, not $expected"

  # Each slot logs through successive processes, numbering their threads'
  # writers apart from every other slot's, and notes each process's first
  # writer and how it ended.
  local slot slots=()
  for ((slot = 0; slot < processes; slot++)); do
    (
      child=
      trap '[[ -n $child ]] && kill "$child" 2>/dev/null; exit 1' TERM
      first=$((slot * threads))
      while [[ ! -e $dir/stop ]]; do
        timeout 20 "$writer" "$log" "$first" "$threads" "$lines_each" &
        child=$!
        wait "$child"
        echo "$first $?" >>"$dir/launched"
        child=
        first=$((first + processes * threads))
        sleep "$gap"
      done
    ) &
    slots+=($!)
    pids+=($!)
  done
  errors=0
  local runs=0 alive=1 p
  local stop_at=$((SECONDS + seconds))
  while ((alive && runs < keep - 1 && SECONDS < stop_at + 30)); do
    "$logrotate" -f -s "$dir/state" "$dir/logrotate.conf" 2>>"$dir/logrotate.err" || errors=$((errors + 1))
    runs=$((runs + 1))
    sleep "$pause"
    ((SECONDS < stop_at)) || touch "$dir/stop"
    alive=0
    for p in "${slots[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
  done
  touch "$dir/stop"
  wait "${slots[@]}"
  pids=()
  local failed
  failed=$(awk '$2 != 0' "$dir/launched" | wc -l)
  ((failed == 0)) || fail "$name: $failed writer processes failed"

  # The live file and every rotated one, each ending in a newline so that a
  # torn end cannot join the next file's first line.
  local file all=$dir/all.txt
  rotations=0
  : >"$all"
  for file in "$dir"/"$log_name"*; do
    [[ -f $file ]] || continue
    [[ $file == "$log".[0-9]* ]] && rotations=$((rotations + 1))
    case $file in
      *.gz) gzip -dc "$file" >>"$all" || fail "$name: $file does not decompress" ;;
      *) cat "$file" >>"$all" ;;
    esac
    [[ -s $all && $(tail -c 1 "$all") != '' ]] && echo >>"$all"
  done
  ((rotations < keep)) || fail "$name: the run rotated more than the $keep files kept"
  ((rotations > 0)) || fail "$name: the file was never rotated"

  local total whole counts
  total=$(grep -c '' "$all")
  grep -E -e "$message_re" "$all" | grep -E -e "$body_re" >"$dir/whole.txt"
  whole=$(grep -c '' "$dir/whole.txt")
  torn=$((total - whole))
  # Each error line is known by its writer and number, each start line by
  # its process; found counts every copy, duplicated the copies beyond one.
  counts=$(awk -v threads="$threads" -v lines="$lines_each" '
    FNR == NR {
      processes++
      for (t = 0; t < threads; t++) writer[$1 + t] = 1
      next
    }
    { found++ }
    $4 == "Error" { split($3, tag, ":"); started[tag[2]]++; next }
    { seen[($6 + 0) " " ($8 + 0)]++ }
    END {
      for (w in writer) {
        for (i = 0; i < lines; i++) {
          key = w " " i
          if (key in seen) { duplicated += seen[key] - 1; delete seen[key] } else lost++
        }
      }
      for (pid in started) duplicated += started[pid] - 1
      lost += processes - length(started)
      for (key in seen) unexpected += seen[key]
      print processes * (threads * lines + 1), found + 0, lost + 0, duplicated + 0, unexpected + 0
    }' "$dir/launched" "$dir/whole.txt")
  read -r written found lost duplicated unexpected <<<"$counts"
  ((unexpected == 0)) || fail "$name: $unexpected lines that no writer wrote"
  printf '%-34s written %d, found %d, lost %d, duplicated %d, torn %d; %d rotations, %d failed logrotate runs\n' \
    "$name:" "$written" "$found" "$lost" "$duplicated" "$torn" "$rotations" "$errors"
  if [[ -s $dir/logrotate.err ]]; then
    echo "  logrotate said (first lines):"
    sed "s|$dir/||g" "$dir/logrotate.err" | sort | uniq -c | sort -rn | head -n 3 | sed 's/^/  /'
  fi
}

echo "For ${seconds}s each: $processes processes at a time, each of $threads threads x $lines_each lines;" \
  "logrotate -f every ${pause}s"
run shipped
((lost == 0)) || fail "the shipped configuration lost $lost lines"
((duplicated == 0)) || fail "the shipped configuration duplicated $duplicated lines"
((torn == 0)) || fail "the shipped configuration tore $torn lines"
((errors == 0)) || fail "logrotate failed $errors times with the shipped configuration"
[[ -s $work/shipped/logrotate.err ]] && fail "logrotate complained about the shipped configuration"

echo "The same with the directives this library's files must not be rotated with (may lose lines, not checked):"
run 'nocreate left out' -
run copytruncate copytruncate

((failures == 0)) || exit 1
echo "The shipped configuration kept every line"
