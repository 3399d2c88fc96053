// Presolve on against presolve off on thousands of small random box LCPs
// with small-integer data (exact ties, rows at their activity bounds,
// duplicate rows, fixed, free, one-sided and boxed variables), each solved
// whole through Sarn_Solve with the presolve's invariant check on:
//  - every point reported solved passes the check against the problem,
//  - the caller's bounds come back bit for bit,
//  - a problem the presolve calls infeasible has no solution (the
//    brute-force enumerator decides),
//  - every problem with a diagonally dominant M (one solution) is solved,
//  - on problems made of independent small row blocks with duplicate rows
//    injected, the presolve never ends a solve as "cannot handle";
//  - on the families of fixtures/PresolveLoss.hpp, whose rows are scaled
//    by 1e-11 to 1e11, no problem with a solution is lost or called
//    infeasible, and every point reported solved passes the check.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RowHarness.hpp"
#include "fixtures/BoxLCP.hpp"
#include "fixtures/PresolveLoss.hpp"
#include "fixtures/ProblemAdapter.hpp"
#include "fixtures/Problems.hpp"
#include "presolve/WholeSolveRig.hpp"
#include "solver/Information.hpp"

namespace {

constexpr double kTolerance = 1e-6;

struct Outcome {
  int code = 0;
  std::vector<double> z, lower, upper;
  bool reduced = false;  // the presolve changed the problem
};

class PresolveDifferentialTest : public WholeSolveRig {
 protected:
  Outcome Solve(const LinearProblem& p, bool presolve) {
    PresolveSwitches on;
    on.presolve = presolve;
    return Solve(p, on, {});
  }

