#!/usr/bin/env bash
# Checks that a change leaves the emitted code alone and the interpreter no slower, by comparing two
# builds (of the code before and after the change):
#
#   bench/same_code.sh record BUILD OUT   compiles every script under tests/scripts and bench/lyn with
#                                         BUILD/lyn2 -c, with and without -g, into OUT/bytecode, and
#                                         counts the instructions of every bench/lyn program run by
#                                         BUILD/lyn2bench under callgrind into OUT/counts
#   bench/same_code.sh compare OLD NEW    answers failure when a bytecode file differs, exists on one
#                                         side only, or a count grew by more than 2%
#
# Record with the same script set on both sides; counts come from one run each (callgrind counts vary
# by far less than the 2% allowed). Set SAME_CODE_BENCH to a list of names to count only those.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

record() {
  local build out scratch
  build=$(cd "$1" && pwd)
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  rm -rf "$out/bytecode" "$out/counts"
  mkdir -p "$out/bytecode" "$out/counts"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  local f name
  for f in "$root"/tests/scripts/*.lyn "$root"/bench/lyn/*.lyn; do
    name=$(basename "$(dirname "$f")")_$(basename "$f" .lyn)
    # A script that does not compile leaves its exit status and report instead of a file.
    for g in "" -g; do
      if ! (cd "$scratch" && "$build/lyn2" -c "$out/bytecode/$name$g.lyb" $g "$f" > "$scratch/report" 2>&1); then
        tr -d '\r' < "$scratch/report" | sed "s|$f|FILE|g" > "$out/bytecode/$name$g.failed"
      fi
    done
  done
  local benches=()
  if [ -n "${SAME_CODE_BENCH:-}" ]; then
    read -r -a benches <<< "$SAME_CODE_BENCH"
  else
    for f in "$root"/bench/lyn/*.lyn; do benches+=("$(basename "$f" .lyn)"); done
  fi
  for name in "${benches[@]}"; do
    (cd "$scratch" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      "$build/lyn2bench" "$root/bench/lyn/$name.lyn" > "$scratch/result" 2> "$scratch/log")
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$scratch/log" > "$out/counts/$name"
    echo "$name $(cat "$out/counts/$name") ($(cat "$scratch/result"))"
  done
}

compare() {
  local old=$1 new=$2 fail=0 name
  while read -r name; do
    if [ ! -e "$old/bytecode/$name" ] || [ ! -e "$new/bytecode/$name" ]; then
      echo "only on one side: $name"
      fail=1
    elif ! cmp -s "$old/bytecode/$name" "$new/bytecode/$name"; then
      echo "differs: $name"
      fail=1
    fi
  done < <( (ls "$old/bytecode"; ls "$new/bytecode") | sort -u)
  [ $fail -eq 0 ] && echo "bytecode: $(ls "$old/bytecode" | wc -l) files byte-identical"
  printf '%-16s %15s %15s %8s\n' bench before after change
  for f in "$old"/counts/*; do
    name=$(basename "$f")
    [ -e "$new/counts/$name" ] || continue
    local a b
    a=$(cat "$f"); b=$(cat "$new/counts/$name")
    local pct
    pct=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%+.2f%%", (b - a) * 100 / a }')
    printf '%-16s %15s %15s %8s\n' "$name" "$a" "$b" "$pct"
    if awk -v a="$a" -v b="$b" 'BEGIN { exit !(b > a * 1.02) }'; then
      echo "  grew by more than 2%"
      fail=1
    fi
  done
  return $fail
}

case "${1:-}" in
  record) record "$2" "$3" ;;
  compare) compare "$2" "$3" ;;
  *) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
