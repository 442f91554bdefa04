#!/usr/bin/env bash
# Output the tool cannot write is a failure: exit 1 and one line naming
# standard output, whichever command was writing, log's lines (which the
# library writes) included. /dev/full refuses every write; a closed
# standard output fails the same way.
#
#   tool_write_error_test.sh TOOL
set -uo pipefail
tool=$1
failures=0
expected='errorlog: cannot write to standard output'

check() {
  local how=$1
  shift
  local status errors
  errors=$(
    case $how in
      full) "$tool" "$@" 2>&1 >/dev/full ;;
      closed) "$tool" "$@" 2>&1 >&- ;;
    esac
  )
  status=$?
  if ((status != 1)) || [[ $errors != "$expected"* || $errors == *$'\n'* ]]; then
    echo "FAIL: errorlog $* (stdout $how): exit $status, stderr: $errors"
    failures=$((failures + 1))
  fi
}

while read -r how words; do
  # shellcheck disable=SC2086
  check "$how" $words
done <<'CASES'
full describe 0x4030
full describe 1 2 3 0x45885202
full codes
full codes --sense --json
full sense 2 70 00 05 00 00 00 00 0a 00 00 00 00 88 52
full --help
full --version
full help describe
closed describe 0x4030
closed codes
full log info hi
closed log info hi
full log --module x err 0x4030 cannot open
full log data /dev/null nothing
closed log data /dev/null nothing
full log --console --file /dev/null info hi
CASES

# Codes from standard input, more than a stream buffer holds.
errors=$(seq 1 100000 | "$tool" describe 2>&1 >/dev/full)
status=$?
if ((status != 1)) || [[ $errors != "$expected"* ]]; then
  echo "FAIL: describe from standard input to /dev/full: exit $status, stderr: $errors"
  failures=$((failures + 1))
fi

# Lines logged from standard input, more than a pipe holds: to /dev/full,
# and to a reader that leaves after the first line.
errors=$(seq 1 100000 | "$tool" log info 2>&1 >/dev/full)
status=$?
if ((status != 1)) || [[ $errors != "$expected"* ]]; then
  echo "FAIL: log from standard input to /dev/full: exit $status, stderr: $errors"
  failures=$((failures + 1))
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
seq 1 100000 | { "$tool" log info 2>"$scratch/errors"; echo $? >"$scratch/status"; } | head -n 1 >/dev/null
status=$(<"$scratch/status")
errors=$(<"$scratch/errors")
if ((status != 1)) || [[ $errors != "$expected: Broken pipe" ]]; then
  echo "FAIL: log to a reader that left: exit $status, stderr: $errors"
  failures=$((failures + 1))
fi

((failures == 0))
