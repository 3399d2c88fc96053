// SparseMatrix: element access, extraction, builders and structural edits.
#include <cstdint>

#include "core/DenseVector.hpp"
#include "core/Error.hpp"
#include "core/IDenseVector.hpp"
#include "core/SparseMatrix.hpp"
#include "core/SparseMatrix_internal.hpp"

using namespace sparse_internal;

namespace {

// v := n zeros (length n); capacity checked by the caller.
void ZeroVector(DenseVector* v, std::int32_t n) {
  // Writes zeros over the first n slots before setting the length, so every slot inside the new
  // length reads 0.0.
  double* x = DenseVector_Array(v);
  for (std::int32_t i = 0; i < n; ++i) x[i] = 0.0;
  DenseVector_SetLength(v, n);
}

// Number of positive values of a map that covers `source_count` rows or
// columns; a shorter map is a solver error.
std::int32_t MapCount(const IDenseVector* map, std::int32_t source_count, const char* operation,
                      int line) {
  // Callers read map[0] to map[source_count - 1], so the map must be at least that long; a longer
  // map is accepted.
  if (IDenseVector_Length(map) < source_count) {
    Error_Report(kModule, line, operation, "map shorter than the matrix");
  }
  // The result length is the number of positive map values: for example the map [0, 2, 1] gives 2,
  // and each positive value then names a 1-based result slot.
  return IDenseVector_CountGT(map, 0);
}

// A map value v >= 1 must lie within the result's count.
inline void RequireMapped(std::int32_t v, std::int32_t count, const char* operation, int line) {
  // Callers skip values below 1 before calling, so only the upper bound is tested here.
  if (v > count) Error_Report(kModule, line, operation, "map value out of range");
}

// Position of (row, col) or the solver error "<operation>: <message>".
std::int64_t RequireEntry(const SparseMatrix* A, std::int32_t row, std::int32_t col,
                          const char* operation, const char* message, int line) {
  // FindEntry signals an absent entry with a negative position, which becomes the error.
  const std::int64_t p = FindEntry(A, row, col);
  if (p < 0) Error_Report(kModule, line, operation, message);
  return p;
}

// After an edit that may widen the diagonal range min(rows, cols), keeps the
// every-diagonal flag only when the newly covered columns hold their
// diagonal entries.
void KeepDiagonalFlag(SparseMatrix* A, std::int32_t old_rows, std::int32_t old_cols) {
  // Without the flag there is nothing to keep, so no lookups are made.
  if ((A->flags & SPARSE_DIAGONAL) == 0) return;
  const std::int32_t old_m = MinInt(old_rows, old_cols);
  const std::int32_t new_m = MinInt(A->rows, A->cols);
  // Only diagonal positions old_m + 1 .. new_m are looked up, and a negative old minimum counts as
  // 0; for example growing a 3x2 matrix to 5x4 checks (3,3) and (4,4).
  for (std::int32_t j = (old_m < 0 ? 0 : old_m) + 1; j <= new_m; ++j) {
    if (FindEntry(A, j, j) < 0) {
      A->flags &= ~SPARSE_DIAGONAL;
      return;
    }
  }
}

// Appends one column holding the given entries at positions nnz + 1 onward
// (room checked by the caller).
struct ColumnWriter {
  // Call Start, then Add once per entry in the order they should be stored, then Finish; Finish
  // publishes the column at index cols, so Starts and Lengths need room for one more column.
  SparseMatrix* A;
  std::int64_t begin;
  // begin is the 0-based position where this column's values begin.
  void Start() { begin = A->nnz; }
  void Add(std::int32_t row, double value) {
    Rows(A)[A->nnz] = row;
    Values(A)[A->nnz] = value;
    A->nnz += 1;
  }
  void Finish() {
    // Starts are 1-based, hence begin + 1: with nnz 7 at Start and two Adds, the column gets start
    // 8 and length 2.
    Starts(A)[A->cols] = static_cast<std::int32_t>(begin + 1);
    Lengths(A)[A->cols] = static_cast<std::int32_t>(A->nnz - begin);
    A->cols += 1;
  }
};

// Appends k columns whose i-th (i = 1..k) holds `value` in row row_of(i) when
// has_entry(i); rows is raised by `add_rows` first.
template <class HasEntry, class RowOf>
void AppendPatternColumns(SparseMatrix* A, std::int32_t add_rows, std::int32_t k, double value,
                          HasEntry has_entry, RowOf row_of, const char* operation, int line) {
  // Negative counts are rejected before any field of A changes.
  if (k < 0 || add_rows < 0) Error_Report(kModule, line, operation, "negative count");
  const std::int32_t old_rows = A->rows;
  const std::int32_t old_cols = A->cols;
  // The sum is formed in 64 bits so rows + add_rows cannot wrap before the INT32_MAX test.
  const std::int64_t new_rows = static_cast<std::int64_t>(A->rows) + add_rows;
  if (new_rows > INT32_MAX) Error_Report(kModule, line, operation, "insufficient capacity");
  std::int64_t entries = 0;
  // A first pass checks every row and counts the entries, so room is reserved once and every error
  // fires before the matrix is written.
  for (std::int32_t i = 1; i <= k; ++i) {
    if (!has_entry(i)) continue;
    const std::int64_t r = row_of(i);
    if (r < 1 || r > new_rows) Error_Report(kModule, line, operation, "row out of range");
    ++entries;
  }
  RequireRoom(A, static_cast<std::int64_t>(A->cols) + k, A->nnz + entries, operation, line);
  // Rows are raised before writing, because row_of may name the new rows.
  A->rows = static_cast<std::int32_t>(new_rows);
  ColumnWriter writer{A, 0};
  // All k columns are written, each either empty or with exactly one entry.
  for (std::int32_t i = 1; i <= k; ++i) {
    writer.Start();
    if (has_entry(i)) writer.Add(row_of(i), value);
    writer.Finish();
  }
  // SyncLengths runs after cols and nnz have changed, and the diagonal flag is then checked
  // against the sizes taken before the edit.
  SyncLengths(A);
  KeepDiagonalFlag(A, old_rows, old_cols);
}

}  // namespace

