#!/usr/bin/env bash
# The systemd units of share/errorlog/systemd as systemd reads them:
# `systemd-analyze verify` on an instance of errorlog-ship@, on the
# retention service and on its timer. verify names a setting it ignores
# (a misspelt key, a value it cannot read) but still exits 0, so any word
# from it fails the test. The ship unit names the command without a
# folder, found on systemd's search path once installed; here it is the
# tool just built, and the retention service's psql the one on the PATH.
#
#   systemd_verify_test.sh SYSTEMD_ANALYZE UNIT_DIR TOOL
set -uo pipefail
export LC_ALL=C

analyze=$1 units=$2 tool=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

sed "s#^ExecStart=errorlog #ExecStart=$tool #" "$units/errorlog-ship@.service" >"$work/errorlog-ship@.service"
# Where psql is not installed, verify would only say so.
psql=$(command -v psql || echo /bin/true)
sed "s#^ExecStart=psql #ExecStart=$psql #" "$units/errorlog-retention.service" >"$work/errorlog-retention.service"
cp "$units/errorlog-retention.timer" "$work/"

for unit in errorlog-ship@raid.service errorlog-retention.service errorlog-retention.timer; do
  # No manual pages are installed where the test runs.
  "$analyze" verify --man=no "$work/$unit" >"$work/verify.out" 2>&1
  status=$?
  ((status == 0)) || fail "$unit: systemd-analyze verify exited $status"
  [[ -s $work/verify.out ]] && fail "$unit: $(cat "$work/verify.out")"
done

finish "systemd units"
