// The LU engine and the reference factorizations on one matrix, timed.
#include "LUReference.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "BenchCommon.hpp"
#include "core/IDenseVector.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "core/SparseMatrix.hpp"
#include "factorization/Basis.hpp"
#include "factorization/Factorization.hpp"
#include "factorization/FactorizationOptions.hpp"
#include "fixtures/PlainLCP.hpp"
#include "fixtures/ProblemAdapter.hpp"
#include "problems/LCP.hpp"
#include "problems/MCP.hpp"
#include "solver/Information.hpp"
#include "solver/Lemke.hpp"
#include "solver/LemkeOptions.hpp"
#include "solver/Sarn.hpp"
#include "solver/SarnOptions.hpp"

#ifdef SARN_HAVE_UMFPACK
#include <umfpack.h>
#endif

// LAPACK's Fortran routine, declared by hand: every argument goes by pointer and the name carries
// the trailing underscore of the Fortran symbol.
extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv,
                        int* info);

namespace {

// Floors the divisor at 1e-9 seconds so that a zero or tiny reference time gives a large ratio
// rather than a division by zero, e.g. Ratio(0.2, 0) = 2e8; Ratio(0.03, 0.01) = 3 means the first
// is three times slower.
double Ratio(double a, double b) { return a / std::max(b, 1e-9); }

// Page faults (minor) of the process so far.
long PageFaults() {
  // Zero-initialised so the field reads as 0 if the call leaves it untouched; callers only take
  // differences of two readings around a timed interval.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

#ifdef SARN_HAVE_UMFPACK
// Symbolic and numeric factorization, the best of three runs of each; the
// last run's objects stay in *symbolic and *numeric. False on a failure.
bool UmfpackFactor(const ColumnMatrix& a, void** symbolic, void** numeric,
                   LUReference_Umfpack* res) {
  // Each run starts from UMFPACK's default control; info is overwritten by every call, so the fill
  // read at the end comes from the last run.
  double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
  umfpack_di_defaults(control);
  // Starts the best-of-3 minima high so the first run's times always replace them.
  res->symbolic = res->numeric = 1e30;
  for (int run = 0; run < 3; ++run) {
    // The previous run's objects are freed first so each run factors from scratch and only the
    // last run's objects survive for the caller.
    if (*symbolic != nullptr) umfpack_di_free_symbolic(symbolic);
    if (*numeric != nullptr) umfpack_di_free_numeric(numeric);
    double t0 = Bench_Now();
    int status = umfpack_di_symbolic(a.rows, a.cols, a.start.data(), a.index.data(), a.value.data(),
                                     symbolic, control, info);
    res->symbolic = std::min(res->symbolic, Bench_Now() - t0);
    if (status != UMFPACK_OK) {
      std::printf("  umfpack symbolic failed: %d\n", status);
      return false;
    }
    t0 = Bench_Now();
    status = umfpack_di_numeric(a.start.data(), a.index.data(), a.value.data(), *symbolic, numeric,
                                control, info);
    res->numeric = std::min(res->numeric, Bench_Now() - t0);
    // The first run's total is kept apart from the minima so a cold factorization can be compared
    // with a warm one.
    if (run == 0) res->first = res->symbolic + res->numeric;
    if (status != UMFPACK_OK) {
      std::printf("  umfpack numeric failed: %d\n", status);
      return false;
    }
  }
  // L and U entry counts from the final run's numeric info, summed into one fill figure.
  res->fill = static_cast<std::int64_t>(info[UMFPACK_LNZ] + info[UMFPACK_UNZ]);
  return true;
}

// Seconds of one symbolic and numeric factorization of a (negative when
// it fails); the fill of L and U goes to *fill.
double UmfpackFactorOnce(const ColumnMatrix& a, std::int64_t* fill) {
  // Times symbolic and numeric together as a single figure; numeric runs only if symbolic
  // succeeded.
  double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
  umfpack_di_defaults(control);
  void *symbolic = nullptr, *numeric = nullptr;
  const double t0 = Bench_Now();
  int status = umfpack_di_symbolic(a.rows, a.cols, a.start.data(), a.index.data(), a.value.data(),
                                   &symbolic, control, info);
  if (status == UMFPACK_OK) {
    status = umfpack_di_numeric(a.start.data(), a.index.data(), a.value.data(), symbolic, &numeric,
                                control, info);
  }
  const double seconds = Bench_Now() - t0;
  *fill = static_cast<std::int64_t>(info[UMFPACK_LNZ] + info[UMFPACK_UNZ]);
  // Both objects are freed before returning, so nothing outlives the call, whether it succeeded or
  // failed.
  if (numeric != nullptr) umfpack_di_free_numeric(&numeric);
  if (symbolic != nullptr) umfpack_di_free_symbolic(&symbolic);
  return status == UMFPACK_OK ? seconds : -1.0;
}

// Average seconds of `solves` solves with random right-hand sides.
double UmfpackSolves(const ColumnMatrix& a, void* numeric, int solves, std::mt19937& rng) {
  double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
  umfpack_di_defaults(control);
  // Right-hand sides are drawn uniformly from [-1, 1] using the caller's generator, so a seeded
  // rng gives repeatable inputs.
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<double> b(a.rows), x(a.cols);
  double total = 0;
  for (int s = 0; s < solves; ++s) {
    for (double& y : b) y = val(rng);
    // Only the solve is timed; filling b happens before t0.
    const double t0 = Bench_Now();
    umfpack_di_solve(UMFPACK_A, a.start.data(), a.index.data(), a.value.data(), x.data(), b.data(),
                     numeric, control, info);
    total += Bench_Now() - t0;
  }
  // An average over all solves; zero or negative `solves` gives 0 instead of dividing by zero.
  return solves > 0 ? total / solves : 0.0;
}
#endif

// Digest of the pivot sequence (row and column of each pivot, in order),
// so that runs can tell whether a change kept the pivots.
std::uint64_t PivotDigest(const Factorization* f) {
  // An xor-then-multiply hash over the values in order, so the same pivots in a different order
  // give a different digest.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::int32_t x) { h = (h ^ static_cast<std::uint32_t>(x)) * 1099511628211ull; };
  // Only the first rank pivots count, so a rank-deficient factorization hashes fewer pairs.
  for (std::int32_t k = 0; k < f->ip[LU_Int::rank]; ++k) {
    mix(f->lu.row_perm[k]);
    mix(f->lu.col_perm[k]);
  }
  return h;
}

// Takes a copy, so sorting leaves the caller's vector in its order. E.g. {3,1,2} gives 2;
// {4,1,3,2} sorts to 1,2,3,4, k = 2, giving 0.5*(2+3) = 2.5. Empty gives NaN.
double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t k = v.size() / 2;
  return v.size() % 2 == 1 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

// The cache: n, then the n values.
std::vector<double> ReadSolution(const std::string& file, int n) {
  // Any failure (no file, a different count, too few values) returns an empty vector, which the
  // caller treats as "no cached solution".
  std::ifstream in(file);
  int count = 0;
  if (!(in >> count) || count != n) return {};
  std::vector<double> z(static_cast<size_t>(n));
  for (double& v : z) {
    if (!(in >> v)) return {};
  }
  return z;
}

// %.17g writes enough digits for each double to read back to the same value; if the file cannot be
// opened, nothing is written and nothing is reported.
void WriteSolution(const std::string& file, const std::vector<double>& z) {
  FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) return;
  std::fprintf(out, "%zu\n", z.size());
  for (double v : z) std::fprintf(out, "%.17g\n", v);
  std::fclose(out);
}

}  // namespace

