// CrashSparse: the bordered low-rank update of kept factors towards a
// nearby free set (see CrashSparse_internal.hpp for the system it solves).
#include <cmath>
#include <cstring>
#include <utility>

#include "core/Interrupt.hpp"
#include "core/Memory.hpp"
#include "core/SparseMatrix.hpp"
#include "solver/CrashSparse_internal.hpp"

namespace {

// An update pays while its work (a solve with the kept factors per change,
// the Schur complement and the product with W) costs less than this share
// of a fresh factorization, and while the work on the kept factors since
// they were made, this update's included, costs less than that
// factorization did (each update of the same factors solves for all its
// changes again).
constexpr double kUpdateShare = 0.5;

// The cost model, in nanoseconds of one core of the development machine
// with the reference BLAS, calibrated once on the crash's blocks of the
// obstacle problems (m = 50 to 200), the planted LCPs (1 000 to 5 000) and
// the planted box LCPs (2 000 to 10 000), by time and by instruction
// counts: a factorization (analysis and numeric factorization, which every
// new free set takes) costs a share per entry of its factors and a share
// per flop, a solve a share per entry. UMFPACK's factorizations cost 74
// (planted LCP 2 000, 100 flops per factor entry), 121 (planted box LCP
// 2 000, 210), 129 (planted LCP 5 000, 250) and 268 (planted box LCP 5 000,
// 520) of its solves in instructions, and about 460 in time on the box LCP
// of 10 000 (1 000 flops per entry), with a solve at 0.6 to 0.8 ns per
// entry: 22 ns per entry and 0.37 ns per flop fit them. CHOLMOD's
// simplicial factorizations took about 20 of its solves on the grid
// blocks (15 to 100 flops per entry; a solve 1 to 1.9 ns per entry); its
// supernodal one runs the BLAS's dense kernels, taken at half the cost per
// flop (not met on those families). The update's dense products ran at 0.5
// to 0.7 ns per multiply-add. The model only has to order the two ways to
// the same direction, and does so alike on every run: judged by a timer,
// the counts of updates followed the load of the machine (the planted box
// LCP of 10 000 variables took 215 to 389 updates from run to run), and the
// iterates their rounding.
constexpr double kLUPerEntry = 22.0;
constexpr double kLUPerFlop = 0.37;
constexpr double kLUSolvePerEntry = 0.8;
constexpr double kCholeskyPerEntry = 10.0;
constexpr double kCholeskyPerFlop = 0.4;
constexpr double kSupernodalPerFlop = 0.2;
constexpr double kCholeskySolvePerEntry = 1.2;
constexpr double kDensePerMultiplyAdd = 0.7;

// Cost of the update of k changes: k solves for W, the Schur complement
// (about as many multiply-adds as one product with W) and the product with
// W of the solve it serves.
double UpdateCost(const CrashSparse* s, std::int32_t k) {
  return CrashSparse_SolvesCost(s, k, 0) +
         2.0 * kDensePerMultiplyAdd * static_cast<double>(s->size) * k;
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
  std::memcpy(u.list + u.added, removed,
              static_cast<std::size_t>(u.removed) * sizeof(std::int32_t));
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
  EachEntry(
      J, s->n, [&u](std::int32_t j) { return u.slot[j] >= 0 && u.slot[j] < u.added; },
      [&u, S, k](std::int32_t i, std::int32_t j, double a) {
        if (u.slot[i] >= 0 && u.slot[i] < u.added) S[u.slot[i] + u.slot[j] * k] += a;
      });
  for (std::int32_t a = 0; a < u.added; ++a) S[a + a * k] += mu;
  // - J(E, I0) W.
  const double* W = u.W;
  const std::int64_t size = s->size;
  EachEntry(
      J, s->n, [s](std::int32_t j) { return s->position[j] >= 0; },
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
  const double cost = UpdateCost(s, k);
  if (cost > kUpdateShare * s->factor_cost || s->kept_cost + cost > s->factor_cost) return false;
  Interrupt_Check();
  s->kept_cost += cost;
  if (!BuildW(s, J)) return false;
  Interrupt_Check();
  BuildSchur(s, J, mu);
  if (!FactorSchur(u)) return false;
  u.active = true;
  s->counts.updates += k;
  return true;
}

double CrashSparse_FactorCost(const CrashSparse* s) {
  const double entries = s->factor_entries, flops = s->factor_flops;
  if (s->factored == CrashSparse::kLU) return kLUPerEntry * entries + kLUPerFlop * flops;
  const bool supernodal = s->L != nullptr && s->L->is_super != 0;
  return kCholeskyPerEntry * entries + (supernodal ? kSupernodalPerFlop : kCholeskyPerFlop) * flops;
}

double CrashSparse_SolvesCost(const CrashSparse* s, double solves, std::int32_t k) {
  const double per_entry =
      s->factored == CrashSparse::kLU ? kLUSolvePerEntry : kCholeskySolvePerEntry;
  return solves *
         (per_entry * s->factor_entries + kDensePerMultiplyAdd * static_cast<double>(s->size) * k);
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
  EachEntry(
      s->J, s->n, [s](std::int32_t j) { return s->position[j] >= 0; },
      [s, &u, t, y0](std::int32_t i, std::int32_t j, double a) {
        const std::int32_t e = u.slot[i];
        if (e >= 0 && e < u.added) t[e] -= a * y0[s->position[j]];
      });
  SolveSchur(u, t);
  // y_I0 := y0 - W u; y_E := u_E.
  for (std::int32_t c = 0; c < s->size; ++c) {
    double v = y0[c];
    for (std::int32_t b = 0; b < k; ++b)
      v -= u.W[c + static_cast<std::int64_t>(b) * s->size] * t[b];
    ys[s->variable[c]] = v;
  }
  for (std::int32_t c = 0; c < u.added; ++c) ys[u.list[c]] = t[c];
  return true;
}
