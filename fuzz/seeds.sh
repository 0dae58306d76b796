#!/usr/bin/env bash
# Rebuilds the seed inputs that the build makes: the bytecode of a few test scripts and of the compiler
# target's source seeds, with and without source positions. Run after a change of the bytecode format:
#   bash fuzz/seeds.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$root/fuzz/corpus/bytecode_reader
for name in language_tour exception_caught scripts_objects deep_nesting member_access string_methods sprintf_format; do
  "$build/lyn2" -c "$out/$name.lyb" "$root/tests/scripts/$name.lyn"
done
"$build/lyn2" -c "$out/language_tour_g.lyb" -g "$root/tests/scripts/language_tour.lyn"
"$build/lyn2" -c "$out/fixsavepath.lyb" -g "$root/src/scripts/fixsavepath.lyn"
cp "$build/generated/fixsavepath.lyb" "$out/fixsavepath_stored.lyb"
for source in "$root"/fuzz/corpus/compiler/*.lyn; do
  [ -e "$source" ] || continue
  "$build/lyn2" -c "$out/$(basename "$source" .lyn).lyb" -g "$source"
done
