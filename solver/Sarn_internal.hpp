// Helpers shared by the driver's source files (not part of the interface).
#pragma once

#include <cstdint>

#include "core/Workspace.hpp"

struct DenseVector;
struct DriverWorkspace;
struct FunctionJacobian;
struct MCP;

// The scratch pair of F and J that the driver's files share: the
// workspace's.
inline FunctionJacobian* Sarn_Pair() { return Workspace_FunctionJacobian(); }

// Starts a new residual history: length Sarn_HistoryLength (the vector is
// grown when shorter), every entry 0 except entry 1 := the current residual.
// history_count is not touched.
void Sarn_ResetHistory(DriverWorkspace* ws);

// 1 when lemke_start_type asks for an advanced start, 0 for a slack one: the
// second start control whenever the given basis is not factored unchanged.
std::int32_t Sarn_AdvancedStartControl();

// The start controls of the record handed to the pivoting method, from
// lemke_start and lemke_start_type: automatic gives (1, 1), first and always
// (0, 1 for advanced / 0 for slack).
void Sarn_SetLemkeStartControls(DriverWorkspace* ws);

// The best triple := the current one when the current residual is below the
// best so far, unless the point lies beyond reach (Sarn_WithinReach) with a
// residual below convergence_tolerance that is rounding error (its noise,
// Sarn_ResidualNoise, above the tolerance); best_floor then takes the
// rounding floor of the residual there (see Sarn_AtRoundingFloor). F and J
// come from the scratch pair, which must hold them at x; one pass over J
// serves both.
void Sarn_KeepBest(DriverWorkspace* ws);

// How far rounding in evaluating F can move the residual at x (n
// variables, bounds l and u, F and its Jacobian J there in FJ): the largest
// over the variables of the change of x_i - mid(l_i, u_i, x_i - F_i) when
// F_i moves by eps (|J| |x| + |F - J x|)_i either way. A variable that F_i
// holds at a bound by more than that adds nothing; for the others it is
// the rounding error of F_i itself. Uses workspace vector 1.
double Sarn_ResidualNoise(std::int32_t n, const DenseVector* x, const DenseVector* l,
                          const DenseVector* u, const FunctionJacobian* FJ);

// The complementarity gap at x (n variables, bounds l and u, F and its
// Jacobian there in FJ): the sum over the variables with a finite bound of
// |F_i| times the distance from x_i to its nearest finite bound, leaving out
// the F_i within a thousand times their rounding error (eps times the size
// of their terms). 0 at a solution. A point can have a residual far below
// the tolerance while the gap is large: huge multipliers times tiny
// violations of their rows (the optimality conditions of a QP whose
// multipliers reach 1e6 while their rows are violated by 1e-9), where the
// objective is still far from its optimum. Uses workspace vector 1.
double Sarn_ComplementarityGap(std::int32_t n, const DenseVector* x, const DenseVector* l,
                               const DenseVector* u, const FunctionJacobian* FJ);

// Both at one point from one pass over J (the sizes of the terms are the
// pass; the tests of a point that meets the tolerance read both).
struct SarnTermFigures {
  double noise;  // Sarn_ResidualNoise
  double gap;    // Sarn_ComplementarityGap
};
SarnTermFigures Sarn_TermFigures(std::int32_t n, const DenseVector* x, const DenseVector* l,
                                 const DenseVector* u, const FunctionJacobian* FJ);

// Sarn_TermFigures at the current point, with F and J from the scratch
// pair. A residual below convergence_tolerance whose noise exceeds it is
// one the arithmetic cannot tell from zero: the point is not known to be a
// solution. A gap above Sarn_GapTolerance there does not make the point a
// solution either, and the iterations go on towards one.
SarnTermFigures Sarn_FiguresHere(DriverWorkspace* ws);

// The largest complementarity gap of a solution: the square root of
// convergence_tolerance (1e-3 by default). The gap of a point whose
// residual meets the tolerance is that residual times the distances from
// the bounds, which a well-scaled problem keeps far below this; a gap above
// it is products far from zero, not rounding of a solution.
double Sarn_GapTolerance();

// Two-norm residual of the workspace's residual code at x, with F from the
// scratch pair (which must hold F at x).
double Sarn_ResidualAt(MCP* mcp, DenseVector* x);

// The residual function of the convergence test under the merit_function
// option: the normal map for "normal", Fischer-Burmeister otherwise.
int Sarn_ResidualCode();

// Two-norm residual of the workspace's code at the current point (F from
// the scratch pair) into ws->residual; the best triple takes the current
// one when the residual is below the best so far.
void Sarn_UpdateResidual(MCP* mcp, DriverWorkspace* ws);

// The current point x moved (F and J there in the scratch pair): its basis
// codes, its normal-map point y and its residual (Sarn_UpdateResidual).
void Sarn_PointMoved(MCP* mcp, DriverWorkspace* ws);

// False when x lies more than 1e4 times farther out than the start point
// (or than 1): a point the iterates ran off to (and for a NaN).
bool Sarn_WithinReach(DriverWorkspace* ws, const DenseVector* x);

// True when the best residual has come down to what rounding allows at the
// best point: at most 10 times eps times the two-norm of |J| |x| + |F - J x|
// there (for a linear problem |M| |x| + |q|, the size of the rounding error
// in evaluating F itself), measured when the point became the best one. A
// solve that stalls there cannot get better by restarting, unless the best
// point lies beyond reach (Sarn_WithinReach): then the floor comes from
// iterates that ran off, and a restart from the start may find a solution
// where rounding allows the tolerance.
bool Sarn_AtRoundingFloor(DriverWorkspace* ws);

// At a point beyond reach whose residual is below the tolerance but
// rounding error of F (F and J there in the scratch pair): looks for a
// solution within reach on the same set of solutions, along the null
// directions of the Jacobian's rows of the variables strictly between their
// bounds. On success the current triple and residual are the solution's
// (and the best triple, through Sarn_UpdateResidual) and true is returned;
// otherwise the current point is unchanged, F and J are evaluated there
// again, and false is returned. Dense work, for at most 500 free variables.
bool Sarn_PullBack(MCP* mcp, DriverWorkspace* ws);
