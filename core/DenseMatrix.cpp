// DenseMatrix: one block of entries addressed through one pointer per row.
#include "core/DenseMatrix.hpp"

#include <cstring>

#include "core/Error.hpp"
#include "core/Memory.hpp"
#include "core/Output.hpp"

namespace {

// Allocates a block of max_rows * max_cols doubles (the product in 64 bits)
// with its row pointers. Both are stored only when both allocations
// succeeded; when the second fails the first is given back.
void AllocateBlock(DenseMatrix* m, std::int32_t max_rows, std::int32_t max_cols) {
  double* block = Memory_AllocateArray<double>(static_cast<std::int64_t>(max_rows) * max_cols);
  double** row;
  try {
    row = Memory_AllocateArray<double*>(max_rows);
  } catch (...) {  // a solver error leaving through the host's callback
    Memory_Free(block);
    throw;
  }
  // Row r starts r * max_cols entries into the block, so rows are spaced by the capacity, not by
  // the current column count; a null block leaves every row pointer null rather than an offset
  // from null.
  for (std::int32_t r = 0; r < max_rows; ++r) {
    row[r] = block == nullptr ? nullptr : block + static_cast<std::size_t>(r) * max_cols;
  }
  m->row = row;
  m->max_rows = max_rows;
  m->max_cols = max_cols;
}

void FreeBlock(DenseMatrix* m) {
  // row[0] is the block's start, so freeing it gives back every entry; row is then cleared, so a
  // later FreeBlock on the same matrix does not reach the old block through row[0].
  if (m->row != nullptr) Memory_Free(m->row[0]);
  Memory_Free(m->row);
  m->row = nullptr;
}

// Writes value into columns first..first+count-1 (0-based) of row r.
void FillRow(DenseMatrix* m, std::int32_t r, std::int32_t first, std::int32_t count, double value) {
  // Nothing is bounds-checked; callers keep first + count within max_cols and r below max_rows.
  for (std::int32_t j = 0; j < count; ++j) m->row[r][first + j] = value;
}

// Each existing row gets n zeros after its current columns, and row i < n gets the diagonal in new
// column i. Example: a 3 x 2 matrix with n = 2 and diagonal -1 gets -1 at (0,2) and (1,3), and row
// 2 gets only zeros. The old m->cols is used as the offset throughout, which is why it grows only
// at the end.
void AppendSignedIdentityCols(DenseMatrix* m, std::int32_t n, double diagonal) {
  if (n <= 0) return;
  for (std::int32_t i = 0; i < m->rows; ++i) {
    FillRow(m, i, m->cols, n, 0.0);
    if (i < n) m->row[i][m->cols + i] = diagonal;
  }
  m->cols += n;
}

// Zeros sets the size to n x n and clears it first, so only the diagonal has to be written; the
// capacity must already be at least n x n.
void SignedIdentity(DenseMatrix* m, std::int32_t n, double diagonal) {
  DenseMatrix_Zeros(m, n, n);
  for (std::int32_t i = 0; i < n; ++i) m->row[i][i] = diagonal;
}

// Applies entry := op(entry, factor) over the current block, with the
// factor of the entry's row (by_row) or column.
template <class Op>
void ScaleBlock(DenseMatrix* m, const DenseVector* d, bool by_row, Op op) {
  for (std::int32_t i = 0; i < m->rows; ++i) {
    double* entries = m->row[i];
    for (std::int32_t j = 0; j < m->cols; ++j) {
      // d is indexed by the row (by_row) or by the column, so it needs at least rows or cols
      // entries.
      entries[j] = op(entries[j], d->data[by_row ? i : j]);
    }
  }
}

// Map entry i (0-based) of a clone map; an absent map is the identity.
inline std::int32_t MapEntry(const IDenseVector* map, std::int32_t i) {
  // Map entries are 1-based targets, and a value of 0 or less drops the entry; without a map,
  // entry i goes to i + 1.
  return map == nullptr ? i + 1 : map->data[i];
}

// Number of positive entries among the first n of map (n for no map).
std::int32_t CountKept(const IDenseVector* map, std::int32_t n) {
  // Without a map all n are kept, with a negative n clamped to 0. Example: the map {2, 0, 1} keeps
  // 2.
  if (map == nullptr) return n > 0 ? n : 0;
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (map->data[i] > 0) ++kept;
  }
  return kept;
}

// A product whose result overlaps its operand would read entries it has
// already changed.
void CheckNoOverlap(const DenseVector* y, const DenseVector* x, const char* operation) {
  // Only the starting addresses are compared; a y that shares x's array raises a solver error
  // before anything is written.
  if (y->data == x->data) {
    Error_SolverError("DenseMatrix: %s: result overlaps the operand.\n", operation);
  }
}

