#!/usr/bin/env bash
# Sets up, builds and runs every test: a normal build, whose tests run against
# the reference BLAS and LAPACK (with the LU engine's tests once more against
# an engine that checks its invariants after every pivot) and whose library
# tests, with the plug-in tests of OpenBLAS's thread count, run once more
# against OpenBLAS, then the installation of that build used from a
# temporary prefix (scripts/check_install.sh), then a build under
# AddressSanitizer and UndefinedBehaviorSanitizer. Both builds treat compiler warnings as
# errors, refuse an include that reaches up a layer, and check the leases on
# the scratch pool (a second lease on a held slot is a solver error).
#
# Which BLAS a program loads by default depends on what the machine has
# installed (Debian picks OpenBLAS once it is there), so every run names its
# own through LD_LIBRARY_PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Every C++ file formatted as .clang-format says (scripts/check_format.sh).
bash scripts/check_format.sh
jobs=$(nproc)
libdir=/usr/lib/$(gcc -print-multiarch)
reference_blas=$libdir/blas:$libdir/lapack
openblas=$libdir/openblas-pthread

# with_blas DIRS BUILD COMMAND...: runs COMMAND with libblas.so.3 and
# liblapack.so.3 loaded from the folders DIRS, once the LU tests of the build
# folder BUILD are seen to load both from there.
with_blas() {
  local dirs=$1 build=$2 path=$1${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  shift 2
  local loaded count=0
  loaded=$(LD_LIBRARY_PATH=$path ldd "$build/tests/test_lu" |
    awk '$1 ~ /^lib(blas|lapack)\.so\.3$/ { print $3 }')
  for lib in $loaded; do
    case ":$dirs:" in
      *":$(dirname "$lib"):"*) count=$((count + 1)) ;;
      *) echo "test.sh: $lib is not in $dirs" >&2; return 1 ;;
    esac
  done
  if [ "$count" -ne 2 ]; then
    echo "test.sh: the LU tests do not load libblas.so.3 and liblapack.so.3 from $dirs" >&2
    return 1
  fi
  LD_LIBRARY_PATH=$path "$@"
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARN_WERROR=ON -DSARN_LU_CHECKS=ON \
  -DSARN_WORKSPACE_CHECKS=ON >/dev/null
cmake --build build -j"$jobs"
with_blas "$reference_blas" build ctest --test-dir build --output-on-failure -j"$jobs"
# The library tests (the plug-in tests, named octave.*, are left out).
with_blas "$openblas" build ctest --test-dir build --output-on-failure -j"$jobs" -E '^octave\.'
# The plug-in tests that read OpenBLAS's thread count around calls, normal
# and failed and interrupted ones (SARN_TEST_BLAS: OpenBLAS must be found).
with_blas "$openblas" build env SARN_TEST_BLAS=openblas ctest --test-dir build \
  --output-on-failure -j"$jobs" -R '^octave\.(test_blas_threads|interrupt)$'

# The library and the plug-ins installed to a temporary prefix and used from
# there: a program built with find_package(sarn), and octave-cli.
bash scripts/check_install.sh build

# The sanitizer build runs the library tests; the plug-ins are loaded by
# Octave, which is not built with the sanitizer runtime.
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DSARN_SANITIZE=ON -DSARN_WERROR=ON \
  -DSARN_WORKSPACE_CHECKS=ON -DSARN_BUILD_PLUGINS=OFF -DSARN_BUILD_BENCH=OFF >/dev/null
cmake --build build-san -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  with_blas "$reference_blas" build-san ctest --test-dir build-san --output-on-failure -j"$jobs"
