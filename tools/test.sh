#!/usr/bin/env bash
# Sets everything up, then builds and runs the whole test suite twice: a normal build and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
jobs=$(nproc)

echo "== normal build"
bash "$root/tools/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs")

echo "== sanitizer build"
bash "$root/tools/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DLYN_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build-asan" && ctest --output-on-failure --parallel "$jobs")
