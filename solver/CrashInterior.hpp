// CrashInterior: the crash's interior (path-following) phase, which finds
// the active set of a large linear problem where the projected Newton steps
// cannot: on degenerate problems (variables at a bound with F_i = 0, many
// of them) the semismooth rule that judges memberships by x - F flips them
// back and forth, and the steps shrink to nothing.
//
// The problem is the box LCP of the crash: F(z) = J z + c (J constant),
// l <= z <= u, written with one multiplier per finite bound:
//   F(z) = v_l - v_u,   (z - l) v_l = 0,   (u - z) v_u = 0,   v_l, v_u >= 0,
// where a variable without a finite lower (upper) bound has no v_l (v_u).
// The phase follows the central path (z - l) v_l = (u - z) v_u = mu from an
// infeasible start, mu -> 0, by Mehrotra's predictor-corrector method: per
// iteration one factorization of J + D, D = v_l / (z - l) + v_u / (u - z)
// (0 for a variable without finite bounds), and two solves (the affine
// direction and the centred, corrected one), then one step of length
// 0.995 times the largest that keeps z strictly inside its bounds and the
// multipliers positive. Variables whose bounds are equal stay at them. The
// factorization goes through the crash's SuiteSparse record
// (CrashSparse_FactorDiagonal: one symbolic analysis for the phase, every
// variable in the block); where J + D is singular (rows of redundant
// equations: free variables whose rows are linear combinations of others)
// the variables without finite bounds take a small regularization, grown
// while the block stays singular. Where the block's threshold pivoting is
// estimated beyond the flop limit, the variables without finite bounds take
// a small regularization that lets the factors keep diagonal pivots, and
// each solve is refined against J + D. Where two steps in a row of at
// least half the full one on those factors each leave more than
// 1 - step / 2 of the infeasibility (the exact direction leaves 1 - step
// of it), while it is above 100 times the tolerance, the regularization
// swamps the block: the phase starts again from its start
// with J + D factored by threshold pivoting under the unsymmetric
// strategy (within ten times the flop limit; beyond it the regularized
// factors stay).
//
// Memberships: a variable whose multiplier exceeds its distance to that
// bound (v_l > z - l) is held there, every other one is free. Once they
// change little from one iteration to the next and mu has fallen well
// below its start, the phase tries the Newton point of these memberships
// (the held variables on their bounds, J_II z_I = -c_I - J_IA z_A; one more
// factorization, of that block): when it solves the problem, its natural
// residual below the tolerance, the phase has found the solution. It tries
// again only after mu fell tenfold since, and with memberships that
// changed. While the memberships still changed in the latest iteration it
// first solves for that point with the factors of J + D at the current
// point (which the next iteration takes on), refined against the block:
// that point may solve the problem at no factorization of its own, and a
// refinement that stalls there puts the factorization of the block off to
// a later iteration (a few times at most): the memberships have not
// settled, and such blocks gave points far off.
//
// Where the iterations stall (a step below 1e-8 of the full one, or
// several short steps in a row) the phase starts once more from the same
// point, its distances and multipliers at least the largest the stalled
// point reached: a start that is small against the solution leads the path
// into the bounds far from it. The phase reports failure (the caller goes
// on from its start as without it) when the iterations stall again (a
// problem that is not monotone has directions that lead nowhere), when the
// block stays singular, when SuiteSparse fails, or at its iteration limit
// (the two starts together) without settled memberships. Otherwise it
// hands on the latest interior point and its memberships (settled), or the
// Newton point that solves the problem (solved). It polls for interrupts
// and the time limit between iterations (an interrupt jump passes through;
// its arrays are released on every path).
#pragma once

#include <cstdint>

struct CrashSparse;
struct DenseVector;
struct FunctionJacobian;
struct IDenseVector;
struct MCP;

struct CrashInteriorResult {
  enum Outcome {
    kFailed,   // nothing to hand on: start from where the phase started
    kSettled,  // point: the latest interior point; status: its memberships
    kSolved,   // point: the Newton point of status, which solves the problem
  } outcome;
  std::int32_t iterations;      // path-following iterations
  std::int32_t factorizations;  // of J + D and of the blocks of Newton points tried
  std::int32_t tries;           // Newton points tried
  std::int32_t restarts;        // new starts further from the bounds after a stall
};

// The phase from start (n variables of mcp), with F and the constant J at
// x in FJ (x may be start), on the record sparse, which it leaves holding
// factors of its own. point (n entries) and status (n entries, BASIS_BASIC free,
// BASIS_LOWER or BASIS_UPPER held) receive what it hands on. tolerance: the
// natural residual (two-norm) a Newton point must meet. flop_limit: the
// most flops the analysis may estimate for a factorization of the phase
// before it gives up (0: the phase's own limit, which a larger value does
// not raise). log_mode: the output streams of its log lines (0: none).
CrashInteriorResult CrashInterior_Run(MCP* mcp, CrashSparse* sparse, const DenseVector* start,
                                      const DenseVector* x, const FunctionJacobian* FJ,
                                      double tolerance, DenseVector* point, IDenseVector* status,
                                      double flop_limit, int log_mode);
