# describe in awk, as the reference of the describe benchmark: the same
# table lookup and the same lines as `errorlog describe` for codes written
# as the tool writes them (0x and lower-case hex without leading zeros).
#   awk -F'\t' -f tool_speed_lookup.awk status.tsv sense.tsv CODES
# status.tsv is `errorlog codes`, sense.tsv `errorlog codes --sense`.

FNR == 1 { file++ }
file == 1 { status[$1] = $2; next }
file == 2 { sense[substr($1, 3) substr($2, 3)] = $3; next }

{
  code = $1
  if (length(code) == 10 && substr(code, 3, 1) >= "8") {
    # The top bit set: a pending request.
    print code "\t" status["0x80000000"]
  } else if (length(code) == 10 && substr(code, 3, 1) == "4") {
    # Sense-derived: 0x4, the sense key, ASC, ASCQ, the completion status.
    # An ASCQ up to 0x4f is found by itself, a larger one with its ASC.
    asc = substr(code, 5, 2)
    ascq = substr(code, 7, 2)
    text = sense[(ascq <= "4f" ? "00" : asc) ascq]
    if (text == "") text = status["0x40000000"]
    print code "\t" text "\tcompletion status: 0x" toupper(substr(code, 9, 2)) " sense key: 0x" \
      toupper(substr(code, 4, 1)) " asc: 0x" toupper(asc) " ascq: 0x" toupper(ascq)
  } else if (code in status) {
    print code "\t" status[code]
  } else {
    print code "\t" status["0x1"]
  }
}
