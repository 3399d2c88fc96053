// The primal-dual active set peer on CHOLMOD and UMFPACK.
#include "ActiveSetPeer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <cholmod.h>
#include <umfpack.h>

namespace {

bool Finite(double bound) { return std::fabs(bound) < kInf; }

// FNV-1a over the split.
std::uint64_t Hash(const std::vector<signed char>& split) {
  std::uint64_t h = 14695981039346656037ull;
  for (signed char c : split) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// The free block M(I, I) in compressed columns (rows sorted, as in M).
struct Block {
  int n = 0;
  std::vector<int> start, index;
  std::vector<double> value;
};

void Extract(const ColumnMatrix& M, const std::vector<int>& position, int size, Block* b) {
  b->n = size;
  b->start.assign(1, 0);
  b->index.clear();
  b->value.clear();
  for (int j = 0; j < M.cols; ++j) {
    if (position[j] < 0) continue;
    for (int p = M.start[j]; p < M.start[j + 1]; ++p) {
      if (position[M.index[p]] < 0) continue;
      b->index.push_back(position[M.index[p]]);
      b->value.push_back(M.value[p]);
    }
    b->start.push_back(static_cast<int>(b->index.size()));
  }
}

// Symmetric (values equal, entry for entry) with a positive diagonal: the
// test backslash makes before it tries a Cholesky factorization.
bool SymmetricPositiveDiagonal(const Block& b) {
  std::vector<int> next(b.start.begin(), b.start.end() - 1);  // the transpose's walk
  for (int j = 0; j < b.n; ++j) {
    bool diagonal = false;
    for (int p = b.start[j]; p < b.start[j + 1]; ++p) {
      const int i = b.index[p];
      if (i == j) diagonal = b.value[p] > 0.0;
      // Entry (i, j) must meet (j, i): column i's entries are met in row order.
      const int q = next[i]++;
      if (q >= b.start[i + 1] || b.index[q] != j || b.value[q] != b.value[p]) return false;
    }
    if (!diagonal) return false;
  }
  return true;
}

// x := K \ rhs by CHOLMOD; false when K is not positive definite.
bool CholeskySolve(Block* b, const std::vector<double>& rhs, std::vector<double>* x,
                   cholmod_common* cm) {
  cholmod_sparse A{};
  A.nrow = A.ncol = static_cast<size_t>(b->n);
  A.nzmax = b->index.size();
  A.p = b->start.data();
  A.i = b->index.data();
  A.x = b->value.data();
  A.stype = 1;
  A.itype = CHOLMOD_INT;
  A.xtype = CHOLMOD_REAL;
  A.dtype = CHOLMOD_DOUBLE;
  A.sorted = 1;
  A.packed = 1;
  cholmod_factor* L = cholmod_analyze(&A, cm);
  if (L == nullptr) return false;
  const int ok = cholmod_factorize(&A, L, cm);
  bool solved = ok && cm->status == CHOLMOD_OK;
  if (solved) {
    cholmod_dense B{};
    B.nrow = B.d = static_cast<size_t>(b->n);
    B.ncol = 1;
    B.nzmax = static_cast<size_t>(b->n);
    B.x = const_cast<double*>(rhs.data());
    B.xtype = CHOLMOD_REAL;
    B.dtype = CHOLMOD_DOUBLE;
    cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, &B, cm);
    solved = X != nullptr;
    if (solved) {
      const double* xs = static_cast<const double*>(X->x);
      x->assign(xs, xs + b->n);
      cholmod_free_dense(&X, cm);
    }
  }
  cholmod_free_factor(&L, cm);
  return solved;
}

// x := K \ rhs by UMFPACK; false when K is singular.
bool LUSolve(const Block& b, const std::vector<double>& rhs, std::vector<double>* x) {
  double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
  umfpack_di_defaults(control);
  void* symbolic = nullptr;
  void* numeric = nullptr;
  x->assign(static_cast<size_t>(b.n), 0.0);
  int status = umfpack_di_symbolic(b.n, b.n, b.start.data(), b.index.data(), b.value.data(),
                                   &symbolic, control, info);
  if (status == UMFPACK_OK) {
    status = umfpack_di_numeric(b.start.data(), b.index.data(), b.value.data(), symbolic, &numeric,
                                control, info);
  }
  if (status == UMFPACK_OK) {
    status = umfpack_di_solve(UMFPACK_A, b.start.data(), b.index.data(), b.value.data(), x->data(),
                              rhs.data(), numeric, control, info);
  }
  umfpack_di_free_symbolic(&symbolic);
  umfpack_di_free_numeric(&numeric);
  return status == UMFPACK_OK;
}

}  // namespace

ActiveSetPeer_Result ActiveSetPeer_Solve(const LinearProblem& p, int limit) {
  ActiveSetPeer_Result r;
  const int n = p.n;
  std::vector<double>& z = r.z;
  z.assign(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) z[i] = std::fmin(std::fmax(0.0, p.lower[i]), p.upper[i]);
  std::vector<double> F = p.F(z);
  std::vector<signed char> split(static_cast<size_t>(n), 2), previous;  // -1 l, +1 u, 0 free
  std::vector<int> position(static_cast<size_t>(n));
  std::vector<double> rhs, x, held(static_cast<size_t>(n));
  Block block;
  std::vector<std::uint64_t> seen;  // hashes of the splits met
  cholmod_common cm;
  cholmod_start(&cm);
  cm.print = 0;
  while (r.iterations < limit) {
    previous = split;
    for (int i = 0; i < n; ++i) {
      const double trial = z[i] - F[i];
      split[i] = Finite(p.lower[i]) && trial <= p.lower[i]   ? -1
                 : Finite(p.upper[i]) && trial >= p.upper[i] ? 1
                                                             : 0;
    }
    if (split == previous) {
      r.converged = true;
      break;
    }
    // A split met before, not the latest one: the method cycles.
    const std::uint64_t hash = Hash(split);
    if (std::find(seen.begin(), seen.end(), hash) != seen.end()) {
      r.cycled = true;
      break;
    }
    seen.push_back(hash);
    // Held variables on their bounds; the right-hand side -q_I - M(I, A) z_A.
    int size = 0;
    for (int i = 0; i < n; ++i) {
      position[i] = split[i] == 0 ? size++ : -1;
      held[i] = split[i] < 0 ? p.lower[i] : split[i] > 0 ? p.upper[i] : 0.0;
    }
    rhs.assign(static_cast<size_t>(size), 0.0);
    for (int i = 0; i < n; ++i) {
      if (position[i] >= 0) rhs[position[i]] = -p.q[i];
    }
    for (int j = 0; j < n; ++j) {
      if (held[j] == 0.0) continue;
      for (int k = p.M.start[j]; k < p.M.start[j + 1]; ++k) {
        const int i = p.M.index[k];
        if (position[i] >= 0) rhs[position[i]] -= p.M.value[k] * held[j];
      }
    }
    Extract(p.M, position, size, &block);
    ++r.iterations;
    bool solved = false;
    if (size == 0) {
      solved = true;
      x.clear();
    } else if (SymmetricPositiveDiagonal(block) && CholeskySolve(&block, rhs, &x, &cm)) {
      ++r.cholesky;
      solved = true;
    } else {
      ++r.lu;
      solved = LUSolve(block, rhs, &x);
    }
    if (!solved) {
      r.singular = true;
      break;
    }
    for (int i = 0; i < n; ++i) z[i] = position[i] >= 0 ? x[position[i]] : held[i];
    F = p.F(z);
  }
  cholmod_finish(&cm);
  return r;
}