  Outcome Solve(const LinearProblem& p, const PresolveSwitches& with,
                const std::vector<int>& row_types) {
    ProblemAdapter adapter(AsNonlinear(p));
    adapter.AllowPresolve(true, row_types);
    const WholeSolve solve = SolveRecord(&adapter, with);
    Outcome out;
    if (!solve.error.empty()) {
      ADD_FAILURE() << p.name << ": " << solve.error << solve.log;
      return out;
    }
    out.code = solve.code;
    out.z = solve.z;
    const double* lower = DenseVector_Array(MCP_FullLower(adapter.mcp()));
    const double* upper = DenseVector_Array(MCP_FullUpper(adapter.mcp()));
    out.lower.assign(lower, lower + p.n);
    out.upper.assign(upper, upper + p.n);
    out.reduced = PresolveReduced(solve.log);
    return out;
  }
};

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// One problem both ways; counts the solves that presolve lost or won.
struct Tally {
  int solved_on = 0, solved_off = 0, infeasible_on = 0, lost = 0, reduced = 0;
};

void Compare(PresolveDifferentialTest* test, const LinearProblem& p, Tally* tally,
             const Outcome& on, const Outcome& off) {
  (void)test;
  SCOPED_TRACE(p.name);
  EXPECT_TRUE(SameBits(on.lower, p.lower) && SameBits(on.upper, p.upper)) << "bounds not restored";
  if (on.code == TERMINATION_SOLVED) {
    tally->solved_on += 1;
    EXPECT_LE(ComplementarityViolation(p, on.z), kTolerance) << "solved with presolve";
  }
  if (off.code == TERMINATION_SOLVED) {
    tally->solved_off += 1;
    EXPECT_LE(ComplementarityViolation(p, off.z), kTolerance) << "solved without presolve";
  }
  if (on.code == TERMINATION_INFEASIBLE_BOUNDS) {
    tally->infeasible_on += 1;
    const BoxLCPEnumeration e = EnumerateBoxLCP(p);
    EXPECT_NE(e.verdict, BoxLCPVerdict::kSolvable)
        << "presolve called a solvable problem infeasible";
    EXPECT_NE(off.code, TERMINATION_SOLVED) << "presolve called a solved problem infeasible";
  }
  if (off.code == TERMINATION_SOLVED && on.code != TERMINATION_SOLVED) tally->lost += 1;
  if (on.reduced) tally->reduced += 1;
}

TEST_F(PresolveDifferentialTest, RandomBoxLCPsAgreeWithAndWithoutPresolve) {
  constexpr std::uint32_t kProblems = 3000;
  Tally tally;
  for (std::uint32_t seed = 1; seed <= kProblems; ++seed) {
    const LinearProblem p = RandomBoxLCP(seed);
    const Outcome on = Solve(p, true);
    const Outcome off = Solve(p, false);
    Compare(this, p, &tally, on, off);
    if (HasFailure()) break;
  }
  RecordProperty("solved_with_presolve", tally.solved_on);
  RecordProperty("solved_without_presolve", tally.solved_off);
  std::printf(
      "reduced %d; solved with presolve %d, without %d; infeasible by presolve %d; "
      "lost %d\n",
      tally.reduced, tally.solved_on, tally.solved_off, tally.infeasible_on, tally.lost);
  // The problems must exercise the presolve.
  EXPECT_GT(tally.reduced, static_cast<int>(kProblems) / 4);
  EXPECT_GT(tally.infeasible_on, 0);
}

// Convex QPs in optimality form with their rows classed, so that the
// implied and recursive bound rounds run too, in every combination of
// their switches.
TEST_F(PresolveDifferentialTest, ClassedQPsAgreeWithAndWithoutTheBoundRounds) {
  Tally tally;
  int implied = 0;
  for (std::uint32_t seed = 1; seed <= 800; ++seed) {
    const ClassedLCP c = RandomQPKKT(seed);
    const Outcome off = Solve(c.problem, false);
    for (const bool recursive : {true, false}) {
      for (const bool tighten : {false, true}) {
        SCOPED_TRACE(testing::Message() << "recursive " << recursive << " tighten " << tighten);
        PresolveSwitches with;
        with.implied = true;
        with.recursive = recursive;
        with.tighten = tighten;
        const Outcome on = Solve(c.problem, with, c.row_types);
        if (output()->log().find("Implied:") != std::string::npos) implied += 1;
        Compare(this, c.problem, &tally, on, off);
      }
    }
    if (HasFailure()) break;
  }
  std::printf(
      "implied rounds changed %d; solved with presolve %d, without %d; infeasible by "
      "presolve %d; lost %d\n",
      implied, tally.solved_on, tally.solved_off, tally.infeasible_on, tally.lost);
  EXPECT_GT(implied, 0);
}

// Rows classed at random, on random box LCPs and on QPs in optimality
// form: the bound rounds use only the classes the problem's shape bears
// out, so that they never fix a variable wrongly (the solve would end
// unsolved, the residual of the whole problem above the tolerance) nor call
// a solvable problem infeasible (trusting every class, about one such
// problem in forty came out one way or the other).
TEST_F(PresolveDifferentialTest, RandomRowClassesNeverMisleadTheBoundRounds) {
  int implied = 0;
  for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
    std::mt19937 rng(seed);
    ClassedLCP c;
    if (seed % 2 == 0) {
      c = RandomQPKKT(seed);
    } else {
      c.problem = RandomBoxLCP(seed);
      c.row_types.resize(c.problem.n);
    }
    for (int& type : c.row_types) type = static_cast<int>(rng() % 3) - 1;
    SCOPED_TRACE(c.problem.name);
    PresolveSwitches with;
    with.implied = true;
    const Outcome on = Solve(c.problem, with, c.row_types);
    const std::string& log = output()->log();
    if (log.find("Implied:") != std::string::npos) implied += 1;
    EXPECT_EQ(log.find("Residual of the whole problem"), std::string::npos) << log;
    if (on.code == TERMINATION_INFEASIBLE_BOUNDS) {
      EXPECT_NE(EnumerateBoxLCP(c.problem).verdict, BoxLCPVerdict::kSolvable) << log;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(implied, 0);
}

TEST_F(PresolveDifferentialTest, DiagonallyDominantProblemsAreAlwaysSolved) {
  BoxLCPShape shape;
  shape.diagonally_dominant = true;
  for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
    const LinearProblem p = RandomBoxLCP(seed, shape);
    SCOPED_TRACE(p.name);
    for (const bool presolve : {true, false}) {
      const Outcome out = Solve(p, presolve);
      EXPECT_EQ(out.code, TERMINATION_SOLVED) << "presolve " << presolve;
      EXPECT_LE(ComplementarityViolation(p, out.z), kTolerance) << "presolve " << presolve;
      EXPECT_TRUE(SameBits(out.lower, p.lower) && SameBits(out.upper, p.upper));
    }
    if (HasFailure()) break;
  }
}

// Problems made of independent one-, two- and three-row blocks, a coupled
// part and injected duplicate rows: what the row presolve's rules are made
// for.
TEST_F(PresolveDifferentialTest, RowBlockProblemsAgreeWithAndWithoutPresolve) {
  constexpr std::uint32_t kProblems = 1500;
  Tally tally;
  int other = 0;
  for (std::uint32_t seed = 1; seed <= kProblems; ++seed) {
    const LinearProblem p = RandomRowBlockLCP(seed);
    const Outcome on = Solve(p, true);
    const Outcome off = Solve(p, false);
    Compare(this, p, &tally, on, off);
    if (on.code == TERMINATION_OTHER) other += 1;
    EXPECT_NE(on.code, TERMINATION_OTHER) << p.name << "\n" << output()->log();
    if (HasFailure()) break;
  }
  std::printf(
      "row blocks: reduced %d; solved with presolve %d, without %d; infeasible by "
      "presolve %d; lost %d; other error %d\n",
      tally.reduced, tally.solved_on, tally.solved_off, tally.infeasible_on, tally.lost, other);
  EXPECT_EQ(other, 0);
}

// The optimality conditions of the LP min x subject to 3.3 x = 3e8, x >= 1:
// z1 = x in [1, inf) with F1 = 1 - 3.3 z2 (a dual row), z2 the free
// multiplier with F2 = 3.3 z1 - 3e8 (a primal row). Both implied bounds of
// z1 come from row 2 and differ only by the rounding of 3e8 / 3.3; the
// bound rounds must take them for one value, not for bounds that cross.
TEST_F(PresolveDifferentialTest, ImpliedBoundsOfOneRowMeetDespiteRounding) {
  LinearProblem p;
  p.name = "LP 3.3 x = 3e8";
  p.n = 2;
  p.M = ColumnMatrix::FromDense(2, 2, {0.0, -3.3, 3.3, 0.0});
  p.q = {1.0, -3e8};
  p.lower = {1.0, -kInf};
  p.upper = {kInf, kInf};
  for (const bool recursive : {true, false}) {
    SCOPED_TRACE(testing::Message() << "recursive " << recursive);
    PresolveSwitches with;
    with.implied = true;
    with.recursive = recursive;
    const Outcome on = Solve(p, with, {-1, 1});
    EXPECT_EQ(on.code, TERMINATION_SOLVED) << output()->log();
    EXPECT_LE(ComplementarityViolation(p, on.z), kTolerance) << output()->log();
  }
}

// ---------------------------------------------------------------------------
// Rows scaled by 1e-11 to 1e11

class PresolveScaledRowsTest : public WholeSolveRig,
                               public testing::WithParamInterface<LossFamily> {
 protected:
  LossSolve Solve(const LossProblem& p, bool presolve) {
    LossRecord record(p);
    PresolveSwitches with;
    with.presolve = presolve;
    with.implied = p.implied;
    with.recursive = p.recursive;
    with.tighten = p.tighten;
    const WholeSolve solve = SolveRecord(&record.adapter(), with);
    if (presolve && PresolveReduced(solve.log)) reduced_ += 1;
    return LossSolve{solve.code, !solve.error.empty(), solve.z};
  }

  int reduced_ = 0;  // solves with the presolve that it reduced
};

// Problems per family; the counting benchmark bench/PresolveLoss.cpp runs
// the same families at larger counts. The address-checked build, some 15
// times slower here, runs the first tenth: the memory checks need the code
// paths, which a tenth of each family reaches, while the normal builds run
// them all for the rare roundings.
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint32_t kScaledProblems = 800;
#else
constexpr std::uint32_t kScaledProblems = 8000;
#endif

TEST_P(PresolveScaledRowsTest, NoProblemIsLostOrCalledInfeasible) {
  LossTally tally;
  for (std::uint32_t seed = 1; seed <= kScaledProblems; ++seed) {
    const LossProblem p = DrawLossProblem(GetParam(), seed);
    const LossSolve on = Solve(p, true);
    const LossSolve off = Solve(p, false);
    tally.Add(seed, p, on, off);
  }
  std::printf("%s: run %d, reduced by the presolve %d, solved with presolve %d, without %d; %s\n",
              LossFamilyName(GetParam()), tally.run, reduced_, tally.solved_on, tally.solved_off,
              DescribeLosses(tally).c_str());
  EXPECT_EQ(tally.failures(), 0) << DescribeLosses(tally);
  // The family must exercise the presolve, and its known solutions must
  // mostly lie within reach of the arithmetic.
  EXPECT_GT(reduced_, tally.run / 4);
  EXPECT_LT(tally.unresolvable, tally.run / 20);
}

// Problems of the families beyond the seeds the test above runs, each
// once called infeasible by the presolve although it has a solution.
TEST_F(PresolveDifferentialTest, ProblemsOnceCalledInfeasibleAreSolved) {
  struct Case {
    LossFamily family;
    std::uint32_t seed;
    const char* why;
  };
  const Case cases[] = {
      // Two rows of coefficients near 1e-9 whose determinant, near 1e-18,
      // the zero tolerance took for a singular pair: the row presolve fixed
      // a point of a line of solutions that another row then refused.
      {LossFamily::kLCPAllRows, 12063, "two-row block at 1e-9"},
      // A bound implied as 2 - 2.0000000000000004 = 4.4e-16 instead of 0,
      // at which the column was fixed: the row -8.4e-7 z1 >= 0 refused it.
      {LossFamily::kClassedQP, 9002, "implied bound a rounding error from 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const LossProblem p = DrawLossProblem(c.family, c.seed);
    ASSERT_EQ(p.truth, LossTruth::kSolvable);
    LossRecord record(p);
    PresolveSwitches with;
    with.implied = p.implied;
    with.recursive = p.recursive;
    with.tighten = p.tighten;
    const WholeSolve on = SolveRecord(&record.adapter(), with);
    ASSERT_EQ(on.error, "");
    EXPECT_EQ(on.code, TERMINATION_SOLVED) << on.log;
    EXPECT_LE(LossViolation(p, on.z), 1e-5);
  }
}

// The MCP of the all-rows family with seed 6917: the reduced problem (two
// variables forced by row 6) is not solved in some 470 major iterations,
// nor the whole problem from the postsolved point in the 500 of
// major_iteration_limit; from the caller's start the solve without the
// presolve needs 22. Each pass on the whole problem has the allowance of a
// solve of its own: counted over the whole solve, the limit ended the pass
// from the postsolved point and the problem was lost.
TEST_F(PresolveDifferentialTest, EachPassOnTheWholeProblemHasItsOwnIterationAllowance) {
  const LossProblem p = DrawLossProblem(LossFamily::kMCPAllRows, 6917);
  LossRecord record(p);
  const WholeSolve on = SolveRecord(&record.adapter(), PresolveSwitches{});
  ASSERT_EQ(on.error, "");
  EXPECT_EQ(on.code, TERMINATION_SOLVED) << on.log;
  EXPECT_LE(LossViolation(p, on.z), 1e-5);
  EXPECT_NE(on.log.find("The solve starts again from the start point"), std::string::npos);
  const size_t at = on.log.find("Major Iterations. . . . ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(std::stoi(on.log.substr(at + 24)), 500) << on.log;
}

std::string FamilyLabel(const testing::TestParamInfo<LossFamily>& info) {
  switch (info.param) {
    case LossFamily::kLCPOneRow:
      return "LCPOneRow";
    case LossFamily::kMCPOneRow:
      return "MCPOneRow";
    case LossFamily::kLCPAllRows:
      return "LCPAllRows";
    case LossFamily::kMCPAllRows:
      return "MCPAllRows";
    case LossFamily::kClassedQP:
      return "ClassedQP";
    case LossFamily::kEnumerated:
      return "Enumerated";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Families, PresolveScaledRowsTest, testing::ValuesIn(kLossFamilies),
                         FamilyLabel);

}  // namespace