double LUReference_FirstProximalTerm(const LinearProblem& p) {
  std::vector<double> z(p.n);
  // The start point 0 projected onto [lower, upper]; e.g. bounds [1, 5] give z = 1.
  for (int i = 0; i < p.n; ++i) z[i] = std::min(std::max(0.0, p.lower[i]), p.upper[i]);
  const std::vector<double> f = p.F(z);
  double sum = 0.0;
  for (int i = 0; i < p.n; ++i) {
    // The natural residual: z minus the projection of z - F(z) onto the bounds; it is zero at a
    // solution.
    const double r = z[i] - std::min(std::max(z[i] - f[i], p.lower[i]), p.upper[i]);
    sum += r * r;
  }
  // E.g. a residual norm of 500 gives 5, and one of 2000 is capped at 10.
  return std::min(0.01 * std::sqrt(sum), 10.0);
}

ColumnMatrix LUReference_ShiftedBasis(const LinearProblem& p, double mu) {
  // Works on a copy, so p.M is unchanged.
  ColumnMatrix a = p.M;
  for (int j = 0; j < a.cols; ++j) {
    for (int k = a.start[j]; k < a.start[j + 1]; ++k) {
      // Only stored diagonal entries are shifted; a column with no stored diagonal is left as it
      // is.
      if (a.index[k] == j) a.value[k] += mu;
    }
  }
  return a;
}

