// Benchmark of the sparse LU engine through the sparse basis back-end, each
// case against UMFPACK (symbolic + numeric factorization) in the same run,
// and LAPACK's dgetrf for the dense matrix.
//
// The bases a solve factors, (o), (p), (g) and the KKT bases: side by side
// with UMFPACK, the engine's first factorization (a back-end created with
// the storage the solver gives it for a problem of that size, so storage
// sizing and growth count) and then --runs R rounds (default 5) of one
// engine factorization (in that back-end, as a solve factors its later
// bases) and one UMFPACK factorization each; printed are the medians, their
// ratio and the fill of both. Pin the program to one core (taskset -c K)
// and run it with OPENBLAS_NUM_THREADS=1 (UMFPACK's dense kernels would
// otherwise start threads that share that core).
//
// Cases (a) to (c): the first factorization with its storage restarts,
// in-place storage growths, compressions and fill, then the factorization
// again with the storage the first one left (best of three); then 50 column
// replacements, each followed by a solve, and a refactorization.
//
// Usage: bench_LUEngine [o|p|g|a|b|c ...] [kkt:DIR/NAME ...] [--runs R]
//                       [--obstacle-m M] [--bratu-m M] [--planted-n N ...]
//                       [--grid N] [--random-n N] [--dense-n N]
//   (o) the first basis of the crash on the obstacle problem: J + mu I with
//       every variable free (the 5-point operator of an M x M grid, M = 200
//       by default);
//   (p) the same basis of the planted monotone box LCP (n = 5000 and 10000
//       by default; each --planted-n replaces the list);
//   (g) the basis of the first Newton step of the 2-D Bratu problem with
//       every variable free, A - 6 I (A the 5-point Laplacian over h^2 of an
//       M x M grid, M = 200 by default);
//   kkt:DIR/NAME: the basis at the solution of the optimality conditions of
//       the Maros-Meszaros QP DIR/NAME.qp (bench/MarosMeszaros.hpp): the
//       basis the pivoting method ends with when it starts from the
//       solution (LUReference_PivotingBasis; the solution is read from
//       DIR/NAME.sol, or computed by the library and written there), or
//       the basis it holds when it stops short (its code is printed);
//   (a) 5-point Laplacian on an N x N grid; (b) 5 random entries per column
//       plus a unit diagonal; (c) dense random matrix.
// Without a selection it runs (o), (p) and (c). A random sparse matrix fills
// in almost completely (the fill grows like n^2 and the time like n^3), so
// pick the sizes of (b) and (p) with care.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchCommon.hpp"
#include "LUReference.hpp"
#include "MarosMeszaros.hpp"
#include "factorization/Factorization.hpp"
#include "fixtures/Problems.hpp"
#include "solver/Lemke.hpp"

namespace {

// (a) 5-point Laplacian on a k by k grid.
ColumnMatrix Laplacian(int k) {
  std::vector<Triplet> entries;
  for (int y = 0; y < k; ++y) {
    for (int x = 0; x < k; ++x) {
      const int j = y * k + x;
      entries.push_back({j, j, 4.0});
      if (x > 0) entries.push_back({j - 1, j, -1.0});
      if (x < k - 1) entries.push_back({j + 1, j, -1.0});
      if (y > 0) entries.push_back({j - k, j, -1.0});
      if (y < k - 1) entries.push_back({j + k, j, -1.0});
    }
  }
  return ColumnMatrix::FromTriplets(k * k, k * k, entries);
}

// (b) 5 random entries per column plus a unit diagonal.
ColumnMatrix RandomWithDiagonal(int n, std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, n - 1);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<Triplet> entries;
  for (int j = 0; j < n; ++j) {
    std::vector<int> rows = {j};
    while (rows.size() < 6) {
      const int i = pick(rng);
      if (std::find(rows.begin(), rows.end(), i) == rows.end()) rows.push_back(i);
    }
    entries.push_back({j, j, 1.0});
    for (size_t t = 1; t < rows.size(); ++t) entries.push_back({rows[t], j, val(rng)});
  }
  return ColumnMatrix::FromTriplets(n, n, entries);
}

// (c) dense random matrix.
ColumnMatrix DenseRandom(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<Triplet> entries;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) entries.push_back({i, j, val(rng)});
  }
  return ColumnMatrix::FromTriplets(n, n, entries);
}

struct Updates {
  double update = 0, solve = 0, refactor = 0;
  std::int64_t fill_after = 0;
  double residual = 0;
};

