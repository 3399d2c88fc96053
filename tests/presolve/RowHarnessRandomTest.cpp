// The row presolve harness on random problems built from independent
// one-, two- and three-row blocks plus a coupled part, with duplicate rows
// injected: every reduction must carry each solution of the reduced
// problem back to a solution of the original, an infeasibility must be
// real, and "cannot handle" (status 10) must never come back.
#include <cstdio>
#include <string>
#include <vector>

#include "RowHarness.hpp"

namespace {

class RowHarnessRandomTest : public RowHarness {};

struct RandomTally {
  int problems = 0, changed = 0, fixed = 0, infeasible = 0, cannot = 0, carried = 0;
};

void Count(const LinearProblem& p, const RowRun& run, RandomTally* t) {
  t->problems += 1;
  t->changed += run.levels > 0 ? 1 : 0;
  int fixed_before = 0;
  for (int j = 0; j < p.n; ++j) fixed_before += p.lower[j] == p.upper[j] ? 1 : 0;
  t->fixed += p.n - fixed_before - run.unfixed;
  t->infeasible += run.status == MCP_INFEASIBLE ? 1 : 0;
  t->cannot += run.status == MCP_OTHER_FAILURE ? 1 : 0;
  t->carried += static_cast<int>(run.postsolved.size());
}

TEST_F(RowHarnessRandomTest, RandomBlockProblemsReduceSoundly) {
  constexpr std::uint32_t kProblems = 4000;
  RandomTally tally;
  for (std::uint32_t seed = 1; seed <= kProblems; ++seed) {
    const LinearProblem p = RandomRowBlockLCP(seed);
    RowSettings settings;
    settings.trace_level = static_cast<int>(seed % 4) - 1;
    settings.project_implied = seed % 3 != 0;
    const RowRun run = RunRows(p, settings);
    Count(p, run, &tally);
    EXPECT_TRUE(run.faults.empty()) << p.name << ": " << Describe(run);
    if (HasFailure()) break;
  }
  std::printf(
      "row pass on %d problems: changed %d, variables fixed %d, infeasible %d, "
      "cannot handle %d, reduced solutions carried back %d\n",
      tally.problems, tally.changed, tally.fixed, tally.infeasible, tally.cannot, tally.carried);
  EXPECT_EQ(tally.cannot, 0);
  // The problems must exercise the rules.
  EXPECT_GT(tally.changed, static_cast<int>(kProblems) / 2);
  EXPECT_GT(tally.infeasible, 0);
  EXPECT_GT(tally.carried, 0);
}

// The same problems with each row (and its q) scaled by 0.5, 3, 1e-3,
// 1e3, 1 or 0.1, which keeps every solution. Rounding in a fixed value or
// in a row's constant, a few units in the last place of terms near 1e4,
// exceeds the absolute zero tolerance (1e-12): unless such a cancellation
// counts as 0, a few problems in 30 000 are called infeasible although they
// are solvable (by the one-row rule and by the duplicate-row rule on rows
// 1e6 times each other).
// The address-checked build, about 25 times slower, runs the first tenth:
// the memory checks need the code paths, which a tenth reaches, while the
// normal build runs them all for the rare roundings.
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint32_t kScaledProblems = 3000;
#else
constexpr std::uint32_t kScaledProblems = 30000;
#endif

TEST_F(RowHarnessRandomTest, ScaledRowsReduceSoundly) {
  const double factors[] = {0.5, 3.0, 1e-3, 1e3, 1.0, 0.1};
  int faulty = 0;
  for (std::uint32_t seed = 1; seed <= kScaledProblems; ++seed) {
    LinearProblem p = RandomRowBlockLCP(seed * 104729u + 7, 9);
    std::vector<double> scale(p.n);
    for (int i = 0; i < p.n; ++i) scale[i] = factors[(seed * 31u + i * 7u) % 6];
    for (int j = 0; j < p.n; ++j) {
      for (int k = p.M.start[j]; k < p.M.start[j + 1]; ++k) p.M.value[k] *= scale[p.M.index[k]];
    }
    for (int i = 0; i < p.n; ++i) p.q[i] *= scale[i];
    RowSettings settings;
    settings.trace_level = 0;
    const RowRun run = RunRows(p, settings);
    if (!run.faults.empty() && ++faulty <= 5) ADD_FAILURE() << p.name << ": " << Describe(run);
  }
  EXPECT_EQ(faulty, 0);
}

// The same generator with rows scaled far from unit size: one row, or a
// third of them, by a factor from 1e-11 to 1e11 (times 1, 1.37, 0.3 or
// 7.1). Scaling a row keeps every solution, but the rules see terms of
// every size beside each other. Solutions of what the pass leaves are
// checked with rows above unit scale brought back to it and rows below it
// held to the tolerance as they stand, which is what a solve can promise;
// infeasibility is judged on the problem before the scaling. A rule must
// not lose a solution or call a solvable problem infeasible, at any scale.
// (Rows below unit scale once lost solutions to duplicate rows: a row 1e9
// times the row kept for the solver had its sign turned by the small
// row's residual. Rows scaled by 1e-13, whose coefficients fall within
// the Jacobian tolerance, once had a root fixed while a term counted as
// zero could still move it, and a solvable problem was called infeasible.)
TEST_F(RowHarnessRandomTest, RowsOfEveryScaleReduceSoundly) {
  const double factors[] = {1e-11, 1e-9, 1e-7, 1e-5, 1e-3, 1e3, 1e5, 1e7, 1e9, 1e11};
  const double mantissas[] = {1.0, 1.37, 0.3, 7.1};
#ifdef __SANITIZE_ADDRESS__
  constexpr std::uint32_t kSeeds = 100;
#else
  constexpr std::uint32_t kSeeds = 1000;
#endif
  for (const double factor : factors) {
    int faulty = 0, infeasible = 0;
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
      const LinearProblem base = RandomRowBlockLCP(seed * 7919u + 3, 8);
      std::vector<double> scale(base.n);
      for (int i = 0; i < base.n; ++i) {
        const bool scaled =
            seed % 2 == 0 ? (seed + i) % 3 == 0 : i == static_cast<int>(seed % base.n);
        scale[i] = (scaled ? factor : 1.0) * mantissas[(seed / 2 + i) % 4];
      }
      RowSettings settings;
      settings.trace_level = static_cast<int>(seed % 4) - 1;
      settings.row_scale = scale;
      const RowRun run = RunRows(ScaleRows(base, scale), settings);
      infeasible += run.status == MCP_INFEASIBLE ? 1 : 0;
      if (!run.faults.empty() && ++faulty <= 3) {
        ADD_FAILURE() << base.name << ", rows scaled by " << factor << ": " << Describe(run);
      }
    }
    EXPECT_EQ(faulty, 0) << "factor " << factor;
    EXPECT_GT(infeasible, 0) << "factor " << factor;
  }
}

}  // namespace
