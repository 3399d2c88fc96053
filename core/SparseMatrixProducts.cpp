// SparseMatrix: products, per-row and per-column measures, norms, extreme
// values, statistics and printing. The kernels walk the raw arrays column by
// column with no per-element calls and no temporary storage.
#include <cmath>
#include <cstdint>

#include "core/DenseVector.hpp"
#include "core/Error.hpp"
#include "core/IDenseVector.hpp"
#include "core/Output.hpp"
#include "core/SparseMatrix.hpp"
#include "core/SparseMatrix_internal.hpp"

using namespace sparse_internal;

namespace {

// y := sign * z (z given) or n zeros; y's capacity is checked by the caller.
void StartResult(DenseVector* y, double sign, const DenseVector* z, std::int32_t n) {
  // When z is given, y becomes sign times z through DenseVector_Scale; otherwise the first n slots
  // are zeroed and the length set to n. Either way y holds the start value that the accumulate
  // kernels add the product into.
  if (z != nullptr) {
    DenseVector_Scale(y, z, sign);
  } else {
    double* v = DenseVector_Array(y);
    for (std::int32_t i = 0; i < n; ++i) v[i] = 0.0;
    DenseVector_SetLength(y, n);
  }
}

// The checks of every public product: y must hold `out` elements and be a
// different record from x, x must hold `in` elements, and z (when given)
// must not be longer than y can hold.
void CheckProduct(const DenseVector* y, const DenseVector* x, const DenseVector* z,
                  std::int32_t out, std::int32_t in, const char* operation, int line) {
  RequireVector(y, out, operation, line);
  RequireVector(x, in, operation, line);
  // StartResult overwrites y before any kernel reads x, so with y == x the operand would already
  // be zeros or sign times z when the product is formed.
  if (y == x) Error_Report(kModule, line, operation, "result aliases the operand");
  // z is compared with y's capacity rather than its length because StartResult writes every
  // element of z into y.
  if (z != nullptr && DenseVector_Length(z) > DenseVector_Capacity(y)) {
    Error_Report(kModule, line, operation, "insufficient capacity");
  }
}

// y(i) += a(i,j) * t_j with t_j = scale * x(j), skipping columns whose t_j
// is 0.0. With kScaled false, t_j = x(j).
template <bool kScaled>
void ColumnKernel(double* y, const SparseMatrix* A, const double* x, double scale) {
  const std::int32_t* start = Starts(A);
  const std::int32_t* len = Lengths(A);
  const std::int32_t* row = Rows(A);
  const double* value = Values(A);
  const std::int32_t cols = A->cols;
  for (std::int32_t j = 0; j < cols; ++j) {
    const double t = kScaled ? scale * x[j] : x[j];
    // Skipping t == 0.0 saves the whole column. One consequence is that an infinite or NaN entry
    // in a column whose x(j) is zero leaves y unchanged instead of giving NaN.
    if (t == 0.0) continue;
    // Column starts are 1-based positions into the row and value arrays, and row numbers are
    // 1-based as well, hence the -1 here and on y's index.
    const std::int32_t* r = row + (start[j] - 1);
    const double* a = value + (start[j] - 1);
    const std::int32_t n = len[j];
    // Example: column 2 with start 4 and length 2 reads 0-based positions 3 and 4; entries (row 1,
    // 2.0) and (row 3, -1.0) with t = 0.5 add 1.0 to y[0] and -0.5 to y[2].
    for (std::int32_t k = 0; k < n; ++k) y[r[k] - 1] += a[k] * t;
  }
}

// y(j) += scale * (sum over column j of a(i,j) x(i)), the sum formed from
// 0.0; with kScaled false the sum is added as it is.
template <bool kScaled>
void DotKernel(double* y, const SparseMatrix* A, const double* x, double scale) {
  const std::int32_t* start = Starts(A);
  const std::int32_t* len = Lengths(A);
  const std::int32_t* row = Rows(A);
  const double* value = Values(A);
  const std::int32_t cols = A->cols;
  for (std::int32_t j = 0; j < cols; ++j) {
    const std::int32_t* r = row + (start[j] - 1);
    const double* a = value + (start[j] - 1);
    const std::int32_t n = len[j];
    // Each column gives one dot product, so y(j) receives a single addition. No column is skipped,
    // and an empty column adds 0.0.
    double sum = 0.0;
    for (std::int32_t k = 0; k < n; ++k) sum += a[k] * x[r[k] - 1];
    // With kScaled the scale multiplies the finished sum once, not each product, so x's zeros cost
    // nothing extra here.
    y[j] += kScaled ? scale * sum : sum;
  }
}

// Every Form helper runs the same three steps: the checks, y := sign * z (or zeros), then the
// accumulate call adds the product. MultForm thus gives y = sign * z + A x.
void MultForm(DenseVector* y, const SparseMatrix* A, const DenseVector* x, double sign,
              const DenseVector* z, const char* operation, int line) {
  // For A x, y must hold A->rows elements and x must hold A->cols elements; the transposed forms
  // below swap the two.
  CheckProduct(y, x, z, A->rows, A->cols, operation, line);
  StartResult(y, sign, z, A->rows);
  SparseMatrix_MultAccumulate(y, A, x);
}

// y = sign * z + alpha * A x. With alpha 0.0 the accumulate call returns at once, leaving y = sign
// * z, or zeros when z is null.
void ScaledMultForm(DenseVector* y, double alpha, const SparseMatrix* A, const DenseVector* x,
                    double sign, const DenseVector* z, const char* operation, int line) {
  CheckProduct(y, x, z, A->rows, A->cols, operation, line);
  StartResult(y, sign, z, A->rows);
  SparseMatrix_ScaledMultAccumulate(y, alpha, A, x);
}

// y = sign * z + A^T x. Each y(j) is the dot of column j with x, so y needs A->cols elements and x
// needs A->rows elements.
void TransMultForm(DenseVector* y, const SparseMatrix* A, const DenseVector* x, double sign,
                   const DenseVector* z, const char* operation, int line) {
  CheckProduct(y, x, z, A->cols, A->rows, operation, line);
  StartResult(y, sign, z, A->cols);
  SparseMatrix_TransMultAccumulate(y, A, x);
}

void ScaledTransMultForm(DenseVector* y, double alpha, const SparseMatrix* A, const DenseVector* x,
                         double sign, const DenseVector* z, const char* operation, int line) {
  CheckProduct(y, x, z, A->cols, A->rows, operation, line);
  StartResult(y, sign, z, A->cols);
  SparseMatrix_ScaledTransMultAccumulate(y, alpha, A, x);
}

}  // namespace

