# Sourced by the benchmarks that run `orbiscape render` from a build: sets
# build, root, orbiscape and images, enters the source tree, and stops with one
# line when a tool, the program or a data file is missing.
#   . bench/render-setup.sh NAME BUILD_DIR [TOOL...]
bench_name=$1
build=${2:-build}
shift 2 || shift $#
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
orbiscape="$build/bin/orbiscape"
images="$build/bin/images"

bench_fail() {
  echo "$bench_name: $*" >&2
  exit 1
}
for tool in "$@"; do
  command -v "$tool" >/dev/null || bench_fail "$tool is missing (scripts/install-deps.sh --bench)"
done
[ -x "$orbiscape" ] || bench_fail "$orbiscape is missing; build first"
# Each file named must be there, as scripts/fetch-data.sh leaves it.
need_data() {
  local f
  for f in "$@"; do [ -s "$f" ] || bench_fail "$f is missing; run scripts/fetch-data.sh $build"; done
}
