# Sourced by the tests of the operator's kit: load_grammar FILE reads the
# line grammar (share/errorlog/line-grammar.tsv) into grammar_rule[NAME],
# the rule's expression, grammar_groups[NAME], the names of its groups
# (comma-separated), and grammar_names, the rules in the file's order.
load_grammar() {
  declare -gA grammar_rule=() grammar_groups=()
  grammar_names=()
  local line name rest
  while IFS= read -r line; do
    [[ -z $line || $line == \#* ]] && continue
    # Tab is white space to read, which would merge an empty field (a rule
    # without groups) with its neighbours, so each line is split by hand.
    name=${line%%$'\t'*}
    rest=${line#*$'\t'}
    grammar_groups[$name]=${rest%%$'\t'*}
    grammar_rule[$name]=${rest#*$'\t'}
    grammar_names+=("$name")
  done < "$1"
}
