#!/usr/bin/env bash
# Installs a build to a fresh temporary prefix and uses it from there, as a
# C++ program and an Octave session would:
#  - every include of a project header in an installed header names an
#    installed header;
#  - examples/package, a program outside the tree, is built against the
#    prefix with find_package(sarn) and sarn::sarn, and solves an LCP whose
#    answer it checks;
#  - octave-cli, with the prefix's plug-in folder on its path (and no other),
#    finds both plug-ins and their help texts there, and each solves a
#    sample problem of examples/ whose answer is checked.
#
#   bash scripts/check_install.sh [BUILD]    (BUILD: build folder, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
include=$prefix/include/sarn
missing=0
while IFS= read -r line; do
  header=${line%%:*}
  target=$(printf '%s\n' "$line" | sed -E 's/.*#include "([^"]+)".*/\1/')
  case $target in
    core/* | factorization/* | iterative/* | problems/* | presolve/* | solver/*)
      if [ ! -f "$include/$target" ]; then
        echo "check_install.sh: ${header#"$include"/} includes $target, which is not installed" >&2
        missing=1
      fi ;;
  esac
done < <(grep -r '^#include "' "$include" --include='*.hpp')
[ "$missing" -eq 0 ]

cmake -S "$root/examples/package" -B "$prefix/app" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/app" >/dev/null
"$prefix/app/solve_lcp"

plugins=$prefix/lib/sarn/octave
mkdir "$prefix/run"
cd "$prefix/run"
octave-cli --no-gui --norc --no-history --quiet --eval "
  addpath('$plugins');
  addpath('$root/examples');
  for name = {'mcpgate', 'lcpgate'}
    if ~strcmp(fileparts(which(name{1})), '$plugins')
      error('%s is not loaded from the prefix: %s', name{1}, which(name{1}));
    end
    if isempty(strtrim(evalc(['help ', name{1}])))
      error('no help text for %s', name{1});
    end
  end
  n = 5;
  z = 10 * ones(n, 1);
  [status, time, F] = mcpgate(n, n * n, z, zeros(n, 1), Inf(n, 1), 'nash_cournot');
  if status ~= 1 || max(abs(min(z, F))) > 1e-6
    error('mcpgate: status %g, residual %g', status, max(abs(min(z, F))));
  end
  [M, q, lb, ub] = obstacle_lcp(10);
  v = zeros(100, 1);
  [status, time, F] = lcpgate(100, nnz(M), v, lb, ub, M, q);
  if status ~= 1 || max(abs(min(v, M * v + q))) > 1e-6
    error('lcpgate: status %g, residual %g', status, max(abs(min(v, M * v + q))));
  end
  printf('installed plug-ins: mcpgate and lcpgate solve from %s\n', '$plugins');"
