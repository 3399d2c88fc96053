// CrashSparse: the crash's free block on SuiteSparse (AMD once, then CHOLMOD
// or UMFPACK in that order at every step).
#include "solver/CrashSparse.hpp"
#include "solver/CrashSparse_internal.hpp"

#include <amd.h>
#include <cholmod.h>
#include <umfpack.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "core/DenseVector.hpp"
#include "core/IDenseVector.hpp"
#include "core/Interrupt.hpp"
#include "core/Memory.hpp"
#include "core/SparseMatrix.hpp"
#include "problems/MCP.hpp"
#include "solver/CrashRefine.hpp"

namespace {

// Flops per entry of L from which CHOLMOD factors supernodally.
constexpr double kSupernodalSwitch = 500.0;

// Whether the test hook makes this call into SuiteSparse fail.
bool Injected(CrashSparse* s) { return s->inject > 0 && --s->inject == 0; }

void FreeSymbolic(CrashSparseAnalysis* a) {
  if (a->symbolic != nullptr) umfpack_di_free_symbolic(&a->symbolic);
}

// Frees the factors and CHOLMOD's analysis with them (UMFPACK's stays).
void FreeNumeric(CrashSparse* s) {
  if (s->L != nullptr) cholmod_free_factor(&s->L, &s->common);
  if (s->numeric != nullptr) umfpack_di_free_numeric(&s->numeric);
  s->analysed = CrashSparse::kNone;
  s->factored = CrashSparse::kNone;
  s->update.active = false;
  s->diagonal_pivots = false;
}

// Frees the kept analysis and factors (the analysis set aside stays).
void FreeKept(CrashSparse* s) {
  FreeNumeric(s);
  FreeSymbolic(&s->kept);
}

void FreeFactors(CrashSparse* s) {
  FreeKept(s);
  FreeSymbolic(&s->aside);
}

void FreeRecord(CrashSparse* s) {
  if (s->started) {
    FreeFactors(s);
    cholmod_free_dense(&s->X, &s->common);
    cholmod_free_dense(&s->Y, &s->common);
    cholmod_free_dense(&s->E, &s->common);
    cholmod_finish(&s->common);
  }
  Memory_Free(s->order);
  Memory_Free(s->position);
  Memory_Free(s->variable);
  Memory_Free(s->t_start);
  Memory_Free(s->t_row);
  Memory_Free(s->t_value);
  Memory_Free(s->count);
  Memory_Free(s->kept.free);
  Memory_Free(s->aside.free);
  Memory_Free(s->free_now);
  CrashSparse_UpdateFree(s);
  Memory_Free(s->start);
  Memory_Free(s->row);
  Memory_Free(s->value);
  Memory_Free(s->rhs);
  Memory_Free(s->solution);
  Memory_Free(s->solve_wi);
  Memory_Free(s->solve_w);
  Memory_Free(s);
}

// Entries of J within rows and columns 1..n.
std::int64_t Entries(const SparseMatrix* J, std::int32_t n) {
  const SparseMatrix_ColumnView jac = SparseMatrix_Columns(J);
  const std::int32_t columns = SparseMatrix_Cols(J) < n ? SparseMatrix_Cols(J) : n;
  std::int64_t entries = 0;
  for (std::int32_t j = 0; j < columns; ++j) entries += jac.length[j];
  return entries;
}

// Room for the entries of J and a diagonal.
void EnsureCapacity(CrashSparse* s, const SparseMatrix* J) {
  const std::int64_t need = Entries(J, s->n) + s->n;
  if (need <= s->capacity) return;
  Memory_Free(s->row);
  Memory_Free(s->value);
  Memory_Free(s->t_row);
  Memory_Free(s->t_value);
  s->row = s->t_row = nullptr;
  s->value = s->t_value = nullptr;
  s->capacity = 0;
  s->row = Memory_AllocateArray<std::int32_t>(need);
  s->value = Memory_AllocateArray<double>(need);
  s->t_row = Memory_AllocateArray<std::int32_t>(need);
  s->t_value = Memory_AllocateArray<double>(need);
  s->capacity = need;
}

// The order: AMD on the pattern of J + J' (J's columns as 0-based
// compressed columns in start and row, which the block overwrites later).
// False when AMD fails.
bool Order(CrashSparse* s, const SparseMatrix* J) {
  const std::int32_t n = s->n;
  const SparseMatrix_ColumnView jac = SparseMatrix_Columns(J);
  const std::int32_t columns = SparseMatrix_Cols(J) < n ? SparseMatrix_Cols(J) : n;
  std::int32_t entries = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    s->start[j] = entries;
    if (j >= columns) continue;
    for (std::int32_t p = jac.start[j]; p < jac.start[j] + jac.length[j]; ++p) {
      const std::int32_t i = jac.row[p - 1];
      if (i >= 1 && i <= n) s->row[entries++] = i - 1;
    }
  }
  s->start[n] = entries;
  double control[AMD_CONTROL], info[AMD_INFO];
  amd_defaults(control);
  const int status = amd_order(n, s->start, s->row, s->order, control, info);
  return status == AMD_OK || status == AMD_OK_BUT_JUMBLED;
}

