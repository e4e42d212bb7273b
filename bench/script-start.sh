# The start the measurement scripts share, sourced by them with the
# script's name and its arguments: `--quick` first sets quick=1 (else 0),
# then root (the repository) and build (BUILD, default build under root)
# are set, and the built programs (zorrep, zorplan, zorprint) get their
# paths. need_programs NAME... stops the script when one is not built.
#
#   source "$(dirname "$0")/script-start.sh" NAME "$@"; shift "$script_shift"

script_name=$1
shift
quick=0
script_shift=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  script_shift=1
  shift
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
zorrep="$build/zorrep"
zorplan="$build/tools/zorplan"
zorprint="$build/tools/zorprint"

need_programs() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "$script_name: $program is not built (make build)" >&2; exit 1; }
  done
}
