#!/usr/bin/env bash
# Rebuilds the seed inputs that the build makes: the bytecode of a few test scripts and of the compiler
# target's source seeds, with and without source positions; and the resource tools' seeds from their
# test fixtures (wrestool takes the group and version data out of an executable). (The key_text and
# signature_text seeds are kept as they are: the texts of a 768-bit key pair made by SigKeyGen, whose
# public key is built into fuzz/signature_text.cpp, of a 64-bit key, and a signature by the 768-bit key.)
# Run after a change of the bytecode format or of the fixtures:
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

fixtures=$root/tests/restools/fixtures
out=$root/fuzz/corpus/resource_image
mkdir -p "$out"
cp "$fixtures"/prog32.exe "$fixtures"/prog64.exe "$fixtures"/notlast.exe "$fixtures"/nores.exe "$out/"
out=$root/fuzz/corpus/icon_data
mkdir -p "$out"
cp "$fixtures"/two.ico "$fixtures"/arrow.cur "$fixtures"/png.ico "$out/"
wrestool -x --raw --type=14 --name=1 "$fixtures/prog64.exe" > "$out/group.bin"
out=$root/fuzz/corpus/version_info
mkdir -p "$out"
wrestool -x --raw --type=16 --name=1 "$fixtures/prog64.exe" > "$out/version.bin"