// ---------------------------------------------------------------------------
// Products

void SparseMatrix_MultAccumulate(DenseVector* y, const SparseMatrix* A, const DenseVector* x) {
  // Adds A x into y as it stands, with no checks and no reset. The caller must give y the rows, x
  // the cols, and two different records.
  ColumnKernel<false>(DenseVector_Array(y), A, DenseVector_Array(x), 1.0);
}

void SparseMatrix_ScaledMultAccumulate(DenseVector* y, double alpha, const SparseMatrix* A,
                                       const DenseVector* x) {
  // Returning on alpha 0.0 leaves y untouched, even where x holds infinities or NaN.
  if (alpha == 0.0) return;
  ColumnKernel<true>(DenseVector_Array(y), A, DenseVector_Array(x), alpha);
}

// Adds A^T x into y without checks or reset, one dot product per column.
void SparseMatrix_TransMultAccumulate(DenseVector* y, const SparseMatrix* A, const DenseVector* x) {
  DotKernel<false>(DenseVector_Array(y), A, DenseVector_Array(x), 1.0);
}

void SparseMatrix_ScaledTransMultAccumulate(DenseVector* y, double alpha, const SparseMatrix* A,
                                            const DenseVector* x) {
  if (alpha == 0.0) return;
  DotKernel<true>(DenseVector_Array(y), A, DenseVector_Array(x), alpha);
}

// y := z + A x, or y := A x when z is null.
void SparseMatrix_Mult(DenseVector* y, const SparseMatrix* A, const DenseVector* x,
                       const DenseVector* z) {
  MultForm(y, A, x, 1.0, z, "Mult", __LINE__);
}