ColumnMatrix LUReference_BratuJacobian(int m) {
  // The five-point Laplacian over h^2 is the obstacle problem's M.
  return LUReference_ShiftedBasis(Obstacle(m), -6.0);
}

// A cache hit returns at once, skipping the solve.
std::vector<double> LUReference_Solution(const LinearProblem& p, const std::string& cache_file) {
  std::vector<double> z = ReadSolution(cache_file, p.n);
  if (!z.empty()) return z;
  // Options are created, extended with the solver's entries and defaulted before the solve, and
  // destroyed right after it.
  Options* options = Sarn_CreateOptions();
  Sarn_AddOptions(options);
  Options_Default(options);
  ProblemAdapter adapter(AsNonlinear(p));
  Information info{};
  info.output_mask = OUTPUT_ALL;
  info.factor_given_basis = 1;
  info.start_from_given_basis = 1;
  const int code = Sarn_Solve(adapter.mcp(), &info);
  Options_Destroy(options);
  // Nothing is cached when the solve does not reach a solution, so a later run tries again.
  if (code != TERMINATION_SOLVED) return {};
  z = adapter.Point();
  WriteSolution(cache_file, z);
  return z;
}

ColumnMatrix LUReference_LemkeBasis() {
  // Reads the workspace the pivoting method left, so it must still exist when this is called.
  const LemkeWorkspace* ws = Lemke_GetWorkspace();
  const SparseMatrix_ColumnView a = SparseMatrix_Columns(ws->A);
  const int* basis = IDenseVector_Array(ws->basis);
  ColumnMatrix b;
  b.rows = b.cols = ws->n;
  b.start.push_back(0);
  for (int k = 0; k < ws->n; ++k) {
    // Both the basis entries and the column starts are 1-based; subtracting 1 turns them into
    // 0-based positions into the row and value arrays.
    const int first = a.start[basis[k] - 1] - 1;
    for (int l = first; l < first + a.length[basis[k] - 1]; ++l) {
      b.index.push_back(a.row[l] - 1);
      b.value.push_back(a.value[l]);
    }
    // Closes column k; start ends with nnz, so it has cols + 1 entries.
    b.start.push_back(b.nnz());
  }
  // Rows in increasing order within each column, as the references want.
  std::vector<Triplet> entries;
  for (int j = 0; j < b.cols; ++j) {
    for (int k = b.start[j]; k < b.start[j + 1]; ++k)
      entries.push_back({b.index[k], j, b.value[k]});
  }
  // Rebuilding from triplets yields sorted rows, whatever order the workspace stored them in.
  return ColumnMatrix::FromTriplets(b.rows, b.cols, entries);
}

ColumnMatrix LUReference_PivotingBasis(const LinearProblem& p, const std::vector<double>& z,
                                       int* code) {
  // Resets every option group the method reads, so an earlier benchmark's settings do not leak
  // into this run.
  Options_CommonDefaults();
  Factorization_Defaults();
  Lemke_Defaults();
  PlainLCP plain = FromLinear(p);
  // The method starts from z instead of the problem's own start point.
  plain.start = z;
  LCP_Interface table = PlainLCPInterface(&plain);
  // The interface is installed before LCP_Create, which builds the problem through it.
  LCP_SetInterface(&table);
  LCP* lcp = LCP_Create(plain.n, PlainLCPEntries(plain));
  // A reference of our own keeps the method's workspace, and its basis,
  // after the method returns.
  Lemke_CreateWorkspace(plain.n, PlainLCPEntries(plain));
  Information info{};
  info.output_mask = 0;
  info.factor_given_basis = 1;
  info.start_from_given_basis = 0;
  *code = Lemke_Method(lcp, &info);
  // The basis must be copied out before the workspace is destroyed on the next line.
  const ColumnMatrix b = LUReference_LemkeBasis();
  Lemke_DestroyWorkspace();
  LCP_Destroy(lcp);
  return b;
}

