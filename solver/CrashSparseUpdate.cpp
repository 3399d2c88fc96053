// CrashSparse: the bordered low-rank update of kept factors towards a
// nearby free set (see CrashSparse_internal.hpp for the system it solves).
#include <cmath>
#include <cstring>
#include <utility>

#include "core/Interrupt.hpp"
#include "core/Memory.hpp"
#include "core/Timer.hpp"
#include "core/SparseMatrix.hpp"
#include "solver/CrashSparse_internal.hpp"

namespace {

// An update pays while its solves with the kept factors (one per change)
// cost less than this share of a fresh factorization, and while the work on
// the kept factors since they were made, this update's included, costs
// less than that factorization did (each update of the same factors solves
// for all its changes again). Costs are seconds where the factorization
// took long enough to time: a solve runs at a fraction of the speed of a
// factorization, whose dense kernels BLAS runs, and that fraction depends
// on the BLAS (with flops alone, the updates of the planted box LCP of
// 10 000 variables took more time than the factorizations they saved);
// below that, flops (about four per factor entry for a solve).
constexpr double kUpdateShare = 0.5;
// Factorizations that take at least this many seconds are timed.
constexpr double kTimedFactorization = 0.01;

bool Timed(const CrashSparse* s) { return s->factor_seconds >= kTimedFactorization; }

// The cost of making the kept factors, of the work on them since, and of
// solves more solves with them, in one measure.
double FactorCost(const CrashSparse* s) { return Timed(s) ? s->factor_seconds : s->factor_flops; }
double KeptCost(const CrashSparse* s) { return Timed(s) ? s->kept_seconds : s->kept_flops; }
// Seconds of solves more solves with the kept factors: as the latest solve
// with them took, or where that was too short for the timer, in proportion
// to their flops against the factorization's.
double SolvesSeconds(const CrashSparse* s, double solves) {
  if (s->solve_seconds > 0.0) return solves * s->solve_seconds;
  if (s->factor_flops <= 0.0) return 0.0;
  return solves * CrashSparse_SolveFlops(s) / s->factor_flops * s->factor_seconds;
}
double SolvesCost(const CrashSparse* s, double solves) {
  return Timed(s) ? SolvesSeconds(s, solves) : solves * CrashSparse_SolveFlops(s);
}
// Pivots of the Schur complement below this share of its largest entry
// count as zero: the update is dropped for a fresh factorization.
constexpr double kPivotFloor = 1e-13;

// Visits every entry (i, j) of J with j a column 0..n-1 for which want(j)
// holds and i a row 0..n-1: visit(i, j, value).
template <class Want, class Visit>
void EachEntry(const SparseMatrix* J, std::int32_t n, Want&& want, Visit&& visit) {
  const SparseMatrix_ColumnView jac = SparseMatrix_Columns(J);
  const std::int32_t columns = SparseMatrix_Cols(J) < n ? SparseMatrix_Cols(J) : n;
  for (std::int32_t j = 0; j < columns; ++j) {
    if (!want(j)) continue;
    for (std::int32_t p = jac.start[j]; p < jac.start[j] + jac.length[j]; ++p) {
      const std::int32_t i = jac.row[p - 1] - 1;
      if (i >= 0 && i < n) visit(i, j, jac.value[p - 1]);
    }
  }
}

// The changed memberships between the factored block (position) and
// free_now into list and slot; false when there are more than the update
// takes.
bool ListChanges(CrashSparse* s) {
  CrashSparseUpdate& u = s->update;
  u.added = u.removed = 0;
  std::int32_t removed[kCrashSparseMaxChanges];
  for (std::int32_t i = 0; i < s->n; ++i) {
    u.slot[i] = -1;
    const bool now = s->free_now[i] != 0, was = s->position[i] >= 0;
    if (now == was) continue;
    if (u.added + u.removed == kCrashSparseMaxChanges) return false;
    if (now) {
      u.list[u.added++] = i;
    } else {
      removed[u.removed++] = i;
    }
  }
  std::memcpy(u.list + u.added, removed, static_cast<std::size_t>(u.removed) * sizeof(std::int32_t));
  for (std::int32_t c = 0; c < u.added + u.removed; ++c) u.slot[u.list[c]] = c;
  return true;
}

// W := K0^-1 G, column by column.
bool BuildW(CrashSparse* s, const SparseMatrix* J) {
  CrashSparseUpdate& u = s->update;
  const std::int32_t k = u.added + u.removed;
  const std::int64_t need = static_cast<std::int64_t>(s->size) * k;
  if (need > u.w_capacity) {
    Memory_Free(u.W);
    u.W = nullptr;
    u.w_capacity = 0;
    u.W = Memory_AllocateArray<double>(need);
    u.w_capacity = need;
  }
  for (std::int32_t c = 0; c < k; ++c) {
    std::memset(s->rhs, 0, static_cast<std::size_t>(s->size) * sizeof(double));
    const std::int32_t v = u.list[c];
    if (c < u.added && v < SparseMatrix_Cols(J)) {
      const SparseMatrix_ColumnView jac = SparseMatrix_Columns(J);
      for (std::int32_t p = jac.start[v]; p < jac.start[v] + jac.length[v]; ++p) {
        const std::int32_t i = jac.row[p - 1] - 1;
        if (i >= 0 && i < s->n && s->position[i] >= 0) s->rhs[s->position[i]] += jac.value[p - 1];
      }
    } else if (c >= u.added) {
      s->rhs[s->position[v]] = 1.0;
    }
    if (!CrashSparse_BlockSolve(s)) return false;
    std::memcpy(u.W + static_cast<std::int64_t>(c) * s->size, s->solution,
                static_cast<std::size_t>(s->size) * sizeof(double));
  }
  return true;
}

// S := C - H W (k x k, by columns), S(a, b) at S[a + b k].
void BuildSchur(CrashSparse* s, const SparseMatrix* J, double mu) {
  CrashSparseUpdate& u = s->update;
  const std::int32_t k = u.added + u.removed;
  double* S = u.S;
  std::memset(S, 0, static_cast<std::size_t>(k) * k * sizeof(double));
  // C: J(E, E) + mu I.
  EachEntry(J, s->n, [&u](std::int32_t j) { return u.slot[j] >= 0 && u.slot[j] < u.added; },
            [&u, S, k](std::int32_t i, std::int32_t j, double a) {
              if (u.slot[i] >= 0 && u.slot[i] < u.added) S[u.slot[i] + u.slot[j] * k] += a;
            });
  for (std::int32_t a = 0; a < u.added; ++a) S[a + a * k] += mu;
  // - J(E, I0) W.
  const double* W = u.W;
  const std::int64_t size = s->size;
  EachEntry(J, s->n, [s](std::int32_t j) { return s->position[j] >= 0; },
            [s, &u, S, W, k, size](std::int32_t i, std::int32_t j, double a) {
              const std::int32_t e = u.slot[i];
              if (e < 0 || e >= u.added) return;
              const std::int32_t p = s->position[j];
              for (std::int32_t b = 0; b < k; ++b) S[e + b * k] -= a * W[p + b * size];
            });
  // - e_D' W.
  for (std::int32_t d = u.added; d < k; ++d) {
    const std::int32_t p = s->position[u.list[d]];
    for (std::int32_t b = 0; b < k; ++b) S[d + b * k] -= W[p + b * size];
  }
}

// LU with partial pivoting of S in place; false on a pivot below the floor.
bool FactorSchur(CrashSparseUpdate& u) {
  const std::int32_t k = u.added + u.removed;
  double* S = u.S;
  double largest = 0.0;
  for (std::int64_t q = 0; q < static_cast<std::int64_t>(k) * k; ++q) {
    largest = std::fmax(largest, std::fabs(S[q]));
  }
  for (std::int32_t c = 0; c < k; ++c) {
    std::int32_t best = c;
    for (std::int32_t r = c + 1; r < k; ++r) {
      if (std::fabs(S[r + c * k]) > std::fabs(S[best + c * k])) best = r;
    }
    u.pivot[c] = best;
    if (!(std::fabs(S[best + c * k]) > kPivotFloor * largest)) return false;
    if (best != c) {
      for (std::int32_t q = 0; q < k; ++q) std::swap(S[c + q * k], S[best + q * k]);
    }
    const double pivot = S[c + c * k];
    for (std::int32_t r = c + 1; r < k; ++r) S[r + c * k] /= pivot;
    for (std::int32_t q = c + 1; q < k; ++q) {
      const double factor = S[c + q * k];
      if (factor == 0.0) continue;
      for (std::int32_t r = c + 1; r < k; ++r) S[r + q * k] -= S[r + c * k] * factor;
    }
  }
  return true;
}

// t := S^-1 t with the factors of FactorSchur.
void SolveSchur(const CrashSparseUpdate& u, double* t) {
  const std::int32_t k = u.added + u.removed;
  const double* S = u.S;
  for (std::int32_t c = 0; c < k; ++c) {
    std::swap(t[c], t[u.pivot[c]]);
    for (std::int32_t r = c + 1; r < k; ++r) t[r] -= S[r + c * k] * t[c];
  }
  for (std::int32_t c = k - 1; c >= 0; --c) {
    t[c] /= S[c + c * k];
    for (std::int32_t r = 0; r < c; ++r) t[r] -= S[r + c * k] * t[c];
  }
}

}  // namespace