// The sign applies to z only, so y := A x - z. With z null this is plain A x.
void SparseMatrix_MultSub(DenseVector* y, const SparseMatrix* A, const DenseVector* x,
                          const DenseVector* z) {
  MultForm(y, A, x, -1.0, z, "MultSub", __LINE__);
}

// y := sign * z + A x. For example, sign 2.0 with z = (1, 1) gives y = (2, 2) + A x.
void SparseMatrix_MultSigned(DenseVector* y, const SparseMatrix* A, const DenseVector* x,
                             double sign, const DenseVector* z) {
  MultForm(y, A, x, sign, z, "MultSigned", __LINE__);
}

// The Scaled variants follow the same pattern, giving y := sign * z + alpha * A x with sign 1, -1
// or as given.
void SparseMatrix_ScaledMult(DenseVector* y, double alpha, const SparseMatrix* A,
                             const DenseVector* x, const DenseVector* z) {
  ScaledMultForm(y, alpha, A, x, 1.0, z, "ScaledMult", __LINE__);
}

void SparseMatrix_ScaledMultSub(DenseVector* y, double alpha, const SparseMatrix* A,
                                const DenseVector* x, const DenseVector* z) {
  ScaledMultForm(y, alpha, A, x, -1.0, z, "ScaledMultSub", __LINE__);
}

void SparseMatrix_ScaledMultSigned(DenseVector* y, double alpha, const SparseMatrix* A,
                                   const DenseVector* x, double sign, const DenseVector* z) {
  ScaledMultForm(y, alpha, A, x, sign, z, "ScaledMultSigned", __LINE__);
}

// The transposed variants repeat the same three signs with A^T x in place of A x.
void SparseMatrix_TransMult(DenseVector* y, const SparseMatrix* A, const DenseVector* x,
                            const DenseVector* z) {
  TransMultForm(y, A, x, 1.0, z, "TransMult", __LINE__);
}

void SparseMatrix_TransMultSub(DenseVector* y, const SparseMatrix* A, const DenseVector* x,
                               const DenseVector* z) {
  TransMultForm(y, A, x, -1.0, z, "TransMultSub", __LINE__);
}

void SparseMatrix_TransMultSigned(DenseVector* y, const SparseMatrix* A, const DenseVector* x,
                                  double sign, const DenseVector* z) {
  TransMultForm(y, A, x, sign, z, "TransMultSigned", __LINE__);
}

void SparseMatrix_ScaledTransMult(DenseVector* y, double alpha, const SparseMatrix* A,
                                  const DenseVector* x, const DenseVector* z) {
  ScaledTransMultForm(y, alpha, A, x, 1.0, z, "ScaledTransMult", __LINE__);
}

void SparseMatrix_ScaledTransMultSub(DenseVector* y, double alpha, const SparseMatrix* A,
                                     const DenseVector* x, const DenseVector* z) {
  ScaledTransMultForm(y, alpha, A, x, -1.0, z, "ScaledTransMultSub", __LINE__);
}

void SparseMatrix_ScaledTransMultSigned(DenseVector* y, double alpha, const SparseMatrix* A,
                                        const DenseVector* x, double sign, const DenseVector* z) {
  ScaledTransMultForm(y, alpha, A, x, sign, z, "ScaledTransMultSigned", __LINE__);
}

// Forms y := z + sum over k of v(k) * column c(k) of A. v is indexed by position in the list c,
// not by column number. Example: c = (3, 1) and v = (2.0, 0.0) add twice column 3 and leave column
// 1 out.
void SparseMatrix_MultColumns(DenseVector* y, const SparseMatrix* A, const IDenseVector* c,
                              const DenseVector* v, const DenseVector* z) {
  RequireVector(y, A->rows, "MultColumns", __LINE__);
  const std::int32_t count = IDenseVector_Length(c);
  RequireVector(v, count, "MultColumns", __LINE__);
  if (y == v) Error_Report(kModule, __LINE__, "MultColumns", "result aliases the operand");
  if (z != nullptr) {
    if (DenseVector_Length(z) > DenseVector_Capacity(y)) {
      Error_Report(kModule, __LINE__, "MultColumns", "insufficient capacity");
    }
    // Clone copies z unchanged (no sign), after the same capacity check that CheckProduct makes.
    DenseVector_Clone(y, z, nullptr);
  } else {
    StartResult(y, 1.0, nullptr, A->rows);
  }
  const std::int32_t* list = IDenseVector_Array(c);
  const double* x = DenseVector_Array(v);
  double* out = DenseVector_Array(y);
  const std::int32_t* start = Starts(A);
  const std::int32_t* len = Lengths(A);
  const std::int32_t* row = Rows(A);
  const double* value = Values(A);
  for (std::int32_t k = 0; k < count; ++k) {
    const double t = x[k];
    // A zero weight skips the column before its range check, so only columns with a nonzero weight
    // are checked against 1..cols.
    if (t == 0.0) continue;
    const std::int32_t j = list[k];
    RequireColumn(A, j, "MultColumns", __LINE__);
    // Positions are widened to 64 bits before the arithmetic on start and length.
    const std::int64_t first = start[j - 1] - 1;
    const std::int64_t end = first + len[j - 1];
    for (std::int64_t p = first; p < end; ++p) out[row[p] - 1] += value[p] * t;
  }
}

