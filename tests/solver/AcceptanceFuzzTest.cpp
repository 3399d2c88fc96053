// Fuzz of what a solve may call a solution. Every option of the registry at
// its limits and beyond, and starts at 0, +-1e17, +-1e20, +-Inf and NaN, on
// the classic problems, the problems of the reported faults and small random
// LCPs with and without solutions: every solve ends cleanly (a termination
// code, or a solver error with a message), and every point reported solved
// passes the solution check against the problem (F recomputed here) within
// the convergence tolerance in force, never more than 1e-3. The bounds go
// to the library as IEEE infinities, so that the check and the solve read
// the same problem whatever the option infinity says.
#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "solver/SarnOptions.hpp"
#include "tests/solver/DriverFixture.hpp"
#include "tests/solver/OptionSweep.hpp"

using namespace driver_test;
using option_sweep::TableOption;

namespace {

// The loosest convergence tolerance a solution is checked with.
constexpr double kLoosestTolerance = 1e-3;

// Starts of every variable, after the problem's own start (index -1).
const double kStarts[] = {0.0, 1e17, -1e17, 1e20, -1e20, HUGE_VAL, -HUGE_VAL, NAN};
constexpr int kStartCount = sizeof kStarts / sizeof kStarts[0];

struct FuzzProblem {
  NonlinearProblem problem;
  bool presolve;  // the Jacobian is constant and the presolve may run
};

LinearProblem Lcp(const char* name, int n, std::vector<double> dense, std::vector<double> q,
                  std::vector<double> lower, std::vector<double> upper) {
  LinearProblem p;
  p.name = name;
  p.n = n;
  p.M = ColumnMatrix::FromDense(n, n, dense);
  p.q = std::move(q);
  p.lower = std::move(lower);
  p.upper = std::move(upper);
  return p;
}

// A random LCP of n variables with a row that no point can satisfy: F_r is
// a constant below 0 while z_r has no finite upper bound, or above 0 while
// it has no finite lower bound.
LinearProblem Unsolvable(int n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> dense(n * n), q(n), lower(n), upper(n);
  for (double& a : dense) a = unit(rng);
  for (int i = 0; i < n; ++i) {
    q[i] = unit(rng);
    const int kind = static_cast<int>(rng() % 3);  // [0, inf), [-1, 1], free
    lower[i] = kind == 0 ? 0.0 : kind == 1 ? -1.0 : -kInf;
    upper[i] = kind == 1 ? 1.0 : kInf;
  }
  const int r = static_cast<int>(rng() % n);
  for (int j = 0; j < n; ++j) dense[r * n + j] = 0.0;
  const bool below = rng() % 2 == 0;
  q[r] = below ? -0.5 - std::fabs(unit(rng)) : 0.5 + std::fabs(unit(rng));
  lower[r] = below ? unit(rng) : -kInf;
  upper[r] = below ? kInf : unit(rng);
  LinearProblem p = Lcp("random without a solution", n, dense, q, lower, upper);
  p.name += " " + std::to_string(seed);
  p.solvable = false;
  return p;
}

// Bounds at or beyond 1e20 become IEEE infinities.
NonlinearProblem WithIeeeBounds(NonlinearProblem p) {
  for (double& l : p.lower) l = l <= -kInf ? -HUGE_VAL : l;
  for (double& u : p.upper) u = u >= kInf ? HUGE_VAL : u;
  return p;
}

std::vector<FuzzProblem> Problems() {
  std::vector<FuzzProblem> all = {{KojimaShindo(0.0), false}, {Josephy(), false},
                                  {NashCournot(), false},     {DomainErrors(), false},
                                  {MixedBoxes(), false},      {BroydenTridiagonal(5), false}};
  std::vector<LinearProblem> linear = {
      ConvexQP(),
      DegenerateCyclic(),
      Exponential(4),
      Obstacle(3),
      NoSolution(),
      // F = -1.5 whatever z: no solution on [0, inf).
      Lcp("constant row", 1, {0.0}, {-1.5}, {0.0}, {kInf}),
      // Solved at (1, 1) only.
      Lcp("rotation", 2, {0.0, 1.0, -1.0, 0.0}, {-1.0, 1.0}, {0.0, 0.0}, {kInf, kInf}),
      // Solved at (1, 1, 0.25) only.
      Lcp("unit box", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {-2.0, -2.0, -0.25}, {0, 0, 0}, {1, 1, 1}),
  };
  for (std::uint32_t seed : {3u, 5u, 8u}) linear.push_back(PlantedMonotone(5, seed));
  for (std::uint32_t seed : {1u, 2u, 4u}) linear.push_back(Unsolvable(4, seed));
  for (const LinearProblem& p : linear) {
    all.push_back({AsNonlinear(p), false});
    all.push_back({AsNonlinear(p), true});
    all.back().problem.name += ", presolve allowed";
  }
  for (FuzzProblem& p : all) p.problem = WithIeeeBounds(std::move(p.problem));
  return all;
}

// One option at one value: a text for the value setters, or a keyword code.
struct Setting {
  const TableOption* option;
  std::string text;
  int code;
};

// The values of an option at its limits and beyond.
std::vector<Setting> SettingsOf(const TableOption& option) {
  const OptionRow& row = *option.row;
  std::vector<std::string> texts;
  if (row.type == OPTION_BOOLEAN) {
    texts = {"0", "1"};
  } else if (row.type == OPTION_INTEGER) {
    texts = {std::to_string(INT_MIN), "-1", "0", "1", "2", std::to_string(INT_MAX)};
  } else if (row.type == OPTION_DOUBLE) {
    texts = {"-inf", "-1", "0", "1e-300", "1e-3", "1", "10", "1e300", "inf"};
  }
  if (row.type == OPTION_INTEGER || row.type == OPTION_DOUBLE) {
    for (double limit : {row.lower, row.upper}) {
      if (std::isfinite(limit)) texts.push_back(std::to_string(limit));
    }
  }
  std::vector<Setting> settings;
  for (const std::string& text : texts) settings.push_back({&option, text, 0});
  if (row.type >= OPTION_FIRST_ENUMERATION) {
    for (int code = 0; code <= static_cast<int>(row.upper); ++code) {
      settings.push_back({&option, "", code});
    }
  }
  return settings;
}

class AcceptanceFuzzTest : public DriverTest {
 protected:
  // Applies the setting; false when the option refuses the value.
  bool Apply(const Setting& s) {
    const TableOption& o = *s.option;
    switch (o.row->type) {
      case OPTION_BOOLEAN:
        return Options_SetBooleanValue(options(), o.group, s.text.c_str(), o.index) ==
               OPTIONS_STORED;
      case OPTION_INTEGER:
        return Options_SetIntValue(options(), o.group, s.text.c_str(), o.index) == OPTIONS_STORED;
      case OPTION_DOUBLE:
        return Options_SetDoubleValue(options(), o.group, s.text.c_str(), o.index) ==
               OPTIONS_STORED;
      default:
        return Options_SetOther(options(), o.name.c_str(), s.code) == OPTIONS_STORED;
    }
  }