CrashSparse* Create(const SparseMatrix* J, std::int32_t n) {
  CrashSparse* s = Memory_NewRecord<CrashSparse>(
      [J, n](CrashSparse* r) {
        r->n = n;
        r->order = Memory_AllocateArray<std::int32_t>(n);
        r->position = Memory_AllocateArray<std::int32_t>(n);
        r->variable = Memory_AllocateArray<std::int32_t>(n);
        r->t_start = Memory_AllocateArray<std::int32_t>(static_cast<std::int64_t>(n) + 1);
        r->count = Memory_AllocateArray<std::int32_t>(static_cast<std::int64_t>(n) + 1);
        r->kept.free = Memory_AllocateArray<char>(n);
        r->aside.free = Memory_AllocateArray<char>(n);
        r->free_now = Memory_AllocateArray<char>(n);
        CrashSparse_UpdateCreate(r);
        r->start = Memory_AllocateArray<std::int32_t>(static_cast<std::int64_t>(n) + 1);
        r->rhs = Memory_AllocateArray<double>(n);
        r->solution = Memory_AllocateArray<double>(n);
        r->solve_wi = Memory_AllocateArray<std::int32_t>(n);
        r->solve_w = Memory_AllocateArray<double>(n);
        EnsureCapacity(r, J);
      },
      FreeRecord);
  for (std::int32_t k = 0; k < n; ++k) s->order[k] = k;  // until Order
  if (cholmod_start(&s->common) == 0) {
    FreeRecord(s);
    return nullptr;
  }
  s->started = true;
  // Quiet, no error handler, and the block's own order: it comes ordered.
  s->common.print = 0;
  s->common.error_handler = nullptr;
  s->common.nmethods = 1;
  s->common.method[0].ordering = CHOLMOD_NATURAL;
  // Not postordered unless supernodal (Analyse): a simplicial factorization
  // in a postorder has the same fill but permutes the block anew at every
  // factorization, which took half the time of the first factorization of
  // an obstacle block (m = 100) and a sixth of a repeated one.
  s->common.postorder = 0;
  // LL' also where the factorization is simplicial: a block that is not
  // positive definite then fails instead of passing as an LDL' without
  // pivoting, which is unstable on indefinite blocks.
  s->common.final_ll = 1;
  // Simplicial factors unless the block's fronts are dense: on one core the
  // supernodal factorization of grid blocks (flops per factor entry 40 to
  // 80) took two to six times as long as the simplicial one.
  s->common.supernodal_switch = kSupernodalSwitch;
  return s;
}

// Block positions of the free variables of free_now, in the order.
void Positions(CrashSparse* s) {
  std::int32_t size = 0;
  for (std::int32_t k = 0; k < s->n; ++k) {
    const std::int32_t i = s->order[k];
    if (s->free_now[i] != 0) {
      s->variable[size] = i;
      s->position[i] = size++;
    } else {
      s->position[i] = -1;
    }
  }
  s->size = size;
}

