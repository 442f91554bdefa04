#!/usr/bin/env bash
# summary --html in a real browser: headless Chromium loads the page from a
# file:// URL and the test reads the DOM it drew. Every code of the table is
# there, a mark for each bucket of the timeline that has error lines (their
# lines adding up to the log's), no console message and no refused load for
# the page (it has no script and fetches nothing), and a screenshot that is
# not one colour. Exit status 77 (skipped) when chromium is not installed.
#
#   summary_html_test.sh TOOL
set -euo pipefail

tool=$1
browser=$(command -v chromium || true)
if [[ -z $browser ]]; then
  echo "summary_html_test: chromium is not installed (Debian: apt-get install chromium): skipped"
  exit 77
fi

work=$(mktemp -d)
browser_groups=()
# The browser runs in a process group of its own, so that every helper
# process it started (zygote, crash handler) ends with it.
end_browsers() {
  local group
  for group in "${browser_groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null || true; done
}
cleanup() {
  end_browsers
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "summary_html_test: $*" >&2
  exit 1
}

# Error lines of three modules over two hours, and one whose module and text
# are markup, which the page must show as text.
log=$work/app.log
{
  for minute in 00 07 15 31 44 59; do
    echo "12/22/2026 10:$minute:05 [backup:100:100] ERR cannot open LD 3 - (0x4030) logical drive not found"
    echo "12/22/2026 11:$minute:40 [disk:200:201] ERR rebuild start - (0x45885202) rebuild is already running"
  done
  echo "12/22/2026 10:20:00 [ctrl:300:300] ERR open failed - syserr: (2) No such file or directory"
  echo "12/22/2026 11:50:00 [<i>x:400:400] ERR denied - syserr: (13) <script>alert(1)</script>"
  echo "not a log line"
} >"$log"

page=$work/page.html
"$tool" summary --html "$page" "$log" >"$work/table.txt" || fail "summary --html failed"
"$tool" summary --json "$log" >"$work/summary.json" || fail "summary --json failed"

sandbox=()
if [[ $(id -u) == 0 ]]; then sandbox=(--no-sandbox); fi  # Chromium's sandbox refuses root
run_browser() {
  setsid timeout 120 "$browser" --headless "${sandbox[@]}" --disable-gpu --no-first-run --no-default-browser-check \
    --user-data-dir="$work/profile" --enable-logging=stderr --v=0 --window-size=1280,1600 "$@" \
    "file://$page" &
  local group=$!
  browser_groups+=("$group")
  wait "$group" || fail "chromium failed (exit $?)"
}
run_browser --dump-dom >"$work/dom.html" 2>"$work/dom.log"
run_browser --screenshot="$work/shot.png" >/dev/null 2>"$work/shot.log"
end_browsers
# Killed processes take a moment to go: wait until they have, within a bound.
for group in "${browser_groups[@]}"; do
  for ((tries = 0; tries < 200; ++tries)); do
    pgrep -g "$group" >/dev/null || break
    sleep 0.05
  done
  if pgrep -g "$group" >/dev/null; then fail "a chromium process of group $group outlived its kill"; fi
done

# No console message, script error or refused load for the page.
if grep -E 'CONSOLE|Uncaught|Refused to|Content Security Policy' "$work/dom.log" "$work/shot.log"; then
  fail "the browser reported the messages above for the page"
fi
grep -qi '<script' "$work/dom.html" && fail "the drawn page has a script element"
grep -q '&lt;script&gt;alert(1)&lt;/script&gt;' "$work/dom.html" && grep -q '&lt;i&gt;x' "$work/dom.html" ||
  fail "the log's markup is not shown as text"

python3 - "$work/summary.json" "$work/dom.html" "$work/shot.png" <<'PY'
import json, re, struct, sys, zlib

summary = json.load(open(sys.argv[1]))
dom = open(sys.argv[2], encoding="utf-8").read()

def fail(message):
    sys.exit("summary_html_test: " + message)

# Every code of the table, in the drawn table's code cells.
cells = set(re.findall(r'<td class="code"><code>(0x[0-9a-f]+)</code></td>', dom))
codes = {code["hex"] for code in summary["codes"]}
if not codes or cells != codes:
    fail(f"codes in the page {sorted(cells)}, in the summary {sorted(codes)}")
errnos = set(re.findall(r'<td class="errno"><code>(-?[0-9]+)</code></td>', dom))
if errnos != {str(error["errno"]) for error in summary["systemErrors"]}:
    fail(f"errnos in the page {sorted(errnos)}")

# A mark for each bucket with lines, as many as the buckets' table has rows,
# and their lines those of every err and syserr line.
marks = [int(n) for n in re.findall(r'<g class="mark" data-lines="([0-9]+)">', dom)]
rows = re.findall(r'<tr class="bucket">', dom)
lines = sum(c["count"] for c in summary["codes"]) + sum(e["count"] for e in summary["systemErrors"])
if len(marks) < 4 or len(marks) != len(rows) or sum(marks) != lines:
    fail(f"{len(marks)} marks of {sum(marks)} lines, {len(rows)} bucket rows, {lines} error lines")
if len(re.findall(r'<title>', dom)) < len(marks) + 1:
    fail("a mark has no title")

# The screenshot is not one colour: its pixels, unfiltered, differ.
data = open(sys.argv[3], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    fail("the screenshot is not a PNG")
at, idat, header = 8, b"", None
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b"IHDR":
        header = struct.unpack(">IIBBBBB", body)
    elif kind == b"IDAT":
        idat += body
    at += 12 + length
width, height, depth, colour = header[:4]
channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
if depth != 8:
    fail(f"a screenshot of bit depth {depth}")
stride, raw = width * channels, zlib.decompress(idat)
previous, colours = bytearray(stride), set()
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        left = line[x - channels] if x >= channels else 0
        up, corner = previous[x], previous[x - channels] if x >= channels else 0
        if kind == 1: line[x] = (line[x] + left) & 0xFF
        elif kind == 2: line[x] = (line[x] + up) & 0xFF
        elif kind == 3: line[x] = (line[x] + (left + up) // 2) & 0xFF
        elif kind == 4:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
    if y % 8 == 0:
        colours.update(bytes(line[i:i + channels]) for i in range(0, stride, channels * 4))
    previous = line
if len(colours) < 3:
    fail(f"the screenshot has {len(colours)} colours")
print(f"summary_html_test: {len(codes)} codes, {len(marks)} marks, {len(colours)} colours sampled")
PY