// max |A x - b| / max |b| for the current columns.
double Residual(const ColumnMatrix& a, const std::vector<double>& x, const std::vector<double>& b) {
  const std::vector<double> ax = a.Multiply(x);
  double r = 0, s = 0;
  for (int i = 0; i < a.rows; ++i) {
    r = std::max(r, std::fabs(ax[i] - b[i]));
    s = std::max(s, std::fabs(b[i]));
  }
  return r / std::max(s, 1e-300);
}

// a with column j replaced by the given entries (rows sorted).
ColumnMatrix SpliceColumn(const ColumnMatrix& a, int j, const std::vector<Triplet>& column) {
  ColumnMatrix next;
  next.rows = a.rows;
  next.cols = a.cols;
  next.start.push_back(0);
  for (int c = 0; c < a.cols; ++c) {
    if (c == j) {
      for (const Triplet& x : column) {
        next.index.push_back(x.row);
        next.value.push_back(x.value);
      }
    } else {
      next.index.insert(next.index.end(), a.index.begin() + a.start[c],
                        a.index.begin() + a.start[c + 1]);
      next.value.insert(next.value.end(), a.value.begin() + a.start[c],
                        a.value.begin() + a.start[c + 1]);
    }
    next.start.push_back(next.nnz());
  }
  return next;
}

// 50 updates as a pivoting method makes them: column j of the basis swaps
// between the original column j and a unit column at position j. The
// entering column is solved for first (mode 5 leaves L^-1 a in v), the
// factors take it (mode_new 2), then one solve with a new right-hand side.
Updates RunUpdates(Factorization* f, ColumnMatrix a, std::mt19937& rng) {
  Updates res;
  const int n = a.cols;
  const ColumnMatrix original = a;
  std::vector<char> is_unit(n, 0);
  std::uniform_int_distribution<int> pick(0, n - 1);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<double> v(n), w(n), b(n);
  int refused = 0;
  for (int step = 0; step < 50; ++step) {
    const int j = pick(rng);
    std::vector<Triplet> column;
    if (is_unit[j]) {
      for (int p = original.start[j]; p < original.start[j + 1]; ++p) {
        column.push_back({original.index[p], j, original.value[p]});
      }
    } else {
      column.push_back({j, j, 1.0});
    }
    is_unit[j] = !is_unit[j];
    a = SpliceColumn(a, j, column);
    std::fill(v.begin(), v.end(), 0.0);
    for (const Triplet& x : column) v[x.row] = x.value;
    std::int32_t result = LU_OK;
    double t0 = Bench_Now();
    LU_Solve(LU_SOLVE_A, n, n, v.data(), w.data(), f->ip, f->rp, f->lu, result);
    double diag = 0, vnorm = 0;
    const std::int32_t r = LU_ReplaceColumn(LU_OLD_REMOVE, LU_NEW_TRANSFORMED, n, n, j + 1,
                                            v.data(), f->ip, f->rp, f->lu, diag, vnorm);
    res.update += Bench_Now() - t0;
    if (r != LU_OK) {
      ++refused;
      LUReference_Refactor(f, a);
    }
    for (int i = 0; i < n; ++i) b[i] = val(rng);
    v = b;
    t0 = Bench_Now();
    LU_Solve(LU_SOLVE_A, n, n, v.data(), w.data(), f->ip, f->rp, f->lu, result);
    res.solve += Bench_Now() - t0;
    if (step == 49) res.residual = Residual(a, w, b);
  }
  res.update /= 50;
  res.solve /= 50;
  res.fill_after = LUReference_Fill(f);
  if (refused > 0) std::printf("  engine : %d updates refused (refactored)\n", refused);
  const double t0 = Bench_Now();
  LUReference_Refactor(f, a);
  res.refactor = Bench_Now() - t0;
  return res;
}

void Report(const std::string& name, const ColumnMatrix& a, std::int64_t problem_entries,
            bool updates, bool dense, std::mt19937& rng) {
  LUReference_Engine e;
  Factorization* f = LUReference_EngineFactor(a, problem_entries, &e);
  LUReference_PrintEngine(name, a, e);
  Updates u;
  if (updates) {
    u = RunUpdates(f, a, rng);
    std::printf("           update+entering solve %.6f s, solve %.6f s (averages of 50)\n",
                u.update, u.solve);
    std::printf("           fill after 50 updates %lld, refactor %.4f s, residual %.1e\n",
                static_cast<long long>(u.fill_after), u.refactor, u.residual);
  }
  Factorization_Destroy(f);
  const LUReference_Umfpack ref = LUReference_RunUmfpack(a, 20, rng);
  LUReference_PrintUmfpack(ref, e, updates ? u.solve / std::max(ref.solve, 1e-9) : -1.0);
  if (dense) {
    const double t = LUReference_RunDgetrf(a);
    std::printf("  dgetrf : %.4f s; factor again / dgetrf %.2f\n", t, e.factor / t);
  }
  std::fflush(stdout);
}

