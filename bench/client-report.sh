#!/usr/bin/env bash
# What a planner's batch of client reports costs: the time per family of
# `zorplan report` for 30 made-up families, serial (--jobs 1) and parallel
# (a worker per core), and of `zorweb handouts` over a workspace holding the
# same families, next to the old way of one family at a time:
# `zorplan write` into a folder, `zorrep` on it, `zorprint` of its printer
# file (which gives only the exact pages, without cover, summary or
# scenarios).
#
#   bench/client-report.sh [--quick] [BUILD]     (BUILD defaults to build)
#
# Each is run three times and the best run counts. --quick makes 4 families
# and runs each once, to check that the script works (CI); its figures mean
# little.
set -euo pipefail

source "$(dirname "$0")/script-start.sh" client-report "$@"
shift "$script_shift"
zorweb="$build/tools/zorweb"
need_programs "$zorrep" "$zorplan" "$zorprint" "$zorweb"

families=30 rounds=3
if [ "$quick" = 1 ]; then
  families=4 rounds=1
fi
date=2026-03-05
work="$build/client-report"
rm -rf "$work"
mkdir -p "$work/plans"

# Made-up families, the same every time: one to three children, their
# costs, savings, deposits, and three scenarios each.
RANDOM=20260305
surnames=(Abridge Belwick Corstone Dunford Elmarsh Fenley Garbrook Holdale Ivoley Janford)
names=(Ada Bram Cleo Dov Esme Finn Gil Hana Ilse Jory)
for ((n = 1; n <= families; n++)); do
  surname=${surnames[$((RANDOM % 10))]}
  plan="$work/plans/family-$n-$surname.toml"
  {
    printf '[client]\nfamily_name = "The %s family"\nplanner = "Dana Quill"\n\n' "$surname"
    printf '[family]\ninflation_rate = %d\nstudent_growth_rate = %d\nparental_growth_rate = %d\n' \
      $((3 + RANDOM % 5)) $((2 + RANDOM % 6)) $((2 + RANDOM % 6))
    for ((c = 0; c < 1 + RANDOM % 3; c++)); do
      printf '\n[[children]]\nname = "%s"\nage = %d\nstudent_starting_balance = %d\n' \
        "${names[$((RANDOM % 10))]}" $((1 + RANDOM % 16)) $((RANDOM % 20 * 500))
      printf 'annual_deposits = [%d, %d, %d, %d]\n' $((RANDOM % 12 * 500)) $((RANDOM % 12 * 500)) \
        $((RANDOM % 12 * 500)) $((RANDOM % 12 * 500))
      printf '\n[[children.cost_groups]]\npresent_cost = %d\nyears = 4\n' $(((10 + RANDOM % 50) * 1000))
    done
    printf '\n[[scenarios]]\nname = "7 %% inflation"\ninflation_rate = 7\n'
    printf '\n[[scenarios]]\nname = "Saving from 2029"\nsaving_from = 2029\n'
    printf '\n[[scenarios]]\nname = "10,000 more now"\nsum_now = 10000\n'
  } > "$plan"
done
plans=("$work"/plans/*.toml)

# The best of the rounds, in seconds.
best() {
  local best_time="" start end elapsed
  for ((r = 0; r < rounds; r++)); do
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best_time" ] || awk -v e="$elapsed" -v b="$best_time" 'BEGIN { exit !(e < b) }'; then
      best_time=$elapsed
    fi
  done
  echo "$best_time"
}

old_way() {
  for plan in "${plans[@]}"; do
    folder="$work/old/$(basename "$plan" .toml)"
    mkdir -p "$folder"
    "$zorplan" write "$plan" -C "$folder" --date "$date" 2>/dev/null
    "$zorrep" -C "$folder" --no-main-program --date "$date" --printer "$folder/report.prn" </dev/null 2>/dev/null
    "$zorprint" "$folder/report.prn" -o "$folder/report.pdf"
  done
}

serial=$(best "$zorplan" report "${plans[@]}" -o "$work/serial" --date "$date" --jobs 1)
parallel=$(best "$zorplan" report "${plans[@]}" -o "$work/parallel" --date "$date")
old=$(best old_way)
# The same families in a workspace, each named by its plan's family_name.
for plan in "${plans[@]}"; do
  "$zorweb" import "$plan" --workspace "$work/ws.sqlite" --date "$date" > /dev/null 2>&1
done
handouts_serial=$(best "$zorweb" handouts --workspace "$work/ws.sqlite" -o "$work/handouts-serial" --date "$date" --jobs 1)
handouts_parallel=$(best "$zorweb" handouts --workspace "$work/ws.sqlite" -o "$work/handouts-parallel" --date "$date")
cmp -s "$work/serial/$(basename "${plans[0]}" .toml).pdf" "$work/parallel/$(basename "${plans[0]}" .toml).pdf" ||
  { echo "client-report: serial and parallel PDFs differ" >&2; exit 1; }

per_family() { awk -v t="$1" -v n="$families" 'BEGIN { printf "%.1f", t * 1000 / n }'; }
cores=$(nproc)
printf '%d families, %d cores, best of %d\n' "$families" "$cores" "$rounds"
printf '%-58s %9s %12s\n' "what" "total s" "ms a family"
printf '%-58s %9.3f %12s\n' "zorplan report, serial (--jobs 1)" "$serial" "$(per_family "$serial")"
printf '%-58s %9.3f %12s\n' "zorplan report, parallel (a worker per core)" "$parallel" "$(per_family "$parallel")"
printf '%-58s %9.3f %12s\n' "zorweb handouts, serial (--jobs 1)" "$handouts_serial" "$(per_family "$handouts_serial")"
printf '%-58s %9.3f %12s\n' "zorweb handouts, parallel (a worker per core)" "$handouts_parallel" \
  "$(per_family "$handouts_parallel")"
printf '%-58s %9.3f %12s\n' "zorplan write + zorrep + zorprint per family (exact pages)" "$old" "$(per_family "$old")"
