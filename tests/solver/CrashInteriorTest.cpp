// The crash's interior phase: on a degenerate monotone problem, where the
// projected Newton steps stall, it finds the solution; on problems that are
// not monotone it either fails or hands on a point that solves the problem,
// and the whole solve still ends at a solution. Every answer is checked
// against the problem itself.
#include "solver/CrashInterior.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/FunctionJacobian.hpp"
#include "core/IDenseVector.hpp"
#include "solver/Crash.hpp"
#include "solver/CrashSparse.hpp"
#include "solver/Information.hpp"
#include "solver/StepFixture.hpp"
#include "tests/solver/DriverFixture.hpp"

namespace {

// Convex regression: min 1/2 |x - d|^2 subject to the second differences
// x_{i-1} - 2 x_i + x_{i+1} >= 0, as its optimality conditions over
// (x free, y >= 0): F = (x - d - A'y, A x). The data follow |t - 1/2| with
// a small ripple, so that the solution is linear on long stretches where
// many constraints hold with equality and small multipliers: the
// degenerate kind of problem on which the projected Newton steps stall.
// The data times scale: the multipliers grow with it (by scale times the
// square of the stretches' lengths).
LinearProblem ConvexRegression(int points, double scale = 1.0) {
  const int rows = points - 2;
  std::vector<Triplet> entries;
  for (int i = 0; i < points; ++i) entries.push_back({i, i, 1.0});
  for (int r = 0; r < rows; ++r) {
    const double coefficient[3] = {1.0, -2.0, 1.0};
    for (int k = 0; k < 3; ++k) {
      entries.push_back({points + r, r + k, coefficient[k]});   // A
      entries.push_back({r + k, points + r, -coefficient[k]});  // -A'
    }
  }
  LinearProblem p;
  p.name = "convex regression " + std::to_string(points) + " times " + std::to_string(scale);
  p.n = points + rows;
  p.M = ColumnMatrix::FromTriplets(p.n, p.n, entries);
  p.q.assign(p.n, 0.0);
  for (int i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / (points - 1);
    p.q[i] = -scale * (std::fabs(t - 0.5) + 0.01 * std::sin(40.0 * t));
  }
  p.lower.assign(p.n, -kInf);
  p.upper.assign(p.n, kInf);
  for (int r = 0; r < rows; ++r) p.lower[points + r] = 0.0;
  return p;
}

// Box problems (bounds [0, 10], so a solution exists) whose matrix is not
// monotone: a triangular P-matrix (I + 1.5 times the superdiagonal), and
// the negative identity with a tridiagonal coupling, on which the phase's
// directions need not lead anywhere.
LinearProblem NotMonotone(int n, bool triangular) {
  std::vector<Triplet> entries;
  for (int i = 0; i < n; ++i) {
    entries.push_back({i, i, triangular ? 1.0 : -1.0});
    if (i + 1 < n) entries.push_back({i, i + 1, 1.5});
    if (!triangular && i > 0) entries.push_back({i, i - 1, 0.5});
  }
  LinearProblem p;
  p.name = triangular ? "triangular P-matrix" : "negative diagonal";
  p.n = n;
  p.M = ColumnMatrix::FromTriplets(n, n, entries);
  p.q.resize(n);
  for (int i = 0; i < n; ++i) p.q[i] = i % 3 == 0 ? 1.0 : -1.0 - 0.001 * i;
  p.lower.assign(n, 0.0);
  p.upper.assign(n, 10.0);
  return p;
}

// An optimal control problem on an m x m grid, as its optimality
// conditions: min 1/2 |x - d|^2 + alpha/2 |u|^2 subject to the state
// equation L x = u (L the five-point Laplacian over h^2) and bounds
// |u| <= 5 that bind on much of the grid, over (x free, u boxed, y free):
// F = (x - d + L'y, alpha u - y, -(L x - u)). Its Jacobian is a saddle
// point whose multipliers' diagonal is zero: threshold pivoting of the
// blocks of its path leaves the diagonal and fills the factors.
LinearProblem Control(int m) {
  const int cells = m * m;
  const double h = 1.0 / (m + 1), alpha = 1e-3;
  const auto cell = [m](int i, int j) { return i * m + j; };
  std::vector<Triplet> entries;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < m; ++j) {
      const int c = cell(i, j);
      entries.push_back({c, c, 1.0});                    // x - d
      entries.push_back({cells + c, cells + c, alpha});  // alpha u
      entries.push_back({cells + c, 2 * cells + c, -1.0});
      entries.push_back({2 * cells + c, cells + c, 1.0});
      const int neighbours[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
      entries.push_back({c, 2 * cells + c, 4.0 / (h * h)});   // L'y
      entries.push_back({2 * cells + c, c, -4.0 / (h * h)});  // -L x
      for (const auto& nb : neighbours) {
        if (nb[0] < 0 || nb[0] >= m || nb[1] < 0 || nb[1] >= m) continue;
        entries.push_back({c, 2 * cells + cell(nb[0], nb[1]), -1.0 / (h * h)});
        entries.push_back({2 * cells + c, cell(nb[0], nb[1]), 1.0 / (h * h)});
      }
    }
  }
  LinearProblem p;
  p.name = "control " + std::to_string(m);
  p.n = 3 * cells;
  p.M = ColumnMatrix::FromTriplets(p.n, p.n, entries);
  p.q.assign(p.n, 0.0);
  p.lower.assign(p.n, -kInf);
  p.upper.assign(p.n, kInf);
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < m; ++j) {
      const double s = (i + 1) * h, t = (j + 1) * h;
      p.q[cell(i, j)] = -std::sin(3.0 * s) * std::cos(2.0 * t);
      p.lower[cells + cell(i, j)] = -5.0;
      p.upper[cells + cell(i, j)] = 5.0;
    }
  }
  return p;
}

