// The whole problem after a presolve: a solve whose presolve changed the
// problem is reported solved only when the point it delivers solves the
// caller's problem, and one that misses goes on from that point on the
// whole problem without the presolve.
#include <string>
#include <vector>

#include "tests/solver/DriverFixture.hpp"

using namespace driver_test;

namespace {

LinearProblem Linear(const char* name, int n, std::vector<Triplet> entries, std::vector<double> q,
                     std::vector<double> lower, std::vector<double> upper) {
  LinearProblem p;
  p.name = name;
  p.n = n;
  p.M = ColumnMatrix::FromTriplets(n, n, std::move(entries));
  p.q = std::move(q);
  p.lower = std::move(lower);
  p.upper = std::move(upper);
  return p;
}

// The presolve takes the entry 1e-13 for zero and fixes z1 = 1 where the
// solution has z1 = 1 - 1e-4 (z3 = 1e9): it fixes every variable, and the
// point it delivers misses by 1e-4.
LinearProblem TinyEntry() {
  return Linear(
      "tiny entry", 4, {{0, 0, 1.0}, {0, 2, 1e-13}, {1, 1, 1.0}, {2, 2, 1.0}, {3, 3, 1.0}},
      {-1.0, -1.0, -1e9, -2.0}, std::vector<double>(4, -kInf), std::vector<double>(4, kInf));
}

// A monotone LCP with entries near 1e-7: after the crash the reduced
// problem's Fischer-Burmeister residual (7.1e-7) meets the tolerance where
// its natural residual does not, and the postsolved point missed it on the
// whole problem (1.05e-6).
LinearProblem Borderline() {
  return Linear("borderline postsolve", 9,
                {{0, 0, 4.105126559734345e-09},   {4, 0, 5.7432037591934201e-08},
                 {1, 1, 3.797323107719422e-09},   {7, 1, -6.4578908681869499e-08},
                 {2, 2, 3.6388150223066766e-07},  {4, 2, 1.2120993965983206e-08},
                 {5, 2, -4.9912378191947935e-08}, {7, 2, 1.5407754484610264e-07},
                 {8, 2, -2.1348808999890992e-07}, {3, 3, 8.2344124220966629e-09},
                 {4, 3, 1.3731653690338133e-07},  {6, 3, -1.0525379992960993e-08},
                 {8, 3, 6.1563844657270822e-10},  {0, 4, -5.7432037591934201e-08},
                 {2, 4, 1.2120993965983206e-08},  {3, 4, -1.3731653690338133e-07},
                 {4, 4, 4.5225636273832551e-09},  {5, 4, 8.7431055307388308e-08},
                 {7, 4, 1.2248107615220328e-10},  {8, 4, 1.9950792643539596e-07},
                 {2, 5, 4.9912378191947935e-08},  {4, 5, -8.7431055307388308e-08},
                 {5, 5, 4.1954559087753294e-09},  {8, 5, 9.9923980236053467e-08},
                 {3, 6, -1.0525379992960993e-08}, {6, 6, 4.874032410176839e-08},
                 {7, 6, 7.4286466201651536e-08},  {1, 7, 6.4578908681869499e-08},
                 {2, 7, -1.4684885438485436e-07}, {4, 7, 1.2248107615220328e-10},
                 {6, 7, 7.4286466201651536e-08},  {7, 7, 2.1511826625090386e-07},
                 {8, 7, -2.1572695343408554e-09}, {2, 8, -2.1348808999890992e-07},
                 {3, 8, 6.1563844657270822e-10},  {4, 8, -2.1397707608230423e-07},
                 {5, 8, -9.9923980236053467e-08}, {7, 8, -2.1572695343408554e-09},
                 {8, 8, 3.6318222971376315e-07}},
                {-5.0039469509226881e-07, 6.2902779820031095e-08, 1.2012037142080416e-06,
                 1.8270000125430295e-06, 2.7232963889301449e-06, -1.7015595721888166e-06,
                 -1.1696943082103692e-06, 9.0468337670872776e-07, -3.7490744845303469e-07},
                {-kInf, 0.0, -kInf, 0.0, 0.0, 0.0, -kInf, -kInf, -kInf},
                {1.0, kInf, kInf, 4.0847405791282654, kInf, kInf, kInf, kInf, kInf});
}

}  // namespace

