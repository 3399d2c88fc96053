#!/usr/bin/env bash
# Installs every build, test and benchmark dependency on a fresh Debian machine
# (clang-format: Debian's, version 14, for the format check).
# OpenBLAS is there for the test command, which runs the library tests against
# it as well as against the reference BLAS; once it is installed, Debian makes
# it the BLAS and LAPACK that programs load by default.
set -euo pipefail
packages=(
  build-essential cmake clang-format
  libgtest-dev googletest libbenchmark-dev
  libblas-dev liblapack-dev libopenblas0-pthread libsuitesparse-dev libeigen3-dev
  octave octave-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