// ---------------------------------------------------------------------------
// Element access and extraction

double SparseMatrix_GetElement(const SparseMatrix* A, std::int32_t row, std::int32_t col) {
  // Only the column is range checked; a row with no stored entry reads as 0.0.
  RequireColumn(A, col, "GetElement", __LINE__);
  const std::int64_t p = FindEntry(A, row, col);
  return p < 0 ? 0.0 : Values(A)[p];
}

void SparseMatrix_GetRow(DenseVector* dst, const SparseMatrix* A, std::int32_t row,
                         const IDenseVector* colmap) {
  // A null map selects the whole row in column order.
  if (colmap == nullptr) {
    SparseMatrix_GetRowFull(dst, A, row);
  } else {
    SparseMatrix_GetRowPartial(dst, A, row, colmap);
  }
}

void SparseMatrix_GetRowFull(DenseVector* dst, const SparseMatrix* A, std::int32_t row) {
  // Each column is searched separately with FindEntry, so the cost is one lookup per column; row
  // itself is not range checked here.
  RequireVector(dst, A->cols, "GetRowFull", __LINE__);
  double* d = DenseVector_Array(dst);
  const double* value = Values(A);
  for (std::int32_t j = 1; j <= A->cols; ++j) {
    const std::int64_t p = FindEntry(A, row, j);
    d[j - 1] = p < 0 ? 0.0 : value[p];
  }
  DenseVector_SetLength(dst, A->cols);
}

void SparseMatrix_GetRowPartial(DenseVector* dst, const SparseMatrix* A, std::int32_t row,
                                const IDenseVector* colmap) {
  const std::int32_t count = MapCount(colmap, A->cols, "GetRowPartial", __LINE__);
  RequireVector(dst, count, "GetRowPartial", __LINE__);
  // Zeroing comes before the count == 0 exit, so an all-nonpositive map leaves dst with length 0.
  ZeroVector(dst, count);
  if (count == 0) return;
  double* d = DenseVector_Array(dst);
  const std::int32_t* map = IDenseVector_Array(colmap);
  const double* value = Values(A);
  for (std::int32_t j = 1; j <= A->cols; ++j) {
    // Column j lands in result slot map[j-1]; values below 1 drop the column, and if two columns
    // share a slot the later column wins.
    const std::int32_t c = map[j - 1];
    if (c < 1) continue;
    RequireMapped(c, count, "GetRowPartial", __LINE__);
    const std::int64_t p = FindEntry(A, row, j);
    d[c - 1] = p < 0 ? 0.0 : value[p];
  }
}

