// Short rows: a row with no active entry is settled as a forcing row, a
// row whose one active entry is its own variable's is solved for it, and
// a row of two entries is left to the other rules.
#include "presolve/bounds/ShortRows.hpp"

#include <cmath>

#include "core/DenseVector.hpp"
#include "core/Output.hpp"
#include "core/WorkspaceLease.hpp"
#include "presolve/base/Postsolve.hpp"
#include "presolve/base/PresolveRecord.hpp"
#include "presolve/base/PresolveUtil.hpp"
#include "presolve/base/PresolveView.hpp"
#include "presolve/bounds/ForcingRows.hpp"
#include "presolve/bounds/RowVerdict.hpp"
#include "presolve/rows/RowShared.hpp"
#include "presolve/rows/RowSolve.hpp"
#include "problems/MCP.hpp"

namespace {

constexpr double kTol = PRESOLVE_ROW_TOLERANCE;

// A point of a solution set: the listed point, or the finite end of a
// segment nearest to 0.
double PickPoint(std::int32_t count, const double points[3]) {
  if (count > 0) return points[0];
  const double inf = Presolve_Infinity();
  if (std::fabs(points[0]) < inf) return points[0];
  if (std::fabs(points[1]) < inf) return points[1];
  return 0.0;
}

// The constant of a row holds the rounding of the terms F was evaluated
// with. From a start far away (terms near 1e6 where the row settles near 1)
// that exceeds the row tolerance, and a value solved from the constant is
// off by as much, which larger coefficients elsewhere carry into rows that
// then look infeasible. Stale: the rounding exceeds the row tolerance and
// many times what an evaluation at the solved value v would leave.
bool ConstantIsStale(const RowActivity& act, double a, double v) {
  constexpr double kFarAway = 8.0;
  const double rounding = Presolve_Rounding(act.scale);
  const double at_value = Presolve_Rounding(std::fabs(act.c) + std::fabs(a * v));
  return rounding > kTol && rounding > kFarAway * at_value;
}

// The value of z_i solved from one-entry row i (coefficient a, bounds l,
// u), made exact when the constant is stale: z_i moves to the value, F is
// evaluated there and the row is solved once more. F undefined there is
// MCP_UNDEFINED ("Function undefined.\n"), as after a round of the rules.
int RefineFromFreshF(MCP* mcp, std::int32_t i, double a, double l, double u, const RowActivity& act,
                     double* value) {
  if (!ConstantIsStale(act, a, *value)) return MCP_CONTINUE;
  Presolve_SetValue(mcp, i, *value);
  if (MCP_EvaluateFullFunction(mcp) != 0) {
    Output_Printf(OUTPUT_LOG, "Function undefined.\n");
    return MCP_UNDEFINED;
  }
  Presolve_MarkEvaluated(mcp);
  const PresolveView v = Presolve_View(mcp);
  const RowActivity fresh = Presolve_ActivityOf(v, i, v.lower, v.upper);
  std::int32_t solutions = 0;
  double points[3] = {0.0, 0.0, 0.0};
  if (Row_SolveOne(a, -fresh.c, l, u, &solutions, points) && solutions == 1) {
    *value = points[0];
  }
  return MCP_CONTINUE;
}

}  // namespace

int Skew_ZeroRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count) {
  WorkspaceLease lease(WORKSPACE_HOLDER_FORCING_ROWS);
  std::int32_t forced = 0;
  std::int32_t redundant = 0;
  const int status = Skew_ForceOneRow(mcp, level, i, &forced, &redundant);
  *count = forced + redundant;
  return status;
}

// Row i reads F_i = a z_i + b when its only active entry is z_i's own. For
// a > 0 the solution is unique (the median of l_i, -b/a and u_i) and every
// solution of the problem has it, so fixing z_i there is shared by all
// solutions and keeps row i solved. Several solutions (a <= 0) make the fix
// a choice, made only when z_i's column has no active entry in another live
// row. No solution (possible only with an infinite bound) is infeasibility.
int Skew_OneRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count) {
  *count = 0;
  double a[2] = {0.0, 0.0};
  std::int32_t col[2] = {0, 0};
  double l[2] = {0.0, 0.0};
  double u[2] = {0.0, 0.0};
  if (Presolve_RowTwo(mcp, i, &a[0], &col[0], &l[0], &u[0], &a[1], &col[1], &l[1], &u[1])) {
    return MCP_CONTINUE;  // more than one active entry
  }
  if (col[0] != i) return MCP_CONTINUE;
  const PresolveView v = Presolve_View(mcp);
  // F_i = a z_i - c: the constant leaves out the terms of the coefficients
  // that count as zero, as the activity does.
  const RowActivity act = Presolve_ActivityOf(v, i, v.lower, v.upper);
  std::int32_t solutions = 0;
  double points[3] = {0.0, 0.0, 0.0};
  if (!Row_SolveOne(a[0], -act.c, l[0], u[0], &solutions, points)) return MCP_CONTINUE;
  if (solutions == 0) {
    // Within the rounding of the row's terms the row may still have a
    // solution: only a row that misses by more is infeasible.
    const RowVerdict r = Skew_Judge(v, i, act, l[0], u[0]);
    if (r.decision != RowDecision::kInfeasible) return MCP_CONTINUE;
    return Skew_ReportInfeasible(mcp, i, r.sense, RoundKind::kPlain, r.L, r.U, act.c);
  }
  if (solutions != 1 && Row_ColumnReachesRows(v, i)) return MCP_CONTINUE;
  double value = PickPoint(solutions, points);
  const int status = RefineFromFreshF(mcp, i, a[0], l[0], u[0], act, &value);
  if (status != MCP_CONTINUE) return status;
  // A value known only to a rounding that other rows magnify is left to
  // the solver (measured after the refinement, which may have made the
  // constant exact). The row's terms are those at the point F holds, x:
  // savedX is the row presolve's working point, which this pass may have
  // left behind.
  if (Row_SolvedValueReachesBeyond(v, DenseVector_Array(MCP_FullX(mcp)), i, i, a[0], value)) {
    return MCP_CONTINUE;
  }
  MCP_FixVariable(mcp, level, i, PRESOLVE_KIND_BOUND, i, value);
  *count = 1;
  return MCP_CONTINUE;
}

int Skew_TwoRow(MCP*, std::int32_t, std::int32_t, std::int32_t* count) {
  *count = 0;
  return MCP_CONTINUE;
}