// ---------------------------------------------------------------------------
// Per-row and per-column measures

namespace {

// d := zeros of length n; then d(index) := combine(d(index), a(i,j), i, j)
// for every stored entry, index being the row (kByRow) or the column.
template <bool kByRow, class Combine>
void Measure(DenseVector* d, const SparseMatrix* A, Combine combine, const char* operation,
             int line) {
  // A negative dimension is clamped to 0, giving an empty result vector.
  const std::int32_t n = kByRow ? A->rows : A->cols;
  RequireVector(d, n < 0 ? 0 : n, operation, line);
  StartResult(d, 1.0, nullptr, n < 0 ? 0 : n);
  double* out = DenseVector_Array(d);
  const std::int32_t* start = Starts(A);
  const std::int32_t* len = Lengths(A);
  const std::int32_t* row = Rows(A);
  const double* value = Values(A);
  // The walk always goes by column, even for row measures. Each entry updates out[i] or out[j],
  // and combine also receives the 0-based row so that weighted measures can use it.
  for (std::int32_t j = 0; j < A->cols; ++j) {
    const std::int64_t first = start[j] - 1;
    const std::int64_t end = first + len[j];
    for (std::int64_t p = first; p < end; ++p) {
      const std::int32_t i = row[p] - 1;
      double& target = out[kByRow ? i : j];
      target = combine(target, value[p], i);
    }
  }
}

double AddValue(double s, double a, std::int32_t) { return s + a; }
double AddSquare(double s, double a, std::int32_t) { return s + a * a; }
double AddAbs(double s, double a, std::int32_t) { return s + std::fabs(a); }
// Starting from 0.0 means an empty row or column gives 0.0, and negative entries count by their
// magnitude: entries -5 and 3 give 5.
double MaxAbs(double m, double a, std::int32_t) { return std::fabs(a) > m ? std::fabs(a) : m; }

}  // namespace

void SparseMatrix_RowSum(DenseVector* d, const SparseMatrix* A) {
  Measure<true>(d, A, AddValue, "RowSum", __LINE__);
}
void SparseMatrix_ColSum(DenseVector* d, const SparseMatrix* A) {
  Measure<false>(d, A, AddValue, "ColSum", __LINE__);
}
void SparseMatrix_RowSumSquares(DenseVector* d, const SparseMatrix* A) {
  Measure<true>(d, A, AddSquare, "RowSumSquares", __LINE__);
}
void SparseMatrix_ColSumSquares(DenseVector* d, const SparseMatrix* A) {
  Measure<false>(d, A, AddSquare, "ColSumSquares", __LINE__);
}
// Each entry a(i,j) contributes (x(i) * a(i,j))^2, so the result is the column sums of squares of
// diag(x) A. Example: x(1) = 2 and a(1,j) = 3 add 36 to d(j). x needs A->rows elements.
void SparseMatrix_ScaledColSumSquares(DenseVector* d, const SparseMatrix* A, const DenseVector* x) {
  RequireVector(x, A->rows, "ScaledColSumSquares", __LINE__);
  const double* s = DenseVector_Array(x);
  Measure<false>(
      d, A,
      [s](double sum, double a, std::int32_t i) {
        const double t = s[i] * a;
        return sum + t * t;
      },
      "ScaledColSumSquares", __LINE__);
}
void SparseMatrix_RowSumAbs(DenseVector* d, const SparseMatrix* A) {
  Measure<true>(d, A, AddAbs, "RowSumAbs", __LINE__);
}
void SparseMatrix_ColSumAbs(DenseVector* d, const SparseMatrix* A) {
  Measure<false>(d, A, AddAbs, "ColSumAbs", __LINE__);
}
void SparseMatrix_RowMaxAbs(DenseVector* d, const SparseMatrix* A) {
  Measure<true>(d, A, MaxAbs, "RowMaxAbs", __LINE__);
}
void SparseMatrix_ColMaxAbs(DenseVector* d, const SparseMatrix* A) {
  Measure<false>(d, A, MaxAbs, "ColMaxAbs", __LINE__);
}

