// Dense phase of the LU factor core: once the active submatrix is dense and
// fits twice below the factors, it is copied into a column-major block,
// factored (partial pivoting blocked into panels whose pivots the later
// columns take at once, through the engine's own loops: a panel's columns
// add four products per pass, the later columns take the panel's product
// tile by tile, the sums of a tile held in registers; complete pivoting,
// which must see every column up to date at each pivot, with level-1 BLAS),
// and its factors are appended to the factor area like those of sparse
// pivots.
//
// The panels stay in the engine's loops, on the caller's thread: their
// triangular solves and products are too small for a BLAS's threads to
// gain (a threaded BLAS made whole solves slower), and their sums come out
// the same on every run, whatever the machine's load. Partial pivoting asks
// the BLAS only for exact operations (the search for the largest magnitude
// and the scaling by the pivot's inverse), so its factors are the same with
// every BLAS.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "factorization/lu/Blas.hpp"
#include "factorization/lu/LU_Library.hpp"

namespace {

// Width of the panels of the blocked partial-pivoting kernel.
constexpr std::int32_t kPanel = 64;

double* Column(double* a, std::int32_t lda, std::int32_t j) {
  return a + static_cast<std::int64_t>(j - 1) * lda;
}

const double* Column(const double* a, std::int32_t lda, std::int32_t j) {
  return a + static_cast<std::int64_t>(j - 1) * lda;
}

// Exchanges columns j and k of the block (m entries each) and of col_order.
void SwapColumns(std::int32_t m, double* a, std::int32_t lda, std::int32_t j, std::int32_t k,
                 LU_Array<std::int32_t> col_order) {
  if (j == k) return;
  double* x = Column(a, lda, j);
  double* y = Column(a, lda, k);
  for (std::int32_t i = 0; i < m; ++i) {
    double t = x[i];
    x[i] = y[i];
    y[i] = t;
  }
  std::int32_t t = col_order[j];
  col_order[j] = col_order[k];
  col_order[k] = t;
}

// A column j whose entries in rows k..m are negligible goes to the position
// `last` (the last remaining one), where those entries are zeroed; its
// entries in the rows of earlier pivots belong to U and stay. The remaining
// column count drops by one.
void RetireColumn(std::int32_t m, double* a, std::int32_t lda, std::int32_t k, std::int32_t j,
                  std::int32_t& last, LU_Array<std::int32_t> col_order) {
  SwapColumns(m, a, lda, j, last, col_order);
  double* x = Column(a, lda, last);
  for (std::int32_t i = k - 1; i < m; ++i) x[i] = 0.0;
  --last;
}

// Exchanges rows k and p over all n columns (multipliers included).
void SwapRows(double* a, std::int32_t lda, std::int32_t n, std::int32_t k, std::int32_t p) {
  if (p == k) return;
  for (std::int32_t j = 1; j <= n; ++j) {
    double* x = Column(a, lda, j);
    double t = x[k - 1];
    x[k - 1] = x[p - 1];
    x[p - 1] = t;
  }
}

// Row k takes the pivot row p, then the column below the pivot becomes the
// multipliers and updates the columns k+1..last.
void EliminateDense(std::int32_t m, double* a, std::int32_t lda, std::int32_t k, std::int32_t p,
                    std::int32_t n, std::int32_t last) {
  SwapRows(a, lda, n, k, p);
  double* pivot_column = Column(a, lda, k);
  LU_Scale(m - k, -1.0 / pivot_column[k - 1], pivot_column + k);
  for (std::int32_t j = k + 1; j <= last; ++j) {
    double* x = Column(a, lda, j);
    double u = x[k - 1];
    if (u != 0.0) LU_Axpy(m - k, u, pivot_column + k, x + k);
  }
}

}  // namespace

void LU_Scale(std::int32_t n, double alpha, double* x) { Blas_Dscal(n, alpha, x); }

void LU_Axpy(std::int32_t n, double alpha, const double* x, double* y) {
  Blas_Daxpy(n, alpha, x, y);
}