// A convex QP whose Hessian grows along the variables and whose equality
// rows couple three variables each, as its optimality conditions over
// (x in [0.1, 10], y free): F = (H x - A'y, A x - b), with H the sum over
// i of hessian times i (e_i + e_j + e_k)(e_i + e_j + e_k)' (j, k spread
// over the variables) and the rows x_i + 2 x_j + 3 x_k = 6 (x = 1 is
// feasible). The rows are ill-conditioned against the Hessian: the
// multipliers' Schur complement has eigenvalues far below its diagonal,
// the more so as hessian grows.
LinearProblem CoupledQP(int n, double hessian) {
  const int m = n / 2;
  std::vector<Triplet> entries;
  for (int i = 1; i <= n; ++i) {
    const int v[3] = {i - 1, (2 * i - 1) % n, (3 * i - 1) % n};
    for (int a : v) {
      for (int b : v) entries.push_back({a, b, hessian * i});
    }
  }
  for (int i = 1; i <= m; ++i) {
    const int v[3] = {i - 1, (4 * i - 1) % n, (5 * i - 1) % n};
    for (int k = 0; k < 3; ++k) {
      entries.push_back({n + i - 1, v[k], k + 1.0});     // A
      entries.push_back({v[k], n + i - 1, -(k + 1.0)});  // -A'
    }
  }
  LinearProblem p;
  p.name = "coupled QP " + std::to_string(n);
  p.n = n + m;
  p.M = ColumnMatrix::FromTriplets(p.n, p.n, entries);
  p.q.assign(p.n, 0.0);
  p.lower.assign(p.n, -kInf);
  p.upper.assign(p.n, kInf);
  for (int i = 0; i < n; ++i) {
    p.lower[i] = 0.1;
    p.upper[i] = 10.0;
  }
  for (int i = 0; i < m; ++i) p.q[n + i] = -6.0;
  return p;
}

class CrashInteriorTest : public StepFixture {
 protected:
  // The phase from the problem's start under the flop limit (0: the
  // phase's own); point: the point it hands on.
  CrashInteriorResult RunPhase(const LinearProblem& problem, std::vector<double>* point,
                               double flop_limit = 0.0) {
    Start(AsNonlinear(problem));
    CrashSparse* sparse = CrashSparse_Create(FunctionJacobian_Jacobian(FJ_), n_);
    DenseVector* out = Vector(std::vector<double>(n_, 0.0));
    IDenseVector* status = IDenseVector_Create(n_);
    IDenseVector_SetLength(status, n_);
    const CrashInteriorResult result =
        CrashInterior_Run(mcp_, sparse, x_, x_, FJ_, 1e-8, out, status, flop_limit, 0);
    IDenseVector_Destroy(status);
    CrashSparse_Destroy(sparse);
    *point = Values(out);
    return result;
  }
};

