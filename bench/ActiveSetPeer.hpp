// The peer of the large-LCP benchmark: a primal-dual active set method, the
// semismooth Newton method on z = mid(l, u, z - F(z)) with F = M z + q, as a
// user writes it in a few lines on a sparse direct solver. For l = 0 and
// u = inf it is Newton's method on min(z, M z + q) = 0.
//
// From z = mid(l, u, 0) each iteration splits the variables by the sign
// rule at z (held at l where z - F <= l, at u where z - F >= u, free
// otherwise), puts the held ones on their bounds and solves the free block,
//   M(I, I) z_I = -q_I - M(I, A) z_A,
// as Octave's backslash does: CHOLMOD (default analysis, then the numeric
// factorization) when the block is symmetric with a positive diagonal, and
// UMFPACK (default controls) when it is not or when the Cholesky
// factorization finds it not positive definite. It stops when an iteration
// gives the same split as the one before (z then solves the problem), when
// it gives a split met earlier (it cycles), after `limit` iterations, or
// when a block is singular.
#pragma once

#include <vector>

#include "fixtures/Problems.hpp"

struct ActiveSetPeer_Result {
  bool converged = false;  // the split repeated
  int iterations = 0;      // blocks solved
  int cholesky = 0;        // of them by CHOLMOD
  int lu = 0;              // of them by UMFPACK
  bool singular = false;   // a block could not be solved
  bool cycled = false;     // a split came back
  std::vector<double> z;
};

ActiveSetPeer_Result ActiveSetPeer_Solve(const LinearProblem& p, int limit);
