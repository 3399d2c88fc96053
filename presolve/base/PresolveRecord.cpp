// Reduction records: the operations through which the rules fix variables and
// narrow bounds.
#include "presolve/base/PresolveRecord.hpp"

#include <cmath>

#include "core/Error.hpp"
#include "presolve/base/PresolveDebug.hpp"
#include "presolve/base/PresolveQueue.hpp"
#include "presolve/base/PresolveUtil.hpp"
#include "presolve/base/PresolveView.hpp"
#include "problems/MCP.hpp"

namespace {

// Rows whose count falls below this are queued for the short-row rules.
constexpr std::int32_t kShortRow = 5;

// Which lines a fix re-queues: the rows of the fixed column (row rules) or
// the columns of the fixed row (column rules).
enum class Requeue { kRows, kColumns };

void Decrement(std::int32_t* count) {
  if (*count > 0) *count -= 1;
}

void QueueIfShort(const PresolveView& v, std::int32_t index, std::int32_t count) {
  if (v.mark[index - 1] == 1 && !PresolveQueue_Queued(index) && count < kShortRow) {
    PresolveQueue_Append(index);
  }
}

void Fix(MCP* mcp, std::int32_t level, std::int32_t second, std::int32_t kind, std::int32_t j,
         double value, Requeue requeue) {
  const PresolveView v = Presolve_View(mcp);
  if (!(std::fabs(value) < Presolve_Infinity())) {
    Error_Report("Presolve", __LINE__, "FixVariable", "value not finite");
  }
  if (v.Fixed(j)) {
    // Fixed already: its record and counts exist; x and F follow the fixed
    // value and nothing else changes.
    const double dx = v.lower[j - 1] - v.x[j - 1];
    v.x[j - 1] = v.lower[j - 1];
    Presolve_MoveColumn(v, j, dx);
    return;
  }
  const PresolveRecord record = {v.lower[j - 1], v.upper[j - 1], 0.0, second, j, level, kind};
  RecordStack_Push(mcp->stack, record);
  const double dx = value - v.x[j - 1];
  v.lower[j - 1] = value;
  v.upper[j - 1] = value;
  v.x[j - 1] = value;
  Presolve_MoveColumn(v, j, dx);

  // Column j leaves every unfixed row; row j leaves every unfixed column.
  for (std::int32_t p = v.ColBegin(j); p < v.ColEnd(j); ++p) {
    const std::int32_t r = v.row[p];
    if (v.Fixed(r) || !Presolve_EntryCounts(v.entry_type[p], v.value[p])) continue;
    Decrement(&v.row_count[r - 1]);
    if (requeue == Requeue::kRows) QueueIfShort(v, r, v.row_count[r - 1]);
  }
  for (std::int32_t k = v.RowBegin(j); k < v.RowEnd(j); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t c = v.entry_column[p];
    if (v.Fixed(c) || !Presolve_EntryCounts(v.entry_type[p], v.value[p])) continue;
    Decrement(&v.col_count[c - 1]);
    if (requeue == Requeue::kColumns) QueueIfShort(v, c, v.col_count[c - 1]);
  }
  v.row_count[j - 1] = 0;
  v.col_count[j - 1] = 0;
  v.mark[j - 1] = 0;
  PresolveDebug_AfterReduction(mcp);
}

}  // namespace

void MCP_FixVariable(MCP* mcp, std::int32_t level, std::int32_t second, std::int32_t kind,
                     std::int32_t j, double v) {
  Fix(mcp, level, second, kind, j, v, Requeue::kRows);
}

void MCP_FixVariableCol(MCP* mcp, std::int32_t level, std::int32_t second, std::int32_t kind,
                        std::int32_t j, double v) {
  Fix(mcp, level, second, kind, j, v, Requeue::kColumns);
}

void Presolve_SetBounds(MCP* mcp, std::int32_t level, std::int32_t second, std::int32_t kind,
                        std::int32_t var, double newlb, double newub) {
  const double inf = Presolve_Infinity();
  const double zerotol = Presolve_ZeroTolerance();
  // Bounds may cross by the row-level tolerance: the rules settle closer
  // crossings as a meeting, and report real ones as infeasibility before
  // they set any bound.
  const bool valid = newlb < inf && newub > -inf &&
                     (newlb <= -inf || newub >= inf || newlb - newub <= PRESOLVE_ROW_TOLERANCE);
  if (!valid) {
    Error_SolverError("Bound incorrect: %d: %d %5.4e %5.4e\n", second, var, newlb, newub);
  }
  const PresolveView v = Presolve_View(mcp);
  const double lb = v.lower[var - 1];
  const double ub = v.upper[var - 1];
  if (PRESOLVE_EQ(newlb, lb, zerotol) && PRESOLVE_EQ(newub, ub, zerotol)) return;
  if (PRESOLVE_EQ(newlb, lb, zerotol)) newlb = lb;
  if (PRESOLVE_EQ(newub, ub, zerotol)) newub = ub;

  if (PRESOLVE_EQ(newlb, newub, zerotol) || newlb > newub) {
    // The bounds meet (possibly crossed within zerotol): fix at their
    // midpoint, kept inside the variable's current bounds.
    const double mid = Presolve_Clip((newlb + newub) * 0.5, lb, ub);
    MCP_FixVariable(mcp, level, second, kind, var, mid);
    v.mark[var - 1] = 0;
    return;
  }
  const PresolveRecord record = {lb, ub, 0.0, second, var, level, kind};
  RecordStack_Push(mcp->stack, record);
  const double xold = v.x[var - 1];
  const double xnew = Presolve_Clip(xold, newlb, newub);
  v.lower[var - 1] = newlb;
  v.upper[var - 1] = newub;
  v.x[var - 1] = xnew;
  Presolve_MoveColumn(v, var, xnew - xold);
  PresolveDebug_AfterReduction(mcp);
}