void CrashSparse_UpdateCreate(CrashSparse* s) {
  CrashSparseUpdate& u = s->update;
  const std::int64_t k = kCrashSparseMaxChanges;
  u.slot = Memory_AllocateArray<std::int32_t>(s->n);
  u.list = Memory_AllocateArray<std::int32_t>(k);
  u.S = Memory_AllocateArray<double>(k * k);
  u.pivot = Memory_AllocateArray<std::int32_t>(k);
  u.u = Memory_AllocateArray<double>(k);
  u.residual = Memory_AllocateArray<double>(s->n);
  u.correction = Memory_AllocateArray<double>(s->n);
}

void CrashSparse_UpdateFree(CrashSparse* s) {
  CrashSparseUpdate& u = s->update;
  Memory_Free(u.slot);
  Memory_Free(u.list);
  Memory_Free(u.W);
  Memory_Free(u.S);
  Memory_Free(u.pivot);
  Memory_Free(u.u);
  Memory_Free(u.residual);
  Memory_Free(u.correction);
  u = CrashSparseUpdate{};
}

bool CrashSparse_Update(CrashSparse* s, const SparseMatrix* J, double mu) {
  CrashSparseUpdate& u = s->update;
  u.active = false;
  if (s->size == 0 || !ListChanges(s)) return false;
  const std::int32_t k = u.added + u.removed;
  if (k == 0) return true;  // the factors are those of free_now
  const double cost = SolvesCost(s, k);
  if (cost > kUpdateShare * FactorCost(s) || KeptCost(s) + cost > FactorCost(s)) return false;
  Interrupt_Check();
  Timer_Start(s->timer);
  const bool built = BuildW(s, J);
  CrashSparse_KeptWork(s, k, Timer_Query(s->timer));
  if (!built) return false;
  Interrupt_Check();
  BuildSchur(s, J, mu);
  if (!FactorSchur(u)) return false;
  u.active = true;
  s->counts.updates += k;
  return true;
}