namespace {

// Where the compiler can build a function twice and the system picks the
// copy that suits the processor when the program is loaded, the column
// kernel is also built for 256-bit vectors: each element takes the same
// operations in the same order either way, so the sums are the same (a
// repeat factorization of the 200 x 200 obstacle basis ran 2 to 3% faster).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define LU_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define LU_WIDE_VECTORS
#endif

// x[0..rows-1] += u0 a0 + u1 a1 + u2 a2 + u3 a3, added one after another.
LU_WIDE_VECTORS
void AddFourProducts(std::int32_t rows, const double* u, const double* const* columns,
                     double* __restrict x) {
  const double* __restrict a0 = columns[0];
  const double* __restrict a1 = columns[1];
  const double* __restrict a2 = columns[2];
  const double* __restrict a3 = columns[3];
  const double u0 = u[0], u1 = u[1], u2 = u[2], u3 = u[3];
  for (std::int32_t i = 0; i < rows; ++i) {
    double v = x[i];
    v = v + u0 * a0[i];
    v = v + u1 * a1[i];
    v = v + u2 * a2[i];
    v = v + u3 * a3[i];
    x[i] = v;
  }
}

}  // namespace

void LU_AddProducts(std::int32_t rows, std::int32_t count, const double* u,
                    const double* const* columns, double* x) {
  // Four products per pass over x: a quarter of the loads and stores of x
  // that one pass per product would make.
  std::int32_t t = 0;
  for (; t + 4 <= count; t += 4) AddFourProducts(rows, u + t, columns + t, x);
  for (; t < count; ++t) {
    const double* __restrict a = columns[t];
    const double alpha = u[t];
    for (std::int32_t i = 0; i < rows; ++i) x[i] = x[i] + alpha * a[i];
  }
}

namespace {

// Rows panel_first..k-1 of column x of the block take the pivots
// panel_first..k-1 of the current panel: they become U entries (forward
// substitution with the panel's unit lower triangle; zero U entries
// skipped). The block holds the multipliers negated, so every product is
// added.
void SolvePanelRows(const double* a, std::int32_t lda, std::int32_t panel_first, std::int32_t k,
                    double* x) {
  for (std::int32_t p = panel_first; p < k; ++p) {
    const double value = x[p - 1];
    if (value == 0.0) continue;
    const double* below = Column(a, lda, p) + p;  // rows p+1..m
    LU_AddProducts(k - 1 - p, 1, &value, &below, x + p);
  }
}

// Column x of the block takes the pivots panel_first..k-1 of the current
// panel: its rows in the panel become U entries, then its rows k..m add the
// panel's multipliers times those U entries, four products per pass, in
// pivot order with zero U entries skipped.
void ApplyPanel(std::int32_t m, const double* a, std::int32_t lda, std::int32_t panel_first,
                std::int32_t k, double* x) {
  SolvePanelRows(a, lda, panel_first, k, x);
  double u[kPanel];
  const double* terms[kPanel];
  std::int32_t count = 0;
  for (std::int32_t p = panel_first; p < k; ++p) {
    if (x[p - 1] == 0.0) continue;
    u[count] = x[p - 1];
    terms[count] = Column(a, lda, p) + (k - 1);
    ++count;
  }
  LU_AddProducts(m - k + 1, count, u, terms, x + (k - 1));
}

// Register tile of the product kernel: kTileRows rows (a strip) by
// kTileCols columns, the sums held in registers over the whole depth.
constexpr std::int32_t kTileRows = 8;
constexpr std::int32_t kTileCols = 6;
// Rows of the product whose entries of a stay in the cache while the
// columns pass over them.
constexpr std::int32_t kRowBlock = 128;

std::int64_t At(std::int32_t i, std::int32_t j, std::int32_t ld) {
  return i + static_cast<std::int64_t>(j) * ld;
}

// The depths t (among 0..depth-1) at which some of the cols columns of b
// has a non-zero entry, in increasing order, into live; returns their count.
// The products at the other depths are all zero (a holds multipliers, which
// are finite: the engine loads no infinite or NaN value): a sum that skips
// them is the sum that adds them.
std::int32_t LiveDepths(std::int32_t depth, const double* b, std::int32_t ldb, std::int32_t cols,
                        std::int32_t* live) {
  std::int32_t count = 0;
  for (std::int32_t t = 0; t < depth; ++t) {
    bool any = false;
    for (std::int32_t j = 0; j < cols; ++j) any |= b[At(t, j, ldb)] != 0.0;
    live[count] = t;
    count += any;
  }
  return count;
}

// c += a b entry by entry at the depths listed in live (in their order), for
// tiles at the edges (any size).
void EdgeProduct(std::int32_t rows, std::int32_t cols, std::int32_t count, const std::int32_t* live,
                 const double* a, std::int32_t lda, const double* b, std::int32_t ldb, double* c,
                 std::int32_t ldc) {
  for (std::int32_t j = 0; j < cols; ++j) {
    for (std::int32_t i = 0; i < rows; ++i) {
      double v = c[At(i, j, ldc)];
      for (std::int32_t s = 0; s < count; ++s) {
        v = v + a[At(i, live[s], lda)] * b[At(live[s], j, ldb)];
      }
      c[At(i, j, ldc)] = v;
    }
  }
}

#if defined(__GNUC__)
// Four doubles in one vector (two halves of a 128-bit register where the
// processor has no wider ones).
typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));