// Adds A x to what y already holds, row by row, so y must have a->rows entries set beforehand.
// Terms whose x entry is zero are skipped, so an infinite matrix entry in such a column does not
// turn its row of y into NaN.
void MulAddChecked(DenseVector* y, const DenseMatrix* a, const DenseVector* x) {
  for (std::int32_t i = 0; i < a->rows; ++i) {
    const double* entries = a->row[i];
    double sum = y->data[i];
    for (std::int32_t j = 0; j < a->cols; ++j) {
      const double xj = x->data[j];
      if (xj != 0.0) sum += entries[j] * xj;
    }
    y->data[i] = sum;
  }
}

// Marked noreturn so that the stubs returning double can end without a return statement.
[[noreturn]] void NotImplemented(const char* text) { Error_SolverError("%s", text); }

}  // namespace

// --- Lifecycle and size -----------------------------------------------------------

DenseMatrix* DenseMatrix_Create(std::int32_t max_rows, std::int32_t max_cols) {
  // The block is built in a local first, so that if the header allocation throws the block can be
  // freed; the header is raw memory, filled by the struct copy below.
  DenseMatrix shape{};
  AllocateBlock(&shape, max_rows, max_cols);
  DenseMatrix* m;
  try {
    m = static_cast<DenseMatrix*>(Memory_Allocate(sizeof(DenseMatrix)));
  } catch (...) {  // a solver error leaving through the host's callback
    FreeBlock(&shape);
    throw;
  }
  *m = shape;
  m->rows = 0;
  m->cols = 0;
  // The creator holds the first reference; each DenseMatrix_Reference adds one.
  m->refcount = 1;
  return m;
}

// Returns the references left and frees only when none remain. Example: Create (1), Reference (2),
// Destroy returns 1, and a second Destroy frees everything and returns 0. A null matrix returns 0.
std::int32_t DenseMatrix_Destroy(DenseMatrix* m) {
  if (m == nullptr) return 0;
  m->refcount -= 1;
  if (m->refcount > 0) return m->refcount;
  FreeBlock(m);
  Memory_Free(m);
  return 0;
}

std::int32_t DenseMatrix_Reference(DenseMatrix* m) { return ++m->refcount; }

// Only ever grows, taking the larger of the old and requested extent in each dimension (capacity
// 10 x 5 asked for 4 x 8 becomes 10 x 8). The old entries are not copied, and rows and cols are
// unchanged. The new block is allocated before the old one is freed, so a failed allocation leaves
// m as it was.
void DenseMatrix_Size(DenseMatrix* m, std::int32_t r, std::int32_t c) {
  if (m->max_rows >= r && m->max_cols >= c) return;
  DenseMatrix grown{};
  AllocateBlock(&grown, m->max_rows > r ? m->max_rows : r, m->max_cols > c ? m->max_cols : c);
  FreeBlock(m);
  m->row = grown.row;
  m->max_rows = grown.max_rows;
  m->max_cols = grown.max_cols;
}

// dst needs the capacity for src's size; copying row by row is needed because rows are spaced
// max_cols apart, which can differ between the two matrices.
void DenseMatrix_Copy(DenseMatrix* dst, const DenseMatrix* src) {
  if (dst == src) return;
  dst->rows = src->rows;
  dst->cols = src->cols;
  if (src->cols <= 0) return;
  for (std::int32_t i = 0; i < src->rows; ++i) {
    std::memcpy(dst->row[i], src->row[i], sizeof(double) * static_cast<std::size_t>(src->cols));
  }
}

// Source row i goes to destination row rowmap[i] (1-based), and likewise for columns. Example:
// rowmap {2, 0, 1} sends row 0 to row 2 and row 2 to row 1, drops row 1, and sets dst->rows to 2,
// so positive targets are expected to lie within 1..kept.
void DenseMatrix_ClonePartial(DenseMatrix* dst, const DenseMatrix* src, const IDenseVector* rowmap,
                              const IDenseVector* colmap) {
  if (dst == src) NotImplemented("DenseMatrix: ClonePartial: cannot clone partial in place.\n");
  dst->rows = CountKept(rowmap, src->rows);
  dst->cols = CountKept(colmap, src->cols);
  for (std::int32_t i = 0; i < src->rows; ++i) {
    const std::int32_t r = MapEntry(rowmap, i);
    if (r <= 0) continue;
    for (std::int32_t j = 0; j < src->cols; ++j) {
      const std::int32_t c = MapEntry(colmap, j);
      if (c > 0) dst->row[r - 1][c - 1] = src->row[i][j];
    }
  }
}

