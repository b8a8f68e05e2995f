# Shared by scripts/play and scripts/test: the repository root and the parallel build.
set -euo pipefail
KORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KORVANE_JOBS="${KORVANE_JOBS:-$(nproc)}"

# korvane_build DIR CMAKE-ARGS...: configures (once) and builds one configuration.
korvane_build() {
  local dir="$1"
  shift
  cmake -S "$KORVANE_ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j"$KORVANE_JOBS"
}
