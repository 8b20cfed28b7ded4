#!/usr/bin/env bash
# Makes the benchmark's S-record inputs with srec_cat: random data from word
# address 0 up, in S3 records of 32 data bytes with word addresses (the form
# romtally reads), a header and an S7 termination record.
#   bench/romtally/generate.sh <folder> [size in MB]...   (default 1 10 50)
set -euo pipefail
dir=${1:?folder}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 10 50)
mkdir -p "$dir"
for mb in "${sizes[@]}"; do
  file="$dir/input-${mb}MB.s19"
  [ -s "$file" ] && continue
  # 79 bytes of text (S325, 8 address digits, 64 data digits, checksum, LF)
  # carry 32 data bytes.
  bytes=$(( mb * 1000000 * 32 / 79 / 32 * 32 ))
  srec_cat -generate 0 "$bytes" -random -o "$file" -motorola 2 -address-length=4 \
    -disable=data-count -execution-start-address=0 2>/dev/null
  echo "generated $file ($(stat -c %s "$file") bytes)"
done
