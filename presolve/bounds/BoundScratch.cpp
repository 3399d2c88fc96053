// The scratch of the row-level rules: which Workspace vectors hold what, and
// the combined bounds.
#include "presolve/bounds/BoundScratch.hpp"

#include "core/DenseVector.hpp"
#include "core/IDenseVector.hpp"
#include "core/Workspace.hpp"
#include "presolve/base/PresolveView.hpp"
#include "problems/MCP.hpp"

namespace {

DenseVector* CombinedLowerVector(MCP* mcp) { return mcp->lower_r; }

DenseVector* CombinedUpperVector(MCP* mcp) { return mcp->upper_r; }

}  // namespace

// Every set takes its own indices (real vectors 1-13 and integer vectors 4-14 are each used once),
// so implied, recursive and activity data can all be live together.
DerivedBounds Skew_ImpliedSet() {
  return {Workspace_Vector(4), Workspace_Vector(5), Workspace_IVector(6), Workspace_IVector(7),
          false};
}

DerivedBounds Skew_RecursiveSet() {
  return {Workspace_Vector(9), Workspace_Vector(10), Workspace_IVector(10), Workspace_IVector(11),
          true};
}

ActivitySet Skew_CurrentActivity() {
  return {Workspace_Vector(1), Workspace_Vector(2), Workspace_Vector(3), Workspace_IVector(4),
          Workspace_IVector(5)};
}

ActivitySet Skew_CombinedActivity() {
  return {Workspace_Vector(6), Workspace_Vector(7), Workspace_Vector(8), Workspace_IVector(8),
          Workspace_IVector(9)};
}

ActivitySet Skew_RecursiveActivity() {
  return {Workspace_Vector(11), Workspace_Vector(12), Workspace_Vector(13), Workspace_IVector(12),
          Workspace_IVector(13)};
}

// Index i is 1-based, like every row and column index the rounds pass here.
void Skew_StoreActivity(const ActivitySet& s, std::int32_t i, const RowActivity& a) {
  DenseVector_SetValue(s.lo, i, a.lo);
  DenseVector_SetValue(s.hi, i, a.hi);
  DenseVector_SetValue(s.c, i, a.c);
  IDenseVector_SetValue(s.klo, i, a.klo);
  IDenseVector_SetValue(s.khi, i, a.khi);
}

// Takes the tighter of the explicit and derived bounds on each side. For example, l_j = 0, u_j =
// 10, implied lower 2, implied upper +inf and recursive upper 7 give lo = 2 and up = 7; a fixed
// column gets l_j on both sides instead.
void Skew_Combine(MCP* mcp, std::int32_t j, bool recursive) {
  const DerivedBounds implied = Skew_ImpliedSet();
  double lo = DenseVector_Value(mcp->lower, j);
  double up = DenseVector_Value(mcp->upper, j);
  if (DenseVector_Value(implied.lower, j) > lo) lo = DenseVector_Value(implied.lower, j);
  if (DenseVector_Value(implied.upper, j) < up) up = DenseVector_Value(implied.upper, j);
  if (recursive) {
    const DerivedBounds rec = Skew_RecursiveSet();
    if (DenseVector_Value(rec.lower, j) > lo) lo = DenseVector_Value(rec.lower, j);
    if (DenseVector_Value(rec.upper, j) < up) up = DenseVector_Value(rec.upper, j);
  }
  // A fixed column keeps its value: derived bounds say nothing more.
  if (Presolve_IsFixed(mcp, j)) lo = up = DenseVector_Value(mcp->lower, j);
  DenseVector_SetValue(CombinedLowerVector(mcp), j, lo);
  DenseVector_SetValue(CombinedUpperVector(mcp), j, up);
}

// The lengths are set before the loop so that every column 1..n has a slot to write.
void Skew_CombineAll(MCP* mcp, bool recursive) {
  DenseVector_SetLength(CombinedLowerVector(mcp), mcp->n);
  DenseVector_SetLength(CombinedUpperVector(mcp), mcp->n);
  for (std::int32_t j = 1; j <= mcp->n; ++j) Skew_Combine(mcp, j, recursive);
}

// Column i is row i's own variable z_i, so it is combined along with the row's columns; row_entry
// holds 1-based entry numbers, hence the -1.
void Skew_CombineRow(MCP* mcp, std::int32_t i, bool recursive) {
  const PresolveView v = Presolve_View(mcp);
  Skew_Combine(mcp, i, recursive);
  for (std::int32_t k = v.RowBegin(i); k < v.RowEnd(i); ++k) {
    Skew_Combine(mcp, v.entry_column[v.row_entry[k] - 1], recursive);
  }
}

// Returns the array of values that the last Combine calls stored.
const double* Skew_CombinedLower(MCP* mcp) { return DenseVector_Array(CombinedLowerVector(mcp)); }

const double* Skew_CombinedUpper(MCP* mcp) { return DenseVector_Array(CombinedUpperVector(mcp)); }

// Indexed by column j as j - 1.
std::int32_t* Skew_FreedFlags() { return IDenseVector_Array(Workspace_IVector(14)); }

// Clearing the row to 0 as well as the bound means checks that compare lower_row with a row index
// no longer match this column.
void Skew_ForgetLower(const DerivedBounds& d, std::int32_t j) {
  DenseVector_SetValue(d.lower, j, -Presolve_Infinity());
  IDenseVector_SetValue(d.lower_row, j, 0);
}

void Skew_ForgetUpper(const DerivedBounds& d, std::int32_t j) {
  DenseVector_SetValue(d.upper, j, Presolve_Infinity());
  IDenseVector_SetValue(d.upper_row, j, 0);
}