// The convex regression of 2 000 points with data a hundred times larger:
// multipliers up to 1e4, against distances and multipliers of 1 at the
// start; the path from there stalls near the bounds far from the solution,
// and the phase starts again further from them.
TEST_F(CrashInteriorTest, SolvesADegenerateProblemOrFailsOnesThatAreNotMonotone) {
  struct Case {
    LinearProblem problem;
    bool solves;    // the phase must find the solution
    bool restarts;  // after a new start
  };
  for (const Case& c :
       {Case{ConvexRegression(400), true, false}, Case{ConvexRegression(700), true, false},
        Case{ConvexRegression(2000, 100.0), true, true}, Case{Control(20), true, false},
        Case{NotMonotone(600, true), false, false}, Case{NotMonotone(600, false), false, false}}) {
    TearDown();
    SetUp();
    std::vector<double> point;
    const CrashInteriorResult result = RunPhase(c.problem, &point);
    const std::string& name = c.problem.name;
    if (c.solves) {
      EXPECT_EQ(result.outcome, CrashInteriorResult::kSolved) << name;
      EXPECT_EQ(result.restarts > 0, c.restarts) << name;
    }
    EXPECT_GE(result.factorizations, result.iterations) << name;
    // A point it calls a solution is one.
    if (result.outcome == CrashInteriorResult::kSolved) {
      EXPECT_LE(ComplementarityViolation(c.problem, point), 1e-6) << name;
    }
  }
}

// The factorization of J + D gives up before its numeric work where the
// analysis estimates more flops than the limit, and factors otherwise.
TEST_F(CrashInteriorTest, FactorizationAboveTheFlopLimitFails) {
  Start(AsNonlinear(PlantedMonotone(600, 5)));  // unsymmetric: LU factors
  CrashSparse* sparse = CrashSparse_Create(FunctionJacobian_Jacobian(FJ_), n_);
  IDenseVector* all_free = IDenseVector_Create(n_);
  IDenseVector_SetLength(all_free, n_);
  IDenseVector_Fill(all_free, n_, BASIS_BASIC);
  const std::vector<double> diagonal(n_, 1.0);
  for (const double limit : {1.0, 0.0, 1e15}) {
    EXPECT_EQ(CrashSparse_FactorDiagonal(sparse, FunctionJacobian_Jacobian(FJ_), all_free,
                                         diagonal.data(), limit),
              limit == 1.0 ? CRASH_SPARSE_FAILED : CRASH_SPARSE_FACTORED)
        << limit;
  }
  IDenseVector_Destroy(all_free);
  CrashSparse_Destroy(sparse);
}

