// Forcing and redundant rows, and infeasible ones, decided over the current
// bounds.
//
// Why the reductions here are sound (z* any solution of the problem before
// the reduction, z' any solution of the reduced problem the solver returns,
// "the lifted point" z' with the removed variables at their values after
// postsolve):
//
// Infeasible row. F_i(z) lies in [L - c, U - c] at every z within the
// bounds, so a row whose range misses what z_i's bounds ask of F_i (0 for
// a free z_i, <= 0 or >= 0 for a half-bounded one) has no solution. The
// reductions made before it are all shared by every solution or leave the
// rest of the problem unchanged (below), so the problem itself has none.
//
// Forcing row (Force_Lower; Force_Upper mirrors it). F_i must be 0 (free
// z_i) or <= 0 (only u_i finite) and F_i >= L - c >= -tol, so every z*
// attains L: each column of the row sits at the bound giving its lower
// contribution. These pins are shared by every solution. Pinning z_j drops
// row j's condition (F_j >= 0 at l_j, F_j <= 0 at u_j) from the reduced
// problem; z_i is fixed too, at a value no row needs (see below), and the
// postsolve moves it to restore the dropped conditions. The force is made
// only when that always works:
//  - z_i's own entry is zero: then F_i = L - c ~ 0 whatever z_i is, z_i
//    may decrease without bound (l_i = -inf in both cases) and, because its
//    column has no active entry outside row i and the pinned rows, moving
//    it changes only the pinned rows. Each pinned row j either keeps its
//    condition at every point within the bounds (its own activity range
//    shows it), or has a linear entry of z_i whose sign makes a smaller z_i
//    push F_j towards its condition; all of them ask z_i to be small
//    enough, which the postsolve of z_i's record (MCP_PostsolveRow) finds.
//    Because z_i changes no live row, z* restricted to the reduced problem
//    still solves it.
//  - z_i's own entry is not zero: then z_i is pinned like the others and
//    cannot move, so every pinned row must keep its condition over its
//    whole activity range.
//
// Redundant row. F_i <= U - c <= tol everywhere (or >= L - c >= -tol), so
// z_i at u_i (l_i) meets row i's condition at every z': the lifted point
// solves row i. When F_i stays strictly below zero (above), every z* has
// z_i there too, and the reduction is shared by all solutions. When F_i may
// vanish, other values of z_i may solve the row as well; the fix is then a
// choice, made only when z_i's column has no active entry in another live
// row, so that the choice does not change the reduced problem.
#include "presolve/bounds/ForcingRows.hpp"

#include <cmath>

#include "core/DenseVector.hpp"
#include "core/Error.hpp"
#include "core/IDenseVector.hpp"
#include "core/WorkspaceLease.hpp"
#include "presolve/base/PresolveRecord.hpp"
#include "presolve/base/PresolveUtil.hpp"
#include "presolve/base/PresolveView.hpp"
#include "presolve/bounds/BoundScratch.hpp"
#include "presolve/bounds/RowVerdict.hpp"
#include "presolve/rows/RowShared.hpp"
#include "problems/MCP.hpp"