// With at least one map present, ClonePartial treats the absent map, if any, as the identity.
void DenseMatrix_Clone(DenseMatrix* dst, const DenseMatrix* src, const IDenseVector* rowmap,
                       const IDenseVector* colmap) {
  if (rowmap == nullptr && colmap == nullptr) {
    DenseMatrix_Copy(dst, src);
  } else {
    DenseMatrix_ClonePartial(dst, src, rowmap, colmap);
  }
}

// --- Builders and structural operations ------------------------------------------

void DenseMatrix_Zeros(DenseMatrix* m, std::int32_t r, std::int32_t c) {
  m->rows = r;
  m->cols = c;
  for (std::int32_t i = 0; i < r; ++i) FillRow(m, i, 0, c, 0.0);
}

void DenseMatrix_Identity(DenseMatrix* m, std::int32_t n) { SignedIdentity(m, n, 1.0); }

void DenseMatrix_MinusIdentity(DenseMatrix* m, std::int32_t n) { SignedIdentity(m, n, -1.0); }

// Subtracting from 0.0 turns a +0 entry into +0, where unary minus would give -0.
void DenseMatrix_Negate(DenseMatrix* m) {
  for (std::int32_t i = 0; i < m->rows; ++i) {
    for (std::int32_t j = 0; j < m->cols; ++j) m->row[i][j] = 0.0 - m->row[i][j];
  }
}

// Existing rows are widened first; the r new rows are then cleared to the combined width m->cols +
// c, read before either size is updated.
void DenseMatrix_AppendZeros(DenseMatrix* m, std::int32_t r, std::int32_t c) {
  for (std::int32_t i = 0; i < m->rows; ++i) FillRow(m, i, m->cols, c, 0.0);
  for (std::int32_t i = m->rows; i < m->rows + r; ++i) FillRow(m, i, 0, m->cols + c, 0.0);
  m->rows += r;
  m->cols += c;
}

void DenseMatrix_AppendIdentityCols(DenseMatrix* m, std::int32_t n) {
  AppendSignedIdentityCols(m, n, 1.0);
}

void DenseMatrix_AppendMinusIdentityCols(DenseMatrix* m, std::int32_t n) {
  AppendSignedIdentityCols(m, n, -1.0);
}

void DenseMatrix_AppendRow(DenseMatrix* m, const DenseVector* v) {
  // SetRow takes a 1-based index, so rows + 1 is the next free row; the spare row capacity must
  // already exist.
  DenseMatrix_SetRow(m, m->rows + 1, v);
  m->rows += 1;
}

void DenseMatrix_AppendCol(DenseMatrix* m, const DenseVector* v) {
  DenseMatrix_SetCol(m, m->cols + 1, v);
  m->cols += 1;
}

void DenseMatrix_SetRow(DenseMatrix* m, std::int32_t i, const DenseVector* v) {
  // Indices are 1-based; m->cols entries are read from v.
  for (std::int32_t j = 0; j < m->cols; ++j) m->row[i - 1][j] = v->data[j];
}

void DenseMatrix_SetCol(DenseMatrix* m, std::int32_t j, const DenseVector* v) {
  for (std::int32_t i = 0; i < m->rows; ++i) m->row[i][j - 1] = v->data[i];
}

void DenseMatrix_RowFull(DenseVector* v, const DenseMatrix* m, std::int32_t i) {
  // The vector's length is set here, but its capacity must already cover m->cols.
  v->length = m->cols;
  for (std::int32_t j = 0; j < m->cols; ++j) v->data[j] = m->row[i - 1][j];
}

void DenseMatrix_ColFull(DenseVector* v, const DenseMatrix* m, std::int32_t j) {
  v->length = m->rows;
  for (std::int32_t i = 0; i < m->rows; ++i) v->data[i] = m->row[i][j - 1];
}

void DenseMatrix_Row(DenseVector* v, const DenseMatrix* m, std::int32_t i,
                     const IDenseVector* partial) {
  // Any partial selection raises a solver error; only full rows are supported.
  if (partial != nullptr) NotImplemented("DenseMatrix: Row: partial row not implemented yet.\n");
  DenseMatrix_RowFull(v, m, i);
}

void DenseMatrix_Col(DenseVector* v, const DenseMatrix* m, std::int32_t j,
                     const IDenseVector* partial) {
  if (partial != nullptr) NotImplemented("DenseMatrix: Col: partial col not implemented yet.\n");
  DenseMatrix_ColFull(v, m, j);
}

void DenseMatrix_ScaleRows(DenseMatrix* m, const DenseVector* d) {
  ScaleBlock(m, d, true, [](double entry, double factor) { return entry * factor; });
}

void DenseMatrix_DivRows(DenseMatrix* m, const DenseVector* d) {
  ScaleBlock(m, d, true, [](double entry, double factor) { return entry / factor; });
}