// On a saddle point with a small diagonal on the multipliers' rows (the
// phase's blocks of the control problem), whose threshold pivoting the
// analysis bounds above the flop limit, the factors keep the diagonal
// pivots: the same work as where that diagonal is as large as the rows'
// other entries, which no pivoting leaves. Twice that work as the limit
// passes, half of it fails; and so on a record whose latest factors were
// those of the steps' block of the same free set (without a diagonal of
// its own: its analysis, kept for that set, is of the other kind and must
// not serve the block, whose limit and diagonal pivots it would skip).
// The phase itself, under that limit, factors
// its blocks so (its multipliers' rows regularized) and solves the
// problem. (Threshold pivoting leaves the small pivots and fills the
// factors; a limit held against its bound refuses blocks that factor
// cheaply.)
TEST_F(CrashInteriorTest, SaddlePointAboveTheFlopLimitKeepsItsDiagonalPivots) {
  const int m = 30, cells = m * m;
  const LinearProblem control = Control(m);
  Start(AsNonlinear(control));
  IDenseVector* all_free = IDenseVector_Create(n_);
  IDenseVector_SetLength(all_free, n_);
  IDenseVector_Fill(all_free, n_, BASIS_BASIC);
  // The flops of the factorization with the multipliers' diagonal at
  // value under the limit (0: none), or -1 where it failed; after_step:
  // the record first factors the steps' block of every variable.
  const auto work = [&](double value, double limit, bool after_step = false) {
    std::vector<double> diagonal(n_, 1.0);
    for (int c = 0; c < cells; ++c) diagonal[2 * cells + c] = value;
    CrashSparse* sparse = CrashSparse_Create(FunctionJacobian_Jacobian(FJ_), n_);
    if (after_step) {
      EXPECT_EQ(CrashSparse_Factor(sparse, FunctionJacobian_Jacobian(FJ_), all_free, 0.0),
                CRASH_SPARSE_FACTORED);
    }
    const int factored = CrashSparse_FactorDiagonal(sparse, FunctionJacobian_Jacobian(FJ_),
                                                    all_free, diagonal.data(), limit);
    const double flops = factored == CRASH_SPARSE_FACTORED ? CrashSparse_LatestFlops(sparse) : -1;
    CrashSparse_Destroy(sparse);
    return flops;
  };
  const double h = 1.0 / (m + 1);
  const double large = work(4.0 / (h * h), 0.0);
  ASSERT_GT(large, 0.0);
  const double small = work(1e-10, 2.0 * large);
  EXPECT_GE(small, 0.0);
  EXPECT_LE(small, 1.01 * large);
  EXPECT_EQ(work(1e-10, 0.5 * large), -1.0);
  // Threshold pivoting under the unsymmetric strategy is bounded above
  // that limit, even on a record whose kept analysis of the same free set
  // is the diagonal pivots' (which must not serve it); without a limit it
  // factors the block with no diagonal on the multipliers' rows, and its
  // solve meets the block.
  {
    std::vector<double> diagonal(n_, 1.0);
    for (int c = 0; c < cells; ++c) diagonal[2 * cells + c] = 1e-10;
    CrashSparse* sparse = CrashSparse_Create(FunctionJacobian_Jacobian(FJ_), n_);
    const SparseMatrix* J = FunctionJacobian_Jacobian(FJ_);
    EXPECT_EQ(CrashSparse_FactorDiagonal(sparse, J, all_free, diagonal.data(), 2.0 * large),
              CRASH_SPARSE_FACTORED);
    EXPECT_EQ(CrashSparse_FactorThreshold(sparse, J, all_free, diagonal.data(), 2.0 * large),
              CRASH_SPARSE_FAILED);
    for (int c = 0; c < cells; ++c) diagonal[2 * cells + c] = 0.0;
    ASSERT_EQ(CrashSparse_FactorThreshold(sparse, J, all_free, diagonal.data(), 0.0),
              CRASH_SPARSE_FACTORED);
    std::vector<double> rhs(n_);
    for (int i = 0; i < n_; ++i) rhs[i] = std::cos(0.37 * i);
    DenseVector* solution = Vector(std::vector<double>(n_, 0.0));
    ASSERT_EQ(CrashSparse_Solve(sparse, solution, Vector(rhs)), 1);
    const std::vector<double> y = Values(solution);
    std::vector<double> residual = control.M.Multiply(y);
    double error = 0.0, size = 0.0;
    for (int i = 0; i < n_; ++i) {
      error = std::fmax(error, std::fabs(residual[i] + diagonal[i] * y[i] - rhs[i]));
      size = std::fmax(size, std::fabs(rhs[i]));
    }
    EXPECT_LE(error, 1e-8 * size);
    CrashSparse_Destroy(sparse);
  }
  const double after_step = work(1e-10, 2.0 * large, true);
  EXPECT_GE(after_step, 0.0);
  EXPECT_LE(after_step, 1.01 * large);
  EXPECT_EQ(work(1e-10, 0.5 * large, true), -1.0);
  IDenseVector_Destroy(all_free);

  // The phase starts a record of its own.
  TearDown();
  SetUp();
  std::vector<double> point;
  const CrashInteriorResult result = RunPhase(control, &point, 2.0 * large);
  EXPECT_EQ(result.outcome, CrashInteriorResult::kSolved);
  if (result.outcome == CrashInteriorResult::kSolved) {
    EXPECT_LE(ComplementarityViolation(control, point), 1e-6);
  }
}