void SparseMatrix_GetCol(DenseVector* dst, const SparseMatrix* A, std::int32_t col,
                         const IDenseVector* rowmap) {
  if (rowmap == nullptr) {
    SparseMatrix_GetColFull(dst, A, col);
  } else {
    SparseMatrix_GetColPartial(dst, A, col, rowmap);
  }
}

void SparseMatrix_GetColFull(DenseVector* dst, const SparseMatrix* A, std::int32_t col) {
  RequireColumn(A, col, "GetColFull", __LINE__);
  RequireVector(dst, A->rows, "GetColFull", __LINE__);
  // The whole column is zeroed first because only stored entries are scattered into it below.
  ZeroVector(dst, A->rows);
  double* d = DenseVector_Array(dst);
  const std::int32_t* rows = Rows(A);
  const double* value = Values(A);
  // Starts are 1-based, so subtracting 1 gives the 0-based position of the column's first entry.
  const std::int64_t first = Starts(A)[col - 1] - 1;
  const std::int64_t end = first + Lengths(A)[col - 1];
  for (std::int64_t p = first; p < end; ++p) d[rows[p] - 1] = value[p];
}

void SparseMatrix_GetColPartial(DenseVector* dst, const SparseMatrix* A, std::int32_t col,
                                const IDenseVector* rowmap) {
  RequireColumn(A, col, "GetColPartial", __LINE__);
  const std::int32_t count = MapCount(rowmap, A->rows, "GetColPartial", __LINE__);
  RequireVector(dst, count, "GetColPartial", __LINE__);
  ZeroVector(dst, count);
  if (count == 0) return;
  double* d = DenseVector_Array(dst);
  const std::int32_t* map = IDenseVector_Array(rowmap);
  const std::int32_t* rows = Rows(A);
  const double* value = Values(A);
  const std::int64_t first = Starts(A)[col - 1] - 1;
  const std::int64_t end = first + Lengths(A)[col - 1];
  for (std::int64_t p = first; p < end; ++p) {
    // Rows are renumbered through the map: with rowmap [0, 2, 1], row 3 goes to d[0], row 2 to
    // d[1] and row 1 is dropped.
    const std::int32_t r = map[rows[p] - 1];
    if (r < 1) continue;
    RequireMapped(r, count, "GetColPartial", __LINE__);
    d[r - 1] = value[p];
  }
}

void SparseMatrix_GetDiagonal(DenseVector* dst, const SparseMatrix* A) {
  // Negative sizes give a length-0 result instead of a negative one.
  std::int32_t m = MinInt(A->rows, A->cols);
  if (m < 0) m = 0;
  RequireVector(dst, m, "GetDiagonal", __LINE__);
  ZeroVector(dst, m);
  double* d = DenseVector_Array(dst);
  const double* value = Values(A);
  for (std::int32_t j = 1; j <= m; ++j) {
    const std::int64_t p = FindEntry(A, j, j);
    // A missing diagonal entry leaves its slot at 0.0.
    if (p >= 0) d[j - 1] = value[p];
  }
}

void SparseMatrix_ReplaceElement(SparseMatrix* A, std::int32_t row, std::int32_t col,
                                 double value) {
  RequireColumn(A, col, "ReplaceElement", __LINE__);
  // Only a stored entry can be changed; a position that is not stored raises "element not found"
  // instead of being inserted.
  Values(A)[RequireEntry(A, row, col, "ReplaceElement", "element not found", __LINE__)] = value;
}

void SparseMatrix_AddElement(SparseMatrix* A, std::int32_t row, std::int32_t col, double value) {
  RequireColumn(A, col, "AddElement", __LINE__);
  Values(A)[RequireEntry(A, row, col, "AddElement", "element not found", __LINE__)] += value;
}

void SparseMatrix_SubElement(SparseMatrix* A, std::int32_t row, std::int32_t col, double value) {
  // Negates and delegates, so errors are reported under the AddElement name.
  SparseMatrix_AddElement(A, row, col, 0.0 - value);
}