std::int64_t LUReference_Fill(const Factorization* f) {
  // Widened before adding so two large 32-bit lengths cannot overflow the sum.
  return static_cast<std::int64_t>(f->ip[LU_Int::l_length]) + f->ip[LU_Int::u_length];
}

int LUReference_Refactor(Factorization* f, const ColumnMatrix& a) {
  SparseMatrix* A = Bench_LibraryMatrix(a);
  IDenseVector* cols = IDenseVector_Create(a.cols);
  // Fills the column list with every one of a's columns, so the whole matrix is loaded as the
  // basis.
  IDenseVector_Ramp(cols, a.cols, 1, 1);
  // The engine copies what it needs; the library matrix and column list are freed right after.
  const int status = Factorization_Factor(f, A, cols);
  SparseMatrix_Destroy(A);
  IDenseVector_Destroy(cols);
  return status;
}

Factorization* LUReference_EngineFactor(const ColumnMatrix& a, std::int64_t problem_entries,
                                        LUReference_Engine* r) {
  Factorization_Defaults();
  Factorization* f =
      Factorization_Create(a.rows, a.cols, static_cast<std::int32_t>(problem_entries));
  // The fault count is read just before timing, so the difference covers only the first
  // factorization.
  const long faults = PageFaults();
  double t0 = Bench_Now();
  r->singular = LUReference_Refactor(f, a) != BASIS_FACTORED;
  r->factor_first = Bench_Now() - t0;
  r->faults_first = PageFaults() - faults;
  // These statistics are taken right after the first factorization, before the repeat runs below
  // overwrite the engine's state.
  r->pivots = PivotDigest(f);
  r->written = f->lu.front_written;
  // attempts counts the first try too; a factorization that never restarts reports 0.
  r->restarts = f->attempts - 1;
  r->growths = f->growths;
  r->compressions = f->ip[LU_Int::compression_count];
  r->fill = LUReference_Fill(f);
  r->storage = f->lu.storage_length;
  r->factor = 1e30;
  // The repeats reuse the storage the first run sized, so this is the warm figure; their status is
  // not checked.
  for (int run = 0; run < 3; ++run) {
    t0 = Bench_Now();
    LUReference_Refactor(f, a);
    r->factor = std::min(r->factor, Bench_Now() - t0);
  }
  // The dense-column counts are read after the last repeat.
  r->dense1 = f->ip[LU_Int::dense1_columns];
  r->dense2 = f->ip[LU_Int::dense2_columns];
  return f;
}

LUReference_Umfpack LUReference_RunUmfpack(const ColumnMatrix& a, int solves, std::mt19937& rng) {
  LUReference_Umfpack res;
#ifdef SARN_HAVE_UMFPACK
  void *symbolic = nullptr, *numeric = nullptr;
  // The objects may exist even when factoring failed, so they are freed below in every case.
  res.available = UmfpackFactor(a, &symbolic, &numeric, &res);
  // Solves are timed only when a factorization exists to solve with.
  if (res.available) res.solve = UmfpackSolves(a, numeric, solves, rng);
  if (numeric != nullptr) umfpack_di_free_numeric(&numeric);
  if (symbolic != nullptr) umfpack_di_free_symbolic(&symbolic);
#else
  (void)a;
  (void)solves;
  (void)rng;
#endif
  return res;
}

