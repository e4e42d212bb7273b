#!/usr/bin/env bash
# What a whole run of zorrep costs, next to the cost of just writing its bytes.
#
#   bench/whole-run.sh [--quick] [BUILD]     (BUILD defaults to build)
#
# Two runs, written into BUILD/whole-run/ by the project's one encoder
# (`zorplan write`):
#   largest  bench/plans/largest.toml: 7 children with the longest plans the
#            model takes, 9 copies, page numbering "Y", and the background
#            documents 0.DOC to 39.DOC of 5000 lines each;
#   typical  the sample plan of `zorplan new`: 2 children, 1 copy, no
#            documents.
# Each run is timed with hyperfine (no shell, standard input /dev/null, a
# fixed --date, no main program) next to `cat` of that run's own printer
# output into the same sink: a file on disk and /dev/null. The two commands
# alternate, in rounds of a few runs each and in both orders; the script
# prints the median of every command and the ratio of the medians. It also
# prints zorrep's peak resident memory (/usr/bin/time -v), when valgrind is
# there the heap's peak for 1, 2 and 9 copies, and when strace is there the
# keyboard's system calls with standard input at its end, an open empty pipe
# and a terminal.
#
# hyperfine's own warnings (outliers on a busy machine) go to
# BUILD/whole-run/hyperfine-warnings.txt.
#
# --quick runs every measurement once or twice, to check that the script
# works (CI); its figures mean nothing.
set -euo pipefail

source "$(dirname "$0")/script-start.sh" whole-run "$@"
shift "$script_shift"
date="2026-03-05"
need_programs "$zorrep" "$zorplan"
command -v hyperfine >/dev/null || { echo "whole-run: hyperfine is missing (scripts/install-deps)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "whole-run: /usr/bin/time is missing (scripts/install-deps)" >&2; exit 1; }

if [ "$quick" = 1 ]; then
  rounds=1 runs=2 warmup=0
else
  rounds=10 runs=5 warmup=2
fi

work="$build/whole-run"
rm -rf "$work"
mkdir -p "$work/largest" "$work/largest-1-copy" "$work/typical" "$work/times"

# --- The runs' input files ---------------------------------------------------

"$root/bench/largest-run-files" "$zorplan" "$work/largest"
"$root/bench/largest-run-files" "$zorplan" "$work/largest-1-copy" 1
"$zorplan" new | "$zorplan" write - -C "$work/typical" --date "$date"

# --- Each run's own output -----------------------------------------------------

run_once() {  # DIR PRINTER
  "$zorrep" -C "$1" --no-main-program --date "$date" --printer "$2" </dev/null 2>/dev/null
}
for run in largest typical; do
  run_once "$work/$run" "$work/$run.prn" || { echo "whole-run: the $run run failed" >&2; exit 1; }
done
documents_left=$(find "$work/largest" -name '*.DOC' | wc -l)
[ "$documents_left" -eq 40 ] || { echo "whole-run: the run left $documents_left documents, not 40" >&2; exit 1; }

# --- Timing ---------------------------------------------------------------------

sink_file="$work/sink.prn"

# The times of every run of the commands named in hyperfine's JSON export,
# one "NAME SECONDS" per line.
times_of() {
  awk '/"command":/ { sub(/.*"command": *"/, ""); sub(/".*/, ""); name = $0 }
       /"times": *\[/ { in_times = 1; next }
       in_times && /\]/ { in_times = 0; next }
       in_times { gsub(/[ ,]/, ""); print name, $0 }' "$1"
}

median_of() {  # FILE of seconds -> median in milliseconds
  sort -g "$1" | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
    printf "%.3f", m * 1000 }'
}

