#!/bin/bash
# Checks the packages dpkg-buildpackage wrote into FOLDER: what each holds
# and depends on, the library's symbols file and its one ldconfig trigger,
# lintian (no error, no warning), hardening-check on the library and the
# tool; then unpacks them into a scratch root and builds and runs a C
# program against what they hold, through CMake and through pkg-config,
# the way a user of the packages would.
#
#   check_debian_packages.sh FOLDER VERSION CONSUMER_DIR EXPORTS
set -euo pipefail

folder=$1
version=$2
consumer=$3
exports=$4
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

deb() { echo "$folder/$1_${version}_$arch.deb"; }
for package in liberrorlog1 liberrorlog-dev errorlog-tools liberrorlog1-dbgsym errorlog-tools-dbgsym; do
  [[ -e $(deb $package) ]] || fail "no package $(basename "$(deb $package)") in $folder: $(ls "$folder")"
done
((failed == 0)) || exit 1

# Fields, as patterns each package's field must match whole.
fields=(
  "liberrorlog1|Depends|libc6 \(>= [0-9.]+\)"
  "liberrorlog1|Multi-Arch|same"
  "liberrorlog-dev|Depends|liberrorlog1 \(= ${version//./\\.}\)"
  "liberrorlog-dev|Multi-Arch|same"
  # The tool on the system's C++ run-time, not a copy of its own.
  "errorlog-tools|Depends|(.*, )?liberrorlog1 \(>= ${version//./\\.}\)(, .*)?"
  "errorlog-tools|Depends|(.*, )?libstdc\+\+6 \(>= [0-9.]+\)(, .*)?"
)
for row in "${fields[@]}"; do
  IFS='|' read -r package field pattern <<<"$row"
  value=$(dpkg-deb --field "$(deb "$package")" "$field")
  [[ $value =~ ^${pattern}$ ]] || fail "$package: $field is '$value', expected '$pattern'"
done

# The library's control files: the symbols file lists exactly the entry
# points (and their version node), and ldconfig runs once, from the
# trigger, with no maintainer script calling it again.
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
dpkg-deb -e "$(deb liberrorlog1)" "$control/liberrorlog1"
symbols=$(sed -n 's/^ \([A-Za-z_0-9.]*\)@ERRORLOG_1\.0 .*/\1/p' "$control/liberrorlog1/symbols" | grep -v '^ERRORLOG_1\.0$' | sort)
[[ $symbols == "$(sort "$exports")" ]] || fail "the symbols file lists: $symbols"
grep -qx 'activate-noawait ldconfig' "$control/liberrorlog1/triggers" 2>/dev/null ||
  fail "liberrorlog1 has no ldconfig trigger"
for script in preinst postinst prerm postrm; do
  if grep -qs ldconfig "$control/liberrorlog1/$script"; then
    fail "liberrorlog1's $script calls ldconfig, which the trigger runs already"
  fi
done

root=$control/root
for package in liberrorlog1 liberrorlog-dev errorlog-tools; do
  dpkg-deb -x "$(deb $package)" "$root"
  # Every file a package's changelog points to is in that package.
  dpkg-deb -x "$(deb $package)" "$control/$package-files"
  changelog=$control/$package-files/usr/share/doc/$package/changelog.gz
  if [[ ! -e $changelog ]]; then
    fail "$package has no changelog.gz"
    continue
  fi
  while read -r path; do
    [[ -e $control/$package-files$path ]] || fail "$package's changelog points to $path, which it does not hold"
  done < <(zcat "$changelog" | grep -o '/usr/share/doc/[^ ,;)]*[^ ,;).]' || true)
done

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning --no-tag-display-limit "$folder"/*.changes || fail "lintian"
else
  fail "lintian is not installed (Debian: lintian)"
fi
if command -v hardening-check >/dev/null; then
  # Every feature Debian's flags give: dpkg before 1.22 (Debian 12) has
  # no branch protection (-fcf-protection) among them.
  unrequired=()
  [[ $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CFLAGS) == *-fcf-protection* ]] ||
    unrequired+=(--nocfprotection)
  hardening-check "${unrequired[@]}" "$root/usr/lib/$multiarch/liberrorlog.so.1" "$root/usr/bin/errorlog" ||
    fail "hardening-check"
else
  fail "hardening-check is not installed (Debian: devscripts)"
fi

libdir=$root/usr/lib/$multiarch
# The CMake package, found under the unpacked /usr.
cmake -S "$consumer" -B "$control/cmake-build" -DCMAKE_PREFIX_PATH="$root/usr" >"$control/cmake.log" 2>&1 &&
  cmake --build "$control/cmake-build" >>"$control/cmake.log" 2>&1 &&
  LD_LIBRARY_PATH=$libdir "$control/cmake-build/consumer" >/dev/null ||
  { cat "$control/cmake.log"; fail "the consumer through the CMake package"; }

# pkg-config, reading the file as it would in /usr (the file itself names
# /usr, not the folder it lies in): the system's folders are left out, so
# the flags are the library alone and another package's -L keeps its place.
flags=$(PKG_CONFIG_LIBDIR=$libdir/pkgconfig pkg-config --cflags --libs errorlog)
flags=${flags% }
[[ $flags == "-lerrorlog" ]] || fail "pkg-config --cflags --libs errorlog gives '$flags' for /usr"
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$root/usr/include" "$consumer/consumer.c" -L"$libdir" $flags \
   -o "$control/pkg-consumer" && LD_LIBRARY_PATH=$libdir "$control/pkg-consumer" >/dev/null ||
  fail "the consumer through pkg-config"

# The packaged tool, on the packaged library.
expected=$'0x45885202\trebuild is already running\tcompletion status: 0x02 sense key: 0x5 asc: 0x88 ascq: 0x52'
described=$(LD_LIBRARY_PATH=$libdir "$root/usr/bin/errorlog" describe 0x45885202) || true
[[ $described == "$expected" ]] || fail "the packaged tool printed '$described'"

((failed == 0)) && echo "the Debian packages hold what they should, pass lintian and hardening-check, and work"
exit $failed
