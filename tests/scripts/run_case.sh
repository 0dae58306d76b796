#!/usr/bin/env bash
# Runs one script case through lyn2 and checks it against the expectations written in the script's
# leading comment lines:
#   // expect-status: N        the exit status (default 0)
#   // expect-stdout: TEXT     one line of standard output; all such lines, in order, are the whole output
#   // expect-stderr: TEXT     a text that must appear somewhere in standard error (any number of these)
#   // expect-stdout-has: TEXT a text that must appear in standard output (then the output is not compared whole)
#   // with-dir: DIR           a directory (relative to the script's) copied into the scratch directory
#                              under its own name, for fixtures kept elsewhere in the tests
#   // run-env: NAME=VALUE      an environment variable lyn2 runs with (any number of these)
#   // with-plugins             the built plug-ins (the shared objects of the third argument's
#                              directory) copied into the scratch directory
# The script runs in a scratch copy of its directory, so it may create and change files there.
set -u
lyn2=$1
case_file=$2
plugin_dir=${3:-}
name=$(basename "$case_file")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$(dirname "$case_file")/." "$work/"
while IFS= read -r dir; do
  cp -r "$(dirname "$case_file")/$dir" "$work/"
done < <(sed -n 's|^// with-dir: *||p' "$case_file")
if grep -q '^// with-plugins' "$case_file"; then
  if [ -z "$plugin_dir" ] || ! ls "$plugin_dir"/*.so > /dev/null 2>&1; then
    echo "no built plug-ins in '$plugin_dir'"
    exit 1
  fi
  cp "$plugin_dir"/*.so "$work/"
fi

expect_status=$(sed -n 's|^// expect-status: *||p' "$case_file" | head -n 1)
expect_status=${expect_status:-0}
sed -n 's|^// expect-stdout: \{0,1\}||p' "$case_file" > "$work/.expected-stdout"

run_env=()
while IFS= read -r assignment; do run_env+=("$assignment"); done < <(sed -n 's|^// run-env: *||p' "$case_file")
(cd "$work" && env "${run_env[@]}" "$lyn2" "$name" > .stdout 2> .stderr < /dev/null)
status=$?
tr -d '\r' < "$work/.stdout" > "$work/.stdout-lf"
tr -d '\r' < "$work/.stderr" > "$work/.stderr-lf"

fail=0
if [ "$status" != "$expect_status" ]; then
  echo "exit status $status, expected $expect_status"
  fail=1
fi
if grep -q '^// expect-stdout-has:' "$case_file"; then
  while IFS= read -r fragment; do
    if ! grep -qF -- "$fragment" "$work/.stdout-lf"; then
      echo "standard output lacks: $fragment"
      fail=1
    fi
  done < <(sed -n 's|^// expect-stdout-has: \{0,1\}||p' "$case_file")
elif ! diff -u "$work/.expected-stdout" "$work/.stdout-lf" > "$work/.diff"; then
  echo "standard output differs:"
  cat "$work/.diff"
  fail=1
fi
while IFS= read -r fragment; do
  if ! grep -qF -- "$fragment" "$work/.stderr-lf"; then
    echo "standard error lacks: $fragment"
    fail=1
  fi
done < <(sed -n 's|^// expect-stderr: \{0,1\}||p' "$case_file")
if [ $fail -ne 0 ]; then
  echo "--- standard error was:"
  cat "$work/.stderr-lf"
fi
exit $fail