// ---------------------------------------------------------------------------
// Norms and extreme values

namespace {

// Largest element of work (first of equals) with its 1-based index; an empty
// work vector gives 0.0 and 0.
void LargestOf(double* value, std::int32_t* index, const DenseVector* work) {
  *value = 0.0;
  *index = 0;
  const std::int32_t n = DenseVector_Length(work);
  const double* w = DenseVector_Array(work);
  for (std::int32_t i = 0; i < n; ++i) {
    // The i == 0 test takes the first element whatever its value. The strict > then keeps the
    // first of equal values: work (1.5, 4.0, 4.0) gives 4.0 with index 2.
    if (i == 0 || w[i] > *value) {
      *value = w[i];
      *index = i + 1;
    }
  }
}

}  // namespace

void SparseMatrix_Norm1(double* value, std::int32_t* index, DenseVector* work,
                        const SparseMatrix* A) {
  // Largest column sum of absolute values, with the 1-based column index that gives it; work must
  // hold A->cols elements.
  SparseMatrix_ColSumAbs(work, A);
  LargestOf(value, index, work);
}

void SparseMatrix_NormInf(double* value, std::int32_t* index, DenseVector* work,
                          const SparseMatrix* A) {
  // Largest row sum of absolute values, with the 1-based row index; work must hold A->rows
  // elements.
  SparseMatrix_RowSumAbs(work, A);
  LargestOf(value, index, work);
}

// Returns sqrt(norm1 * normInf), an upper bound on the 2-norm. Example: norm1 4 and normInf 9 give
// 6.
double SparseMatrix_Norm2Bound(const SparseMatrix* A, DenseVector* work) {
  double one = 0.0;
  double inf = 0.0;
  std::int32_t index = 0;
  SparseMatrix_Norm1(&one, &index, work, A);
  // Reusing work is possible because Norm1 has already reduced the column sums to one value before
  // NormInf overwrites them. Neither index is returned.
  SparseMatrix_NormInf(&inf, &index, work, A);
  return std::sqrt(one * inf);
}

double SparseMatrix_NormFrobenius(const SparseMatrix* A) {
  double sum = 0.0;
  const std::int32_t* start = Starts(A);
  const std::int32_t* len = Lengths(A);
  const double* value = Values(A);
  for (std::int32_t j = 0; j < A->cols; ++j) {
    const std::int64_t first = start[j] - 1;
    // Only stored entries are visited, and stored zeros add nothing. Example: entries 3 and 4 give
    // 5.
    for (std::int64_t p = first; p < first + len[j]; ++p) sum += value[p] * value[p];
  }
  return std::sqrt(sum);
}