double LUReference_UmfpackSolvePair(const ColumnMatrix& a, int solves, std::mt19937& rng) {
#ifdef SARN_HAVE_UMFPACK
  double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
  umfpack_di_defaults(control);
  control[UMFPACK_IRSTEP] = 0;  // one forward and one backward solve
  void *symbolic = nullptr, *numeric = nullptr;
  double seconds = -1.0;
  if (umfpack_di_symbolic(a.rows, a.cols, a.start.data(), a.index.data(), a.value.data(), &symbolic,
                          control, info) == UMFPACK_OK &&
      umfpack_di_numeric(a.start.data(), a.index.data(), a.value.data(), symbolic, &numeric,
                         control, info) == UMFPACK_OK) {
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    std::vector<double> b(static_cast<size_t>(a.rows)), x(static_cast<size_t>(a.cols));
    std::vector<double> times;
    // Unlike the average in RunUmfpack, a median over solves damps a few slow outliers.
    for (int s = 0; s < solves; ++s) {
      for (double& y : b) y = val(rng);
      const double t0 = Bench_Now();
      umfpack_di_solve(UMFPACK_A, a.start.data(), a.index.data(), a.value.data(), x.data(),
                       b.data(), numeric, control, info);
      times.push_back(Bench_Now() - t0);
    }
    seconds = Median(times);
  }
  if (numeric != nullptr) umfpack_di_free_numeric(&numeric);
  if (symbolic != nullptr) umfpack_di_free_symbolic(&symbolic);
  return seconds;
#else
  (void)a;
  (void)solves;
  (void)rng;
  return -1.0;
#endif
}

double LUReference_RunDgetrf(const ColumnMatrix& a) {
  int n = a.rows, info = 0;
  // Column-major layout, entry (i, j) at j*n + i, as LAPACK expects; entries absent from a stay 0.
  std::vector<double> dense(static_cast<size_t>(n) * n, 0.0);
  for (int j = 0; j < a.cols; ++j) {
    for (int p = a.start[j]; p < a.start[j + 1]; ++p) {
      dense[static_cast<size_t>(j) * n + a.index[p]] = a.value[p];
    }
  }
  std::vector<int> ipiv(n);
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    // dgetrf overwrites its input with the factors, so each run gets a fresh copy; the copy is
    // outside the timed span.
    std::vector<double> work = dense;
    const double t0 = Bench_Now();
    // The returned info is not examined; only the time is reported.
    dgetrf_(&n, &n, work.data(), &n, ipiv.data(), &info);
    best = std::min(best, Bench_Now() - t0);
  }
  return best;
}

void LUReference_PrintEngine(const std::string& name, const ColumnMatrix& a,
                             const LUReference_Engine& e) {
  // n is printed as the column count, since every matrix here is square.
  std::printf("\n%s: n = %d, entries = %d\n", name.c_str(), a.cols, a.nnz());
  if (e.singular) std::printf("  engine : basis judged singular\n");
  std::printf(
      "  engine : first factor %.4f s (storage restarts %d, growths %d, compressions %d, "
      "storage %lld), fill %lld, pivots %016llx\n",
      e.factor_first, e.restarts, e.growths, e.compressions, static_cast<long long>(e.storage),
      static_cast<long long>(e.fill), static_cast<unsigned long long>(e.pivots));
  std::printf(
      "           page faults of the first %ld (files wrote %lld positions); "
      "factor again %.4f s (best of 3), dense1 %d dense2 %d\n",
      e.faults_first, static_cast<long long>(e.written), e.factor, e.dense1, e.dense2);
}

void LUReference_PrintUmfpack(const LUReference_Umfpack& u, const LUReference_Engine& e,
                              double solve_ratio) {
  // Prints only a one-line notice when UMFPACK is missing or failed, so no ratio divides by an
  // unset time.
  if (!u.available) {
    std::printf("  umfpack: not available\n");
    return;
  }
  std::printf(
      "  umfpack: factor %.4f s (best of 3: symbolic %.4f + numeric %.4f; first run "
      "%.4f s), fill %lld, solve %.6f s\n",
      u.Factor(), u.symbolic, u.numeric, u.first, static_cast<long long>(u.fill), u.solve);
  // Ratios above 1 mean the engine took longer; the first-factor ratio is given against both
  // UMFPACK's best and its first run.
  std::printf(
      "  ratios : first factor / umfpack %.2f (/ its first run %.2f), factor again / "
      "umfpack %.2f",
      Ratio(e.factor_first, u.Factor()), Ratio(e.factor_first, u.first),
      Ratio(e.factor, u.Factor()));
  if (solve_ratio >= 0) std::printf(", solve %.2f", solve_ratio);
  std::printf("\n");
}

