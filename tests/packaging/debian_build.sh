#!/bin/bash
# Builds the Debian packages from debian/ as a packager does, with
# dpkg-buildpackage from a clean copy of the tree (the packages land beside
# it, outside the tree), the suite run by dh_auto_test; checks them
# (check_debian_packages.sh); then builds them again from a copy in
# another folder, with the same SOURCE_DATE_EPOCH (dpkg-buildpackage takes
# it from debian/changelog) and without the tests, and requires every
# package, the -dbgsym ones included, to be identical byte for byte.
#
#   debian_build.sh SOURCE_TREE WORK_DIR [JOBS]
set -euo pipefail

source_tree=$(realpath "$1")
work=$2
jobs=${3:-2}
here=$(dirname "$(realpath "$0")")

version=$(sed -n 's/^#define ERRORLOG_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
            "$source_tree/errorlog/include/errorlog.h" | paste -sd.)

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")

# A copy of the files git knows (uncommitted edits included), as a
# release tarball would hold them: no build folders, nothing ignored.
copy_tree() {
  mkdir -p "$1"
  git -C "$source_tree" ls-files -z --cached --others --exclude-standard |
    (cd "$source_tree" && tar --null --no-recursion --ignore-failed-read -cf - -T -) |
    tar -x -C "$1"
}

build() {  # build FOLDER DEB_BUILD_OPTIONS [dpkg-buildpackage options]
  local folder=$1 options=$2
  shift 2
  copy_tree "$folder/errorlog-$version"
  echo "dpkg-buildpackage in $folder (DEB_BUILD_OPTIONS=$options)"
  (cd "$folder/errorlog-$version" &&
     DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -us -uc -b -j"$jobs" "$@") \
    >"$folder/build.log" 2>&1 || { tail -n 80 "$folder/build.log"; echo "dpkg-buildpackage failed in $folder"; exit 1; }
}

build "$work/first" "werror parallel=$jobs"
bash "$here/check_debian_packages.sh" "$work/first" "$version" "$source_tree/tests/consumer" \
  "$source_tree/errorlog/exports.txt"

# The second build's folder differs in name and in length.
build "$work/second-build-elsewhere" "werror nocheck parallel=$jobs" -Pnocheck
status=0
for deb in "$work"/first/*.deb; do
  other=$work/second-build-elsewhere/$(basename "$deb")
  if [[ ! -e $other ]]; then
    echo "not built the second time: $(basename "$deb")"
    status=1
  elif ! cmp -s "$deb" "$other"; then
    echo "differs between the two builds: $(basename "$deb")"
    for side in first second; do
      mkdir -p "$work/unpacked-$side"
      dpkg-deb -R "$([[ $side == first ]] && echo "$deb" || echo "$other")" "$work/unpacked-$side/$(basename "$deb")"
    done
    diff -r "$work/unpacked-first/$(basename "$deb")" "$work/unpacked-second/$(basename "$deb")" | head -n 20 || true
    status=1
  fi
done
if ((status == 0)); then
  echo "the packages of two builds in two folders are identical"
fi
exit $status
