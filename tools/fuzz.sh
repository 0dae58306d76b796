#!/usr/bin/env bash
# Runs a fuzz campaign: tools/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
# Builds the libFuzzer programs with clang in build-fuzz/ (once), then fuzzes fuzz/TARGET.cpp for SECONDS
# (default 600) starting from its kept corpus. New inputs go to build-fuzz/corpus/TARGET/, findings
# (crash-*, leak-*, timeout-*, oom-*) to build-fuzz/findings/TARGET/. See fuzz/README.md.
# Warnings are not errors here: the g++ builds keep the code free of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: tools/fuzz.sh TARGET [SECONDS] [libFuzzer options...]}
seconds=${2:-600}
shift; [ $# -gt 0 ] && shift
if [ ! -f "$root/fuzz/$target.cpp" ]; then
  echo "fuzz: no target fuzz/$target.cpp" >&2
  exit 2
fi
bash "$root/tools/setup.sh"
build=$root/build-fuzz
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYN_FUZZ=ON -DLYN_WERROR=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target "fuzz_$target"
corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$build/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$corpus" "$root/fuzz/corpus/$target"