// F1 = 1e3 z1 - 1e12 and F2 = z2 - 1 on free variables: the presolve fixes
// both, and at z1 = 1e9 the terms of F1 are 1e12, whose rounding exceeds
// the tolerance many times.
LinearProblem NoisyRemovedRow() {
  return Linear("noisy removed row", 2, {{0, 0, 1e3}, {1, 1, 1.0}}, {-1e12, -1.0}, {-kInf, -kInf},
                {kInf, kInf});
}

// The presolve solves this LCP at a point far out on its line of
// solutions (z6 = -4.4e7, z8 = -7.5e7 in row 6, 384 z6 - 224 z8 =
// 2752512), where rounding in F6 exceeds the tolerance: the pass from that
// point cannot confirm it, and the one from the start finds the solution
// near z6 = 7168, z8 = 0 that the solve without the presolve finds.
LinearProblem FarOutOnALine() {
  return Linear("far out on a line of solutions", 8,
                {{0, 0, 1792.0},
                 {2, 0, -64.0},
                 {0, 2, -96.0},
                 {1, 2, 0.01953125},
                 {2, 2, -0.0625},
                 {4, 3, 3072.0},
                 {3, 4, 0.875},
                 {5, 5, 384.0},
                 {6, 5, 0.00390625},
                 {7, 5, -0.03125},
                 {6, 6, -10.0},
                 {7, 6, -1792.0},
                 {5, 7, -224.0}},
                {-266.1875, 3.814697265625e-05, 9.4998779296875, -669.375, 9216.0, -2752512.0,
                 -7708.0, -1376032.0},
                {0.109375, -14.0, -kInf, -3.0, -3.0, -kInf, -kInf, -kInf},
                {kInf, kInf, kInf, 5.0, kInf, kInf, 0.0, kInf});
}

class WholeProblemTest : public DriverTest {
 protected:
  struct Run {
    int code = 0;
    Information info{};
    std::vector<double> z;
    std::string log;  // the status stream
  };

  // A solve from the default options with the option lines on top.
  Run SolveLinear(const LinearProblem& p, bool presolve, std::vector<double> start = {},
                  std::vector<const char*> lines = {}) {
    Options_Default(options());
    for (const char* line : lines) Set(line);
    NonlinearProblem problem = AsNonlinear(p);
    if (!start.empty()) problem.start = std::move(start);
    ProblemAdapter adapter(problem);
    if (presolve) adapter.AllowPresolve(true);
    output()->Clear();
    Run run;
    run.code = Solve(adapter, &run.info);
    run.z = adapter.Point();
    run.log = output()->status();
    EXPECT_DOUBLE_EQ(run.info.residual, ResidualAt(problem, run.z)) << run.log;
    return run;
  }
};

