# The codes for the describe benchmark: count codes, one a line, in the form
# the tool prints them (0x and lower-case hex), from a fixed pseudo-random
# sequence, so every run reads the same input. The inputs are the status
# table (`errorlog codes`) and the firmware error table (`errorlog codes
# --sense`). The mix: 45 % status-table codes, 20 % codes outside it (15 %
# below the sense-derived range, 5 % with the top bit set), 25 % sense-derived
# codes with a row of their own and 10 % with random ASC and ASCQ (most
# without a row).
#   awk -F'\t' -v count=N -f tool_speed_codes.awk status.tsv sense.tsv

# Park and Miller's generator: every product stays below 2^53, so any awk
# computes it exactly.
function next_random() {
  seed = (seed * 16807) % 2147483647
  return seed
}

FNR == 1 { file++ }
file == 1 { table[tableRows++] = $1; next }
file == 2 { sense[senseRows++] = substr($1, 3) substr($2, 3); next }

END {
  seed = 20261222
  for (i = 0; i < count; i++) {
    kind = next_random() % 100
    if (kind < 45) {
      print table[next_random() % tableRows]
    } else if (kind < 60) {
      printf "0x%x\n", next_random() % 1073741824
    } else if (kind < 65) {
      printf "0x%s%07x\n", substr("89abcdef", next_random() % 8 + 1, 1), next_random() % 268435456
    } else if (kind < 90) {
      printf "0x4%x%s%02x\n", next_random() % 16, sense[next_random() % senseRows], next_random() % 255 + 1
    } else {
      printf "0x4%07x\n", next_random() % 268435456
    }
  }
}