// T := K' = (J_II + mu I)' (with the record's diagonal in place of mu I
// while it has one) with sorted rows, duplicates summed, into the
// compressed columns t_start, t_row, t_value (capacity entries), or only
// its upper triangle (rows up to the column) where upper is set. Column r
// of T holds row r of K: K's columns are walked in order, so rows come
// sorted.
void BuildTranspose(CrashSparse* s, const SparseMatrix* J, double mu, std::int32_t* t_start,
                    std::int32_t* t_row, double* t_value, bool upper = false) {
  const std::int32_t size = s->size;
  const SparseMatrix_ColumnView jac = SparseMatrix_Columns(J);
  const std::int32_t columns = SparseMatrix_Cols(J);
  std::int32_t* count = s->count;
  std::memset(count, 0, (static_cast<std::size_t>(size) + 1) * sizeof(std::int32_t));
  const auto each_entry = [&](auto&& take) {
    for (std::int32_t c = 0; c < size; ++c) {
      const std::int32_t j = s->variable[c];
      // The proximal term (or the block's own diagonal), merged with J's
      // diagonal below.
      take(c, c, s->diagonal != nullptr ? s->diagonal[j] : mu);
      if (j >= columns) continue;
      for (std::int32_t p = jac.start[j]; p < jac.start[j] + jac.length[j]; ++p) {
        const std::int32_t i = jac.row[p - 1];
        if (i < 1 || i > s->n) continue;
        const std::int32_t r = s->position[i - 1];
        if (r < 0 || (upper && c > r)) continue;
        take(r, c, jac.value[p - 1]);
      }
    }
  };
  each_entry([count](std::int32_t r, std::int32_t, double) { ++count[r + 1]; });
  for (std::int32_t r = 0; r < size; ++r) count[r + 1] += count[r];
  std::memcpy(t_start, count, (static_cast<std::size_t>(size) + 1) * sizeof(std::int32_t));
  each_entry([t_row, t_value, count](std::int32_t r, std::int32_t c, double v) {
    t_row[count[r]] = c;
    t_value[count[r]++] = v;
  });
  // Sum adjacent duplicates in place.
  std::int32_t kept = 0;
  for (std::int32_t r = 0; r < size; ++r) {
    const std::int32_t first = t_start[r], last = t_start[r + 1];
    t_start[r] = kept;
    for (std::int32_t p = first; p < last; ++p) {
      if (kept > t_start[r] && t_row[kept - 1] == t_row[p]) {
        t_value[kept - 1] += t_value[p];
      } else {
        t_row[kept] = t_row[p];
        t_value[kept++] = t_value[p];
      }
    }
  }
  t_start[size] = kept;
}

// K := J_II + mu I in compressed columns with sorted rows: the transpose
// of T (whose columns are walked in order), or, where the Jacobian is known
// to be symmetric, the upper triangle of T = K, which is all that CHOLMOD
// reads (half the entries to write and to scan in its analysis; a block
// that turns out not positive definite is built whole for UMFPACK,
// CholeskyOrLU). UMFPACK pivots on K itself, which keeps its fill near that
// of the block's own order.
void BuildBlock(CrashSparse* s, const SparseMatrix* J, double mu) {
  if (s->symmetry == CrashSparse::kSymmetric) {
    BuildTranspose(s, J, mu, s->start, s->row, s->value, true);
    return;
  }
  BuildTranspose(s, J, mu, s->t_start, s->t_row, s->t_value);
  const std::int32_t size = s->size;
  std::int32_t* count = s->count;
  std::memset(count, 0, (static_cast<std::size_t>(size) + 1) * sizeof(std::int32_t));
  for (std::int32_t p = 0; p < s->t_start[size]; ++p) ++count[s->t_row[p] + 1];
  for (std::int32_t c = 0; c < size; ++c) count[c + 1] += count[c];
  std::memcpy(s->start, count, (static_cast<std::size_t>(size) + 1) * sizeof(std::int32_t));
  for (std::int32_t r = 0; r < size; ++r) {
    for (std::int32_t p = s->t_start[r]; p < s->t_start[r + 1]; ++p) {
      const std::int32_t q = count[s->t_row[p]]++;
      s->row[q] = r;
      s->value[q] = s->t_value[p];
    }
  }
}

// Whether the block in start, row and value (K, or its transpose) equals
// its transpose, value for value (rows sorted, duplicates summed).
bool Symmetric(CrashSparse* s) {
  std::int32_t* next = s->count;
  std::memcpy(next, s->start, static_cast<std::size_t>(s->size) * sizeof(std::int32_t));
  for (std::int32_t r = 0; r < s->size; ++r) {
    for (std::int32_t p = s->start[r]; p < s->start[r + 1]; ++p) {
      const std::int32_t c = s->row[p];
      const std::int32_t q = next[c]++;
      if (q >= s->start[c + 1] || s->row[q] != r || !(s->value[q] == s->value[p])) return false;
    }
  }
  return true;
}

bool SameFreeSet(const CrashSparse* s, const char* set) {
  return std::memcmp(s->free_now, set, static_cast<std::size_t>(s->n)) == 0;
}

void RememberFreeSet(CrashSparse* s, CrashSparse::Kind kind) {
  std::memcpy(s->kept.free, s->free_now, static_cast<std::size_t>(s->n));
  s->analysed = kind;
}

cholmod_sparse BlockView(CrashSparse* s) {
  cholmod_sparse A{};
  A.nrow = A.ncol = static_cast<std::size_t>(s->size);
  A.nzmax = static_cast<std::size_t>(s->start[s->size]);
  A.p = s->start;
  A.i = s->row;
  A.x = s->value;
  A.stype = 1;  // symmetric, upper part used
  A.itype = CHOLMOD_INT;
  A.xtype = CHOLMOD_REAL;
  A.dtype = CHOLMOD_DOUBLE;
  A.sorted = 1;
  A.packed = 1;
  return A;
}

