#!/bin/bash
# errorlog(1) against the tool's own help: the same commands, each with the
# same synopsis, options and kinds (log's lines, parse's objects); the same
# tool options; and every page carries the version the tool reports.
#
# The page is read where its structure is fixed: every command is a .SS of
# COMMANDS, its options and kinds the .TP entries under it, the tool's
# options the .TP entries of OPTIONS. The synopses are compared as a reader
# sees them, formatted by groff on lines too wide to break.
#
#   man_commands.sh TOOL GROFF PAGE1 PAGE3 [PAGE...]
set -u
export LC_ALL=C

tool=$1
groff=$2
page1=$3
page3=$4
other_pages=("${@:5}")

failed=0
fail() {
  echo "$*"
  failed=1
}

# Compares two lists, one item a line, as sets; names what only one side has.
same_set() {
  local what=$1 ours=$2 theirs=$3 item
  while read -r item; do
    [[ -n $item ]] && fail "$what: in errorlog(1) but not in the tool's help: $item"
  done < <(comm -23 <(sort -u <<<"$ours") <(sort -u <<<"$theirs"))
  while read -r item; do
    [[ -n $item ]] && fail "$what: in the tool's help but not in errorlog(1): $item"
  done < <(comm -13 <(sort -u <<<"$ours") <(sort -u <<<"$theirs"))
}

# ---- The tool's side -----------------------------------------------------

help=$("$tool" --help) || {
  echo "'$tool --help' failed"
  exit 1
}
# The lines of an indented list under a heading such as "commands:".
help_list() {
  awk -v heading="$1:" '$0 == heading { on = 1; next } on && /^$/ { on = 0 } on { print $1 }' <<<"$help"
}
help_commands=$(help_list commands)
help_options=$(help_list options)
if [[ -z $help_commands ]]; then
  echo "no commands found in '$tool --help'"
  exit 1
fi

# ---- The page's side -----------------------------------------------------

# One line a fact, its fields parted by tabs: "command NAME", or
# "tag PLACE WORD" for the first word of each .TP tag, PLACE being the
# command's .SS within COMMANDS and the section elsewhere.
facts=$(awk -v OFS='\t' '
  function plain(text) {
    gsub(/\\f(\[[^]]*\]|\(..|.)/, "", text)
    gsub(/\\-/, "-", text)
    gsub(/\\&/, "", text)
    gsub(/"/, "", text)
    return text
  }
  /^\.SH / { section = plain(substr($0, 5)); place = section; tag = 0; next }
  /^\.SS / {
    if (section == "COMMANDS") { place = plain(substr($0, 5)); print "command", place }
    tag = 0
    next
  }
  /^\.TP/ { tag = 1; next }
  tag && !/^\.\\"/ {
    tag = 0
    line = $0
    sub(/^\.[A-Za-z]+[ \t]+/, "", line)
    line = plain(line)
    split(line, words, /[ \t,]+/)
    print "tag", place, words[1]
  }
' "$page1")

# Commands this build of the tool was made without (ship, where no libpq
# was found) may be in the page and not in the help.
unbuilt=${ERRORLOG_UNBUILT_COMMANDS:-}
built() { ! grep -qxF "$1" <<<"${unbuilt// /$'\n'}"; }
page_commands=$(awk -F '\t' '$1 == "command" { print $2 }' <<<"$facts" | while read -r c; do built "$c" && echo "$c"; done)
page_tags() {
  awk -F '\t' -v place="$1" -v pattern="$2" '$1 == "tag" && $2 == place && $3 ~ pattern { print $3 }' <<<"$facts"
}

same_set "commands" "$page_commands" "$help_commands"
same_set "tool options" "$(page_tags OPTIONS '^-')" "$help_options"

# The page as a reader sees it, without breaking or hyphenating a line.
rendered=$("$groff" -man -Tascii -P-cbou -rLL=400n -rHY=0 "$page1" 2>/dev/null | sed 's/[[:space:]]\{1,\}/ /g; s/^ //; s/ $//')
synopsis=$(awk '$0 == "SYNOPSIS" { on = 1; next } on && /^[A-Z]/ && !/^errorlog/ { on = 0 } on && /^errorlog/' <<<"$rendered")

for command in $help_commands; do
  if ! command_help=$("$tool" "$command" --help); then
    fail "'$tool $command --help' failed"
    continue
  fi
  usage=$(sed -n '1s/^usage: //p' <<<"$command_help" | sed 's/[[:space:]]\{1,\}/ /g')
  help_command_options=$(awk '/^  -/ { print $1 }' <<<"$command_help")
  help_kinds=$(awk '/^  [a-z]/ { print $1 }' <<<"$command_help")

  grep -qxF "$usage" <<<"$synopsis" ||
    fail "$command: SYNOPSIS of errorlog(1) lacks the tool's usage line: $usage"
  # Under the command's own heading, the same line first.
  first=$(awk -v name="$command" '
    $0 == "COMMANDS" { on = 1; next }
    on && /^[A-Z][A-Z ]+$/ { on = 0 }
    on && found && NF { print; exit }
    on && $0 == name { found = 1 }
  ' <<<"$rendered")
  [[ $first == "$usage" ]] ||
    fail "$command: its section of errorlog(1) opens with '$first', the tool's usage is '$usage'"
  same_set "$command options" "$(page_tags "$command" '^-')" "$help_command_options"
  same_set "$command kinds" "$(page_tags "$command" '^[a-z]')" "$help_kinds"
done

# A synopsis line for a command the tool does not have.
while read -r line; do
  word=$(awk '{ print $2 }' <<<"$line")
  [[ $word =~ ^[a-z] ]] || continue
  built "$word" || continue
  grep -qxF "$word" <<<"$help_commands" || fail "SYNOPSIS of errorlog(1) shows a command the tool lacks: $line"
done <<<"$synopsis"

version=$("$tool" --version)
for page in "$page1" "$page3" "${other_pages[@]}"; do
  grep '^\.TH ' "$page" | grep -qF "\"$version\"" || fail "$page: .TH does not name \"$version\" ('$tool --version')"
done

exit $failed