namespace {

// Scans the stored entries selected by (row filter, column range) that are
// not 0.0; keeps the first candidate and replaces it only by a strictly
// better one. row_filter 0 takes every row.
template <bool kAbs, bool kMin>
double Extreme(const SparseMatrix* A, std::int32_t row_filter, std::int32_t first_col,
               std::int32_t last_col) {
  // found lets the first candidate be taken whatever its sign. If nothing qualifies the result is
  // 0.0, the same value an all-zero selection would give.
  bool found = false;
  double best = 0.0;
  const std::int32_t* start = Starts(A);
  const std::int32_t* len = Lengths(A);
  const std::int32_t* row = Rows(A);
  const double* value = Values(A);
  for (std::int32_t j = first_col; j <= last_col; ++j) {
    const std::int64_t first = start[j - 1] - 1;
    for (std::int64_t p = first; p < first + len[j - 1]; ++p) {
      // row_filter is compared with the 1-based row numbers; the row variants pass their row
      // straight through without a range check.
      if (row_filter != 0 && row[p] != row_filter) continue;
      const double v = kAbs ? std::fabs(value[p]) : value[p];
      // Zero values are skipped, including stored zeros. Example: a column holding -3, 0 and 2
      // gives min -3 and max 2; with kAbs, max 3 and min 2.
      if (v == 0.0) continue;
      if (!found || (kMin ? v < best : v > best)) {
        best = v;
        found = true;
      }
    }
  }
  return best;
}

template <bool kAbs, bool kMin>
double ColumnExtreme(const SparseMatrix* A, std::int32_t col, const char* operation, int line) {
  // Only the column variants check their index, then scan just that column with no row filter.
  RequireColumn(A, col, operation, line);
  return Extreme<kAbs, kMin>(A, 0, col, col);
}

}  // namespace

double SparseMatrix_MinNonzero(const SparseMatrix* A) {
  return Extreme<false, true>(A, 0, 1, A->cols);
}
double SparseMatrix_MaxNonzero(const SparseMatrix* A) {
  return Extreme<false, false>(A, 0, 1, A->cols);
}
double SparseMatrix_RowMinNonzero(const SparseMatrix* A, std::int32_t row) {
  return Extreme<false, true>(A, row, 1, A->cols);
}
double SparseMatrix_RowMaxNonzero(const SparseMatrix* A, std::int32_t row) {
  return Extreme<false, false>(A, row, 1, A->cols);
}
double SparseMatrix_ColMinNonzero(const SparseMatrix* A, std::int32_t col) {
  return ColumnExtreme<false, true>(A, col, "ColMinNonzero", __LINE__);
}
double SparseMatrix_ColMaxNonzero(const SparseMatrix* A, std::int32_t col) {
  return ColumnExtreme<false, false>(A, col, "ColMaxNonzero", __LINE__);
}
double SparseMatrix_MinAbsNonzero(const SparseMatrix* A) {
  return Extreme<true, true>(A, 0, 1, A->cols);
}
double SparseMatrix_MaxAbsNonzero(const SparseMatrix* A) {
  return Extreme<true, false>(A, 0, 1, A->cols);
}
double SparseMatrix_RowMinAbsNonzero(const SparseMatrix* A, std::int32_t row) {
  return Extreme<true, true>(A, row, 1, A->cols);
}
double SparseMatrix_RowMaxAbsNonzero(const SparseMatrix* A, std::int32_t row) {
  return Extreme<true, false>(A, row, 1, A->cols);
}
double SparseMatrix_ColMinAbsNonzero(const SparseMatrix* A, std::int32_t col) {
  return ColumnExtreme<true, true>(A, col, "ColMinAbsNonzero", __LINE__);
}
double SparseMatrix_ColMaxAbsNonzero(const SparseMatrix* A, std::int32_t col) {
  return ColumnExtreme<true, false>(A, col, "ColMaxAbsNonzero", __LINE__);
}

void SparseMatrix_Statistics(const SparseMatrix* A, double* largest, std::int32_t* row,
                             std::int32_t* col, double* mean, double* deviation) {
  // The largest starts at 0.0 at position (1, 1). A matrix with no nonzero entry therefore reports
  // 0.0 at (1, 1), mean 0.0 and deviation 0.0.
  double big = 0.0;
  std::int32_t big_row = 1;
  std::int32_t big_col = 1;
  double sum = 0.0;
  std::int64_t count = 0;
  const std::int32_t* start = Starts(A);
  const std::int32_t* len = Lengths(A);
  const std::int32_t* rows = Rows(A);
  const double* value = Values(A);
  for (std::int32_t j = 0; j < A->cols; ++j) {
    const std::int64_t first = start[j] - 1;
    for (std::int64_t p = first; p < first + len[j]; ++p) {
      const double a = std::fabs(value[p]);
      if (a == 0.0) continue;
      // The strict > keeps the first largest magnitude met in column order.
      if (a > big) {
        big = a;
        big_row = rows[p];
        big_col = j + 1;
      }
      sum += a;
      ++count;
    }
  }
  // The divisor is clamped to 1, so an empty count gives a mean of 0.0 rather than a division by
  // zero.
  const double average = sum / static_cast<double>(count > 1 ? count : 1);
  double squares = 0.0;
  // A second pass is needed because the squared differences use the finished mean. Example:
  // magnitudes 1, 2 and 3 give mean 2, squares 2, divisor 2 and deviation 1.
  for (std::int32_t j = 0; j < A->cols; ++j) {
    const std::int64_t first = start[j] - 1;
    for (std::int64_t p = first; p < first + len[j]; ++p) {
      const double a = std::fabs(value[p]);
      if (a == 0.0) continue;
      squares += (a - average) * (a - average);
    }
  }
  *largest = big;
  *row = big_row;
  *col = big_col;
  *mean = average;
  *deviation = std::sqrt(squares / static_cast<double>(count - 1 > 1 ? count - 1 : 1));
}