void SparseMatrix_SMulElement(SparseMatrix* A, std::int32_t row, std::int32_t col, double value) {
  RequireColumn(A, col, "SMulElement", __LINE__);
  Values(A)[RequireEntry(A, row, col, "SMulElement", "element not found", __LINE__)] *= value;
}

namespace {

// Applies op(value, row, col) to every stored entry, column by column.
template <class Op>
void ForEachEntry(SparseMatrix* A, Op op) {
  const std::int32_t* start = Starts(A);
  const std::int32_t* len = Lengths(A);
  const std::int32_t* rows = Rows(A);
  double* value = Values(A);
  for (std::int32_t j = 0; j < A->cols; ++j) {
    const std::int64_t first = start[j] - 1;
    const std::int64_t end = first + len[j];
    // op receives the value by reference, plus the 1-based row and column of the entry.
    for (std::int64_t p = first; p < end; ++p) op(value[p], rows[p], j + 1);
  }
}

}  // namespace

void SparseMatrix_Negate(SparseMatrix* A) {
  ForEachEntry(A, [](double& v, std::int32_t, std::int32_t) { v = 0.0 - v; });
}

void SparseMatrix_NegateCol(SparseMatrix* A, std::int32_t col) {
  RequireColumn(A, col, "NegateCol", __LINE__);
  double* value = Values(A);
  const std::int64_t first = Starts(A)[col - 1] - 1;
  const std::int64_t end = first + Lengths(A)[col - 1];
  for (std::int64_t p = first; p < end; ++p) value[p] = 0.0 - value[p];
}

void SparseMatrix_ScaleRows(SparseMatrix* A, const DenseVector* s) {
  // With no rows the function returns before s is checked, so s is not read at all.
  if (A->rows < 1) return;
  RequireVector(s, A->rows, "ScaleRows", __LINE__);
  const double* f = DenseVector_Array(s);
  ForEachEntry(A, [f](double& v, std::int32_t i, std::int32_t) { v = v * f[i - 1]; });
}

void SparseMatrix_ScaleCols(SparseMatrix* A, const DenseVector* s) {
  RequireVector(s, A->cols, "ScaleCols", __LINE__);
  const double* f = DenseVector_Array(s);
  ForEachEntry(A, [f](double& v, std::int32_t, std::int32_t j) { v = v * f[j - 1]; });
}

void SparseMatrix_UnscaleRows(SparseMatrix* A, const DenseVector* s) {
  if (A->rows < 1) return;
  RequireVector(s, A->rows, "UnscaleRows", __LINE__);
  const double* f = DenseVector_Array(s);
  // Divides by the same factors ScaleRows multiplies by, so the same s undoes that scaling.
  ForEachEntry(A, [f](double& v, std::int32_t i, std::int32_t) { v = v / f[i - 1]; });
}

void SparseMatrix_UnscaleCols(SparseMatrix* A, const DenseVector* s) {
  RequireVector(s, A->cols, "UnscaleCols", __LINE__);
  const double* f = DenseVector_Array(s);
  ForEachEntry(A, [f](double& v, std::int32_t, std::int32_t j) { v = v / f[j - 1]; });
}

namespace {

// a(j,j) := a(j,j) + sign * amount(j) for j = 1..min(rows, cols) in order;
// stops with the operation's error at the first missing diagonal entry.
template <class Amount>
void ShiftDiagonal(SparseMatrix* A, double sign, Amount amount, const char* operation, int line) {
  // A negative size makes m negative and the loop does nothing.
  const std::int32_t m = MinInt(A->rows, A->cols);
  double* value = Values(A);
  for (std::int32_t j = 1; j <= m; ++j) {
    // The sign only selects add or subtract; entries before a missing diagonal have already been
    // shifted when the error is reported.
    const std::int64_t p = RequireEntry(A, j, j, operation, "could not perform perturbation", line);
    if (sign > 0.0) {
      value[p] += amount(j);
    } else {
      value[p] -= amount(j);
    }
  }
}

// Clamped at 0 so that the vector length required from callers is never negative.
std::int32_t DiagonalLength(const SparseMatrix* A) {
  const std::int32_t m = MinInt(A->rows, A->cols);
  return m < 0 ? 0 : m;
}

}  // namespace

