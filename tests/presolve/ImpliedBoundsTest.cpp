// The implied and recursive bound rounds over classed rows (convex QPs in
// optimality form: the rows of x classed dual, those of the multipliers
// primal): where they fix, tighten, or prove infeasibility, each line they
// write, and that every verdict holds for the problem itself.
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/BoxLCP.hpp"
#include "presolve/PresolveRig.hpp"
#include "presolve/base/PresolveRecord.hpp"
#include "presolve/base/PresolveView.hpp"
#include "presolve/bounds/BoundRounds.hpp"

namespace {

class ImpliedBoundsTest : public PresolveRig {
 protected:
  void SetUp() override {
    PresolveRig::SetUp();
    Presolve_OptionTable[PRESOLVE_IMPLIED].bool_value = 1;
  }
};

const std::vector<int> kDual2Primal1 = {-1, -1, 1};

// min (x1^2 + x2^2) / 2 - x1 - x2 over x1 in [0, 3], x2 in [0, 5] with
// x1 + x2 >= 4 (solution x = (2, 2), multiplier 1): the row implies x2 >= 1
// and nothing more settles.
LinearProblem OneConstraint() {
  return Lcp({{1, 0, -1}, {0, 1, -1}, {1, 1, 0}}, {-1, -1, -4}, {0, 0, 0}, {3, 5, kInf});
}

TEST_F(ImpliedBoundsTest, TighteningMakesImpliedBoundsExplicitOnlyWhenAskedFor) {
  for (const bool tighten : {false, true}) {
    SCOPED_TRACE(tighten);
    Presolve_OptionTable[PRESOLVE_TIGHTEN].bool_value = tighten;
    MCP* mcp = Prepare(OneConstraint(), kDual2Primal1);
    std::int32_t fixed = 0, forced = 0, redundant = 0, freed = 0, changes = 0;
    EXPECT_EQ(Skew_BoundRounds(mcp, 1, &fixed, &forced, &redundant, &freed, &changes),
              MCP_CONTINUE);
    EXPECT_EQ(fixed + forced + redundant + freed, 0);
    EXPECT_EQ(Lower(mcp)[1], tighten ? 1.0 : 0.0);
    EXPECT_EQ(changes, tighten ? 1 : 0);
    if (tighten) {
      // Kind 0 with the deriving row: its multiplier is chosen again in
      // the postsolve.
      const PresolveRecord r = Top(mcp);
      EXPECT_EQ(r.kind, PRESOLVE_KIND_FIX);
      EXPECT_EQ(r.variable_index, 2);
      EXPECT_EQ(r.second_index, 3);
    }
    std::vector<double> z;
    EXPECT_EQ(SolveWhole(OneConstraint(), &z, kDual2Primal1), TERMINATION_SOLVED);
    EXPECT_LE(ComplementarityViolation(OneConstraint(), z), 1e-6);
  }
}

// Problems drawn by RandomQPKKT, written out, with the verdicts of their
// bound rounds.
struct Verdict {
  const char* what;
  std::vector<std::vector<double>> m;
  std::vector<double> q, l, u;
  std::vector<int> types;
  bool recursive;
  int code;
  const char* line;
};

TEST_F(ImpliedBoundsTest, InfeasibilityFoundByTheRoundsHoldsForTheProblem) {
  const Verdict cases[] = {
      {"implied bounds cross",
       {{5, -6, 2, 0, -1, 0},
        {-6, 8, 1, 1, -2, 0},
        {-2, -1, 0, 0, 0, 0},
        {0, -1, 0, 0, 0, 0},
        {1, 2, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0}},
       {3, 3, 2, 2, -1, 2},
       {1, -2, 0, 0, 0, 0},
       {kInf, -2, kInf, kInf, kInf, kInf},
       {-1, -1, 1, 1, 1, 1},
       true,
       TERMINATION_INFEASIBLE_BOUNDS,
       "Implied (1): infeasible: original 1.0000e+00 1.0000e+20 implied: 5.0000e+00 "
       "2.0000e+00\n"},
      {"a row over the implied bounds",
       {{2, 2, -2, 2}, {2, 4, -1, 2}, {2, 1, 0, 0}, {-2, -2, 0, 0}},
       {-1, 3, -2, -1},
       {-2, 0, 0, 0},
       {kInf, kInf, kInf, kInf},
       {-1, -1, 1, 1},
       false,
       TERMINATION_INFEASIBLE_BOUNDS,
       "GE inequality (f[    3]): implied infeasible: rhs: 2.0000e+00 lb: -4.0000e+00(-6.0000e+00) "
       "ub: 5.0000e-01(-1.5000e+00)\n"},
      {"recursive bounds cross",
       {{0, 0, 0, -2, 2},
        {0, 4, -2, 1, 2},
        {0, -2, 2, 2, -1},
        {2, -1, -2, 0, 0},
        {-2, -2, 1, 0, 0}},
       {3, 0, 2, 0, -2},
       {1, -1, 0, 0, 0},
       {2, kInf, kInf, kInf, kInf},
       {-1, -1, -1, 1, 1},
       true,
       TERMINATION_INFEASIBLE_BOUNDS,
       "Recursive (1): infeasible: original 1.0000e+00 2.0000e+00 recursive implied: "
       "1.5000e+00 1.2500e+00\n"},
      {"a row over the recursive bounds",
       {{4, 4, 0, -1, 1}, {4, 8, 0, 0, 0}, {0, 0, 0, -2, 2}, {1, 0, 2, 0, 0}, {-1, 0, -2, 0, 0}},
       {-3, 0, -2, -2, 0},
       {1, -1, -2, 0, 0},
       {kInf, kInf, kInf, kInf, kInf},
       {-1, -1, -1, 1, 1},
       true,
       TERMINATION_INFEASIBLE_BOUNDS,
       "GE inequality (f[    5]): recursive infeasible: rhs: 0.0000e+00 lb: "
       "-3.0000e+00(-3.0000e+00) ub: -1.0000e+00(-1.0000e+00)\n"},
  };
  for (const Verdict& c : cases) {
    SCOPED_TRACE(c.what);
    Presolve_OptionTable[PRESOLVE_RECURSIVE].bool_value = c.recursive;
    const LinearProblem p = Lcp(c.m, c.q, c.l, c.u);
    output()->Clear();
    std::vector<double> z;
    EXPECT_EQ(SolveWhole(p, &z, c.types), c.code);
    EXPECT_TRUE(Logged(c.line)) << Log();
    EXPECT_EQ(EnumerateBoxLCP(p).verdict, BoxLCPVerdict::kInfeasible);
  }
}

// LPs in optimality form whose constraint rows (classed primal) are
// multiplied by s: the bounds they imply on x do not change, and neither
// may the verdict of the rounds. Bounds implied by rows meet or cross
// within the rounding of those rows' terms.
struct ScaledRounds {
  const char* what;
  LinearProblem (*make)(double s);
  std::vector<int> types;
  int status;        // of the rounds
  double x;          // the value x (column 1) is fixed at (NAN: not fixed)
  const char* line;  // the line of an infeasible verdict
};

TEST_F(ImpliedBoundsTest, MeetTestsFollowTheRoundingOfTheRows) {
  const ScaledRounds cases[] = {
      // min x with 3.3 x = 3e8, x >= 1: the two sides of the row imply
      // 3e8 / 3.3 and (3e8 - 3.3) / 3.3 + 1, one unit in the last place
      // apart, which an absolute 1e-10 called infeasible.
      {"both sides of one equation",
       [](double s) {
         return Lcp({{0, -3.3}, {3.3 * s, 0}}, {1, -3e8 * s}, {1, -kInf}, {kInf, kInf});
       },
       {-1, 1},
       MCP_CONTINUE,
       3e8 / 3.3,
       nullptr},
      // x free with 3.3 x >= 9.9 and -1.1 x >= -3.3: x >= 3.0000000000000004
      // and x <= 2.9999999999999996 cross by rounding alone (at s = 1).
      {"two rows crossing by rounding",
       [](double s) {
         return Lcp({{0, -3.3, 1.1}, {3.3 * s, 0, 0}, {-1.1 * s, 0, 0}}, {0, -9.9 * s, 3.3 * s},
                    {-kInf, 0, 0}, {kInf, kInf, kInf});
       },
       {-1, 1, 1},
       MCP_CONTINUE,
       3.0,
       nullptr},
      // x >= 7 and x <= 5.
      {"two rows crossing by 2",
       [](double s) {
         return Lcp({{0, -1, 1}, {s, 0, 0}, {-s, 0, 0}}, {0, -7 * s, 5 * s}, {-kInf, 0, 0},
                    {kInf, kInf, kInf});
       },
       {-1, 1, 1},
       MCP_INFEASIBLE,
       NAN,
       "Implied (1): infeasible: original -1.0000e+20 1.0000e+20 implied: 7.0000e+00 "
       "5.0000e+00\n"},
  };
  for (const ScaledRounds& c : cases) {
    if (c.status == MCP_INFEASIBLE) {
      EXPECT_EQ(EnumerateBoxLCP(c.make(1.0)).verdict, BoxLCPVerdict::kInfeasible) << c.what;
    }
    for (const double s : {1e-11, 1e-6, 1.0, 1e6, 1e11}) {
      SCOPED_TRACE(testing::Message() << c.what << ", rows scaled by " << s);
      const LinearProblem p = c.make(s);
      MCP* mcp = Prepare(p, c.types);
      std::int32_t fixed = 0, forced = 0, redundant = 0, freed = 0, changes = 0;
      EXPECT_EQ(Skew_BoundRounds(mcp, 1, &fixed, &forced, &redundant, &freed, &changes), c.status)
          << Log();
      if (c.line != nullptr) {
        EXPECT_TRUE(Logged(c.line)) << Log();
      }
      if (!std::isnan(c.x)) {
        EXPECT_EQ(Lower(mcp)[0], Upper(mcp)[0]);
        EXPECT_NEAR(X(mcp)[0], c.x, 1e-15 * c.x);
      }
      // Beyond s = 1 the rounding of the rows' large terms exceeds the
      // convergence tolerance; the verdict of the rounds is checked above.
      if (s > 1.0 && c.status == MCP_CONTINUE) continue;
      std::vector<double> z;
      const int code = SolveWhole(p, &z, c.types);
      if (c.status == MCP_CONTINUE) {
        EXPECT_EQ(code, TERMINATION_SOLVED) << Log();
        EXPECT_LE(ComplementarityViolation(p, z), 1e-6);
      } else {
        EXPECT_EQ(code, TERMINATION_INFEASIBLE_BOUNDS) << Log();
      }
    }
  }
}

// Rows 2 and 3 contradict each other (z6 = 2 z5 + 1 and z5 >= 2 z6 + 1 with
// z5, z6 >= 0), so that with presolve_tighten each round pushes the bounds
// they imply on further; they reach infinity, and a bound there says
// nothing (it was made explicit as the lower bound 1e20, a solver error).
// Row 2 is scaled by 1e-11, where a residual of 3e-11 passes the check: the
// solve without the presolve takes such a point for a solution, and so may
// the solve with it, once its passes on the whole problem find one.
TEST_F(ImpliedBoundsTest, BoundsPushedOnToInfinityAreNotTaken) {
  Presolve_OptionTable[PRESOLVE_TIGHTEN].bool_value = 1;
  const auto make = [](double s) {
    return Lcp({{4, 0, 0, -2, 2, -1},
                {0, 0, 0, 0, 2 * s, -s},
                {0, 0, 0, 0, 1, -2},
                {-2, 0, 0, 1, -1, 0},
                {-2, -2, -1, 1, 0, 0},
                {1, 1, 2, 0, 0, 0}},
               {0, s, -1, 0, 2, 1}, {0, -kInf, 0, 1, 0, 0}, {0, kInf, kInf, 3, kInf, kInf});
  };
  EXPECT_EQ(EnumerateBoxLCP(make(1.0)).verdict, BoxLCPVerdict::kInfeasible);
  std::vector<double> z;
  const int code = SolveWhole(make(1e-11), &z, {-1, -1, -1, -1, 1, 1});
  EXPECT_FALSE(Logged("Bound incorrect")) << Log();
  if (code == TERMINATION_SOLVED) {
    EXPECT_LE(ComplementarityViolation(make(1e-11), z), 1e-6);
  }
}

TEST_F(ImpliedBoundsTest, RecursiveRoundsOnlyRunWhenSwitchedOn) {
  const LinearProblem p =
      Lcp({{0, 0, 0, -2, -2, 0},
           {0, 1, 0, 1, 0, -2},
           {0, 0, 0, 0, 1, 2},
           {2, -1, 0, 0, 0, 0},
           {2, 0, -1, 0, 0, 0},
           {0, 2, -2, 0, 0, 0}},
          {3, -1, -2, -2, -1, 0}, {-1, -1, -kInf, 0, 0, 0}, {1, kInf, kInf, kInf, kInf, kInf});
  const std::vector<int> types = {-1, -1, -1, 1, 1, 1};
  for (const bool recursive : {false, true}) {
    SCOPED_TRACE(recursive);
    Presolve_OptionTable[PRESOLVE_RECURSIVE].bool_value = recursive;
    output()->Clear();
    std::vector<double> z;
    EXPECT_EQ(SolveWhole(p, &z, types), TERMINATION_SOLVED);
    EXPECT_LE(ComplementarityViolation(p, z), 1e-6);
    EXPECT_EQ(Logged("Implied: Fixed:     1 Forced:     1 Redundant:     1 Freed:     0\n"),
              recursive)
        << Log();
  }
}

// min (x1 - x3)^2 / 2 + x2^2 / 2 - 3 x2 over x1 <= 1, x2 in [-1, 0],
// x3 >= 1 with 2 x1 + x3 >= 2 and -2 x2 - 2 x3 >= -1, its rows classed as
// they are. The rows of x1 and x3 couple through the objective, and a
// bound derived from them cannot be undone by moving x1 or x3 the way a
// multiplier moves: the rounds took them, and the solve ended unsolved.
// They keep to the constraint rows now.
TEST_F(ImpliedBoundsTest, RowsCoupledThroughTheObjectiveAreNotUsed) {
  const LinearProblem p = Lcp(
      {{1, 0, -1, -2, 0}, {0, 1, 0, 0, 2}, {-1, 0, 1, -1, 2}, {2, 0, 1, 0, 0}, {0, -2, -2, 0, 0}},
      {0, -3, 0, -2, 1}, {-kInf, -1, 1, 0, 0}, {1, 0, kInf, kInf, kInf});
  std::vector<double> z;
  EXPECT_EQ(SolveWhole(p, &z, {-1, -1, -1, 1, 1}), TERMINATION_SOLVED) << Log();
  EXPECT_LE(ComplementarityViolation(p, z), 1e-6);
}

// Rows classed {1, -1, -1} keep their class only in the shape of a
// constraint row and its multiplier: no entry of their own, every other
// entry mirrored in their column with the opposite sign.
TEST_F(ImpliedBoundsTest, RowsKeepTheirClassOnlyInTheShapeOfAConstraintRow) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> m;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {"a constraint row and its multiplier's rows",
       {{0, 1, 2}, {-1, 0, 0}, {-2, 0, 0}},
       {1, -1, -1}},
      {"an entry of its own", {{1, 1, 2}, {-1, 0, 0}, {-2, 0, 0}}, {0, -1, -1}},
      {"a mirror of the same sign", {{0, 1, 2}, {1, 0, 0}, {-2, 0, 0}}, {0, 0, -1}},
      {"an entry without a mirror", {{0, 1, 0}, {-1, 0, 0}, {-2, 0, 0}}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MCP* mcp = Prepare(Lcp(c.m, {0, 0, 0}, {0, 0, 0}, {kInf, kInf, kInf}), {1, -1, -1});
    const std::int32_t* types = Presolve_View(mcp).row_type;
    EXPECT_EQ(std::vector<int>(types, types + 3), c.kept);
  }
}

}  // namespace
