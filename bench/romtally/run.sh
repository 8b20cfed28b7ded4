#!/usr/bin/env bash
# romtally against srec_cat doing the same job on S-record inputs of about
# 1, 10 and 50 MB: read the file, crop it to the range, fill the range with
# FFh, write the result. cat FILE > /dev/null is the floor. One hyperfine run
# per input size, the three commands side by side.
#   bench/romtally/run.sh [romtally executable]
# Default executable: build/bin/romtally (scripts/build plain makes it).
# Inputs are generated once into $ROMTALLY_BENCH_DIR (default $TMPDIR/romtally-bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
romtally=$(realpath "${1:-$root/build/bin/romtally}")
work=${ROMTALLY_BENCH_DIR:-${TMPDIR:-/tmp}/romtally-bench}
[ -x "$romtally" ] || { echo "run.sh: no romtally at $romtally (run scripts/build first)" >&2; exit 1; }
for tool in srec_cat hyperfine; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool not installed" >&2; exit 1; }
done
"$root/bench/romtally/generate.sh" "$work" 1 10 50
cd "$work"

# The range: word addresses 0-3FFFFh (an image of 512 KiB, the largest
# power of two the block table holds); srec_cat addresses bytes, so its
# crop and fill run over 0-80000h with -motorola 2 on both sides.
results=()
for mb in 1 10 50; do
  in="input-${mb}MB.s19"
  hyperfine --warmup 2 --min-runs 5 --export-json "result-${mb}MB.json" \
    -n "romtally ${mb}MB" "$romtally $in -b0 -e3FFFF" \
    -n "srec_cat ${mb}MB" "srec_cat $in -motorola 2 -crop 0 0x80000 -fill 0xFF 0 0x80000 -o srec_cat_out.s19 -motorola 2" \
    -n "cat ${mb}MB" "cat $in > /dev/null"
  results+=("result-${mb}MB.json")
done

# Throughput of the input from hyperfine's median wall times (one slow
# outlier run, such as a page-cache eviction, moves a mean a long way), and
# the ratios of wall time and of CPU time (user + system; steadier on a busy
# machine).
echo
printf '%-6s %10s %14s %14s %10s %13s %12s\n' input bytes romtally_MB/s srec_cat_MB/s cat_MB/s wall_speedup cpu_speedup
for mb in 1 10 50; do
  size=$(stat -c %s "input-${mb}MB.s19")
  field() { grep -o "\"$1\": *[0-9.e+-]*" "result-${mb}MB.json" | sed 's/.*: *//' | tr '\n' ' '; }
  awk -v mb="$mb" -v size="$size" -v means="$(field median)" -v users="$(field user)" -v systems="$(field system)" 'BEGIN {
    split(means, m, " "); split(users, u, " "); split(systems, s, " ");
    printf "%-6s %10d %14.1f %14.1f %10.1f %12.1fx %11.1fx\n", mb "MB", size,
      size / m[1] / 1e6, size / m[2] / 1e6, size / m[3] / 1e6, m[2] / m[1], (u[2] + s[2]) / (u[1] + s[1]);
  }'
done
