// The presolve's structures: entry and row types, the row-wise index of
// the evaluation's Jacobian and the active counts, which the view reads.
#include "presolve/base/PresolveIndex.hpp"

#include <algorithm>

#include "core/DenseVector.hpp"
#include "core/IDenseVector.hpp"
#include "presolve/base/PresolveUtil.hpp"
#include "problems/MCP.hpp"

namespace {

// Variable i + 1 is fixed: its bounds are equal (exact comparison).
bool IsFixed(const double* lower, const double* upper, std::int32_t i) {
  return lower[i] == upper[i];
}

// The per-entry vectors hold one value per stored position of the
// evaluation's Jacobian; a Jacobian copied in from elsewhere may hold more
// positions than the record's entry room.
void EnsureEntryRoom(MCP* mcp, std::int32_t nnz) {
  IDenseVector_Size(mcp->row_entry, nnz);
  IDenseVector_Size(mcp->entry_column, nnz);
  IDenseVector_Size(mcp->entry_type, nnz);
}

}  // namespace

void Presolve_SetUp(MCP* mcp) {
  MCP_AllocatePresolve(mcp);
  std::int32_t n = mcp->n;
  std::int32_t nnz = SparseMatrix_NNZ(FunctionJacobian_Jacobian(mcp->evaluation));
  const MCP_PresolveInterface& hooks = mcp->presolve_interface;
  EnsureEntryRoom(mcp, nnz);

  IDenseVector_Fill(mcp->entry_type, nnz, ENTRY_NONLINEAR);
  mcp->constant_jacobian = 0;
  if (hooks.jacobian_types != nullptr) {
    std::int32_t* type = IDenseVector_Array(mcp->entry_type);
    hooks.jacobian_types(hooks.data, nnz, type);
    mcp->constant_jacobian =
        std::all_of(type, type + nnz, [](std::int32_t t) { return t == ENTRY_CONSTANT; });
  }
  IDenseVector_FillZero(mcp->row_type, n);
  if (hooks.constraint_types != nullptr) {
    hooks.constraint_types(hooks.data, n, IDenseVector_Array(mcp->row_type));
  }
  MCP_BuildRowIndex(mcp);
  MCP_CountActive(mcp);
  // The row rules' working point starts at the point F was evaluated at:
  // a fresh record's vector holds whatever its allocation left, and a
  // record presolved before holds the last solve's working point.
  DenseVector_CloneFull(mcp->saved_x, mcp->x);
}

void MCP_BuildRowIndex(MCP* mcp) {
  std::int32_t n = mcp->n;
  const SparseMatrix* J = FunctionJacobian_Jacobian(mcp->evaluation);
  std::int32_t nnz = SparseMatrix_NNZ(J);
  const SparseMatrix_ColumnView jac = SparseMatrix_Columns(J);
  EnsureEntryRoom(mcp, nnz);

  IDenseVector_FillZero(mcp->row_length, n);
  IDenseVector_FillZero(mcp->entry_column, nnz);
  std::int32_t* length = IDenseVector_Array(mcp->row_length);
  std::int32_t* start = IDenseVector_Array(mcp->row_start);
  std::int32_t* entry_column = IDenseVector_Array(mcp->entry_column);
  std::int32_t* row_entry = IDenseVector_Array(mcp->row_entry);

  std::int32_t stored = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    for (std::int32_t p = jac.start[j] - 1; p < jac.start[j] - 1 + jac.length[j]; ++p) {
      length[jac.row[p] - 1] += 1;
      stored += 1;
    }
  }
  // Row starts; the lengths then serve as the rows' cursors.
  std::int32_t next = 1;
  for (std::int32_t i = 0; i < n; ++i) {
    start[i] = next;
    next += length[i];
    length[i] = start[i];
  }
  for (std::int32_t j = 0; j < n; ++j) {
    for (std::int32_t p = jac.start[j] - 1; p < jac.start[j] - 1 + jac.length[j]; ++p) {
      std::int32_t r = jac.row[p] - 1;
      entry_column[p] = j + 1;
      row_entry[length[r] - 1] = p + 1;
      length[r] += 1;
    }
  }
  for (std::int32_t i = 0; i < n; ++i) length[i] -= start[i];
  IDenseVector_SetLength(mcp->row_start, n);
  IDenseVector_SetLength(mcp->row_entry, stored);
}

void MCP_CountActive(MCP* mcp) {
  std::int32_t n = mcp->n;
  const SparseMatrix* J = FunctionJacobian_Jacobian(mcp->evaluation);
  const SparseMatrix_ColumnView jac = SparseMatrix_Columns(J);
  const std::int32_t* type = IDenseVector_Array(mcp->entry_type);
  const double* lower = DenseVector_Array(mcp->lower);
  const double* upper = DenseVector_Array(mcp->upper);

  IDenseVector_FillZero(mcp->row_count, n);
  IDenseVector_FillZero(mcp->col_count, n);
  std::int32_t* row_count = IDenseVector_Array(mcp->row_count);
  std::int32_t* col_count = IDenseVector_Array(mcp->col_count);
  for (std::int32_t j = 0; j < n; ++j) {
    if (IsFixed(lower, upper, j)) continue;
    for (std::int32_t p = jac.start[j] - 1; p < jac.start[j] - 1 + jac.length[j]; ++p) {
      std::int32_t r = jac.row[p] - 1;
      if (IsFixed(lower, upper, r)) continue;
      if (Presolve_EntryCounts(type[p], jac.value[p])) {
        row_count[r] += 1;
        col_count[j] += 1;
      }
    }
  }
}
