#!/usr/bin/env bash
# What zorprint costs on long printer streams: peak resident memory and wall
# time for a 10 MB and a 100 MB stream side by side (time should grow with
# the stream, memory should not), and the same 100 MB without form feeds
# (every page then is cut where the sheet ends). Then zorprint beside a
# plain cairo program that draws the same pages and lets cairo write its
# file (build/bench/plain_cairo_pages): the write() calls each makes
# (strace -c) and their times (hyperfine) on a 2 MB stream, a PDF of 1.8 MB.
# ZORPRINT_BEFORE=PATH adds another zorprint (an older build) beside them.
#
#   bench/zorprint-stream.sh [--quick] [BUILD]     (BUILD defaults to build)
#
# The streams are the sample plan's report (`zorplan new`, run by zorrep on
# the demo's date) repeated to the length. --quick uses 0.1 MB and 1 MB streams,
# to check that the script works (CI); its figures mean little.
set -euo pipefail

source "$(dirname "$0")/script-start.sh" zorprint-stream "$@"
shift "$script_shift"
plain_cairo="$build/bench/plain_cairo_pages"
need_programs "$zorrep" "$zorplan" "$zorprint" "$plain_cairo"
[ -x /usr/bin/time ] || { echo "zorprint-stream: /usr/bin/time is missing (scripts/install-deps)" >&2; exit 1; }

if [ "$quick" = 1 ]; then
  small=100000 large=1000000
else
  small=10000000 large=100000000
fi

work="$build/zorprint-stream"
rm -rf "$work"
mkdir -p "$work/plan"
"$zorplan" new | "$zorplan" write - -C "$work/plan" --date 2025-09-01
"$zorrep" -C "$work/plan" --no-main-program --date 2025-09-01 --printer "$work/report.prn" </dev/null 2>/dev/null

# make_stream BYTES OUT [no-form-feeds]: the report repeated to BYTES bytes.
make_stream() {
  local bytes="$1" out="$2" filter=(cat)
  [ "${3:-}" = no-form-feeds ] && filter=(tr -d '\f')
  while cat "$work/report.prn"; do :; done 2>/dev/null | "${filter[@]}" | head -c "$bytes" >"$out" || true
}
make_stream "$small" "$work/small.prn"
make_stream "$large" "$work/large.prn"
make_stream "$large" "$work/large-no-ff.prn" no-form-feeds

# measure NAME STREAM: wall seconds, peak KiB, pages.
measure() {
  local name="$1" stream="$2" report
  report=$(/usr/bin/time -f '%e %M' "$zorprint" "$stream" -o "$work/$name.pdf" 2>&1 >/dev/null | tail -n 1)
  local pages
  pages=$(pdfinfo "$work/$name.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
  echo "$name $(wc -c <"$stream") $report ${pages:-?}"
}

echo "Machine: $(nproc) cores, $(uname -sr), $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null)"
echo "zorprint on the sample report repeated (one page ≈ $(( $(wc -c <"$work/report.prn") / $(tr -cd '\f' <"$work/report.prn" | wc -c) )) bytes):"
printf '  %-12s %12s %10s %12s %12s %8s\n' stream bytes seconds "MB/s" "peak KiB" pages
for run in "small $work/small.prn" "large $work/large.prn" "large-no-ff $work/large-no-ff.prn"; do
  # shellcheck disable=SC2086
  measure $run
done | awk '{ printf "  %-12s %12d %10.2f %12.2f %12d %8s\n", $1, $2, $3, ($3 > 0 ? $2 / 1e6 / $3 : 0), $4, $5 }'
echo "(before page-by-page rendering, 100 MB took 228 s and 5.2 GB; without form feeds it ran out of memory)"

# zorprint beside plain cairo on the same 2 MB stream (0.2 MB with --quick).
make_stream "$([ "$quick" = 1 ] && echo 200000 || echo 2000000)" "$work/side.prn"
programs=("zorprint" "plain-cairo")
commands=("$zorprint $work/side.prn -o $work/zorprint.pdf" "$plain_cairo $work/side.prn $work/plain-cairo.pdf")
if [ -n "${ZORPRINT_BEFORE:-}" ]; then
  programs+=("zorprint-before")
  commands+=("$ZORPRINT_BEFORE $work/side.prn -o $work/zorprint-before.pdf")
fi
echo
echo "zorprint beside plain cairo, $(wc -c <"$work/side.prn") bytes of stream:"
printf '  %-16s %12s %12s %12s\n' program "PDF bytes" "write calls" "bytes/write"
for i in "${!programs[@]}"; do
  # shellcheck disable=SC2086
  ${commands[$i]} >/dev/null
  calls="?"
  # strace may be missing, or not allowed to trace where the script runs.
  # shellcheck disable=SC2086
  if command -v strace >/dev/null && strace -f -c -e trace=write -o "$work/strace.txt" ${commands[$i]} >/dev/null 2>&1; then
    calls=$(awk '$NF == "write" { print $4 }' "$work/strace.txt")
  fi
  bytes=$(wc -c <"$work/${programs[$i]}.pdf")
  printf '  %-16s %12d %12s %12s\n' "${programs[$i]}" "$bytes" "${calls:-?}" \
    "$( [ "${calls:-0}" -gt 0 ] 2>/dev/null && echo $(( bytes / calls )) || echo "?")"
done
# The same PDF but for the time it was made.
same() { cmp -s <(sed 's#/CreationDate (D:[0-9]*Z)##' "$1") <(sed 's#/CreationDate (D:[0-9]*Z)##' "$2"); }
same "$work/zorprint.pdf" "$work/plain-cairo.pdf" && echo "  the same PDF bytes (but for the creation date)" ||
  echo "  the PDFs differ"
if command -v hyperfine >/dev/null; then
  runs=$([ "$quick" = 1 ] && echo 3 || echo 30)
  names=()
  for i in "${!programs[@]}"; do names+=(-n "${programs[$i]}" "${commands[$i]}"); done
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/times.json" "${names[@]}" >/dev/null
  python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
plain = results["plain-cairo"]["mean"]
print("  %-16s %10s %10s %10s %10s" % ("program", "mean ms", "user ms", "system ms", "x plain"))
for name, r in results.items():
    print("  %-16s %10.1f %10.1f %10.1f %10.3f" % (name, r["mean"] * 1e3, r["user"] * 1e3, r["system"] * 1e3,
                                                  r["mean"] / plain))
PY
else
  echo "  (hyperfine is missing: no times)"
fi
rm -f "$work"/*.pdf "$work"/*.prn