// CHOLMOD's analysis of A in its own order, postordered where the
// factorization is supernodal (whose supernodes the postorder gathers);
// nullptr when it fails.
cholmod_factor* Analyse(CrashSparse* s, cholmod_sparse* A) {
  cholmod_factor* L = cholmod_analyze(A, &s->common);
  if (L == nullptr || L->is_super == 0) return L;
  cholmod_free_factor(&L, &s->common);
  s->common.postorder = 1;
  L = cholmod_analyze(A, &s->common);
  s->common.postorder = 0;
  return L;
}

// CHOLMOD: a CrashSparseStatus, or CRASH_SPARSE_SINGULAR with indefinite set
// when the block is not positive definite.
int Cholesky(CrashSparse* s, bool same_set) {
  cholmod_sparse A = BlockView(s);
  if (!same_set || s->analysed != CrashSparse::kCholesky) {
    FreeFactors(s);
    s->L = Injected(s) ? nullptr : Analyse(s, &A);
    if (s->L == nullptr) return CRASH_SPARSE_FAILED;
    s->counts.analyses += 1;
    RememberFreeSet(s, CrashSparse::kCholesky);
    s->factor_entries = s->common.lnz;
    s->factor_flops = s->common.fl;
    Interrupt_Check();
  }
  s->counts.factorizations += 1;
  const int done = Injected(s) ? 0 : cholmod_factorize(&A, s->L, &s->common);
  if (done != 0 && s->common.status == CHOLMOD_NOT_POSDEF) {
    s->counts.indefinite += 1;
    s->indefinite = true;
    FreeFactors(s);
    return CRASH_SPARSE_SINGULAR;
  }
  if (done == 0 || s->common.status != CHOLMOD_OK) {
    FreeFactors(s);
    return CRASH_SPARSE_FAILED;
  }
  s->counts.cholesky += 1;
  s->factored = CrashSparse::kCholesky;
  return CRASH_SPARSE_FACTORED;
}

// The smallest diagonal pivot, against the largest entry of its column,
// that a block with a diagonal of its own keeps where it takes diagonal
// pivots (DiagonalPivots): a tenth of the regularization that the
// interior phase gives the rows without one (solver/CrashInterior.cpp).
constexpr double kDiagonalPivotTolerance = 1e-11;

// UMFPACK's settings for K: the symmetric strategy (diagonal pivots
// preferred), and for a block with a diagonal of its own
// (CrashSparse_FactorDiagonal) its small diagonal pivots too where
// threshold pivoting is estimated above the flop limit (DiagonalPivots).
void LUControl(const CrashSparse* s, double* control) {
  umfpack_di_defaults(control);
  control[UMFPACK_STRATEGY] =
      s->threshold ? UMFPACK_STRATEGY_UNSYMMETRIC : UMFPACK_STRATEGY_SYMMETRIC;
  if (s->diagonal != nullptr && s->diagonal_pivots) {
    control[UMFPACK_SYM_PIVOT_TOLERANCE] = kDiagonalPivotTolerance;
  }
}

// Above this estimate of flops (info: the analysis under the symmetric
// strategy) a block of the steps whose diagonal is largely zero or whose
// pattern is far from symmetric (UMFPACK's own rule for its choice of
// strategy) is analysed again under the unsymmetric strategy, whose column
// order and partial pivoting suit saddle points with zero diagonals (the
// Maros-Meszaros CONT-201, whose steps' first block has 70 000 zero
// diagonal entries: 1.1 s against 32 s under the symmetric strategy,
// whose factors were also less accurate; a singular block of it, 0.8 s
// against 14 s). Below it the symmetric strategy stays: on the smaller
// blocks of the collection it was faster (LISWET3 a tenth; AUG2DC, bound
// 8.9e9, a third).
constexpr double kStrategySwitch = 1e10;

bool Unsymmetric(const CrashSparse* s, const double* info) {
  const bool nearly_symmetric =
      info[UMFPACK_PATTERN_SYMMETRY] >= 0.5 && info[UMFPACK_NZDIAG] >= 0.9 * info[UMFPACK_N2];
  return s->diagonal == nullptr && info[UMFPACK_FLOPS_ESTIMATE] > kStrategySwitch &&
         !nearly_symmetric;
}

