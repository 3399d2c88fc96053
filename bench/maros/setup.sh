#!/bin/bash
# Set-up of the collection benchmark's peer: CVXOPT's QP solver from
# Debian (python3-cvxopt), used by bench/maros/cvxopt_qp.py only. The
# product never needs it. Debian's own interpreter, /usr/bin/python3, runs
# the script (another python3 on the PATH does not see Debian's modules).
set -euo pipefail
if /usr/bin/python3 -c 'import cvxopt' 2>/dev/null; then
  exit 0
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-cvxopt
