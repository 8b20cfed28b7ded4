#!/usr/bin/env bash
# Builds romtally's libFuzzer target with clang (AddressSanitizer +
# UndefinedBehaviorSanitizer) into its own folder and runs it.
#   tests/romtally/fuzz.sh <build folder> <seconds>
# Exit 77 (skipped) when clang is not installed. New inputs go to a corpus in
# the build folder; the seed corpus in the tree is only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:?build folder}
seconds=${2:-45}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "romtally fuzz: clang++ not installed, skipped"
  exit 77
fi
cmake -S "$root/romtally/fuzz" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
if ! log=$(cmake --build "$dir" 2>&1); then
  echo "$log" >&2
  echo "romtally fuzz: build failed" >&2
  exit 1
fi
mkdir -p "$dir/corpus" "$dir/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$dir/romtally_fuzz" "$dir/corpus" "$root/romtally/fuzz/corpus" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/"