// One full tile: c (kTileRows x kTileCols, leading dimension ldc) += a
// (kTileRows x depth) times b (depth x kTileCols) at the depths listed in
// live. Each sum starts from c's entry and adds its products one after
// another in the order of the depth, each product rounded first.
LU_WIDE_VECTORS
void TileProduct(std::int32_t count, const std::int32_t* __restrict live,
                 const double* __restrict a, std::int32_t lda, const double* b, std::int32_t ldb,
                 double* __restrict c, std::int32_t ldc) {
  Lanes sum[kTileCols][2];
#pragma GCC unroll 8
  for (std::int32_t j = 0; j < kTileCols; ++j) {
    std::memcpy(&sum[j][0], c + At(0, j, ldc), sizeof(Lanes));
    std::memcpy(&sum[j][1], c + At(4, j, ldc), sizeof(Lanes));
  }
  for (std::int32_t s = 0; s < count; ++s) {
    const std::int32_t t = live[s];
    Lanes low, high;
    std::memcpy(&low, a + At(0, t, lda), sizeof(Lanes));
    std::memcpy(&high, a + At(4, t, lda), sizeof(Lanes));
#pragma GCC unroll 8
    for (std::int32_t j = 0; j < kTileCols; ++j) {
      const double u = b[At(t, j, ldb)];
      sum[j][0] = sum[j][0] + low * u;
      sum[j][1] = sum[j][1] + high * u;
    }
  }
#pragma GCC unroll 8
  for (std::int32_t j = 0; j < kTileCols; ++j) {
    std::memcpy(c + At(0, j, ldc), &sum[j][0], sizeof(Lanes));
    std::memcpy(c + At(4, j, ldc), &sum[j][1], sizeof(Lanes));
  }
}
#else
void TileProduct(std::int32_t count, const std::int32_t* live, const double* a, std::int32_t lda,
                 const double* b, std::int32_t ldb, double* c, std::int32_t ldc) {
  EdgeProduct(kTileRows, kTileCols, count, live, a, lda, b, ldb, c, ldc);
}
#endif

}  // namespace

void LU_AddMatrixProduct(std::int32_t rows, std::int32_t cols, std::int32_t depth, const double* a,
                         std::int32_t lda, const double* b, std::int32_t ldb, double* c,
                         std::int32_t ldc) {
  // A block of kRowBlock rows of a (and kPanel of the depth) stays in the
  // cache while every group of kTileCols columns passes down its strips;
  // each group's entries of b stay in the nearest cache meanwhile, and c is
  // read down its columns. A group skips the depths where its entries of b
  // are all zero (blocks that the sparse phase leaves are often half empty).
  std::int32_t live[kPanel];
  for (std::int32_t t0 = 0; t0 < depth; t0 += kPanel) {
    const std::int32_t d = std::min(kPanel, depth - t0);
    for (std::int32_t i0 = 0; i0 < rows; i0 += kRowBlock) {
      const std::int32_t height = std::min(kRowBlock, rows - i0);
      const std::int32_t strips = height - height % kTileRows;
      const double* ai = a + At(i0, t0, lda);
      double* ci = c + At(i0, 0, ldc);
      for (std::int32_t j = 0; j < cols; j += kTileCols) {
        const std::int32_t width = std::min(kTileCols, cols - j);
        const double* bj = b + At(t0, j, ldb);
        const std::int32_t count = LiveDepths(d, bj, ldb, width, live);
        if (count == 0) continue;
        std::int32_t i = 0;
        if (width == kTileCols) {
          for (; i < strips; i += kTileRows) {
            TileProduct(count, live, ai + i, lda, bj, ldb, ci + At(i, j, ldc), ldc);
          }
        }
        EdgeProduct(height - i, width, count, live, ai + i, lda, bj, ldb, ci + At(i, j, ldc), ldc);
      }
    }
  }
}