  // Solves p from start k (every variable at kStarts[k], or the problem's
  // own start for -1) with the options at their defaults and then
  // configured (a solve may switch options off for the solves after it),
  // and checks the outcome; false once the test has failed.
  template <class Configure>
  bool SolveAndCheck(const FuzzProblem& p, int k, const Configure& configure, int* solved) {
    Options_Default(options());
    if (!configure()) return !HasFailure();
    NonlinearProblem problem = p.problem;
    if (k >= 0) std::fill(problem.start.begin(), problem.start.end(), kStarts[k]);
    SCOPED_TRACE(problem.name + " from " + (k >= 0 ? std::to_string(kStarts[k]) : "its start"));
    const double tolerance = std::max(
        1e-6, std::min(kLoosestTolerance, Options_CommonDouble(COMMON_CONVERGENCE_TOLERANCE)));
    ProblemAdapter adapter(problem);
    if (p.presolve) adapter.AllowPresolve(true);
    Information info{};
    try {
      if (Solve(adapter, &info) == TERMINATION_SOLVED) {
        *solved += 1;
        EXPECT_LE(ComplementarityViolation(problem, adapter.Point()), tolerance)
            << "reported solved at a point that is no solution\n"
            << output()->status().substr(0, 4000);
      }
    } catch (const SolverErrorException& e) {
      EXPECT_STRNE(e.what(), "");
    }
    output()->Clear();
    Options_Default(options());
    EXPECT_EQ(Sarn_GetWorkspace(), nullptr);
    return !HasFailure();
  }
};

// Every start on every problem under the defaults and under the settings
// the reported faults named.
TEST_F(AcceptanceFuzzTest, EveryStartOnEveryProblem) {
  const std::vector<FuzzProblem> problems = Problems();
  const std::vector<std::vector<const char*>> settings = {
      {},
      {"merit_function normal"},
      {"presolve no"},
      {"presolve_zero_tolerance 1"},
      {"presolve_jacobian_tolerance 10"},
      {"infinity 1"},
      {"crash_method none", "crash_perturb no"},
  };
  int solved = 0;
  for (const auto& lines : settings) {
    std::string label = "defaults";
    for (const char* line : lines) label += std::string(", ") + line;
    SCOPED_TRACE(label);
    const auto configure = [&] {
      for (const char* line : lines) Set(line);
      return true;
    };
    for (const FuzzProblem& p : problems) {
      for (int k = -1; k < kStartCount; ++k) {
        if (!SolveAndCheck(p, k, configure, &solved)) return;
      }
    }
  }
  EXPECT_GT(solved, 0);
}

// Every option at each of its values, on kProblemsPerSetting of the
// problems in turn, each from one of the starts in turn: over the values of
// one option every problem comes up.
TEST_F(AcceptanceFuzzTest, EveryOptionAtItsLimitsAndBeyond) {
  constexpr int kProblemsPerSetting = 8;
  const std::vector<FuzzProblem> problems = Problems();
  const std::vector<TableOption> all = option_sweep::AllOptions(options());
  std::size_t problem_turn = 0;
  int start_turn = 0;
  int solved = 0;
  for (const TableOption& option : all) {
    for (const Setting& setting : SettingsOf(option)) {
      const auto configure = [&] { return Apply(setting); };
      if (!configure()) continue;
      SCOPED_TRACE(option.name + " " +
                   (setting.text.empty() ? std::to_string(setting.code) : setting.text));
      for (int k = 0; k < kProblemsPerSetting; ++k) {
        const FuzzProblem& p = problems[problem_turn++ % problems.size()];
        const int start = start_turn++ % (kStartCount + 1) - 1;
        if (!SolveAndCheck(p, start, configure, &solved)) return;
      }
    }
  }
  EXPECT_GT(solved, 0);
}

}  // namespace