namespace {

// Row j is linear in its unfixed columns and keeps F_j >= 0 (nonneg) or
// F_j <= 0 at every point within the current bounds.
bool KeepsCondition(const PresolveView& v, std::int32_t j, bool nonneg) {
  for (std::int32_t k = v.RowBegin(j); k < v.RowEnd(j); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    if (v.entry_type[p] != 0 && !v.Fixed(v.entry_column[p])) return false;
  }
  const RowActivity a = Presolve_ActivityOf(v, j, v.lower, v.upper);
  const double tol = Skew_RowTolerance(v, j, a);
  if (!std::isfinite(tol)) return false;
  if (nonneg) return a.klo == 0 && a.lo - a.c >= -tol;
  return a.khi == 0 && a.hi - a.c <= tol;
}

// Whether forcing row i at its lower (upper) activity bound keeps every
// dropped row condition within reach of the postsolve (see the banner).
bool ForceIsSound(MCP* mcp, std::int32_t i, bool lower) {
  const PresolveView v = Presolve_View(mcp);
  const bool zi_pinned = Skew_RowHasColumn(v, i, i);
  if (!zi_pinned && !Skew_ColumnIsolated(v, i)) return false;
  for (std::int32_t k = v.RowBegin(i); k < v.RowEnd(i); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t j = v.entry_column[p];
    const double a = v.value[p];
    if (j == i || v.Fixed(j) || !Presolve_NonZero(a)) continue;
    // Pinned at its lower bound row j needs F_j >= 0, at its upper F_j <= 0.
    const bool nonneg = lower ? a > 0 : a < 0;
    if (KeepsCondition(v, j, nonneg)) continue;
    if (zi_pinned) return false;
    bool linear = false;
    const double b = Skew_CoefficientOf(v, j, i, &linear);
    if (!linear || !Presolve_NonZero(b)) return false;
    // z_i moves down after Force_Lower and up after Force_Upper.
    const bool raises_fj = lower ? b < 0 : b > 0;
    if (raises_fj != nonneg) return false;
  }
  return true;
}

void ForceRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count, bool lower,
              const char* operation) {
  const PresolveView v = Presolve_View(mcp);
  const double inf = Presolve_Infinity();
  *count += 1;
  const double li = v.lower[i - 1];
  const double ui = v.upper[i - 1];
  const double zi = li > -inf ? li : (ui < inf ? ui : 0.0);
  MCP_FixVariable(mcp, level, i, PRESOLVE_KIND_FIX, i, zi);
  for (std::int32_t k = v.RowBegin(i); k < v.RowEnd(i); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t j = v.entry_column[p];
    const double a = v.value[p];
    if (v.Fixed(j) || !Presolve_NonZero(a)) continue;
    const bool to_lower = lower ? a > 0 : a < 0;
    const double bound = to_lower ? v.lower[j - 1] : v.upper[j - 1];
    if (!(std::fabs(bound) < inf))
      Error_Report("Presolve_Skew", __LINE__, operation, "cannot happen");
    *count += 1;
    MCP_FixVariable(mcp, level, i, PRESOLVE_KIND_BOUND, j, bound);
  }
  v.mark[i - 1] = 0;
}

}  // namespace

int Skew_ForceOneRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* forced,
                     std::int32_t* redundant) {
  const PresolveView v = Presolve_View(mcp);
  if (v.Fixed(i)) {
    v.mark[i - 1] = 0;
    return MCP_CONTINUE;
  }
  const RowActivity act = Presolve_ActivityOf(v, i, v.lower, v.upper);
  Skew_StoreActivity(Skew_CurrentActivity(), i, act);
  if (act.klo != 0 && act.khi != 0) return MCP_CONTINUE;
  const RowVerdict r = Skew_Judge(v, i, act, v.lower[i - 1], v.upper[i - 1]);
  switch (r.decision) {
    case RowDecision::kNone:
      return MCP_CONTINUE;
    case RowDecision::kInfeasible:
      return Skew_ReportInfeasible(mcp, i, r.sense, RoundKind::kPlain, r.L, r.U, act.c);
    case RowDecision::kForceLower:
      if (ForceIsSound(mcp, i, true)) Force_Lower(mcp, level, i, forced);
      return MCP_CONTINUE;
    case RowDecision::kForceUpper:
      if (ForceIsSound(mcp, i, false)) Force_Upper(mcp, level, i, forced);
      return MCP_CONTINUE;
    default:
      if (Skew_RedundantIsNecessary(v, i, r, act.c) || !Row_ColumnReachesRows(v, i)) {
        *redundant += 1;
        Skew_FixRedundant(mcp, level, i, r.decision);
      }
      return MCP_CONTINUE;
  }
}

void Force_Lower(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count) {
  ForceRow(mcp, level, i, count, true, "Force_Lower");
}

void Force_Upper(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count) {
  ForceRow(mcp, level, i, count, false, "Force_Upper");
}

int Skew_ForceRows(MCP* mcp, std::int32_t level, std::int32_t* forced, std::int32_t* redundant) {
  *forced = 0;
  *redundant = 0;
  WorkspaceLease lease(WORKSPACE_HOLDER_FORCING_ROWS);
  const std::int32_t n = mcp->n;
  const ActivitySet current = Skew_CurrentActivity();
  DenseVector_SetLength(current.lo, n);
  DenseVector_SetLength(current.hi, n);
  DenseVector_SetLength(current.c, n);
  IDenseVector_SetLength(current.klo, n);
  IDenseVector_SetLength(current.khi, n);
  const std::int32_t* mark = Presolve_View(mcp).mark;
  for (;;) {
    std::int32_t f = 0;
    std::int32_t r = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      if (mark[i - 1] == 0) continue;
      const int status = Skew_ForceOneRow(mcp, level, i, &f, &r);
      if (status != MCP_CONTINUE) return status;
    }
    *forced += f;
    *redundant += r;
    if (f + r == 0) return MCP_CONTINUE;
  }
}
