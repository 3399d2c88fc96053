// The view of an MCP record's presolve state, and the move of a column's
// value into F.
#include "presolve/base/PresolveView.hpp"

#include "core/DenseVector.hpp"
#include "core/IDenseVector.hpp"
#include "core/Workspace.hpp"
#include "problems/MCP.hpp"

PresolveView Presolve_View(MCP* mcp) {
  // Value-initialized, so any field not assigned below is zero or null.
  PresolveView v{};
  v.n = mcp->n;
  v.lower = DenseVector_Array(mcp->lower);
  v.upper = DenseVector_Array(mcp->upper);
  v.x = DenseVector_Array(mcp->x);
  // f points into the record's evaluation, so writes through v.f, as in Presolve_MoveColumn,
  // change F in place.
  v.f = DenseVector_Array(FunctionJacobian_Function(mcp->evaluation));
  const SparseMatrix* J = FunctionJacobian_Jacobian(mcp->evaluation);
  v.col_start = IDenseVector_Array(SparseMatrix_ColStart(J));
  v.col_len = IDenseVector_Array(SparseMatrix_ColLen(J));
  v.row = IDenseVector_Array(SparseMatrix_RowIndex(J));
  v.value = DenseVector_Array(SparseMatrix_Values(J));
  v.row_start = IDenseVector_Array(mcp->row_start);
  v.row_length = IDenseVector_Array(mcp->row_length);
  v.row_entry = IDenseVector_Array(mcp->row_entry);
  v.entry_column = IDenseVector_Array(mcp->entry_column);
  v.entry_type = IDenseVector_Array(mcp->entry_type);
  v.row_type = IDenseVector_Array(mcp->row_type);
  v.row_count = IDenseVector_Array(mcp->row_count);
  v.col_count = IDenseVector_Array(mcp->col_count);
  IDenseVector* marks = Workspace_IVector(3);
  // The candidate marks are given length n on each view, before their array is taken.
  IDenseVector_SetLength(marks, mcp->n);
  v.mark = IDenseVector_Array(marks);
  const DenseVector* evaluated = Workspace_Vector(14);
  // The length test leaves x_evaluated null until Presolve_MarkEvaluated has stored a vector of
  // length n.
  v.x_evaluated = DenseVector_Length(evaluated) == mcp->n ? DenseVector_Array(evaluated) : nullptr;
  return v;
}

void Presolve_MoveColumn(const PresolveView& v, std::int32_t var, double dx) {
  // A zero move touches nothing; the fix of an already fixed variable at its value ends here.
  if (dx == 0.0) return;
  for (std::int32_t p = v.ColBegin(var); p < v.ColEnd(var); ++p) {
    // Stored row indices are 1-based, hence the - 1. Every stored entry moves F, fixed rows and
    // nonlinear entries included.
    v.f[v.row[p] - 1] += v.value[p] * dx;
  }
}
