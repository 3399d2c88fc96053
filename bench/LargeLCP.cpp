// Whole solves of large sparse LCPs against one sparse LU factorization of
// their matrix M by UMFPACK, and the iteration counts of the classic
// problems.
//
// Each large problem is solved as lcpgate solves it: an MCP record over
// lcpgate's own callbacks (gateway/lcp/LCPGateway.hpp, compiled into this
// program) on M and q in the host's form (0-based 64-bit column starts and
// rows), so that F = M z + q is evaluated by the plug-in's code and M is
// delivered once per start, as in the plug-in; room for M's entries, start
// z = 0, presolve on with every Jacobian entry constant, default options,
// every output stream on (the streams themselves closed). What the plug-in
// does besides (checking the inputs, the log file, the host's allocator)
// is not timed. In the same run UMFPACK factors M
// (symbolic + numeric, best of three). Per problem: n, entries, solve
// seconds (wall clock and processor), UMFPACK seconds, units = solve /
// UMFPACK, crash steps, pivots of the pivoting method, major iterations,
// restarts, basis factorizations and column updates (counted at the basis
// interface: factor calls and replacements the back-end rebuilt count as
// factorizations, replacements it updated as updates), seconds inside the basis, the solver's
// residual, the largest violation of the solution check recomputed from the problem, and the
// termination code (1 solved).
//
// --classic prints the same counts for every classic problem with a known
// answer: nonlinear ones as mcpgate solves them (no presolve), linear ones
// as above and once more without the presolve; "ok" says whether the status
// is the expected one and the point passes the solution check (1e-6) and,
// where the answer is unique, lies within 1e-5 of it.
//
// --peer runs each selected problem side by side with the primal-dual
// active set peer (ActiveSetPeer.hpp, on CHOLMOD and UMFPACK in this
// process), --runs R times each (default 3), ours and the peer alternating,
// and prints per problem the medians of both times and their ratio ours /
// peer (wall clock, then processor time, which a machine shared with other
// work disturbs less), the solution check of each (recomputed from the
// problem), the peer's iterations and whether it converged, our crash steps, the crash's
// factorizations and updates, and the basis factorizations and updates of
// the pivoting method's phase. Pin the program to one core (taskset -c N).
// --ours prints the same table without running the peer (its columns
// empty), to time our solves alone. bench/lcp_peer.m is the cross-check
// from Octave: lcpgate itself against the peer written on backslash.
//
// --lu compares the LU engine's first factorization of the crash's first
// basis of the obstacle problem (m = 200, or the grid --lu-grid M names)
// with UMFPACK's on the same matrix.
//
// Usage: bench_LargeLCP [p2000 p5000 p10000 p20000 o50 o100 o200 ...] [--classic] [--lu]
//                       [--lu-grid M] [--seed S] [--option "name value" ...]
//                       [--peer] [--ours] [--runs R]
//   pN: the planted monotone box LCP of size N (seed S, default 11);
//   lN: the planted monotone LCP of size N (the same M, bounds 0 and
//       infinity: min(z, M z + q) = 0);
//   oM: the obstacle problem on an M x M grid (n = M^2);
//   qp:DIR/NAME: the optimality conditions of a QP of the Maros-Meszaros
//       collection converted to DIR/NAME.qp by bench/maros/convert.m.
// Any size is accepted. Without a selection it runs every problem listed
// above, then --lu; a selection runs only what it names. Each --option
// line is applied after the defaults of every solve (as an option file
// would be).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ActiveSetPeer.hpp"
#include "BenchCommon.hpp"
#include "GatewaySolve.hpp"
#include "LUReference.hpp"
#include "MarosMeszaros.hpp"
#include "core/Options.hpp"
#include "fixtures/Problems.hpp"
#include "solver/Sarn.hpp"
#include "solver/SarnOptions.hpp"