# compare LABEL SINK NAME_A COMMAND_A NAME_B COMMAND_B: alternating rounds
# into times/LABEL-NAME.txt.
compare() {
  local label="$1" sink="$2" name_a="$3" command_a="$4" name_b="$5" command_b="$6"
  : >"$work/times/$label-$name_a.txt"
  : >"$work/times/$label-$name_b.txt"
  for round in $(seq 1 "$rounds"); do
    local json="$work/times/$label-round-$round.json"
    if [ $((round % 2)) = 1 ]; then
      hyperfine -N --style none --output="$sink" -w "$warmup" -r "$runs" --export-json "$json" \
        -n "$name_a" "$command_a" -n "$name_b" "$command_b" >/dev/null 2>>"$work/hyperfine-warnings.txt"
    else
      hyperfine -N --style none --output="$sink" -w "$warmup" -r "$runs" --export-json "$json" \
        -n "$name_b" "$command_b" -n "$name_a" "$command_a" >/dev/null 2>>"$work/hyperfine-warnings.txt"
    fi
    times_of "$json" | while read -r name seconds; do
      echo "$seconds" >>"$work/times/$label-$name.txt"
    done
  done
}

report_ratio() {  # LABEL NAME_A NAME_B [TARGET]
  local a b
  a=$(median_of "$work/times/$1-$2.txt")
  b=$(median_of "$work/times/$1-$3.txt")
  awk -v label="$1" -v na="$2" -v nb="$3" -v a="$a" -v b="$b" -v target="${4:-}" -v n="$(wc -l <"$work/times/$1-$2.txt")" 'BEGIN {
    ratio = a / b;
    verdict = target == "" ? "" : sprintf("target <= %s: %s", target, ratio <= target ? "met" : "MISSED");
    printf "  %-22s %-7s %9.3f ms   %-7s %9.3f ms   ratio %5.2f   %-20s (%d runs each)\n",
      label, na, a, nb, b, ratio, verdict, n }'
}

zorrep_of() { echo "$zorrep -C $work/$1 --no-main-program --date $date"; }

echo "Machine: $(nproc) cores, $(uname -sr), $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null)"
echo "Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "File sink: $sink_file ($(df -T "$work" | awk 'NR == 2 { print $2 }'))"
echo "Output bytes: largest $(wc -c <"$work/largest.prn"), typical $(wc -c <"$work/typical.prn")"
echo "hyperfine $(hyperfine --version | awk '{ print $2 }'); $rounds rounds of $runs runs per command"
echo
echo "Median wall time, zorrep next to cat of the same run's output into the same sink:"
for sink in file null; do
  target_sink=$([ "$sink" = file ] && echo "$sink_file" || echo null)
  for run in largest typical; do
    compare "$run-$sink" "$target_sink" zorrep "$(zorrep_of "$run")" cat "cat $work/$run.prn"
    report_ratio "$run-$sink" zorrep cat "$([ "$run" = largest ] && echo 1.5)"
  done
done
echo
echo "The documents' own bytes (bench/document_copy: their lines with the seven blanks, no"
echo "pages, no report) next to cat of the largest run's output; a lower bound for zorrep:"
document_copy="$build/bench/document_copy"
if [ -x "$document_copy" ]; then
  documents=$(for d in $(seq 0 39); do printf '%s ' "$work/largest/$d.DOC"; done)
  for sink in file null; do
    target_sink=$([ "$sink" = file ] && echo "$sink_file" || echo null)
    compare "documents-$sink" "$target_sink" copy "$document_copy $documents" cat "cat $work/largest.prn"
    report_ratio "documents-$sink" copy cat
  done
  for sink in file null; do
    awk -v sink="$sink" -v a="$(median_of "$work/times/largest-$sink-zorrep.txt")" \
      -v b="$(median_of "$work/times/documents-$sink-copy.txt")" 'BEGIN {
      printf "  largest-%-14s zorrep %9.3f ms   copy    %9.3f ms   ratio %5.2f\n", sink, a, b, a / b }'
  done
else
  echo "  $document_copy is not built (ZOR_BUILD_BENCH=ON)"
fi
echo
echo "Typical run next to zorrep --version (printer to /dev/null):"
compare "typical-version" null zorrep "$(zorrep_of typical)" version "$zorrep --version"
report_ratio "typical-version" zorrep version 2
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# The printer bytes of the timed runs are the run's own output.
run_once "$work/largest" "$sink_file"
cmp -s "$sink_file" "$work/largest.prn" || { echo "whole-run: the largest run printed other bytes" >&2; exit 1; }

# --- Peak resident memory -----------------------------------------------------------

