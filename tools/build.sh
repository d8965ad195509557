# Sourced by tools/run and tools/test: the compiler cache's settings and the one configuration
# of each build folder, so the program that tools/run starts is the program tools/test builds
# and tests (the same folder, the same flags, the same unity batches).

zimble_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# One checkout's objects serve another of the same sources (CI builds a fresh clone in another
# folder, after the developer's own builds): paths under the checkout are hashed relative to it,
# and the build folder is left out of the hash (__FILE__ is relative to the source folder: see
# CMakeLists.txt). Such objects keep the compiling checkout's folders in their line tables.
export CCACHE_BASEDIR="$zimble_root"
export CCACHE_NOHASHDIR=true

# zimble_configure DIR SANITIZE: configures $zimble_root/DIR for a normal build (SANITIZE empty)
# or a sanitizer build ("address,undefined", "thread").
zimble_configure() {
  local dir="$1" san="$2"
  # Line tables only (-g1): stack traces keep function, file and line, and debug information
  # no longer doubles compile and link time. Sanitizer builds compile at -O1: much quicker to
  # build, still fast enough to run.
  local type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
              "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
  # Test programs unoptimised: optimising their bodies cost a third of their compile time, and
  # the code under test (the libraries, the program) keeps the build's level.
  local testopt=-O0 bench=ON
  if [[ -n "$san" ]]; then
    type=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1")
    # The benchmark programs measure the normal build; no test runs them.
    bench=OFF
  fi
  # Unity batches: shared headers are read once a batch, not once a source.
  cmake -S "$zimble_root" -B "$zimble_root/$dir" -G Ninja "${type[@]}" \
        -DZIMBLE_SANITIZE="$san" -DZIMBLE_UNITY=ON -DZIMBLE_UNITY_BATCH=32 \
        -DZIMBLE_TEST_OPT="$testopt" -DZIMBLE_BENCH="$bench" >/dev/null
}
