// The verdict of the row-level rules on a linear row from its activity
// bounds: what its variable's bounds ask of it, the tolerance it is judged
// with, the decision (none, infeasible, forcing or redundant) and the
// infeasibility line; with the small tests on a row's entries that the
// rules share.
//
// The row-level rules (the files of presolve/bounds/): which rows the rules
// may treat (CandidateRows), the rules for rows with no, one or two active
// entries (ShortRows), forcing and redundant rows (ForcingRows), the
// implied and recursive bound rounds over classed rows (BoundRounds,
// ImpliedBounds, RecursiveBounds, with the scratch they share in
// BoundScratch and their shared steps in RoundSteps), and the
// duplicate-row pass (DuplicateRows).
//
// Row i is the function F_i paired with variable z_i, l_i <= z_i <= u_i. A
// linear candidate row reads F_i(z) = sum_j a_ij z_j - c over its active
// entries, so F_i lies in [L - c, U - c] for the activity bounds L, U of the
// row. The bounds of z_i give the sign F_i must have: F_i = 0 for a free z_i
// (an "equation"), F_i <= 0 when only u_i is finite ("LE inequality"),
// F_i >= 0 when only l_i is finite ("GE inequality").
//
// Every rule changes the problem through MCP_FixVariable or
// Presolve_SetBounds, so each change leaves a record and keeps F and the
// counts current. The rules return MCP_CONTINUE (13) or MCP_INFEASIBLE (9,
// after a line on the log naming the row); an impossible situation is the
// solver error "Presolve_Skew(...): ...: cannot happen".
//
// Soundness. A fix of variable j drops row j's complementarity condition
// from the reduced problem, and a fix that picks one value among several
// feasible ones may change what the reduced problem can solve. The rules
// therefore make only these reductions:
//  - necessary ones, which every solution of the problem shares (a row
//    whose F cannot vanish pins z_i to a bound; a forcing row pins its
//    columns), and only where the dropped row conditions still hold at
//    every point the postsolve returns;
//  - choices of a value only for a variable whose column has no active
//    entry in any other live row, so that the choice cannot change the
//    reduced problem.
// The details are given at each rule (ForcingRows.cpp, ShortRows.cpp and
// the rounds).
#pragma once

#include <cstdint>

#include "presolve/base/PresolveUtil.hpp"
#include "presolve/base/PresolveView.hpp"

struct MCP;

// What z_i's bounds ask of F_i.
enum class RowSense {
  kEquation,      // z_i free: F_i = 0
  kLessEqual,     // only u_i finite: F_i <= 0
  kGreaterEqual,  // only l_i finite: F_i >= 0
  kBoxed,         // both bounds finite
};

RowSense Skew_Sense(double l, double u);

// The tolerance with which the activity bounds a of row i are compared
// with its constant: the rounding of the terms that formed them (F_i, the
// row's terms at x and at the last evaluation, the bound terms), and the
// range over the bounds of the terms whose coefficients count as zero
// (presolve_jacobian_tolerance), which the activity leaves out; +inf when
// such a term is unbounded (nothing can be told). It follows the row's
// scale, so that a row multiplied by any factor is decided alike: an
// absolute tolerance would be wider than the whole range of a row of
// coefficients near 1e-11 (and force it where it is not at its bound) and
// narrower than the rounding of a row of terms near 1e8.
double Skew_RowTolerance(const PresolveView& v, std::int32_t i, const RowActivity& a);

// The outcome of a row's activity bounds L, U (infinite where a marker is
// set) against its constant c, with the tolerance tol.
enum class RowDecision {
  kNone,
  kInfeasible,
  kForceLower,      // pin the row at L
  kForceUpper,      // pin the row at U
  kRedundantUpper,  // half-bounded: z_i := u_i (record kind 0)
  kRedundantLower,  // half-bounded: z_i := l_i (record kind 0)
  kBoxUpper,        // both bounds finite: z_i := u_i (record kind 1)
  kBoxLower,        // both bounds finite: z_i := l_i (record kind 1)
};

RowDecision Skew_Decide(RowSense sense, double L, double U, double c, double tol);

// Which round a decision belongs to; picks the infeasibility lines.
enum class RoundKind { kPlain, kImplied, kRecursive };

// Writes the infeasibility line of row i ("Equality (%s): infeasible: rhs:
// ...", with "implied " or "recursive " before "infeasible" in the bound
// rounds) and returns MCP_INFEASIBLE.
int Skew_ReportInfeasible(MCP* mcp, std::int32_t i, RowSense sense, RoundKind round, double L,
                          double U, double c);

// L and U of an activity with its markers applied (-inf / +inf where set).
void Skew_EffectiveBounds(const RowActivity& a, double* L, double* U);

// The forcing verdict of row i with activity a whose variable has bounds
// lower, upper: the effective activity bounds, the tolerance, the row's
// sense and the decision. A row that misses by more than its own
// tolerance is judged again with the rounding that the settled values of
// its fixed columns carry into its constant added to it (a value solved
// from another row is known only to that row's rounding over the
// coefficient it was solved through); only a miss beyond both is
// infeasible.
struct RowVerdict {
  double L = 0.0;
  double U = 0.0;
  double tol = 0.0;
  RowSense sense;
  RowDecision decision;
};

RowVerdict Skew_Judge(const PresolveView& v, std::int32_t i, const RowActivity& a, double lower,
                      double upper);

// True when the fix of redundant row i (verdict r, constant c) is shared by
// every solution: F_i keeps its sign strictly over the row's activity
// range, by more than the verdict's tolerance and the rounding that the
// settled values of its fixed columns carry, so z_i can sit nowhere but at
// that bound.
bool Skew_RedundantIsNecessary(const PresolveView& v, std::int32_t i, const RowVerdict& r,
                               double c);

// Column i ties x_i (Row_ColumnReachesRows) to no live row other than row
// i itself and the rows of the columns of row i that a forcing of row i
// fixes.
bool Skew_ColumnIsolated(const PresolveView& v, std::int32_t i);

// The coefficient of the first stored entry of row r in column j (0.0 when
// none).
double Skew_EntryOf(const PresolveView& v, std::int32_t r, std::int32_t j);

// Fixes z_i at the bound a redundant decision names (kind 0 for the
// half-bounded cases, kind 1 for the boxed ones; second index i).
void Skew_FixRedundant(MCP* mcp, std::int32_t level, std::int32_t i, RowDecision decision);

// Row `row` has a non-zero linear entry in the unfixed column col.
bool Skew_RowHasColumn(const PresolveView& v, std::int32_t row, std::int32_t col);

// The coefficient of column i in row j (the sum of its stored entries);
// *linear is false when one of them is nonlinear.
double Skew_CoefficientOf(const PresolveView& v, std::int32_t j, std::int32_t i, bool* linear);

// Entry p is linear and its coefficient counts (outside jactol).
bool Skew_LinearCounts(const PresolveView& v, std::int32_t p);