namespace {

// Rows p and row_order[p] of column x exchange places, p = first..end-1
// in turn.
void ExchangeRows(double* x, LU_Array<std::int32_t> row_order, std::int32_t first,
                  std::int32_t end) {
  for (std::int32_t p = first; p < end; ++p) {
    const std::int32_t q = row_order[p];
    const double t = x[p - 1];
    x[p - 1] = x[q - 1];
    x[q - 1] = t;
  }
}

// Columns k..last take the pivots panel_first..k-1 of the panel just
// factored: their rows exchange as the panel's pivots asked, their rows in
// the panel become U entries, then their rows k..m take the product of the
// panel's multipliers and those U entries, tile by tile. Each entry still
// takes its products one after another in pivot order, so the sums are
// those of pivot-by-pivot elimination (a zero U entry, no longer always
// skipped here, adds a zero product, which leaves a sum as it is), whichever
// way the columns are blocked. The tiles of the product ran the trailing
// update of a 4 900-column block at twice the speed of one column at a
// time (16 -> 35 GFlop/s).
void UpdateTrailing(std::int32_t m, double* a, std::int32_t lda, std::int32_t panel_first,
                    std::int32_t k, std::int32_t last, LU_Array<std::int32_t> row_order) {
  if (k == panel_first || k > last) return;
  for (std::int32_t j = k; j <= last; ++j) {
    double* x = Column(a, lda, j);
    ExchangeRows(x, row_order, panel_first, k);
    SolvePanelRows(a, lda, panel_first, k, x);
  }
  LU_AddMatrixProduct(m - k + 1, last - k + 1, k - panel_first,
                      Column(a, lda, panel_first) + (k - 1), lda,
                      Column(a, lda, k) + (panel_first - 1), lda, Column(a, lda, k) + (k - 1), lda);
}

}  // namespace

std::int32_t LU_DenseFactorPartial(std::int32_t m, std::int32_t n, double* a, std::int32_t lda,
                                   double tol, LU_Array<std::int32_t> row_order,
                                   LU_Array<std::int32_t> col_order) {
  // Right-looking blocked elimination: a panel of columns is factored one
  // column at a time (each brought up to date with the panel's earlier
  // pivots just before its pivot is chosen, so the choices are those of
  // pivot-by-pivot elimination), then the later columns take the panel's
  // pivots at once, each column reading the panel's multipliers in one
  // sweep.
  //
  // A pivot's row exchange reaches the panel's columns at once and every
  // other column once per panel, column by column (an exchange across the
  // whole block at each pivot reads a line of each column). A retired
  // column needs none after its retirement: the exchanges of later pivots
  // meet only rows it has zeroed.
  std::int32_t last = n, k = 1;
  while (k <= m && k <= last) {
    const std::int32_t panel_first = k;
    while (k - panel_first < kPanel && k <= m && k <= last) {
      LU_Poll();
      double* x = Column(a, lda, k);
      ExchangeRows(x, row_order, panel_first, k);
      ApplyPanel(m, a, lda, panel_first, k, x);
      const std::int32_t pivot_row = Blas_Idamax(m - k + 1, x + k - 1) + k - 1;
      if (std::fabs(x[pivot_row - 1]) <= tol) {
        RetireColumn(m, a, lda, k, k, last, col_order);
        continue;
      }
      row_order[k] = pivot_row;
      for (std::int32_t j = panel_first; j <= k; ++j) {
        ExchangeRows(Column(a, lda, j), row_order, k, k + 1);
      }
      LU_Scale(m - k, -1.0 / x[k - 1], x + k);
      ++k;
    }
    UpdateTrailing(m, a, lda, panel_first, k, last, row_order);
    for (std::int32_t j = 1; j < panel_first; ++j) {
      ExchangeRows(Column(a, lda, j), row_order, panel_first, k);
    }
  }
  return k - 1;
}

std::int32_t LU_DenseFactorComplete(std::int32_t m, std::int32_t n, double* a, std::int32_t lda,
                                    double tol, LU_Array<std::int32_t> row_order,
                                    LU_Array<std::int32_t> col_order) {
  std::int32_t last = n, k = 1;
  while (k <= m && k <= last) {
    LU_Poll();
    std::int32_t best = 0, best_row = 0;
    double best_value = -1.0;
    std::int32_t j = k;
    while (j <= last) {
      double* x = Column(a, lda, j);
      std::int32_t p = Blas_Idamax(m - k + 1, x + k - 1) + k - 1;
      double amax = std::fabs(x[p - 1]);
      if (amax <= tol) {
        RetireColumn(m, a, lda, k, j, last, col_order);
        continue;
      }
      if (best == 0 || amax > best_value) {
        best = j;
        best_row = p;
        best_value = amax;
      }
      ++j;
    }
    if (best == 0) break;
    SwapColumns(m, a, lda, k, best, col_order);
    row_order[k] = best_row;
    EliminateDense(m, a, lda, k, best_row, n, last);
    ++k;
  }
  return k - 1;
}

