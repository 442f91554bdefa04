#!/bin/bash
# The README and the pages under docs/ against the tree and the tool: every
# relative link names a file that exists (and, with #anchor, a heading of
# it), and every errorlog command line in a code block names a command the
# tool has, with options that command takes. Pages move and options are
# renamed; a reader who follows a dead link or types a stale option meets
# the fault this test catches.
#
#   doc_links.sh TOOL SOURCE_DIR
set -u
export LC_ALL=C

tool=$1
root=$2
failed=0
fail() {
  echo "$*"
  failed=1
}

# GitHub's anchor of a heading: lower case, punctuation dropped but for
# hyphens, spaces made hyphens.
anchors_of() {
  sed -n 's/^#\{1,6\} \{1,\}//p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

help_commands=$("$tool" --help | awk '$0 == "commands:" { on = 1; next } on && /^$/ { on = 0 } on { print $1 }')
if [[ -z $help_commands ]]; then
  echo "no commands found in '$tool --help'"
  exit 1
fi
# A tool built without libpq has no ship, which the pages describe.
unbuilt=${ERRORLOG_UNBUILT_COMMANDS:-}

# Checks one command line: the command, then each long option it gives.
check_command_line() {
  local page=$1 line=$2 command word option options
  read -ra words <<<"$line"
  command=${words[1]-}
  [[ $command == -* || -z $command ]] && return
  if ! grep -qxF "$command" <<<"$help_commands"; then
    grep -qwF "$command" <<<"$unbuilt" || fail "$page: '$line': the tool has no command $command"
    return
  fi
  options=$("$tool" "$command" --help | awk '/^  -/ { print $1 }'; printf '%s\n' --help --)
  for word in "${words[@]:2}"; do
    [[ $word == --* ]] || continue
    option=${word%%=*}
    grep -qxF -- "$option" <<<"$options" || fail "$page: '$line': $command takes no option $option"
  done
}

pages=("$root/README.md" "$root"/docs/*.md)
for page in "${pages[@]}"; do
  name=${page#"$root"/}
  dir=$(dirname "$page")

  # Links: [text](target), targets without a scheme.
  while read -r target; do
    [[ $target == *://* || $target == mailto:* ]] && continue
    file=${target%%#*}
    anchor=${target#"$file"}
    anchor=${anchor#\#}
    if [[ -z $file ]]; then
      path=$page
    else
      path=$dir/$file
    fi
    if [[ ! -e $path ]]; then
      fail "$name: link to $target: no such file"
      continue
    fi
    if [[ -n $anchor && $path == *.md ]] && ! anchors_of "$path" | grep -qxF -- "$anchor"; then
      fail "$name: link to $target: no such heading"
    fi
  done < <(grep -o '\]([^)]*)' "$page" | sed 's/^](//; s/)$//')

  # Command lines in code blocks, continuation lines joined, each command
  # of a pipeline on its own.
  while IFS= read -r line; do
    while IFS= read -r segment; do
      segment=$(sed 's/^ *//; s/^\$ //' <<<"$segment")
      [[ $segment == "errorlog "* ]] && check_command_line "$name" "$segment"
    done < <(tr '|' '\n' <<<"$line")
  done < <(awk '/^```/ { block = !block; next }
    block && /\\$/ { sub(/\\$/, ""); held = held $0; next }
    block { print held $0; held = "" }' "$page")
done

((failed == 0)) && echo "${#pages[@]} pages: every link and every errorlog command line holds"
exit $failed