namespace {

// ---------------------------------------------------------------------------
// One solve.

struct Settings {
  std::vector<std::string> options;  // option lines applied after the defaults
  std::uint32_t seed = 11;
};

Solve SolveLinear(const LinearProblem& p, Options* options, const Settings& settings,
                  bool presolve = true) {
  return GatewaySolve_Linear(p, options, settings.options, presolve);
}

Solve SolveNonlinear(const NonlinearProblem& p, Options* options, const Settings& settings) {
  return GatewaySolve_Nonlinear(p, options, settings.options);
}

// ---------------------------------------------------------------------------
// The large problems.

void PrintLargeHeader() {
  std::printf("%-22s %6s %8s %9s %9s %8s %8s %6s %6s %5s %4s %6s %6s %8s %8s %8s %4s\n", "problem",
              "n", "nnz", "solve s", "cpu s", "umf s", "units", "crash", "pivots", "major", "rst",
              "factor", "update", "basis s", "residual", "viol", "code");
}

void RunLarge(const LinearProblem& p, Options* options, const Settings& settings,
              std::mt19937& rng) {
  const LUReference_Umfpack umf = LUReference_RunUmfpack(p.M, 0, rng);
  const Solve s = SolveLinear(p, options, settings);
  const double units = umf.available ? s.seconds / std::max(umf.Factor(), 1e-9) : NAN;
  std::printf(
      "%-22s %6d %8d %9.3f %9.3f %8.4f %8.1f %6d %6d %5d %4d %6d %6d %8.3f %8.1e %8.1e "
      "%4d\n",
      p.name.c_str(), p.n, p.M.nnz(), s.seconds, s.processor, umf.available ? umf.Factor() : NAN,
      units, s.info.crash_iterations, s.info.minor_iterations, s.info.major_iterations,
      s.info.restarts, s.basis.factorizations, s.basis.updates, s.info.basis_time, s.info.residual,
      ComplementarityViolation(p, s.z), s.code);
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Side by side with the active set peer.

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t k = v.size() / 2;
  return v.size() % 2 == 1 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

// The peer's iteration limit: far more than it takes where it converges.
constexpr int kPeerLimit = 300;

void PrintPeerHeader() {
  std::printf(
      "%-22s %6s %4s %9s %9s %6s %9s %9s %6s %8s %8s %5s %5s %3s %6s %6s %6s %6s %6s "
      "%6s %4s\n",
      "problem", "n", "runs", "ours s", "peer s", "ratio", "ours cpu", "peer cpu", "ratio",
      "our viol", "peer viol", "iters", "chol", "cnv", "crash", "cfact", "cupd", "lfact", "lupd",
      "pivots", "code");
}

void RunPeer(const LinearProblem& p, Options* options, const Settings& settings, int runs,
             bool with_peer) {
  std::vector<double> ours, peer, ours_cpu, peer_cpu;
  Solve s;
  ActiveSetPeer_Result r;
  for (int run = 0; run < runs; ++run) {
    s = SolveLinear(p, options, settings);
    ours.push_back(s.seconds);
    ours_cpu.push_back(s.processor);
    if (!with_peer) continue;
    const double t0 = Bench_Now(), p0 = Bench_ProcessorNow();
    r = ActiveSetPeer_Solve(p, kPeerLimit);
    peer.push_back(Bench_Now() - t0);
    peer_cpu.push_back(Bench_ProcessorNow() - p0);
  }
  if (!with_peer) {
    peer.push_back(NAN);
    peer_cpu.push_back(NAN);
  }
  const double ours_median = Median(ours), peer_median = Median(peer);
  const double ours_cpu_median = Median(ours_cpu), peer_cpu_median = Median(peer_cpu);
  std::printf(
      "%-22s %6d %4d %9.3f %9.3f %6.2f %9.3f %9.3f %6.2f %8.1e %8.1e %5d %5d %3s %6d "
      "%6d %6d %6d %6d %6d %4d\n",
      p.name.c_str(), p.n, runs, ours_median, peer_median,
      ours_median / std::max(peer_median, 1e-9), ours_cpu_median, peer_cpu_median,
      ours_cpu_median / std::max(peer_cpu_median, 1e-9), ComplementarityViolation(p, s.z),
      r.z.empty() ? NAN : ComplementarityViolation(p, r.z), r.iterations, r.cholesky,
      r.converged ? "yes"
      : r.cycled  ? "cyc"
                  : "no",
      s.crash.steps, s.crash.factorizations, s.crash.updates, s.basis.factorizations,
      s.basis.updates, s.info.minor_iterations, s.code);
  std::fflush(stdout);
}

// The planted monotone LCP: M of the planted box LCP (B B' + S + 0.1 I),
// bounds 0 and infinity, a solution with half of its entries at 0 (where
// w = M z + q lies in [0.5, 1.5]) and the others in [0.1, 1.1] (w = 0).
LinearProblem PlantedLCP(int n, std::uint32_t seed) {
  LinearProblem p = PlantedMonotone(n, seed);
  p.name = "planted LCP " + std::to_string(n);
  std::mt19937 rng(seed + 1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> w(n, 0.0);
  for (int i = 0; i < n; ++i) {
    p.lower[i] = 0.0;
    p.upper[i] = kInf;
    const bool at_zero = rng() % 2 == 0;
    p.solution[i] = at_zero ? 0.0 : 0.1 + unit(rng);
    w[i] = at_zero ? 0.5 + unit(rng) : 0.0;
  }
  const std::vector<double> mz = p.M.Multiply(p.solution);
  for (int i = 0; i < n; ++i) p.q[i] = w[i] - mz[i];
  return p;
}

// "p5000" -> planted monotone box LCP n = 5000, "l1000" -> planted LCP
// n = 1000, "o200" -> obstacle m = 200, "qp:DIR/NAME" -> the optimality
// conditions of the converted QP DIR/NAME.qp (bench/MarosMeszaros.hpp);
// false for anything else.
bool ParseProblem(const std::string& arg, const Settings& settings,
                  std::function<LinearProblem()>* make) {
  if (arg.compare(0, 3, "qp:") == 0) {
    const std::string path = arg.substr(3);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    *make = [dir, name] { return Maros_KKT(Maros_Read(dir, name)); };
    return true;
  }
  if (arg.size() < 2 || (arg[0] != 'p' && arg[0] != 'l' && arg[0] != 'o')) return false;
  char* end = nullptr;
  const long size = std::strtol(arg.c_str() + 1, &end, 10);
  // At most a million variables (an obstacle grid side of 1000).
  if (*end != '\0' || size < 1 || size > (arg[0] == 'o' ? 1000 : 1000000)) return false;
  const int k = static_cast<int>(size);
  const std::uint32_t seed = settings.seed;
  if (arg[0] == 'p') {
    *make = [k, seed] { return PlantedMonotone(k, seed); };
  } else if (arg[0] == 'l') {
    *make = [k, seed] { return PlantedLCP(k, seed); };
  } else {
    *make = [k] { return Obstacle(k); };
  }
  return true;
}

// ---------------------------------------------------------------------------
// The classic problems.

struct Classic {
  std::string name;
  bool linear = false;
  bool presolve = true;  // linear problems: through the presolve
  LinearProblem lcp;
  NonlinearProblem mcp;
  std::vector<std::vector<double>> solutions;  // known answers (empty: not unique)
  bool solvable = true;
};

std::vector<Classic> ClassicProblems() {
  std::vector<Classic> list;
  const auto nonlinear = [&list](NonlinearProblem p, const std::string& suffix) {
    Classic c;
    c.name = p.name + suffix;
    c.solutions = p.solutions;
    c.mcp = std::move(p);
    list.push_back(std::move(c));
  };
  // Each linear problem twice: as lcpgate takes it, and without the
  // presolve, which solves some of them alone.
  const auto linear = [&list](const LinearProblem& p) {
    for (bool presolve : {true, false}) {
      Classic c;
      c.name = presolve ? p.name : p.name + " (no presolve)";
      c.linear = true;
      c.presolve = presolve;
      c.solvable = p.solvable;
      if (!p.solution.empty()) c.solutions = {p.solution};
      c.lcp = p;
      list.push_back(std::move(c));
    }
  };
  nonlinear(KojimaShindo(0.0), " (x0 = 0)");
  nonlinear(KojimaShindo(1.0), " (x0 = 1)");
  nonlinear(Josephy(), "");
  nonlinear(NashCournot(), "");
  nonlinear(DomainErrors(), "");
  nonlinear(BroydenTridiagonal(10), "");
  nonlinear(BroydenTridiagonal(1000), "");
  nonlinear(MixedBoxes(), "");
  linear(ConvexQP());
  linear(DegenerateCyclic());
  linear(Exponential(8));
  linear(Exponential(16));
  linear(Obstacle(10));
  linear(Obstacle(100));
  linear(PlantedMonotone(300, 11));
  linear(NoSolution());
  return list;
}

// Largest distance from z to the nearest known solution (0 when none is known).
double Distance(const std::vector<std::vector<double>>& solutions, const std::vector<double>& z) {
  double best = solutions.empty() ? 0.0 : INFINITY;
  for (const std::vector<double>& s : solutions) {
    double worst = 0.0;
    for (size_t i = 0; i < s.size() && i < z.size(); ++i) {
      worst = std::max(worst, std::fabs(s[i] - z[i]));
    }
    best = std::min(best, worst);
  }
  return best;
}

void RunClassic(Options* options, const Settings& settings) {
  std::printf("%-36s %5s %8s %5s %6s %6s %4s %6s %6s %6s %6s %8s %8s %8s %4s %3s\n", "problem", "n",
              "s", "major", "minor", "crash", "rst", "factor", "update", "fevals", "jevals",
              "residual", "viol", "dist", "code", "ok");
  for (const Classic& c : ClassicProblems()) {
    const Solve s = c.linear ? SolveLinear(c.lcp, options, settings, c.presolve)
                             : SolveNonlinear(c.mcp, options, settings);
    const double violation =
        c.linear ? ComplementarityViolation(c.lcp, s.z) : ComplementarityViolation(c.mcp, s.z);
    const double distance = Distance(c.solutions, s.z);
    const bool ok = c.solvable
                        ? s.code == TERMINATION_SOLVED && violation <= 1e-6 && distance <= 1e-5
                        : s.code != TERMINATION_SOLVED;
    std::printf("%-36s %5d %8.3f %5d %6d %6d %4d %6d %6d %6d %6d %8.1e %8.1e %8.1e %4d %3s\n",
                c.name.c_str(), static_cast<int>(s.z.size()), s.seconds, s.info.major_iterations,
                s.info.minor_iterations, s.info.crash_iterations, s.info.restarts,
                s.basis.factorizations, s.basis.updates, s.info.function_evaluations,
                s.info.jacobian_evaluations, s.info.residual, violation, distance, s.code,
                ok ? "yes" : "NO");
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  bool classic = false, lu = false, peer = false, ours_only = false;
  int runs = 3;
  int lu_grid = 200;
  std::vector<std::string> selected;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--classic") {
      classic = true;
    } else if (arg == "--peer") {
      peer = true;
    } else if (arg == "--ours") {
      peer = ours_only = true;
    } else if (arg == "--runs" && k + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++k]));
    } else if (arg == "--lu") {
      lu = true;
    } else if (arg == "--lu-grid" && k + 1 < argc) {
      lu = true;
      lu_grid = std::max(1, std::atoi(argv[++k]));
    } else if (arg == "--seed" && k + 1 < argc) {
      settings.seed = static_cast<std::uint32_t>(std::strtoul(argv[++k], nullptr, 10));
    } else if (arg == "--option" && k + 1 < argc) {
      settings.options.push_back(argv[++k]);
    } else {
      selected.push_back(arg);
    }
  }
  if (selected.empty() && !classic && !lu) {
    selected = {"p2000", "p5000", "p10000", "p20000", "o50", "o100", "o200"};
    lu = true;
  }
  std::vector<std::function<LinearProblem()>> problems;
  for (const std::string& arg : selected) {
    std::function<LinearProblem()> make;
    if (!ParseProblem(arg, settings, &make)) {
      std::fprintf(stderr,
                   "unknown argument %s (pN, lN, oM, qp:DIR/NAME, --classic, --lu, --lu-grid M, "
                   "--seed S, --option \"name value\", --peer, --ours, --runs R)\n",
                   arg.c_str());
      return 1;
    }
    problems.push_back(make);
  }
  Bench_QuietLibrary();
  Options* options = Sarn_CreateOptions();
  Sarn_AddOptions(options);
  std::mt19937 rng(2024);
  try {
    if (!problems.empty() && peer) {
      PrintPeerHeader();
      for (const auto& make : problems) RunPeer(make(), options, settings, runs, !ours_only);
    } else if (!problems.empty()) {
      PrintLargeHeader();
      for (const auto& make : problems) RunLarge(make(), options, settings, rng);
    }
    if (classic) {
      if (!problems.empty()) std::printf("\n");
      RunClassic(options, settings);
    }
    if (lu) {
      Options_Default(options);
      LUReference_CompareCrashBasis("first crash basis", Obstacle(lu_grid), rng);
    }
  } catch (const std::exception& e) {
    // A solver error leaves the library's process state behind: stop here.
    std::fprintf(stderr, "bench_LargeLCP: %s\n", e.what());
    return 1;
  }
  Options_Destroy(options);
  return 0;
}