void SparseMatrix_PerturbDiagonal(SparseMatrix* A, const DenseVector* d) {
  // d must cover min(rows, cols) diagonal positions, one value each.
  RequireVector(d, DiagonalLength(A), "PerturbDiagonal", __LINE__);
  const double* x = DenseVector_Array(d);
  ShiftDiagonal(
      A, 1.0, [x](std::int32_t j) { return x[j - 1]; }, "PerturbDiagonal", __LINE__);
}

void SparseMatrix_PerturbDiagonalVal(SparseMatrix* A, double value) {
  ShiftDiagonal(
      A, 1.0, [value](std::int32_t) { return value; }, "PerturbDiagonalVal", __LINE__);
}

void SparseMatrix_UnperturbDiagonal(SparseMatrix* A, const DenseVector* d) {
  RequireVector(d, DiagonalLength(A), "UnperturbDiagonal", __LINE__);
  const double* x = DenseVector_Array(d);
  ShiftDiagonal(
      A, -1.0, [x](std::int32_t j) { return x[j - 1]; }, "UnperturbDiagonal", __LINE__);
}

void SparseMatrix_UnperturbDiagonalVal(SparseMatrix* A, double value) {
  ShiftDiagonal(
      A, -1.0, [value](std::int32_t) { return value; }, "UnperturbDiagonalVal", __LINE__);
}

void SparseMatrix_RPermElement(SparseMatrix* A, std::int32_t r, std::int32_t col, std::int32_t s) {
  // Swapping a row with itself does nothing and skips even the column check.
  if (r == s) return;
  RequireColumn(A, col, "RPermElement", __LINE__);
  std::int32_t* rows = Rows(A);
  const std::int64_t first = Starts(A)[col - 1] - 1;
  const std::int64_t end = first + Lengths(A)[col - 1];
  int count = 0;
  bool moved = false;
  // Entries in row s or r are counted and those in row r are renamed s; exactly one hit succeeds,
  // 0 means neither row is stored, and 2 means the column now holds two entries in row s.
  for (std::int64_t p = first; p < end; ++p) {
    if (rows[p] == s) {
      ++count;
    } else if (rows[p] == r) {
      rows[p] = s;
      moved = true;
      ++count;
    }
  }
  // A diagonal entry moved away: the matrix no longer stores every diagonal.
  if (moved && r == col && col <= MinInt(A->rows, A->cols)) A->flags &= ~SPARSE_DIAGONAL;
  if (count == 0) Error_Report(kModule, __LINE__, "RPermElement", "permutation not done");
  if (count >= 2) Error_Report(kModule, __LINE__, "RPermElement", "column contains two entries");
}

// ---------------------------------------------------------------------------
// Builders

void SparseMatrix_SetDiagonalPattern(SparseMatrix* A, std::int32_t rows, std::int32_t cols) {
  WritePattern(A, rows, cols, true, "SetDiagonalPattern", __LINE__);
}

void SparseMatrix_SetScaledIdentity(SparseMatrix* A, std::int32_t n, double value) {
  WritePattern(A, n, n, true, "SetScaledIdentity", __LINE__);
  double* v = Values(A);
  // Every stored value is set; the flags then replace whatever the pattern writer left.
  for (std::int32_t j = 0; j < A->nnz; ++j) v[j] = value;
  A->flags = SPARSE_DIAGONAL | SPARSE_PACKED;
}

void SparseMatrix_SetIdentity(SparseMatrix* A, std::int32_t n) {
  SparseMatrix_SetScaledIdentity(A, n, 1.0);
}

void SparseMatrix_SetNegIdentity(SparseMatrix* A, std::int32_t n) {
  SparseMatrix_SetScaledIdentity(A, n, -1.0);
}

void SparseMatrix_AddRows(SparseMatrix* A, std::int32_t k) {
  // Zero columns with k extra rows: only the row count grows, and the diagonal flag is rechecked
  // for the wider range.
  AppendPatternColumns(
      A, k, 0, 0.0, [](std::int32_t) { return false; }, [](std::int32_t) { return 0; }, "AddRows",
      __LINE__);
}

