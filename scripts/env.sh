# Shared settings of the build scripts (sourced, not run).
TESVAR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$TESVAR_ROOT"
# Debug info names the build folder; without hashing it a fresh clone elsewhere still hits the cache.
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
TESVAR_JOBS="${TESVAR_JOBS:-$(nproc)}"

# configure_build <build-dir> [cmake args...]: configures once; later runs only build.
configure_build() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$TESVAR_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  fi
}