// The KKT basis at the solution of the QP named by path (DIR/NAME).
void CompareKKT(const std::string& path, int runs) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const LinearProblem p = Maros_KKT(Maros_Read(dir, name));
  const std::vector<double> z = LUReference_Solution(p, dir + "/" + name + ".sol");
  int code = 0;
  const ColumnMatrix b = z.empty() ? ColumnMatrix() : LUReference_PivotingBasis(p, z, &code);
  if (b.cols == 0) {
    std::printf("\n%s: no solution or no basis\n", name.c_str());
    return;
  }
  std::string title = "KKT basis at the solution: " + name;
  if (code != LEMKE_SOLVED) title += " (the method stopped with code " + std::to_string(code) + ")";
  LUReference_CompareMedians(title, b, p.M.nnz(), runs);
}

// The crash's first basis of p, side by side with UMFPACK.
void CompareCrashBasis(const std::string& label, const LinearProblem& p, int runs) {
  const double mu = LUReference_FirstProximalTerm(p);
  char title[160];
  std::snprintf(title, sizeof title, "%s: %s, mu = %g", label.c_str(), p.name.c_str(), mu);
  LUReference_CompareMedians(title, LUReference_ShiftedBasis(p, mu), p.M.nnz(), runs);
}

}  // namespace

int main(int argc, char** argv) {
  std::int32_t grid = 300, random_n = 100000, dense_n = 1000, obstacle_m = 200, bratu_m = 200;
  int runs = 5;
  std::vector<std::int32_t> planted = {5000, 10000};
  bool planted_given = false;
  std::string which;
  std::vector<std::string> kkt;
  for (int k = 1; k < argc; ++k) {
    std::string arg = argv[k];
    if (arg == "--grid" && k + 1 < argc) {
      grid = std::atoi(argv[++k]);
    } else if (arg == "--random-n" && k + 1 < argc) {
      random_n = std::atoi(argv[++k]);
    } else if (arg == "--dense-n" && k + 1 < argc) {
      dense_n = std::atoi(argv[++k]);
    } else if (arg == "--obstacle-m" && k + 1 < argc) {
      obstacle_m = std::atoi(argv[++k]);
    } else if (arg == "--bratu-m" && k + 1 < argc) {
      bratu_m = std::atoi(argv[++k]);
    } else if (arg == "--runs" && k + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++k]));
    } else if (arg == "--planted-n" && k + 1 < argc) {
      if (!planted_given) planted.clear();
      planted_given = true;
      planted.push_back(std::atoi(argv[++k]));
    } else if (arg.compare(0, 4, "kkt:") == 0) {
      kkt.push_back(arg.substr(4));
    } else {
      which += arg;
    }
  }
  if (which.empty() && kkt.empty()) which = "opc";
  Bench_QuietLibrary();
  std::mt19937 rng(2024);
  if (which.find('o') != std::string::npos) {
    CompareCrashBasis("(o) obstacle basis", Obstacle(obstacle_m), runs);
  }
  if (which.find('p') != std::string::npos) {
    for (std::int32_t n : planted) {
      CompareCrashBasis("(p) planted monotone basis", PlantedMonotone(n, 11), runs);
    }
  }
  if (which.find('g') != std::string::npos) {
    const ColumnMatrix a = LUReference_BratuJacobian(bratu_m);
    LUReference_CompareMedians("(g) Bratu basis " + std::to_string(bratu_m) + " at u = 0", a,
                               a.nnz(), runs);
  }
  for (const std::string& path : kkt) CompareKKT(path, runs);
  if (which.find('a') != std::string::npos) {
    const ColumnMatrix a = Laplacian(grid);
    Report("(a) Laplacian", a, a.nnz(), true, false, rng);
  }
  if (which.find('b') != std::string::npos) {
    const ColumnMatrix a = RandomWithDiagonal(random_n, rng);
    Report("(b) random + unit diagonal", a, a.nnz(), true, false, rng);
  }
  if (which.find('c') != std::string::npos) {
    const ColumnMatrix a = DenseRandom(dense_n, rng);
    Report("(c) dense", a, a.nnz(), true, true, rng);
  }
  return 0;
}