void SparseMatrix_AppendDiagonalCols(SparseMatrix* A, std::int32_t k) {
  const std::int64_t base = A->cols;
  const std::int64_t rows = A->rows;
  // An entry is placed only while the new diagonal position exists: A 4x2 with k = 3 gets entries
  // at (3,3) and (4,4), and its fifth column stays empty.
  AppendPatternColumns(
      A, 0, k, 0.0, [=](std::int32_t i) { return base + i <= rows; },
      [=](std::int32_t i) { return static_cast<std::int32_t>(base + i); }, "AppendDiagonalCols",
      __LINE__);
}

void SparseMatrix_AppendDiagonalBlock(SparseMatrix* A, std::int32_t r, std::int32_t k) {
  const std::int64_t base = A->cols;
  // A negative r is clamped only for the predicate; AppendPatternColumns still rejects it.
  const std::int64_t grown_rows = static_cast<std::int64_t>(A->rows) + (r < 0 ? 0 : r);
  // Only the first min(r, k) new columns can hold an entry: for A 3x2 with r = 2 and k = 3, new
  // rows reach 5, entries go to (3,3) and (4,4), and column 5 is empty.
  const std::int32_t with_entry = MinInt(r, k);
  AppendPatternColumns(
      A, r, k, 0.0, [=](std::int32_t i) { return i <= with_entry && base + i <= grown_rows; },
      [=](std::int32_t i) { return static_cast<std::int32_t>(base + i); }, "AppendDiagonalBlock",
      __LINE__);
}

void SparseMatrix_AppendIdentity(SparseMatrix* A, std::int32_t k) {
  // The i-th new column holds 1.0 in row i and the row count is unchanged, so rows must be at
  // least k or "row out of range" is raised.
  AppendPatternColumns(
      A, 0, k, 1.0, [](std::int32_t) { return true; }, [](std::int32_t i) { return i; },
      "AppendIdentity", __LINE__);
}

void SparseMatrix_AppendNegIdentity(SparseMatrix* A, std::int32_t k) {
  AppendPatternColumns(
      A, 0, k, -1.0, [](std::int32_t) { return true; }, [](std::int32_t i) { return i; },
      "AppendNegIdentity", __LINE__);
}

void SparseMatrix_AppendIdentityBlock(SparseMatrix* A, std::int32_t k) {
  // k rows and k columns are added with entries at (cols + i, cols + i); a 3x3 A with k = 2
  // becomes 5x5 with entries at (4,4) and (5,5).
  const std::int64_t base = A->cols;
  AppendPatternColumns(
      A, k, k, 1.0, [](std::int32_t) { return true; },
      [=](std::int32_t i) { return static_cast<std::int32_t>(base + i); }, "AppendIdentityBlock",
      __LINE__);
}

void SparseMatrix_AppendNegIdentityBlock(SparseMatrix* A, std::int32_t k) {
  const std::int64_t base = A->cols;
  AppendPatternColumns(
      A, k, k, -1.0, [](std::int32_t) { return true; },
      [=](std::int32_t i) { return static_cast<std::int32_t>(base + i); }, "AppendNegIdentityBlock",
      __LINE__);
}

void SparseMatrix_AppendColumn(SparseMatrix* A, const DenseVector* x) {
  // Only values equal to 0.0 are skipped, so negative zero is dropped while NaN values pass the
  // test and are stored.
  const std::int32_t n = DenseVector_Length(x);
  const double* v = DenseVector_Array(x);
  std::int64_t entries = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!(v[i - 1] != 0.0)) continue;
    // x may be longer than rows as long as its extra values are zero.
    if (i > A->rows) Error_Report(kModule, __LINE__, "AppendColumn", "row out of range");
    ++entries;
  }
  RequireRoom(A, static_cast<std::int64_t>(A->cols) + 1, A->nnz + entries, "AppendColumn",
              __LINE__);
  const std::int32_t old_cols = A->cols;
  ColumnWriter writer{A, 0};
  writer.Start();
  for (std::int32_t i = 1; i <= n; ++i) {
    if (v[i - 1] != 0.0) writer.Add(i, v[i - 1]);
  }
  writer.Finish();
  SyncLengths(A);
  // The row count is unchanged, so the current rows serve as the old row count.
  KeepDiagonalFlag(A, A->rows, old_cols);
}

