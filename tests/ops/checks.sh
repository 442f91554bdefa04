# What the operations tests share, sourced by each: failures counted rather
# than stopping at the first, waits with a bound, and the verdict.
#
#   source checks.sh
#   fail "what went wrong"     # counted; the test goes on
#   wait_until 30 test -s f    # true once the command is, false after 30 s
#   finish "name"              # "name: all cases pass", or exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# wait_until SECONDS COMMAND...: true once COMMAND is, false after SECONDS.
wait_until() {
  local limit=$(($1 * 10)) i
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# finish NAME [WHAT]: the exit status of the test, after one line saying
# what passed (WHAT, or that all cases did).
finish() {
  ((failures == 0)) || exit 1
  echo "$1: ${2:-all cases pass}"
  exit 0
}
