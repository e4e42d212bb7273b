#!/usr/bin/env bash
# Two builds of zorrep on the largest run, side by side: the time of a
# change is measured next to the time of what it changes, on the same
# machine at the same moment.
#
#   bench/side-by-side.sh [--quick] [--rounds N] BEFORE AFTER [BUILD]
#
# BEFORE and AFTER are zorrep programs (e.g. main's build and a branch's);
# BUILD (default build) supplies zorplan for the input files
# (bench/largest-run-files). Both programs first print the run into a file
# and must print the same bytes. Then hyperfine times them in alternating
# rounds (each round runs both, the order flipping from round to round),
# the printer to /dev/null and to a file on disk, and the script prints the
# median of every program and sink and the ratio AFTER / BEFORE.
#
# --quick runs one round of two runs, to check that the script works.
set -euo pipefail

quick=0
rounds=20
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --rounds) rounds=$2; shift 2 ;;
    *) break ;;
  esac
done
before=${1:?usage: side-by-side.sh [--quick] [--rounds N] BEFORE AFTER [BUILD]}
after=${2:?usage: side-by-side.sh [--quick] [--rounds N] BEFORE AFTER [BUILD]}
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${3:-$root/build}" && pwd)"
warmup=2
if [ "$quick" = 1 ]; then rounds=1 runs=2 warmup=0; fi
for program in "$before" "$after" "$build/tools/zorplan"; do
  [ -x "$program" ] || { echo "side-by-side: $program is not a program" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "side-by-side: hyperfine is missing (scripts/install-deps)" >&2; exit 1; }

work="$build/side-by-side"
rm -rf "$work"
mkdir -p "$work/times"
"$root/bench/largest-run-files" "$build/tools/zorplan" "$work/largest" 2>/dev/null
date="2026-03-05"
run_of() { echo "$1 -C $work/largest --no-main-program --date $date"; }

"$before" -C "$work/largest" --no-main-program --date "$date" --printer "$work/before.prn" </dev/null 2>/dev/null
"$after" -C "$work/largest" --no-main-program --date "$date" --printer "$work/after.prn" </dev/null 2>/dev/null
cmp -s "$work/before.prn" "$work/after.prn" || { echo "side-by-side: the two programs print different bytes" >&2; exit 1; }

median_of() {  # FILE of seconds -> median in milliseconds
  sort -g "$1" | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
    printf "%.3f", m * 1000 }'
}
times_of() {  # hyperfine JSON -> "NAME SECONDS" per run
  awk '/"command":/ { sub(/.*"command": *"/, ""); sub(/".*/, ""); name = $0 }
       /"times": *\[/ { in_times = 1; next }
       in_times && /\]/ { in_times = 0; next }
       in_times { gsub(/[ ,]/, ""); print name, $0 }' "$1"
}

echo "Machine: $(nproc) cores, load average at the start $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Largest run ($(wc -c <"$work/before.prn") printer bytes), $rounds alternating rounds of $runs runs each:"
for sink in null file; do
  output=$([ "$sink" = file ] && echo "$work/sink.prn" || echo null)
  : >"$work/times/$sink-before.txt"
  : >"$work/times/$sink-after.txt"
  for round in $(seq 1 "$rounds"); do
    json="$work/times/$sink-$round.json"
    if [ $((round % 2)) = 1 ]; then
      order=(-n before "$(run_of "$before")" -n after "$(run_of "$after")")
    else
      order=(-n after "$(run_of "$after")" -n before "$(run_of "$before")")
    fi
    hyperfine -N --style none --output="$output" -w "$warmup" -r "$runs" --export-json "$json" "${order[@]}" \
      >/dev/null 2>>"$work/hyperfine-warnings.txt"
    times_of "$json" | while read -r name seconds; do echo "$seconds" >>"$work/times/$sink-$name.txt"; done
  done
  a=$(median_of "$work/times/$sink-before.txt")
  b=$(median_of "$work/times/$sink-after.txt")
  awk -v sink="$sink" -v a="$a" -v b="$b" -v n="$(wc -l <"$work/times/$sink-before.txt")" 'BEGIN {
    printf "  printer to %-5s before %8.3f ms   after %8.3f ms   ratio %5.3f   (%d runs each)\n", sink, a, b, b / a, n }'
done
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
