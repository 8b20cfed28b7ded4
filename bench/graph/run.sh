#!/usr/bin/env bash
# Runs the live graph's benchmarks: AddPoint, then redraws per second and CPU
# at 2,500 / 25,000 / 250,000 points, 50 Hz pace and as fast as possible,
# offscreen and under Xvfb (with the X server's CPU).
#   bench/graph/run.sh [build folder] [seconds per run]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-5}
bin=$build/bin
"$bin/graph_bench" --benchmark_min_time=0.2
echo "--- offscreen"
for points in 2500 25000 250000; do
  for pace in 20 0; do
    QT_QPA_PLATFORM=offscreen "$bin/graph_redraw_bench" --points $points --pace $pace --seconds "$seconds"
  done
done
if command -v Xvfb >/dev/null 2>&1; then
  echo "--- Xvfb"
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xpid=$!
  trap 'kill $xpid 2>/dev/null || true' EXIT
  sleep 1
  for points in 2500 25000 250000; do
    for pace in 20 0; do
      DISPLAY=$display QT_QPA_PLATFORM=xcb "$bin/graph_redraw_bench" --points $points --pace $pace \
        --seconds "$seconds" --xserver-pid $xpid
    done
  done
fi