// Where the analysis bounds threshold pivoting above the flop limit, the
// coupled QP's blocks take diagonal pivots with the multipliers' rows
// regularized. The regularization swamps their Schur complement: a step
// leaves the constraint rows' infeasibility nearly as it was, and on those
// factors the phase ends without the solution (settled, or failed). It
// starts again on threshold pivoting under the unsymmetric strategy and
// finds the solution.
TEST_F(CrashInteriorTest, SwampedRegularizationGivesWayToThresholdPivoting) {
  for (const double hessian : {5.0, 10.0, 20.0, 30.0}) {
    const int n = 1000;
    TearDown();
    SetUp();
    const LinearProblem qp = CoupledQP(n, hessian);
    Start(AsNonlinear(qp));
    // The flop limit: twice the work of the block with a diagonal on the
    // multipliers' rows that no pivoting leaves.
    const int variables = n + n / 2;
    std::vector<double> diagonal(variables, 1.0);
    for (int i = n; i < variables; ++i) diagonal[i] = 1e3;
    IDenseVector* all_free = IDenseVector_Create(n_);
    IDenseVector_SetLength(all_free, n_);
    IDenseVector_Fill(all_free, n_, BASIS_BASIC);
    CrashSparse* sparse = CrashSparse_Create(FunctionJacobian_Jacobian(FJ_), n_);
    ASSERT_EQ(CrashSparse_FactorDiagonal(sparse, FunctionJacobian_Jacobian(FJ_), all_free,
                                         diagonal.data(), 0.0),
              CRASH_SPARSE_FACTORED);
    const double large = CrashSparse_LatestFlops(sparse);
    CrashSparse_Destroy(sparse);
    IDenseVector_Destroy(all_free);
    TearDown();
    SetUp();
    std::vector<double> point;
    const CrashInteriorResult result = RunPhase(qp, &point, 2.0 * large);
    EXPECT_EQ(result.outcome, CrashInteriorResult::kSolved) << hessian;
    if (result.outcome == CrashInteriorResult::kSolved) {
      EXPECT_LE(ComplementarityViolation(qp, point), 1e-6) << qp.name;
    }
  }
}

// On the control grids the memberships still change by a few variables
// when mu first allows a Newton point, and the blocks of those memberships
// give points far off. The phase puts their factorizations off and finds
// the solution at a factorization of J + D that its next iteration would
// take anyway: its start's, one per iteration and at most one more (two
// for a rounding that moves one membership). Factoring those blocks cost
// three to five more.
TEST_F(CrashInteriorTest, MembershipsStillChangingCostNoFactorizationOfTheirBlock) {
  for (const int m : {18, 20, 28, 35}) {
    TearDown();
    SetUp();
    const LinearProblem control = Control(m);
    std::vector<double> point;
    const CrashInteriorResult result = RunPhase(control, &point);
    ASSERT_EQ(result.outcome, CrashInteriorResult::kSolved) << control.name;
    EXPECT_LE(ComplementarityViolation(control, point), 1e-6) << control.name;
    EXPECT_LE(result.factorizations, result.iterations + 3) << control.name;
  }
}

// Whole solves: the degenerate problem goes through the interior phase
// inside the crash and ends with no pivots, and so does the control
// problem, whose first two steps end above the start's residual: the
// phase is tried at once; on the negative diagonal (its
// crash cut short so that it ends above the tolerance and calls the phase)
// the phase runs and finds nothing, and the pivoting method goes on to the
// solution.
class CrashInteriorSolveTest : public DriverTest {};

TEST_F(CrashInteriorSolveTest, WholeSolvesEndAtSolutions) {
  enum Path { kInteriorSolves, kFallsBack, kEither };
  struct Case {
    LinearProblem problem;
    Path path;
    int crash_limit;
  };
  for (const Case& c :
       {Case{ConvexRegression(700), kInteriorSolves, 50}, Case{Control(20), kInteriorSolves, 50},
        Case{NotMonotone(600, false), kFallsBack, 1}, Case{NotMonotone(600, true), kEither, 50}}) {
    Set(("crash_iteration_limit " + std::to_string(c.crash_limit)).c_str());
    ProblemAdapter adapter(AsNonlinear(c.problem), c.problem.M.nnz());
    adapter.AllowPresolve(true);
    Information info;
    const std::string& name = c.problem.name;
    EXPECT_EQ(Solve(adapter, &info), TERMINATION_SOLVED) << name;
    EXPECT_LE(ComplementarityViolation(c.problem, adapter.Point()), 1e-6) << name;
    if (c.path == kEither) continue;
    EXPECT_GT(Crash_GetStatistics().interior, 0) << name;
    EXPECT_EQ(info.minor_iterations == 0, c.path == kInteriorSolves) << name;
  }
}

}  // namespace