// The presolve cost the solution: the point it delivers misses the
// tolerance on the whole problem by 1e-4, and the solve ended "no further
// progress" after 0 major iterations. It goes on from that point on the
// whole problem, and its counts are those of both passes: the presolved
// pass (taken alone under a tolerance that accepts its point) and a solve
// of the whole problem from that point.
TEST_F(WholeProblemTest, APostsolvedPointThatMissesGoesOnWithoutThePresolve) {
  struct Case {
    LinearProblem problem;
    const char* loose;  // a tolerance that accepts the postsolved point
  };
  const Case cases[] = {{TinyEntry(), "convergence_tolerance 1e-3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem.name);
    const Run solved = SolveLinear(c.problem, true);
    EXPECT_EQ(solved.code, TERMINATION_SOLVED) << solved.log;
    EXPECT_LE(ComplementarityViolation(c.problem, solved.z), 1e-6);
    EXPECT_EQ(Count(solved.log, "Residual of the whole problem"), 1);
    EXPECT_EQ(Count(solved.log,
                    "The solve goes on from the postsolved point on the whole "
                    "problem, without the presolve."),
              1);
    EXPECT_EQ(Count(solved.log, "EXIT - solution found"), 1);

    const Run presolved = SolveLinear(c.problem, true, {}, {c.loose});
    ASSERT_EQ(presolved.code, TERMINATION_SOLVED);
    EXPECT_EQ(Count(presolved.log, "The solve goes on"), 0);
    const Run whole = SolveLinear(c.problem, false, presolved.z);
    ASSERT_EQ(whole.code, TERMINATION_SOLVED);
    const Information& a = presolved.info;
    const Information& b = whole.info;
    const Information& both = solved.info;
    EXPECT_EQ(both.major_iterations, a.major_iterations + b.major_iterations);
    EXPECT_EQ(both.minor_iterations, a.minor_iterations + b.minor_iterations);
    EXPECT_EQ(both.crash_iterations, a.crash_iterations + b.crash_iterations);
    EXPECT_EQ(both.function_evaluations, a.function_evaluations + b.function_evaluations);
    EXPECT_EQ(both.jacobian_evaluations, a.jacobian_evaluations + b.jacobian_evaluations);
    EXPECT_EQ(both.restarts, a.restarts + b.restarts);
    EXPECT_EQ(solved.z, whole.z);
  }
}

// A reduced point whose Fischer-Burmeister residual meets the tolerance
// while its natural residual does not is no solution yet: the presolved
// pass goes on to a point that solves the whole problem, where it used to
// stop and leave the rest to a pass on the whole problem.
TEST_F(WholeProblemTest, TheNaturalResidualDecidesWhenTheReducedProblemIsSolved) {
  const Run solved = SolveLinear(Borderline(), true);
  EXPECT_EQ(solved.code, TERMINATION_SOLVED) << solved.log;
  EXPECT_LE(ComplementarityViolation(Borderline(), solved.z), 1e-6);
  EXPECT_EQ(Count(solved.log, "Residual of the whole problem"), 0) << solved.log;
  EXPECT_EQ(Count(solved.log, "The solve goes on"), 0);
}

// A residual of the whole problem below the tolerance at a point where
// rounding in F exceeds it proves nothing, whether or not the presolve
// removed the row: the verdict is the same both ways, and the log says why.
TEST_F(WholeProblemTest, ARemovedRowWithinTheRoundingErrorOfFIsNoSolution) {
  const Run on = SolveLinear(NoisyRemovedRow(), true);
  EXPECT_EQ(on.code, TERMINATION_NO_PROGRESS) << on.log;
  EXPECT_EQ(Count(on.log,
                  "Residual of the whole problem 0.0000e+00: within the rounding error "
                  "of F, not a solution."),
            1)
      << on.log;
  const Run off = SolveLinear(NoisyRemovedRow(), false);
  EXPECT_EQ(off.code, TERMINATION_NO_PROGRESS) << off.log;
  for (const Run* run : {&on, &off}) {
    EXPECT_GE(Count(run->log, "Residual below the tolerance within the rounding error of F"), 1)
        << run->log;
  }
}

// When the pass from the postsolved point fails too, the solve starts again
// from the caller's start without the presolve, with the options the solve
// began with, and ends where the solve without the presolve ends; also when
// that pass stalled at the rounding floor, which is the floor near the
// postsolved point only (F = 7 z - 1e6 on a free variable: no double brings
// F below 1e-10, and the solve ends there as the solve without the presolve
// does).
TEST_F(WholeProblemTest, APassFromThePostsolvedPointThatFailsIsFollowedByOneFromTheStart) {
  struct Case {
    LinearProblem problem;
    const char* tolerance;
    int code;
    bool at_top;  // the pass from the postsolved point ends at its top
  };
  const Case cases[] = {
      {FarOutOnALine(), "convergence_tolerance 1e-6", TERMINATION_SOLVED, true},
      {Linear("one free row", 1, {{0, 0, 7.0}}, {-1e6}, {-kInf}, {kInf}),
       "convergence_tolerance 1e-12", TERMINATION_NO_PROGRESS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem.name);
    const Run on = SolveLinear(c.problem, true, {}, {c.tolerance});
    EXPECT_EQ(on.code, c.code) << on.log;
    EXPECT_EQ(Count(on.log, "The solve goes on from the postsolved point on the whole problem"), 1);
    EXPECT_EQ(Count(on.log, "The solve starts again from the start point on the whole problem"), 1)
        << on.log;
    if (c.code == TERMINATION_SOLVED) {
      EXPECT_LE(ComplementarityViolation(c.problem, on.z), 1e-6);
    } else {
      EXPECT_GE(Count(on.log, "rounding floor"), 1) << on.log;
    }
    const Run off = SolveLinear(c.problem, false, {}, {c.tolerance});
    ASSERT_EQ(off.code, c.code) << off.log;
    EXPECT_EQ(on.z, off.z);
    if (!c.at_top) continue;
    // The pass from the postsolved point ended at its top, after its
    // evaluations there.
    EXPECT_EQ(on.info.major_iterations, off.info.major_iterations);
    EXPECT_GT(on.info.function_evaluations, off.info.function_evaluations);
  }
}
