#!/bin/bash
# Formats each manual page with groff for the printer and the terminal and,
# when mandoc is given, lints it with mandoc too. Any message at all, or a
# failing status, fails the test: a warning today is a garbled page on some
# reader's screen.
#
#   man_lint.sh GROFF MANDOC|"" PAGE...
set -u

groff=$1
mandoc=$2
shift 2

failed=0
report() {
  echo "$1 (status $2):"
  printf '%s\n' "$3"
  failed=1
}

for page in "$@"; do
  for device in ps utf8; do
    output=$("$groff" -man -ww -z -T"$device" "$page" 2>&1)
    status=$?
    if ((status != 0)) || [[ -n $output ]]; then
      report "$page: groff -man -ww -z -T$device" "$status" "$output"
    fi
  done
  if [[ -n $mandoc ]]; then
    output=$("$mandoc" -T lint "$page" 2>&1)
    status=$?
    if ((status != 0)) || [[ -n $output ]]; then
      report "$page: mandoc -T lint" "$status" "$output"
    fi
  fi
done

if [[ -z $mandoc ]]; then
  echo "mandoc not found: the pages were checked with groff only"
fi
exit $failed