void DenseMatrix_ScaleCols(DenseMatrix* m, const DenseVector* d) {
  ScaleBlock(m, d, false, [](double entry, double factor) { return entry * factor; });
}

void DenseMatrix_DivCols(DenseMatrix* m, const DenseVector* d) {
  ScaleBlock(m, d, false, [](double entry, double factor) { return entry / factor; });
}

void DenseMatrix_AddDiagonal(DenseMatrix* m, const DenseVector* d) {
  // Walks the rows only, so it expects at least as many columns as rows.
  for (std::int32_t i = 0; i < m->rows; ++i) m->row[i][i] += d->data[i];
}

void DenseMatrix_SubDiagonal(DenseMatrix* m, const DenseVector* d) {
  for (std::int32_t i = 0; i < m->rows; ++i) m->row[i][i] -= d->data[i];
}

void DenseMatrix_Transpose(DenseMatrix* dst, const DenseMatrix* src) {
  // Transposing in place would overwrite entries not yet read; dst needs capacity for src->cols x
  // src->rows.
  if (dst == src) NotImplemented("DenseMatrix: Transpose: in place transpose not implemented.\n");
  dst->rows = src->cols;
  dst->cols = src->rows;
  for (std::int32_t i = 0; i < src->rows; ++i) {
    for (std::int32_t j = 0; j < src->cols; ++j) dst->row[j][i] = src->row[i][j];
  }
}

// --- Products and display -----------------------------------------------------------

void DenseMatrix_MulAdd(DenseVector* y, const DenseMatrix* a, const DenseVector* x) {
  CheckNoOverlap(y, x, "MulAdd");
  MulAddChecked(y, a, x);
}

void DenseMatrix_MulPlus(DenseVector* y, const DenseMatrix* a, const DenseVector* x,
                         const DenseVector* b) {
  CheckNoOverlap(y, x, "MulPlus");
  if (b == nullptr) {
    DenseVector_FillZero(y, a->rows);
  } else {
    DenseVector_Clone(y, b, nullptr);
  }
  MulAddChecked(y, a, x);
}

void DenseMatrix_MulMinus(DenseVector* y, const DenseMatrix* a, const DenseVector* x,
                          const DenseVector* b) {
  CheckNoOverlap(y, x, "MulMinus");
  if (b == nullptr) {
    DenseVector_FillZero(y, a->rows);
  } else {
    DenseVector_Scale(y, b, -1.0);
  }
  MulAddChecked(y, a, x);
}

void DenseMatrix_Display(const DenseMatrix* m) {
  for (std::int32_t i = 0; i < m->rows; ++i) {
    // Printed to the log, five wide with two decimals.
    for (std::int32_t j = 0; j < m->cols; ++j) Output_Printf(OUTPUT_LOG, " %5.2f", m->row[i][j]);
    Output_Printf(OUTPUT_LOG, "\n");
  }
}

// --- Operations the library never needs ----------------------------------------------

void DenseMatrix_Augment(DenseMatrix*, const DenseMatrix*, const DenseMatrix*) {
  // This and the stubs below raise a solver error on any call.
  NotImplemented("DenseMatrix: Augment: augment matrix not implemented yet.\n");
}

void DenseMatrix_Add(DenseMatrix*, const DenseMatrix*, const DenseMatrix*) {
  NotImplemented("DenseMatrix: Add: add not implemented yet.\n");
}

void DenseMatrix_Sub(DenseMatrix*, const DenseMatrix*, const DenseMatrix*) {
  NotImplemented("DenseMatrix: Sub: sub not implemented yet.\n");
}

void DenseMatrix_Mul(DenseMatrix*, const DenseMatrix*, const DenseMatrix*) {
  NotImplemented("DenseMatrix: Mul: mul not implemented yet.\n");
}

void DenseMatrix_SMul(DenseMatrix*, const DenseMatrix*, double) {
  NotImplemented("DenseMatrix: SMul: scalar mul not implemented yet.\n");
}

void DenseMatrix_DisplaySparse(const DenseMatrix*) {
  NotImplemented("DenseMatrix: DisplaySparse: Not implemented yet.\n");
}

double DenseMatrix_OneNorm(const DenseMatrix*) {
  NotImplemented("DenseMatrix: OneNorm: one norm not implemented yet.\n");
}

double DenseMatrix_TwoNorm(const DenseMatrix*) {
  NotImplemented("DenseMatrix: TwoNorm: two norm not implemented yet.\n");
}

double DenseMatrix_InfNorm(const DenseMatrix*) {
  NotImplemented("DenseMatrix: InfNorm: inf norm not implemented yet.\n");
}