void SparseMatrix_AppendMatrix(SparseMatrix* A, const SparseMatrix* B) {
  // B's sizes are taken before anything is written, so B may be A.
  const std::int32_t b_cols = B->cols;
  // B may have fewer rows than A; its entries keep their row numbers.
  if (B->rows > A->rows) Error_Report(kModule, __LINE__, "AppendMatrix", "row out of range");
  std::int64_t entries = 0;
  {
    const std::int32_t* start = Starts(B);
    const std::int32_t* len = Lengths(B);
    const double* value = Values(B);
    for (std::int32_t j = 0; j < b_cols; ++j) {
      const std::int64_t first = start[j] - 1;
      // Only nonzero values are counted, matching the copy loop below, which drops B's stored
      // zeros.
      for (std::int64_t p = first; p < first + len[j]; ++p) entries += value[p] != 0.0;
    }
  }
  RequireRoom(A, static_cast<std::int64_t>(A->cols) + b_cols, A->nnz + entries, "AppendMatrix",
              __LINE__);
  const std::int32_t old_cols = A->cols;
  ColumnWriter writer{A, 0};
  // b_cols was fixed before writing, so when B is A only A's original columns are copied, not the
  // columns this loop adds.
  for (std::int32_t j = 0; j < b_cols; ++j) {
    const std::int64_t first = Starts(B)[j] - 1;
    const std::int64_t end = first + Lengths(B)[j];
    writer.Start();
    for (std::int64_t p = first; p < end; ++p) {
      const double v = Values(B)[p];
      if (v != 0.0) writer.Add(Rows(B)[p], v);
    }
    writer.Finish();
  }
  SyncLengths(A);
  KeepDiagonalFlag(A, A->rows, old_cols);
}

namespace {

// Walks B as the diagonal block appended to A: for B's column j (result
// column c = a_cols + j) it reports every kept entry (row a_rows + i, value;
// kept when not 0.0 or on the diagonal) and, when the column has no diagonal
// entry and c <= a_rows + b_rows, the placeholder (c, 0.0).
template <class Emit, class EndColumn>
void WalkBlockDiagonal(const SparseMatrix* B, std::int32_t a_rows, std::int32_t a_cols,
                       std::int32_t b_cols, Emit emit, EndColumn end_column) {
  // For A 2x3 and B 2x2, rows grow to 4 and B's column 1 becomes column 4, whose diagonal row 4 is
  // B's row 2.
  const std::int64_t grown_rows = static_cast<std::int64_t>(a_rows) + B->rows;
  for (std::int32_t j = 1; j <= b_cols; ++j) {
    const std::int64_t c = static_cast<std::int64_t>(a_cols) + j;
    const std::int64_t first = Starts(B)[j - 1] - 1;
    const std::int64_t end = first + Lengths(B)[j - 1];
    bool has_diagonal = false;
    for (std::int64_t p = first; p < end; ++p) {
      const std::int64_t row = static_cast<std::int64_t>(a_rows) + Rows(B)[p];
      const double v = Values(B)[p];
      // The diagonal is judged in the result's coordinates, so a stored zero on it is kept while
      // other zeros are dropped.
      if (row == c) has_diagonal = true;
      if (v != 0.0 || row == c) emit(row, v);
    }
    // A column lacking its diagonal gets an explicit 0.0 there, but only when that row exists in
    // the grown matrix.
    if (!has_diagonal && c <= grown_rows) emit(c, 0.0);
    end_column();
  }
}

}  // namespace