// Whether a block with a diagonal of its own, whose threshold pivoting the
// analysis (info) bounds above the flop limit, keeps its diagonal pivots
// down to kDiagonalPivotTolerance instead: where that diagonal is
// zero-free and the work of those pivots is within the limit. Such blocks
// are saddle points with a small regularization on the multipliers' rows
// ([H -A'; A d], H and d positive definite), whose diagonal pivots are
// sound in any symmetric order, while threshold pivoting rejects the small
// pivots and fills the factors (CONT-201: 36 000 off-diagonal pivots, 130
// times the flops of the diagonal pivots; the analysis bounds them at
// 3.1e11 against 1.6e9). Within the limit threshold pivoting stays: it
// keeps more digits where the interior phase nears the bounds.
bool DiagonalPivots(const CrashSparse* s, const double* info) {
  return s->diagonal != nullptr && info[UMFPACK_SYMMETRIC_FLOPS] >= 0.0 &&
         info[UMFPACK_NZDIAG] >= info[UMFPACK_N2] && info[UMFPACK_SYMMETRIC_FLOPS] <= s->flop_limit;
}

// UMFPACK on K. It orders the block itself (AMD on the block): on the
// unsymmetric families measured, the fixed order restricted to a block
// gave twice the fill and four times the work of the block's own order,
// while ordering a block costs a small share of its factorization.
// A new UMFPACK analysis of the block of free_now under control, under the
// unsymmetric strategy instead where the symmetric one does not suit it
// (Unsymmetric). False when UMFPACK failed (no analysis kept).
bool NewAnalysis(CrashSparse* s, double* control, double* info) {
  CrashSparseAnalysis& a = s->kept;
  if (Injected(s) || umfpack_di_symbolic(s->size, s->size, s->start, s->row, s->value, &a.symbolic,
                                         control, info) != UMFPACK_OK) {
    FreeKept(s);
    return false;
  }
  if (Unsymmetric(s, info)) {
    FreeSymbolic(&a);
    control[UMFPACK_STRATEGY] = UMFPACK_STRATEGY_UNSYMMETRIC;
    if (umfpack_di_symbolic(s->size, s->size, s->start, s->row, s->value, &a.symbolic, control,
                            info) != UMFPACK_OK) {
      FreeKept(s);
      return false;
    }
  }
  s->counts.analyses += 1;
  a.flops = info[UMFPACK_FLOPS_ESTIMATE];
  a.diagonal_ok = DiagonalPivots(s, info);
  a.for_diagonal = s->diagonal != nullptr;
  a.threshold = s->threshold;
  return true;
}

// A UMFPACK analysis of the block of free_now: the one set aside when it
// is of that set and of the same kind of block (the two kinds take
// different strategies), else a new one; the kept analysis goes aside in
// its place. Beyond the flop limit the block takes its diagonal pivots
// where DiagonalPivots allowed them for that analysis. False when UMFPACK
// failed or the estimate is beyond the limit (no analysis kept).
bool AnalyseLU(CrashSparse* s, double* control, double* info) {
  const bool take = s->aside.symbolic != nullptr &&
                    s->aside.for_diagonal == (s->diagonal != nullptr) &&
                    s->aside.threshold == s->threshold && SameFreeSet(s, s->aside.free);
  if (!take) FreeSymbolic(&s->aside);
  FreeNumeric(s);
  std::swap(s->kept, s->aside);
  LUControl(s, control);
  if (!take && !NewAnalysis(s, control, info)) return false;
  RememberFreeSet(s, CrashSparse::kLU);
  Interrupt_Check();
  if (s->flop_limit > 0.0 && s->kept.flops > s->flop_limit) {
    if (!s->kept.diagonal_ok) {
      FreeKept(s);
      return false;
    }
    s->diagonal_pivots = true;
    LUControl(s, control);
  }
  return true;
}

// A kept analysis serves the next block of its free set only where it is
// of that block's kind: a block with a diagonal of its own that took the
// steps' analysis would skip the flop limit and its diagonal pivots (the
// Maros-Meszaros CONT-300, whose interior phase follows a step of the same
// free set: threshold pivoting at 1.6e10 flops a factorization against
// 6.5e9).
int LU(CrashSparse* s, bool same_set) {
  double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
  LUControl(s, control);
  const bool kept = same_set && s->analysed == CrashSparse::kLU &&
                    s->kept.for_diagonal == (s->diagonal != nullptr) &&
                    s->kept.threshold == s->threshold;
  if (!kept && !AnalyseLU(s, control, info)) {
    return CRASH_SPARSE_FAILED;
  }
  if (s->numeric != nullptr) umfpack_di_free_numeric(&s->numeric);
  s->factored = CrashSparse::kNone;
  s->counts.factorizations += 1;
  const int done = Injected(s) ? UMFPACK_ERROR_out_of_memory
                               : umfpack_di_numeric(s->start, s->row, s->value, s->kept.symbolic,
                                                    &s->numeric, control, info);
  if (done == UMFPACK_WARNING_singular_matrix) {
    umfpack_di_free_numeric(&s->numeric);
    return CRASH_SPARSE_SINGULAR;
  }
  if (done != UMFPACK_OK) {
    FreeFactors(s);
    return CRASH_SPARSE_FAILED;
  }
  s->factored = CrashSparse::kLU;
  s->factor_entries = info[UMFPACK_LNZ] + info[UMFPACK_UNZ];
  s->factor_flops = info[UMFPACK_FLOPS];
  return CRASH_SPARSE_FACTORED;
}