// ---------------------------------------------------------------------------
// Printing

namespace {

std::int32_t Mapped(const IDenseVector* map, std::int32_t k) {
  // A null map is the identity; otherwise entry k of the map gives the printed number.
  return map == nullptr ? k : IDenseVector_Value(map, k);
}

void RequireMapCovers(const IDenseVector* map, std::int32_t n, const char* operation, int line) {
  // A map must cover every row or column index, since Mapped reads it at each original index.
  if (map != nullptr && IDenseVector_Length(map) < n) {
    Error_Report(kModule, line, operation, "map shorter than the matrix");
  }
}

}  // namespace

void SparseMatrix_Display(const SparseMatrix* A, const IDenseVector* rowmap,
                          const IDenseVector* colmap, const char* format, int mode) {
  RequireMapCovers(rowmap, A->rows, "Display", __LINE__);
  RequireMapCovers(colmap, A->cols, "Display", __LINE__);
  // Output is a header line with the column count, then one line per entry through format. format
  // receives the mapped row, the mapped column and the value, in that order.
  Output_Printf(mode, "%d\n", A->cols);
  const std::int32_t* start = Starts(A);
  const std::int32_t* len = Lengths(A);
  const std::int32_t* rows = Rows(A);
  const double* value = Values(A);
  for (std::int32_t j = 1; j <= A->cols; ++j) {
    const std::int32_t c = Mapped(colmap, j);
    // A column mapped to a number below 1 is left out of the listing, as is a row mapped below 1
    // further down.
    if (c < 1) continue;
    const std::int64_t first = start[j - 1] - 1;
    for (std::int64_t p = first; p < first + len[j - 1]; ++p) {
      const std::int32_t r = Mapped(rowmap, rows[p]);
      if (r < 1) continue;
      Output_Printf(mode, format, r, c, value[p]);
    }
  }
}

void SparseMatrix_Print(const SparseMatrix* A, int mode) {
  // Identity maps and a fixed format: row and column in width 5, value in scientific notation with
  // 10 digits.
  SparseMatrix_Display(A, nullptr, nullptr, "(%5d,%5d)   % .10e\n", mode);
}

// Lists the columns named in list, or all of them when list is null, with no header line. Each
// entry is printed with k, the column's position in the list, as its column number. Stored zeros
// and rows mapped below 1 are skipped.
void SparseMatrix_DisplayColumns(const SparseMatrix* A, const IDenseVector* rowmap,
                                 const IDenseVector* list, const char* format, int mode) {
  RequireMapCovers(rowmap, A->rows, "DisplayColumns", __LINE__);
  const std::int32_t count = list == nullptr ? A->cols : IDenseVector_Length(list);
  const std::int32_t* rows = Rows(A);
  const double* value = Values(A);
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::int32_t j = Mapped(list, k);
    // Unlike MultColumns, every listed column is range-checked, whatever it holds.
    RequireColumn(A, j, "DisplayColumns", __LINE__);
    const std::int64_t first = Starts(A)[j - 1] - 1;
    for (std::int64_t p = first; p < first + Lengths(A)[j - 1]; ++p) {
      const std::int32_t r = Mapped(rowmap, rows[p]);
      if (r < 1 || value[p] == 0.0) continue;
      Output_Printf(mode, format, r, k, value[p]);
    }
  }
}