void LUReference_Compare(const std::string& name, const ColumnMatrix& a,
                         std::int64_t problem_entries, std::mt19937& rng) {
  LUReference_Engine e;
  // Only the recorded statistics are needed, so the factorization is destroyed at once.
  Factorization_Destroy(LUReference_EngineFactor(a, problem_entries, &e));
  LUReference_PrintEngine(name, a, e);
  // Twenty solves are timed, and -1 keeps the solve ratio off the line.
  LUReference_PrintUmfpack(LUReference_RunUmfpack(a, 20, rng), e, -1.0);
  // Flushed so the report appears before the next, possibly long, comparison starts.
  std::fflush(stdout);
}

void LUReference_CompareCrashBasis(const std::string& label, const LinearProblem& p,
                                   std::mt19937& rng) {
  const double mu = LUReference_FirstProximalTerm(p);
  char title[160];
  // snprintf cuts the title to 159 characters if the name is long.
  std::snprintf(title, sizeof title, "%s: %s, mu = %g", label.c_str(), p.name.c_str(), mu);
  // The storage is sized from p.M's entry count, as a solve of p would size it.
  LUReference_Compare(title, LUReference_ShiftedBasis(p, mu), p.M.nnz(), rng);
}

void LUReference_CompareMedians(const std::string& name, const ColumnMatrix& a,
                                std::int64_t problem_entries, int runs) {
  std::printf("\n%s: n = %d, entries = %d\n", name.c_str(), a.cols, a.nnz());
  Factorization_Defaults();
  Factorization* f =
      Factorization_Create(a.rows, a.cols, static_cast<std::int32_t>(problem_entries));
  double t0 = Bench_Now();
  // The engine's first factorization and UMFPACK's first factorization are timed once before the
  // loop, so each cold figure is kept apart from the medians.
  const bool singular = LUReference_Refactor(f, a) != BASIS_FACTORED;
  const double engine_first = Bench_Now() - t0;
  const int growths_first = f->growths;
  const std::int64_t storage_first = f->lu.storage_length;
  std::int64_t umf_fill = 0;
#ifdef SARN_HAVE_UMFPACK
  const double umf_first = UmfpackFactorOnce(a, &umf_fill);
#else
  const double umf_first = -1.0;
#endif
  std::vector<double> engine, umfpack;
  for (int run = 0; run < runs; ++run) {
    t0 = Bench_Now();
    // The engine reuses the factorization object and its storage between rounds, while each
    // UMFPACK round builds and frees its objects from scratch.
    LUReference_Refactor(f, a);
    engine.push_back(Bench_Now() - t0);
#ifdef SARN_HAVE_UMFPACK
    // Each round overwrites umf_fill, so the printed fill is the last round's; a failed round adds
    // -1.
    umfpack.push_back(UmfpackFactorOnce(a, &umf_fill));
#endif
  }
  std::printf("  engine : median %.4f s of %d (first %.4f s), fill %lld, dense1 %d dense2 %d%s\n",
              Median(engine), runs, engine_first, static_cast<long long>(LUReference_Fill(f)),
              f->ip[LU_Int::dense1_columns], f->ip[LU_Int::dense2_columns],
              singular ? ", judged singular" : "");
  std::printf("           first: storage growths %d, storage %lld\n", growths_first,
              static_cast<long long>(storage_first));
  // Without UMFPACK the vector stays empty and umf_first is -1, so this branch is taken.
  if (umf_first < 0.0 || umfpack.empty() || Median(umfpack) < 0.0) {
    std::printf("  umfpack: not available or failed\n");
  } else {
    std::printf("  umfpack: median %.4f s of %d (first %.4f s), fill %lld\n", Median(umfpack), runs,
                umf_first, static_cast<long long>(umf_fill));
    std::printf("  ratio  : engine / umfpack %.2f (medians), %.2f (first)\n",
                Ratio(Median(engine), Median(umfpack)), Ratio(engine_first, umf_first));
  }
  std::fflush(stdout);
  // Destroyed only after the print, which reads its fill and dense-column counts.
  Factorization_Destroy(f);
}
