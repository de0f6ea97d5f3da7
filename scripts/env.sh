# Shared settings of the build scripts (sourced, not run).
TESVAR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$TESVAR_ROOT"
# Debug info names the build folder; without hashing it a fresh clone elsewhere still hits the cache.
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Sources compiled with a precompiled header are cached too; the header's own macros and time stamps are not
# part of what a batch compiles to here.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
TESVAR_JOBS="${TESVAR_JOBS:-$(nproc)}"

# The compiler: Clang compiles this tree in a little over half the CPU time GCC needs (the unity batches are
# template-heavy, where Clang's front end is the faster one). TESVAR_CXX=g++ builds with GCC instead.
# Clang 19 or later: Clang 14 cannot capture structured bindings in lambdas. Chosen when a folder is
# configured, not when this file is sourced: on a fresh machine bootstrap installs Clang in between.
choose_compiler() {
  TESVAR_CXX="${TESVAR_CXX:-$(command -v clang++-19 >/dev/null && echo clang++-19 || echo g++)}"
  case "$TESVAR_CXX" in
    clang++*) TESVAR_CC="${TESVAR_CXX/clang++/clang}" ;;
    g++*) TESVAR_CC="${TESVAR_CXX/g++/gcc}" ;;
    *) TESVAR_CC="${TESVAR_CC:-cc}" ;;
  esac
}

# configure_build <build-dir> [cmake args...]: configures once; later runs only build. A folder keeps the
# compiler it was configured with.
configure_build() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    choose_compiler
    cmake -S "$TESVAR_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER="$TESVAR_CC" -DCMAKE_CXX_COMPILER="$TESVAR_CXX" "$@" >/dev/null
  fi
}
