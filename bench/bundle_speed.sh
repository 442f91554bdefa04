#!/usr/bin/env bash
# A support bundle read whole (hyperfine, medians), with the goals beside:
#   1. parse --merge of 20 files of four hosts' logs, half of them
#      compressed (gzip), into a file: within 1.5 times `zcat -f | grep -c .`
#      over the same files;
#   2. summary of the same bundle: within 1.2 times the merged parse;
#   3. the peak resident memory of the merged parse: within 64 MB; and,
#      for the record, that of a merge of 300 hosts' logs at once.
# The logs are written once by WRITER (bench/mixed_log_writer.cpp, through
# the library: eight threads, about half the bytes interleaved dumps) and
# kept for the next run.
#
#   bench/bundle_speed.sh TOOL WRITER [WORK_DIR]
#
# BUNDLE_SPEED_MB (1024) is the bundle's size once decompressed; WORK_DIR
# defaults to $ERRORLOG_BENCH_DIR/errorlog-bundle-speed (ERRORLOG_BENCH_DIR:
# /tmp). Pin the run with taskset to keep other work off it.
set -euo pipefail

die() {
  echo "bundle_speed: $*" >&2
  exit 2
}

(($# >= 2 && $# <= 3)) || die "usage: bundle_speed.sh TOOL WRITER [WORK_DIR]"
tool=$(realpath "$1")
writer=$(realpath "$2")
[[ -x $tool && -x $writer ]] || die "TOOL and WRITER must be executables"
for program in hyperfine gzip zcat grep; do
  command -v "$program" >/dev/null || die "$program is needed"
done
[[ -x /usr/bin/time ]] || die "GNU time is needed (Debian: apt-get install time)"
work=${3:-${ERRORLOG_BENCH_DIR:-/tmp}/errorlog-bundle-speed}
total_mb=${BUNDLE_SPEED_MB:-1024}
file_mb=$((total_mb / 20))
((file_mb >= 1)) || die "BUNDLE_SPEED_MB must be at least 20"
mkdir -p "$work"
cd "$work"

# Four hosts, each a live log and four rotations, the older three
# compressed, as the shipped logrotate configuration leaves them; the
# hosts' files of one stretch are written one after another, so the merge
# goes from host to host.
all_processors=()
command -v taskset >/dev/null && all_processors=(taskset -c "0-$(($(nproc --all) - 1))")
bundle=bundle-$total_mb
if [[ ! -d $bundle ]]; then
  echo "bundle_speed: writing $bundle (20 files of $file_mb MiB before compression)"
  mkdir -p "$bundle.tmp"/{a,b,c,d}
  for rotation in 4 3 2 1 0; do
    name=app.log
    ((rotation > 0)) && name=app.log.$rotation
    # One writer at a time, on every processor of the machine whatever the
    # run is pinned to: eight threads on few processors interleave their
    # dumps far more than a host's writers do, and the reading then
    # measures that.
    for host in a b c d; do
      "${all_processors[@]}" "$writer" "$bundle.tmp/$host/$name.raw" "$file_mb" 8 dumps >/dev/null
      # The writer makes its log of copies of one stretch, whose times
      # repeat; every host's stretch is given the same clock instead, a
      # second for every 4,000 message lines from 6 December on, so that
      # the hosts' lines interleave as those of hosts logging at once do.
      awk -v day=$((6 + 4 - rotation)) '
        /^[0-9][0-9]\/[0-9][0-9]\/[0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] / {
          t = int(n / 4000)
          n++
          $0 = sprintf("12/%02d/2026 %02d:%02d:%02d", day, int(t / 3600) % 24, int(t / 60) % 60, t % 60) substr($0, 20)
        }
        { print }' "$bundle.tmp/$host/$name.raw" >"$bundle.tmp/$host/$name"
      rm "$bundle.tmp/$host/$name.raw"
    done
    if ((rotation >= 2)); then
      for host in a b c d; do gzip -1 "$bundle.tmp/$host/$name" & done
      wait
    fi
  done
  mv "$bundle.tmp" "$bundle"
fi
mapfile -t files < <(find "$bundle" -type f | sort)
echo "bundle: ${#files[@]} files, $(du -sm "$bundle" | cut -f1) MiB on disk; machine: $(nproc) CPUs"

hyperfine --warmup 1 --runs "${BUNDLE_SPEED_RUNS:-5}" --export-csv times.csv \
  -n zcat "zcat -f ${files[*]} | grep -c . > grep.out" \
  -n merged "$tool parse --merge $bundle > merged.out" \
  -n summary "$tool summary $bundle > summary.out"
median() { awk -F, -v name="$1" '$1 == name { print $4 }' times.csv; }
peak=$(/usr/bin/time -f %M "$tool" parse --merge "$bundle" 2>&1 >/dev/null | tail -n 1)
# Hundreds of logs open at once: 300 hosts' folders, each a live log of the
# first 256 KiB of one of the bundle's, merged.
many=many-hosts
if [[ ! -d $many ]]; then
  mkdir -p "$many.tmp"
  head -c 262144 "$bundle/a/app.log" >"$many.tmp/app.log"
  for ((h = 0; h < 300; h++)); do
    mkdir -p "$many.tmp/h$h"
    cp "$many.tmp/app.log" "$many.tmp/h$h/app.log"
  done
  rm "$many.tmp/app.log"
  mv "$many.tmp" "$many"
fi
many_peak=$(/usr/bin/time -f %M "$tool" parse --merge "$many" 2>&1 >/dev/null | tail -n 1)
awk -v z="$(median zcat)" -v m="$(median merged)" -v s="$(median summary)" -v p="$peak" -v q="$many_peak" 'BEGIN {
  printf "parse --merge      %8.3f s  zcat -f | grep -c .  %8.3f s  %5.2f  <= 1.50 %s\n", m, z, m / z, (m / z <= 1.5 ? "met" : "NOT met")
  printf "summary            %8.3f s  parse --merge        %8.3f s  %5.2f  <= 1.20 %s\n", s, m, s / m, (s / m <= 1.2 ? "met" : "NOT met")
  printf "peak memory, merge %8d kB                                  <= 65536 kB %s\n", p, (p <= 65536 ? "met" : "NOT met")
  printf "peak memory, merge of 300 logs %8d kB  (no goal: each log holds the records its open dumps hold back)\n", q
}'
