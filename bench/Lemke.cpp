// Benchmark of the pivoting method: pivots per second on large LCPs, and
// the share of each pivot spent in the basis factorization (its column
// replacement and solves) against the method's own work.
//
//   bench_Lemke [n_planted] [m_obstacle] [dense|sparse] [rule|all]
//   bench_Lemke qp:DIR/NAME ... [--changes K] [--seed S] [--solves N]
//
// (a size of 0 skips that problem; the defaults are 10000 and 100; the rule
// is textbook, devex, expand (the default) or adaptive, or all four in turn)
// Prints, per problem, start and rule: the result code, pivots, the
// variables strictly between their bounds at the solution (each entered the
// basis at least once from a slack start), seconds, pivots per second, the
// seconds inside the basis back-end, the ratio of the whole pivot to the
// basis work, and the largest violation of the solution check. The problems
// come from the test fixtures.
//
// qp:DIR/NAME: the optimality conditions of the Maros-Meszaros QP
// DIR/NAME.qp (bench/MarosMeszaros.hpp) as one linear subproblem of a
// Newton method near the solution: from the solution z (DIR/NAME.sol,
// computed by the library and written there when missing) a point z' is
// planted that differs from it in the active set of K variables with a
// finite bound (chosen with seed S; K = 1000 and S = 7 by default): a
// variable strictly between its bounds moves to one of them (F' there
// pushes it onto the bound), one at a bound moves inside (F' = 0 there),
// and q' makes z' a solution of M z + q' (F' = F(z) elsewhere). The method
// starts at z with the basis it constructs there and pivots to a solution
// of the moved problem. Printed: the pivots, the time per pivot and its
// parts (the column replacements that updated the factors, the solves
// with the basis and its transpose, the factorizations from scratch, the
// ratio test, and the rest), each per pivot, beside the time of one pair
// of triangular solves (forward and backward) with UMFPACK's factors of the
// basis the method ends with (median of N = 50 solves), and the ratio of the
// time per pivot to it. The ratio test is timed at every replacement on the
// method's data as they are then (its cost does not depend on the values),
// and that extra test is taken out of the totals. Pin the program to one
// core (taskset -c K) and run it with OPENBLAS_NUM_THREADS=1 (UMFPACK's
// dense kernels would otherwise start threads that share that core).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchCommon.hpp"
#include "LUReference.hpp"
#include "MarosMeszaros.hpp"
#include "core/Options.hpp"
#include "core/Timer.hpp"
#include "core/Workspace.hpp"
#include "factorization/Basis.hpp"
#include "factorization/DenseBasis.hpp"
#include "factorization/FactorizationOptions.hpp"
#include "factorization/WorkspaceBasis.hpp"
#include "fixtures/PlainLCP.hpp"
#include "fixtures/Problems.hpp"
#include "problems/LCP.hpp"
#include "solver/Information.hpp"
#include "solver/Lemke.hpp"
#include "solver/LemkeOptions.hpp"