double CrashSparse_SolveFlops(const CrashSparse* s) { return 4.0 * s->factor_entries; }

void CrashSparse_KeptWork(CrashSparse* s, double solves, double seconds) {
  s->kept_flops += solves * CrashSparse_SolveFlops(s);
  // The timer counts whole milliseconds: work that reads 0 took less, and
  // counts as SolvesSeconds does, so that many short updates still add up to the
  // factorization they save (counted as 0, the factors were kept for ever).
  s->kept_seconds += seconds > 0.0 ? seconds : SolvesSeconds(s, solves);
}

bool CrashSparse_UpdatedSolve(CrashSparse* s, double* ys, const double* rs) {
  CrashSparseUpdate& u = s->update;
  const std::int32_t k = u.added + u.removed;
  // y0 := K0^-1 r_I0 with r_D = 0.
  for (std::int32_t c = 0; c < s->size; ++c) {
    const std::int32_t v = s->variable[c];
    s->rhs[c] = s->free_now[v] != 0 ? rs[v] : 0.0;
  }
  if (!CrashSparse_BlockSolve(s)) return false;
  const double* y0 = s->solution;
  // t := [r_E; 0] - H y0, then u := S^-1 t.
  double* t = u.u;
  for (std::int32_t c = 0; c < k; ++c) {
    t[c] = c < u.added ? rs[u.list[c]] : -y0[s->position[u.list[c]]];
  }
  EachEntry(s->J, s->n, [s](std::int32_t j) { return s->position[j] >= 0; },
            [s, &u, t, y0](std::int32_t i, std::int32_t j, double a) {
              const std::int32_t e = u.slot[i];
              if (e >= 0 && e < u.added) t[e] -= a * y0[s->position[j]];
            });
  SolveSchur(u, t);
  // y_I0 := y0 - W u; y_E := u_E.
  for (std::int32_t c = 0; c < s->size; ++c) {
    double v = y0[c];
    for (std::int32_t b = 0; b < k; ++b) v -= u.W[c + static_cast<std::int64_t>(b) * s->size] * t[b];
    ys[s->variable[c]] = v;
  }
  for (std::int32_t c = 0; c < u.added; ++c) ys[u.list[c]] = t[c];
  return true;
}
