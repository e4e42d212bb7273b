#!/usr/bin/env bash
# The overview of all families and the zip of their handouts, timed on a
# workspace of N families (each a copy of bench/plans/typical.toml under its
# own name), side by side: the overview's first answer (every revision's
# figures worked out), the next one (all kept) and one after a save (one
# family worked out again); then the zip of every family's handout.
#
#   bench/overview.sh [BUILD] [N]   (default: build, 15 families)
set -euo pipefail
build=${1:-build}
families=${2:-15}
zorweb="$build/tools/zorweb"
[ -x "$zorweb" ] || { echo "overview: no $zorweb (run make)" >&2; exit 1; }
dir=$(mktemp -d /tmp/zorbench-overview-XXXXXX)
server=""
stop() {
  [ -n "$server" ] && kill "$server" 2> /dev/null && wait "$server" 2> /dev/null || true
  rm -rf "$dir"
}
trap stop EXIT
date=2026-03-05
for i in $(seq 1 "$families"); do
  "$zorweb" import bench/plans/typical.toml --workspace "$dir/ws.sqlite" --name "Family $i" --date "$date" > /dev/null 2>&1
done
"$zorweb" --workspace "$dir/ws.sqlite" --date "$date" > "$dir/out" 2>&1 &
server=$!
for _ in $(seq 1 50); do grep -q '^Open ' "$dir/out" && break; sleep 0.1; done
url=$(sed -n 's/^Open \(http[^#]*\)#token=\(.*\)$/\1/p' "$dir/out")
token=$(sed -n 's/^Open .*#token=\(.*\)$/\1/p' "$dir/out")
time_of() { curl -s -o "$dir/answer" -w '%{time_total}' -H "X-Zorweb-Token: $token" -H "Origin: ${url%/}" "$@"; }
first=$(time_of "${url}api/overview")
again=$(time_of "${url}api/overview")
plan=$(curl -s -H "X-Zorweb-Token: $token" "${url}api/families/1/plan")
body=$(printf '%s' "$plan" | python3 -c 'import json,sys; p=json.load(sys.stdin); print(json.dumps({"base_revision": p["revision"], "plan": p["plan"] | {"family": (p["plan"].get("family") or {}) | {"inflation_rate": 6}}}))')
curl -s -o /dev/null -X PUT -H "X-Zorweb-Token: $token" -H "Origin: ${url%/}" -H 'Content-Type: application/json' \
  --data-binary "$body" "${url}api/families/1/plan"
saved=$(time_of "${url}api/overview")
zip=$(time_of "${url}api/handouts.zip")
pdfs=$(unzip -Z1 "$dir/answer" | grep -c '\.pdf$')
printf '%s families: overview first %.3f s, kept %.3f s, after one save %.3f s; zip of %s handouts %.3f s (%s bytes)\n' \
  "$families" "$first" "$again" "$saved" "$pdfs" "$zip" "$(stat -c %s "$dir/answer")"
