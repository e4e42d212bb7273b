#!/usr/bin/env bash
# zorweb's load (BUILD/bench/web_load) on the workspace file and on a
# PostgreSQL database (and on a second database with a firm's accounts, the
# clients signed in), side by side on the same machine at the same moment:
# the same clients, seconds and mix of requests, first over a fresh SQLite
# file, then over a fresh database of a server this script starts (initdb in
# a folder under /tmp, a Unix socket there only, as nobody when run as root;
# stopped and removed at the end).
#
#   bench/workspace-stores.sh [BUILD] [web_load options...]   e.g. --clients 32 --seconds 20
set -euo pipefail
build=${1:-build}
shift || true
load="$build/bench/web_load"
zorweb="$build/tools/zorweb"
[ -x "$load" ] || { echo "workspace-stores: no $load (configure with -DZOR_BUILD_BENCH=ON)" >&2; exit 1; }

bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
folder=$(mktemp -d /tmp/zorbench-pg-XXXXXX)
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody: "$folder"
  as=(setpriv --reuid nobody --regid nogroup --clear-groups)
fi
stop() {
  (cd "$folder" && "${as[@]}" "$bin/pg_ctl" -D "$folder/data" -m fast -w stop > /dev/null 2>&1) || true
  rm -rf "$folder"
}
trap stop EXIT
cd "$folder"
"${as[@]}" "$bin/initdb" -D "$folder/data" -U bench --auth=trust -E UTF8 --locale=C > /dev/null
# The server as it would run for a firm (fsync on), on the socket only.
"${as[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/log" -w \
  -o "-k $folder -c listen_addresses='' -c max_connections=200" start > /dev/null
"${as[@]}" "$bin/createdb" -h "$folder" -U bench workspace
"${as[@]}" "$bin/createdb" -h "$folder" -U bench firm
cd - > /dev/null

echo "== the workspace file (SQLite)"
"$load" --zorweb "$zorweb" "$@"
echo
echo "== a PostgreSQL database ($("$bin/postgres" --version))"
"$load" --zorweb "$zorweb" "$@" --server-option "--workspace=host=$folder user=bench dbname=workspace"
echo
echo "== a PostgreSQL database with a firm's accounts (the clients signed in)"
"$load" --zorweb "$zorweb" "$@" --server-option "--workspace=host=$folder user=bench dbname=firm" --sign-in