namespace {

// --- a timer with nanosecond resolution, so that the basis time of each
// replacement and solve is measured, not rounded to milliseconds ---------------

double* Started(void* handle) { return static_cast<double*>(handle); }
void* FineCreate(void*) { return new double(Bench_Now()); }
void FineDestroy(void*, void* handle) { delete Started(handle); }
void FineStart(void*, void* handle) { *Started(handle) = Bench_Now(); }
double FineQuery(void*, void* handle) { return Bench_Now() - *Started(handle); }
Timer_Interface fine_timer{nullptr, FineCreate, FineDestroy, FineStart, FineQuery};

// Variables strictly between their bounds.
int Inside(const PlainLCP& p, const std::vector<double>& z) {
  int count = 0;
  for (int i = 0; i < p.n && i < static_cast<int>(z.size()); ++i) {
    if (z[i] > p.lower[i] && z[i] < p.upper[i]) ++count;
  }
  return count;
}

void Measure(PlainLCP& p, const char* start_name, int factor_given, bool dense, int rule) {
  Options_CommonDefaults();
  Factorization_Defaults();
  Lemke_Defaults();
  Lemke_OptionTable[LEMKE_PIVOT_TYPE].int_value = rule;
  if (dense) Basis_SetInterface(DenseBasis_Interface());
  Options_CommonTable[COMMON_MINOR_ITERATION_LIMIT].int_value = 100000000;
  Lemke_OptionTable[LEMKE_MAXIMUM_ITERATION_LIMIT].int_value = 100000000;

  p.result.clear();
  LCP_Interface table = PlainLCPInterface(&p);
  LCP_SetInterface(&table);
  LCP* lcp = LCP_Create(p.n, PlainLCPEntries(p));
  // Hold the scratch pool so that its basis (and its clock) outlives the solve.
  Workspace_Create(p.n, PlainLCPEntries(p));
  Basis* basis = Workspace_Basis();
  const double basis_before = Basis_Seconds(basis);

  Information info{};
  info.output_mask = 0;
  info.factor_given_basis = factor_given;
  info.start_from_given_basis = 0;
  const double begin = Bench_Now();
  const int code = Lemke_Method(lcp, &info);
  const double seconds = Bench_Now() - begin;
  const double basis_seconds = Basis_Seconds(basis) - basis_before;
  const int pivots = info.major_iterations;

  std::printf(
      "%-24s %-9s %-8s %-6s code %d  pivots %7d  inside %7d  %8.3f s  %9.0f pivots/s  "
      "basis %8.3f s  pivot/basis %5.2f  violation %.1e\n",
      p.name.c_str(), start_name, Lemke_PivotTypeKeywords[rule], dense ? "dense" : "sparse", code,
      pivots, Inside(p, p.result), seconds, pivots / seconds, basis_seconds,
      seconds / basis_seconds, Violation(p, p.result));
  std::fflush(stdout);
  Workspace_Destroy();
  LCP_Destroy(lcp);
}

// --- the parts of a pivot, timed between the method and the back-end -------

struct Parts {
  double update = 0, solves = 0, factor = 0, ratio = 0;
  int updates = 0, factorizations = 0, ratio_tests = 0;
};

Parts parts;
Basis_Interface timed_table;
const Basis_Interface* timed_backend = nullptr;

int TimedFactor(void* handle, SparseMatrix* A, IDenseVector* cols) {
  const double t0 = Bench_Now();
  const int status = timed_backend->factor(handle, A, cols);
  parts.factor += Bench_Now() - t0;
  ++parts.factorizations;
  return status;
}

// The ratio test of the pivot being made, once more on the method's data
// as they stand (lexicographic ties off: those would solve with the basis).
void TimeRatioTest() {
  LemkeWorkspace* ws = Lemke_GetWorkspace();
  if (ws == nullptr) return;
  LemkePivot copy = ws->pivot;
  const std::int32_t lexicographic = ws->rule.lexicographic;
  ws->rule.lexicographic = 0;
  const double t0 = Bench_Now();
  Lemke_RatioTest(ws, &copy);
  parts.ratio += Bench_Now() - t0;
  ++parts.ratio_tests;
  ws->rule.lexicographic = lexicographic;
}

int TimedReplace(void* handle, SparseMatrix* A, IDenseVector* cols, std::int32_t k) {
  TimeRatioTest();
  const double t0 = Bench_Now();
  const int status = timed_backend->replace(handle, A, cols, k);
  const double seconds = Bench_Now() - t0;
  if (status == BASIS_UPDATED) {
    parts.update += seconds;
    ++parts.updates;
  } else {
    parts.factor += seconds;
    ++parts.factorizations;
  }
  return status;
}

int TimedSolve(void* handle, DenseVector* x, DenseVector* b) {
  const double t0 = Bench_Now();
  const int status = timed_backend->solve(handle, x, b);
  parts.solves += Bench_Now() - t0;
  return status;
}

int TimedSolveT(void* handle, DenseVector* x, DenseVector* b) {
  const double t0 = Bench_Now();
  const int status = timed_backend->solveT(handle, x, b);
  parts.solves += Bench_Now() - t0;
  return status;
}

// Puts the timed table in front of the current back-end; bases created
// from now on are timed.
void TimeBasisWork() {
  const Basis_Interface* current = Basis_GetInterface();
  if (current != &timed_table) {
    timed_backend = current;
    timed_table = *current;
    timed_table.factor = TimedFactor;
    timed_table.replace = TimedReplace;
    timed_table.solve = TimedSolve;
    timed_table.solveT = TimedSolveT;
    Basis_SetInterface(&timed_table);
  }
  parts = Parts{};
}

struct QPSettings {
  int changes = 1000;
  std::uint32_t seed = 7;
  int solves = 50;
};

// q' of a point planted near the solution z of p: `changes` variables
// with a finite bound change their place in the active set (see the head
// of this file).
std::vector<double> PlantedQ(const LinearProblem& p, const std::vector<double>& z,
                             const QPSettings& settings) {
  std::vector<double> w = p.F(z), planted = z;
  std::vector<int> bounded;
  for (int i = 0; i < p.n; ++i) {
    if (p.lower[i] > -kInf || p.upper[i] < kInf) bounded.push_back(i);
  }
  std::mt19937 rng(settings.seed);
  std::shuffle(bounded.begin(), bounded.end(), rng);
  const int changes = std::min<int>(settings.changes, static_cast<int>(bounded.size()));
  for (int t = 0; t < changes; ++t) {
    const int i = bounded[t];
    const double l = p.lower[i], u = p.upper[i];
    const double step = 0.1 * (1.0 + std::fabs(z[i]));
    const bool at_lower = l > -kInf && z[i] <= l, at_upper = u < kInf && z[i] >= u;
    if (at_lower || at_upper) {
      planted[i] = at_lower ? std::min(l + step, 0.5 * (l + u)) : std::max(u - step, 0.5 * (l + u));
      w[i] = 0.0;
    } else {
      planted[i] = l > -kInf ? l : u;
      w[i] = (l > -kInf ? 1.0 : -1.0) * step;
    }
  }
  const std::vector<double> mz = p.M.Multiply(planted);
  std::vector<double> q(static_cast<size_t>(p.n));
  for (int i = 0; i < p.n; ++i) q[i] = w[i] - mz[i];
  return q;
}

// One linear subproblem near the solution of the QP's optimality
// conditions, its pivots timed by parts.
void MeasureQP(const std::string& path, const QPSettings& settings) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const LinearProblem kkt = Maros_KKT(Maros_Read(dir, name));
  const std::vector<double> solution = LUReference_Solution(kkt, dir + "/" + name + ".sol");
  if (solution.empty()) {
    std::printf("%s: no solution\n", name.c_str());
    return;
  }
  Options_CommonDefaults();
  Factorization_Defaults();
  Lemke_Defaults();
  Options_CommonTable[COMMON_MINOR_ITERATION_LIMIT].int_value = 100000000;
  Lemke_OptionTable[LEMKE_MAXIMUM_ITERATION_LIMIT].int_value = 100000000;