peak_kib() {  # ARGS... -> maximum resident set size in KiB
  /usr/bin/time -v "$@" </dev/null 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}
echo
echo "Peak resident memory (target below 8192 KiB; 9 copies add the record of one copy to 1):"
printf '  %-34s %6s KiB\n' "largest, 9 copies" "$(peak_kib "$zorrep" -C "$work/largest" --no-main-program --date "$date" --printer "$sink_file")"
printf '  %-34s %6s KiB\n' "largest, 1 copy" "$(peak_kib "$zorrep" -C "$work/largest-1-copy" --no-main-program --date "$date" --printer "$sink_file")"
printf '  %-34s %6s KiB\n' "typical" "$(peak_kib "$zorrep" -C "$work/typical" --no-main-program --date "$date" --printer "$sink_file")"
printf '  %-34s %6s KiB\n' "zorrep --version" "$(peak_kib "$zorrep" --version)"

# The heap's peak, when valgrind is there: the same for 2 and 9 copies (the
# tables are allocated once, and a run of several copies keeps the record of
# one copy to print the others from), without the documents so that it is
# quick.
if command -v valgrind >/dev/null; then
  for copies in 1 2 9; do
    mkdir -p "$work/report-only-$copies"
    sed -e "s/^copies = 9\$/copies = $copies/" -e 's/^print_background = 1$/print_background = 0/' \
      "$root/bench/plans/largest.toml" | "$zorplan" write - -C "$work/report-only-$copies" --date "$date"
    label="heap peak, largest plan, $copies cop$([ "$copies" = 1 ] && echo y || echo ies)"
    if valgrind --tool=massif --massif-out-file="$work/massif-$copies.out" "$zorrep" -C "$work/report-only-$copies" \
      --no-main-program --date "$date" --printer /dev/null </dev/null >/dev/null 2>&1; then
      printf '  %-34s %6s bytes (valgrind massif)\n' "$label" \
        "$(sed -n 's/^mem_heap_B=//p' "$work/massif-$copies.out" | sort -n | tail -1)"
    else
      printf '  %-34s valgrind could not run it\n' "$label"
    fi
  done
fi

# --- The keyboard's system calls ------------------------------------------------------

echo
if ! command -v strace >/dev/null; then
  echo "Keyboard system calls: strace is not installed, not counted."
  exit 0
fi
# keyboard_calls LABEL LOG COMMAND...: runs the command (which traces one
# largest run into LOG) and counts poll(2) and the reads of standard input.
keyboard_calls() {
  local label="$1" log="$2"
  shift 2
  if "$@" && [ -s "$log" ]; then
    printf '  %-38s %6d poll, %6d reads of standard input\n' "$label" \
      "$(grep -c '^poll(' "$log" || true)" "$(grep -c '^read(0,' "$log" || true)"
  else
    printf '  %-38s not traced (strace or the terminal not available here)\n' "$label"
  fi
}
traced_run() {  # LOG: one largest run under strace, standard input as set up
  strace -o "$1" -e trace=poll,read "$zorrep" -C "$work/largest" --no-main-program --date "$date" \
    --printer /dev/null 2>/dev/null
}
echo "Keyboard system calls in the largest run ($((40 * 5000)) document lines):"
keyboard_calls "standard input /dev/null (at its end)" "$work/strace-at-end.log" \
  traced_run "$work/strace-at-end.log" </dev/null
fifo="$work/keys.fifo"
mkfifo "$fifo"
sleep 600 >"$fifo" &
writer=$!
keyboard_calls "an open empty pipe" "$work/strace-open-pipe.log" traced_run "$work/strace-open-pipe.log" <"$fifo"
kill "$writer" 2>/dev/null || true
wait "$writer" 2>/dev/null || true
traced_run_on_a_terminal() {  # LOG: the same with a pseudo-terminal as standard input, nothing typed
  script -qec "strace -o $1 -e trace=poll,read $zorrep -C $work/largest --no-main-program --date $date \
    --printer /dev/null 2>/dev/null" /dev/null >/dev/null </dev/null
}
if command -v script >/dev/null; then
  keyboard_calls "a terminal" "$work/strace-terminal.log" traced_run_on_a_terminal "$work/strace-terminal.log"
fi