std::int32_t LU_DenseFactor(LU_Core& s, std::int32_t done, bool partial) {
  LU_Poll();
  const std::int32_t md = s.m - done, nd = s.n - done;
  // 2 * md * nd < fp, so the block size fits the 32-bit range.
  const std::int32_t size = static_cast<std::int32_t>(static_cast<std::int64_t>(md) * nd);
  const std::int32_t area = s.fp - size;
  if (s.col_end >= area) {
    s.col_end = LU_Compress(s.n, s.val.base, s.ri, s.clen, s.cstart, s.col_end, s.compressions);
    s.last_compressed = s.col_end;
  }
  for (std::int32_t pos = 1; pos <= s.m; ++pos) s.rinv[s.rperm[pos]] = pos;

  double* block = &s.val[area];
  for (std::int32_t t = 0; t < size; ++t) block[t] = 0.0;
  for (std::int32_t kk = 1; kk <= nd; ++kk) {
    std::int32_t j = s.cperm[done + kk];
    double* x = Column(block, md, kk);
    for (std::int32_t p = s.cstart[j], e = s.cstart[j] + s.clen[j]; p < e; ++p) {
      x[s.rinv[s.ri[p]] - done - 1] = s.val[p];
    }
  }
  LU_Array<std::int32_t> row_order = s.rold;
  LU_Array<std::int32_t> col_order = s.cperm.Shifted(done);
  std::int32_t pivots =
      partial ? LU_DenseFactorPartial(md, nd, block, md, s.drop, row_order, col_order)
              : LU_DenseFactorComplete(md, nd, block, md, s.drop, row_order, col_order);
  // The block moves to the front so that the factors can be appended below
  // the factor pointer, where the block was.
  double* front = &s.val[1];
  Blas_Dcopy(size, block, front);
  for (std::int32_t kk = 1; kk <= pivots; ++kk) {
    std::int32_t p = row_order[kk];
    std::int32_t t = s.rperm[done + kk];
    s.rperm[done + kk] = s.rperm[done + p];
    s.rperm[done + p] = t;
  }

  for (std::int32_t kk = 1; kk <= pivots; ++kk) {
    const std::int32_t prow = s.rperm[done + kk], pcol = s.cperm[done + kk];
    const double pivot = Column(front, md, kk)[kk - 1];
    std::int32_t ucount = 1, lcount = 0;
    for (std::int32_t jj = kk + 1; jj <= nd; ++jj) {
      if (std::fabs(Column(front, md, jj)[kk - 1]) > s.drop) ++ucount;
    }
    const double* lcol = Column(front, md, kk);
    for (std::int32_t ii = kk + 1; ii <= md; ++ii) {
      if (std::fabs(lcol[ii - 1]) > s.drop) ++lcount;
    }
    const double apivot = std::fabs(pivot);
    if (apivot > s.diag_max) s.diag_max = apivot;
    if (apivot < s.diag_min) s.diag_min = apivot;
    if (apivot > s.u_max) s.u_max = apivot;
    if (s.keep) {
      std::int32_t slot_low = s.fp - ucount - lcount;
      std::int32_t l = slot_low;
      s.val[l] = pivot;
      s.ci[l] = pcol;
      s.ri[l] = 0;
      for (std::int32_t jj = kk + 1; jj <= nd; ++jj) {
        double a = Column(front, md, jj)[kk - 1];
        if (!(std::fabs(a) > s.drop)) continue;
        ++l;
        s.val[l] = a;
        s.ci[l] = s.cperm[done + jj];
        s.ri[l] = 0;
        if (std::fabs(a) > s.u_max) s.u_max = std::fabs(a);
      }
      for (std::int32_t ii = kk + 1; ii <= md; ++ii) {
        double a = lcol[ii - 1];
        if (!(std::fabs(a) > s.drop)) continue;
        ++l;
        s.val[l] = a;
        s.ri[l] = s.rperm[done + ii];
        s.ci[l] = prow;
        if (std::fabs(a) > s.l_max) s.l_max = std::fabs(a);
      }
      s.fp = slot_low;
    } else {
      s.val[s.usable - s.n + pcol] = pivot;
    }
    s.rlen[prow] = -ucount;
    s.clen[pcol] = -(lcount + 1);
    s.l_length += lcount;
    s.u_length += ucount;
  }
  s.rank = done + pivots;
  for (std::int32_t pos = s.rank + 1; pos <= s.m; ++pos) s.rlen[s.rperm[pos]] = 0;
  for (std::int32_t pos = s.rank + 1; pos <= s.n; ++pos) s.clen[s.cperm[pos]] = 0;
  return LU_OK;
}