void SparseMatrix_AppendBlockDiagonal(SparseMatrix* A, const SparseMatrix* B) {
  // B's sizes are taken before anything is written, so B may be A.
  const std::int32_t a_rows = A->rows;
  const std::int32_t a_cols = A->cols;
  const std::int32_t b_rows = B->rows;
  const std::int32_t b_cols = B->cols;
  if (static_cast<std::int64_t>(a_rows) + b_rows > INT32_MAX) {
    Error_Report(kModule, __LINE__, "AppendBlockDiagonal", "insufficient capacity");
  }
  std::int64_t entries = 0;
  // The counting pass uses the same walk as the write pass, so the reserved room matches exactly
  // what is written.
  WalkBlockDiagonal(
      B, a_rows, a_cols, b_cols, [&](std::int64_t, double) { ++entries; }, [] {});
  RequireRoom(A, static_cast<std::int64_t>(a_cols) + b_cols, A->nnz + entries,
              "AppendBlockDiagonal", __LINE__);
  ColumnWriter writer{A, 0};
  // Each end_column finishes the current column and starts the next, so the Start after the last
  // column only resets begin.
  writer.Start();
  WalkBlockDiagonal(
      B, a_rows, a_cols, b_cols,
      [&](std::int64_t row, double v) { writer.Add(static_cast<std::int32_t>(row), v); },
      [&] {
        writer.Finish();
        writer.Start();
      });
  // Rows are raised only after writing, from the sizes captured at entry.
  A->rows = a_rows + b_rows;
  SyncLengths(A);
  KeepDiagonalFlag(A, a_rows, a_cols);
}

void SparseMatrix_RemoveCols(SparseMatrix* A, std::int32_t first, std::int32_t last) {
  // Only a trailing block of columns can be removed: last must equal the current column count.
  if (last != A->cols) Error_Report(kModule, __LINE__, "RemoveCols", "not done in general");
  if (first < 1) Error_Report(kModule, __LINE__, "RemoveCols", "column out of range");
  const std::int32_t* len = Lengths(A);
  for (std::int32_t j = first; j <= last; ++j) {
    // nnz drops by each removed column's length; columns of lengths 2 and 3 at the end lower nnz
    // by 5 and cols by 2.
    A->nnz -= len[j - 1];
    A->cols -= 1;
  }
  if (A->nnz < 0) A->nnz = 0;
  SyncLengths(A);
}

void SparseMatrix_Transpose(SparseMatrix* B, const SparseMatrix* A) {
  // The result is built into B while A is read, so the two must be different matrices.
  if (B == A) Error_Report(kModule, __LINE__, "Transpose", "cannot transpose in place");
  const std::int64_t entries = SparseMatrix_StoredEntries(A);
  // B needs one column for each row of A.
  RequireRoom(B, A->rows < 0 ? 0 : A->rows, entries, "Transpose", __LINE__);
  B->rows = A->cols;
  B->cols = A->rows;
  B->nnz = static_cast<std::int32_t>(entries);
  SyncLengths(B);
  std::int32_t* count = Lengths(B);
  std::int32_t* start = Starts(B);
  for (std::int32_t i = 0; i < B->cols; ++i) count[i] = 0;
  const std::int32_t* a_start = Starts(A);
  const std::int32_t* a_len = Lengths(A);
  const std::int32_t* a_row = Rows(A);
  const double* a_val = Values(A);
  for (std::int32_t j = 0; j < A->cols; ++j) {
    const std::int64_t first = a_start[j] - 1;
    // The first pass counts the entries in each row of A, which become the lengths of B's columns.
    for (std::int64_t p = first; p < first + a_len[j]; ++p) count[a_row[p] - 1] += 1;
  }
  if (B->cols > 0) start[0] = 1;
  // Prefix sums give the 1-based starts: counts [2, 1, 3] give starts [1, 3, 4].
  for (std::int32_t i = 1; i < B->cols; ++i) start[i] = start[i - 1] + count[i - 1];
  // count is reused as the number of entries already placed in each column of B.
  for (std::int32_t i = 0; i < B->cols; ++i) count[i] = 0;
  std::int32_t* b_row = Rows(B);
  double* b_val = Values(B);
  // A's columns are visited in increasing order, so every column of B receives its row numbers in
  // ascending order.
  for (std::int32_t j = 0; j < A->cols; ++j) {
    const std::int64_t first = a_start[j] - 1;
    for (std::int64_t p = first; p < first + a_len[j]; ++p) {
      const std::int32_t i = a_row[p] - 1;
      const std::int64_t q = static_cast<std::int64_t>(start[i]) - 1 + count[i];
      b_row[q] = j + 1;
      b_val[q] = a_val[p];
      count[i] += 1;
    }
  }
  // The result is packed; it stores every diagonal when A is known to.
  B->flags = (B->flags & ~(SPARSE_DIAGONAL | SPARSE_PACKED)) | SPARSE_PACKED |
             (A->flags & SPARSE_DIAGONAL);
}