// x := K^-1 rhs on the block; false when SuiteSparse failed. Neither
// library allocates here unless the block's size changed (CHOLMOD's kept
// dense vectors), and UMFPACK refines nothing: a solve with fresh factors
// serves a Newton direction as it is, and an updated solve is checked and
// refined against the block itself (RefineUpdated); UMFPACK's default
// refinement step made every solve cost two solves and a product.
bool BlockSolveImpl(CrashSparse* s) {
  if (Injected(s)) return false;
  if (s->factored == CrashSparse::kCholesky) {
    cholmod_dense B{};
    B.nrow = B.d = B.nzmax = static_cast<std::size_t>(s->size);
    B.ncol = 1;
    B.x = s->rhs;
    B.xtype = CHOLMOD_REAL;
    B.dtype = CHOLMOD_DOUBLE;
    if (cholmod_solve2(CHOLMOD_A, s->L, &B, nullptr, &s->X, nullptr, &s->Y, &s->E, &s->common) ==
        0) {
      return false;
    }
    std::memcpy(s->solution, s->X->x, static_cast<std::size_t>(s->size) * sizeof(double));
    return true;
  }
  double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
  umfpack_di_defaults(control);
  control[UMFPACK_IRSTEP] = 0;
  const int done = umfpack_di_wsolve(UMFPACK_A, s->start, s->row, s->value, s->solution, s->rhs,
                                     s->numeric, control, info, s->solve_wi, s->solve_w);
  return done == UMFPACK_OK || done == UMFPACK_WARNING_singular_matrix;
}

}  // namespace

CrashSparse* CrashSparse_Create(const SparseMatrix* J, std::int32_t n) {
  if (n < 1) return nullptr;
  return Create(J, n);
}

void CrashSparse_Destroy(CrashSparse* sparse) {
  if (sparse != nullptr) FreeRecord(sparse);
}

bool CrashSparse_BlockSolve(CrashSparse* s) { return BlockSolveImpl(s); }

