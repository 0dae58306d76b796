#!/usr/bin/env bash
# Runs every benchmark in LYN2, Lua 5.4, Python 3 and duktape side by side and prints the median
# times and the ratio of LYN2 to each peer. Usage: bench/run.sh [runs] [benchmark...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
shift || true

bash "$root/tools/setup.sh"
need=()
command -v lua5.4 >/dev/null || need+=(lua5.4)
command -v duk >/dev/null || need+=(duktape)
command -v python3 >/dev/null || need+=(python3)
command -v bc >/dev/null || need+=(bc)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
bash "$root/tools/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null

benches=("$@")
if [ ${#benches[@]} -eq 0 ]; then
  for f in "$root"/bench/lyn/*.lyn; do benches+=("$(basename "$f" .lyn)"); done
fi

# Median wall time in seconds of `runs` runs of a command; checks every run prints the same result.
median() {
  local times=() out first=""
  for ((k = 0; k < runs; k++)); do
    local t0 t1
    t0=$(date +%s.%N)
    out=$("$@" 2>&1) || { echo "FAIL"; return; }
    t1=$(date +%s.%N)
    [ -z "$first" ] && first=$out
    [ "$out" = "$first" ] || { echo "MISMATCH"; return; }
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {printf "%.3f", (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'
  echo " $first"
}

printf '%-10s %9s %9s %9s %9s   %8s %8s %8s\n' bench lyn2 lua5.4 python3 duk "lyn/lua" "lyn/py" "lyn/duk"
for b in "${benches[@]}"; do
  read -r tl rl < <(median "$root/build-release/lyn2bench" "$root/bench/lyn/$b.lyn")
  read -r tu ru < <(median lua5.4 "$root/bench/lua/$b.lua")
  read -r tp rp < <(median python3 "$root/bench/py/$b.py")
  read -r td rd < <(median duk "$root/bench/js/$b.js")
  ratio() { if [[ "$1" =~ ^[0-9.]+$ && "$2" =~ ^[0-9.]+$ ]]; then echo "scale=2; $1 / $2" | bc -l; else echo "-"; fi; }
  note=""
  [ "$rl" = "$ru" ] || note=" (lyn2 printed '$rl', lua '$ru')"
  printf '%-10s %9s %9s %9s %9s   %8s %8s %8s%s\n' "$b" "$tl" "$tu" "$tp" "$td" \
    "$(ratio "$tl" "$tu")" "$(ratio "$tl" "$tp")" "$(ratio "$tl" "$td")" "$note"
done