  PlainLCP p = FromLinear(kkt);
  p.q = PlantedQ(kkt, solution, settings);
  p.start = solution;
  LCP_Interface table = PlainLCPInterface(&p);
  LCP_SetInterface(&table);
  LCP* lcp = LCP_Create(p.n, PlainLCPEntries(p));
  TimeBasisWork();
  Workspace_Create(p.n, PlainLCPEntries(p));
  // A reference of our own keeps the method's basis after it returns.
  Lemke_CreateWorkspace(p.n, PlainLCPEntries(p));

  Information info{};
  info.output_mask = 0;
  info.factor_given_basis = 1;
  info.start_from_given_basis = 0;
  const double begin = Bench_Now();
  const int code = Lemke_Method(lcp, &info);
  const double seconds = Bench_Now() - begin - parts.ratio;  // the extra tests out
  const double pivots = std::max(info.major_iterations, 1);
  const double other = seconds - parts.update - parts.solves - parts.factor - parts.ratio;
  const ColumnMatrix basis = LUReference_LemkeBasis();
  Lemke_DestroyWorkspace();
  Workspace_Destroy();
  LCP_Destroy(lcp);

  std::mt19937 solve_rng(settings.seed);
  const double pair = LUReference_UmfpackSolvePair(basis, settings.solves, solve_rng);
  const double ms = 1e3 / pivots;
  std::printf(
      "%-10s n %6d code %d pivots %6d  %8.3f s  per pivot %8.3f ms: update %7.3f "
      "solves %7.3f factor %7.3f (%d) ratio %7.3f other %7.3f ms  umfpack pair %7.3f ms  "
      "pivot / pair %6.2f  violation %.1e\n",
      name.c_str(), p.n, code, info.major_iterations, seconds, seconds * ms, parts.update * ms,
      parts.solves * ms, parts.factor * ms, parts.factorizations, parts.ratio * ms, other * ms,
      pair * 1e3, seconds / pivots / pair, Violation(p, p.result));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> qps;
  QPSettings settings;
  std::vector<char*> positional = {argv[0]};
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg.compare(0, 3, "qp:") == 0) {
      qps.push_back(arg.substr(3));
    } else if (arg == "--changes" && k + 1 < argc) {
      settings.changes = std::max(0, std::atoi(argv[++k]));
    } else if (arg == "--seed" && k + 1 < argc) {
      settings.seed = static_cast<std::uint32_t>(std::strtoul(argv[++k], nullptr, 10));
    } else if (arg == "--solves" && k + 1 < argc) {
      settings.solves = std::max(1, std::atoi(argv[++k]));
    } else {
      positional.push_back(argv[k]);
    }
  }
  if (!qps.empty()) {
    Bench_QuietLibrary();
    Timer_SetInterface(&fine_timer);
    for (const std::string& path : qps) MeasureQP(path, settings);
    return 0;
  }
  argc = static_cast<int>(positional.size());
  argv = positional.data();
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int m = argc > 2 ? std::atoi(argv[2]) : 100;
  const bool dense = argc > 3 && std::strcmp(argv[3], "dense") == 0;
  std::vector<int> rules = {PIVOT_TYPE_EXPAND};
  if (argc > 4) {
    int rule = 0;
    if (std::strcmp(argv[4], "all") == 0) {
      rules = {PIVOT_TYPE_TEXTBOOK, PIVOT_TYPE_DEVEX, PIVOT_TYPE_EXPAND, PIVOT_TYPE_ADAPTIVE};
    } else if (Lemke_ParsePivotType(argv[4], &rule) == 1) {
      rules = {rule};
    } else {
      std::fprintf(stderr, "unknown pivot rule %s\n", argv[4]);
      return 1;
    }
  }
  Timer_SetInterface(&fine_timer);
  for (int rule : rules) {
    if (n > 0) {
      PlainLCP planted = FromLinear(PlantedMonotone(n, 11));
      Measure(planted, "slack", 0, dense, rule);
      Measure(planted, "residual", 1, dense, rule);
    }
    if (m > 0) {
      PlainLCP obstacle = FromLinear(Obstacle(m));
      Measure(obstacle, "slack", 0, dense, rule);
      Measure(obstacle, "residual", 1, dense, rule);
    }
  }
  return 0;
}