namespace {

// The block K, built, factored by CHOLMOD where it is symmetric and
// positive definite, else by UMFPACK (a CrashSparseStatus).
int CholeskyOrLU(CrashSparse* s, bool same_set) {
  // A block of a symmetric Jacobian is symmetric; another Jacobian's
  // block may be, where it leaves out the unsymmetric entries.
  const bool upper = s->symmetry == CrashSparse::kSymmetric;  // BuildBlock's triangle
  if (!s->indefinite && (upper || Symmetric(s))) {
    const int result = Cholesky(s, same_set);
    if (result != CRASH_SPARSE_SINGULAR || !s->indefinite) return result;
  }
  if (upper) BuildTranspose(s, s->J, s->mu, s->start, s->row, s->value);
  return LU(s, same_set && s->analysed == CrashSparse::kLU);
}

// The block of free_now factored afresh (a CrashSparseStatus), with what
// that cost.
int FactorBlock(CrashSparse* s, const SparseMatrix* J, double mu) {
  s->factored = CrashSparse::kNone;
  s->factor_cost = s->kept_cost = 0.0;
  // The order serves CHOLMOD only: it is made for the first Jacobian not
  // known to be unsymmetric (the blocks of an unsymmetric one go to UMFPACK,
  // which orders each itself).
  if (!s->ordered && s->symmetry != CrashSparse::kUnsymmetric) {
    if (!Order(s, J)) return CRASH_SPARSE_FAILED;
    s->ordered = true;
  }
  s->update.active = false;
  const bool same_set = s->analysed != CrashSparse::kNone && SameFreeSet(s, s->kept.free);
  Positions(s);
  s->J = J;
  s->mu = mu;
  BuildBlock(s, J, mu);
  if (s->size == 0) {
    FreeFactors(s);
    s->factored = CrashSparse::kLU;  // nothing to factor: every solve is on held rows
    return CRASH_SPARSE_FACTORED;
  }
  const int result = CholeskyOrLU(s, same_set);
  if (result == CRASH_SPARSE_FACTORED) s->factor_cost = CrashSparse_FactorCost(s);
  return result;
}

// FactorBlock with an interrupt poll before and after: a factorization
// takes long enough on large blocks to need one of its own (the analysis
// polls as well, between the symbolic and the numeric call). The record
// stays consistent wherever a poll jumps: its owner releases it.
int Fresh(CrashSparse* s, const SparseMatrix* J, double mu) {
  Interrupt_Check();
  const int result = FactorBlock(s, J, mu);
  Interrupt_Check();
  return result;
}

// Largest |K y - r| on the free rows of free_now against the largest
// |K| |y| + |r| there (NaN fails every test).
double BlockResidual(CrashSparse* s, const double* ys, const double* rs) {
  const SparseMatrix_ColumnView jac = SparseMatrix_Columns(s->J);
  const std::int32_t columns = SparseMatrix_Cols(s->J) < s->n ? SparseMatrix_Cols(s->J) : s->n;
  double error = 0.0, scale = 0.0;
  // Rows gathered through the columns, in the record's block vectors (n
  // entries each) as scratch.
  double* sum = s->solution;
  double* size = s->rhs;
  for (std::int32_t i = 0; i < s->n; ++i) {
    sum[i] = s->free_now[i] != 0 ? s->mu * ys[i] - rs[i] : 0.0;
    size[i] = s->free_now[i] != 0 ? std::fabs(s->mu * ys[i]) + std::fabs(rs[i]) : 0.0;
  }
  for (std::int32_t j = 0; j < columns; ++j) {
    if (s->free_now[j] == 0) continue;
    for (std::int32_t p = jac.start[j]; p < jac.start[j] + jac.length[j]; ++p) {
      const std::int32_t i = jac.row[p - 1] - 1;
      if (i < 0 || i >= s->n || s->free_now[i] == 0) continue;
      sum[i] += jac.value[p - 1] * ys[j];
      size[i] += std::fabs(jac.value[p - 1] * ys[j]);
    }
  }
  for (std::int32_t i = 0; i < s->n; ++i) {
    error = std::fmax(error, std::fabs(sum[i]));
    scale = std::fmax(scale, size[i]);
  }
  if (std::isnan(error)) return error;
  return scale > 0.0 ? error / scale : error;
}

// Largest backward error an updated solve may leave.
constexpr double kUpdatedAccuracy = 1e-10;
// Refinement steps an updated solve may take to get there; a step that
// does not halve the error ends the refinement early.
constexpr int kRefineSteps = 4;

// Refines an updated solve ys of K y = r on the free rows with further
// updated solves (a Schur complement that is far from singular still loses
// digits on some blocks). Returns whether ys is within kUpdatedAccuracy;
// false as well when SuiteSparse failed.
bool RefineUpdated(CrashSparse* s, double* ys, const double* rs) {
  CrashSparseUpdate& u = s->update;
  return Crash_Refine(
      kUpdatedAccuracy, kRefineSteps, [&] { return BlockResidual(s, ys, rs); },
      [&] {
        // BlockResidual left K y - r in s->solution, which the solve overwrites.
        for (std::int32_t i = 0; i < s->n; ++i) u.residual[i] = -s->solution[i];
        s->kept_cost += CrashSparse_SolvesCost(s, 1.0, u.added + u.removed);
        if (!CrashSparse_UpdatedSolve(s, u.correction, u.residual)) return false;
        for (std::int32_t i = 0; i < s->n; ++i) {
          if (s->free_now[i] != 0) ys[i] += u.correction[i];
        }
        return true;
      });
}

// ys := K^-1 r on the free rows (the factored block itself, or through the
// update). False when SuiteSparse failed.
bool FreeSolve(CrashSparse* s, double* ys, const double* rs) {
  if (s->update.active) return CrashSparse_UpdatedSolve(s, ys, rs);
  for (std::int32_t c = 0; c < s->size; ++c) s->rhs[c] = rs[s->variable[c]];
  if (s->size > 0 && !CrashSparse_BlockSolve(s)) return false;
  for (std::int32_t c = 0; c < s->size; ++c) ys[s->variable[c]] = s->solution[c];
  return true;
}

}  // namespace

