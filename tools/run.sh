#!/usr/bin/env bash
# Sets everything up, builds the shipped program and runs it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null
exec "$root/build-release/fixsavepath" "$@"