int CrashSparse_Factor(CrashSparse* sparse, const SparseMatrix* J, const IDenseVector* status,
                       double mu) {
  CrashSparse* s = sparse;
  EnsureCapacity(s, J);
  const std::int32_t* codes = IDenseVector_Array(status);
  for (std::int32_t i = 0; i < s->n; ++i) s->free_now[i] = codes[i] == BASIS_BASIC ? 1 : 0;
  if (s->factored != CrashSparse::kNone && s->J == J && mu == s->mu &&
      CrashSparse_Update(s, J, mu)) {
    return CRASH_SPARSE_FACTORED;
  }
  return Fresh(s, J, mu);
}

namespace {

int FactorDiagonal(CrashSparse* s, const SparseMatrix* J, const IDenseVector* status,
                   const double* diagonal, double flop_limit, bool threshold) {
  EnsureCapacity(s, J);
  const std::int32_t* codes = IDenseVector_Array(status);
  for (std::int32_t i = 0; i < s->n; ++i) s->free_now[i] = codes[i] == BASIS_BASIC ? 1 : 0;
  // A NaN proximal term equals none: no later CrashSparse_Factor takes
  // these factors for its own block.
  struct Diagonal {
    CrashSparse* s;
    ~Diagonal() {
      s->diagonal = nullptr;
      s->flop_limit = 0.0;
      s->threshold = false;
    }
  } in_use{s};
  s->diagonal = diagonal;
  s->flop_limit = flop_limit;
  s->threshold = threshold;
  return Fresh(s, J, std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

int CrashSparse_FactorDiagonal(CrashSparse* sparse, const SparseMatrix* J,
                               const IDenseVector* status, const double* diagonal,
                               double flop_limit) {
  return FactorDiagonal(sparse, J, status, diagonal, flop_limit, false);
}

int CrashSparse_FactorThreshold(CrashSparse* sparse, const SparseMatrix* J,
                                const IDenseVector* status, const double* diagonal,
                                double flop_limit) {
  return FactorDiagonal(sparse, J, status, diagonal, flop_limit, true);
}

int CrashSparse_Solve(CrashSparse* sparse, DenseVector* y, const DenseVector* r) {
  CrashSparse* s = sparse;
  const double* rs = DenseVector_Array(r);
  double* ys = DenseVector_Array(y);
  if (!FreeSolve(s, ys, rs)) return 0;
  if (s->update.active && !RefineUpdated(s, ys, rs)) {
    // The update lost accuracy: the block of free_now afresh.
    s->counts.refreshes += 1;
    if (Fresh(s, s->J, s->mu) != CRASH_SPARSE_FACTORED || !FreeSolve(s, ys, rs)) return 0;
  }
  // Held rows: y_A = r_A - J_AI y_I.
  for (std::int32_t i = 0; i < s->n; ++i) {
    if (s->free_now[i] == 0) ys[i] = rs[i];
  }
  const SparseMatrix_ColumnView jac = SparseMatrix_Columns(s->J);
  const std::int32_t columns = SparseMatrix_Cols(s->J) < s->n ? SparseMatrix_Cols(s->J) : s->n;
  for (std::int32_t j = 0; j < columns; ++j) {
    if (s->free_now[j] == 0) continue;
    for (std::int32_t p = jac.start[j]; p < jac.start[j] + jac.length[j]; ++p) {
      const std::int32_t i = jac.row[p - 1];
      if (i >= 1 && i <= s->n && s->free_now[i - 1] == 0) ys[i - 1] -= jac.value[p - 1] * ys[j];
    }
  }
  return 1;
}

void CrashSparse_NewJacobian(CrashSparse* sparse) {
  sparse->indefinite = false;
  sparse->symmetry = CrashSparse::kUnknown;
  FreeFactors(sparse);
}

CrashSparseCounts CrashSparse_Counts(const CrashSparse* sparse) { return sparse->counts; }

double CrashSparse_LatestFlops(const CrashSparse* sparse) { return sparse->factor_flops; }

void CrashSparse_InjectFailure(CrashSparse* sparse, std::int32_t after) { sparse->inject = after; }

bool CrashSparse_Symmetric(CrashSparse* sparse, const SparseMatrix* J) {
  CrashSparse* s = sparse;
  FreeFactors(s);
  EnsureCapacity(s, J);
  for (std::int32_t k = 0; k < s->n; ++k) {
    s->variable[k] = s->order[k];
    s->position[s->order[k]] = k;
  }
  s->size = s->n;
  // T = J' (sorted rows, duplicates summed), built straight into the
  // block's arrays, is symmetric exactly where J is: Symmetric checks it
  // there, with no second copy of J.
  BuildTranspose(s, J, 0.0, s->start, s->row, s->value);
  const bool symmetric = Symmetric(s);
  s->symmetry = symmetric ? CrashSparse::kSymmetric : CrashSparse::kUnsymmetric;
  return symmetric;
}
