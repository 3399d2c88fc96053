// The crash's free blocks on SuiteSparse: directions of the Cholesky and LU
// paths against the Newton system itself, a symmetric block that is not
// positive definite, singular blocks, the kept analysis, and the crash on
// problems large enough to take this path, interrupted or stopped by a
// solver error (the sanitizer build checks that nothing is left behind).
#include "solver/CrashSparse.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Interrupt.hpp"
#include "core/Timer.hpp"
#include "fixtures/ScriptedInterrupt.hpp"
#include "solver/Crash.hpp"
#include "solver/CrashMatrix.hpp"
#include "solver/Information.hpp"
#include "solver/StepFixture.hpp"
#include "tests/solver/DriverFixture.hpp"

namespace {

// A symmetric tridiagonal LCP, diagonal d and off-diagonal -1, n variables
// in [0, inf); d > 2 gives a positive definite M, d = 0.5 an indefinite one (whose
// blocks between held variables, [d -1; -1 d], are nonsingular).
LinearProblem Tridiagonal(int n, double d) {
  std::vector<Triplet> entries;
  for (int i = 0; i < n; ++i) {
    entries.push_back({i, i, d});
    if (i > 0) entries.push_back({i, i - 1, -1.0});
    if (i + 1 < n) entries.push_back({i, i + 1, -1.0});
  }
  LinearProblem p;
  p.name = "tridiagonal " + std::to_string(d);
  p.n = n;
  p.M = ColumnMatrix::FromTriplets(n, n, entries);
  p.q.assign(n, -1.0);
  for (int i = 0; i < n; i += 4) p.q[i] = 1.0;
  p.lower.assign(n, 0.0);
  p.upper.assign(n, kInf);
  return p;
}

// A P-matrix that is not monotone: M = I + 1.5 S (S the superdiagonal),
// every principal minor 1, its symmetric part indefinite. Each q has
// exactly one solution.
LinearProblem TriangularP(int n) {
  std::vector<Triplet> entries;
  for (int i = 0; i < n; ++i) {
    entries.push_back({i, i, 1.0});
    if (i + 1 < n) entries.push_back({i, i + 1, 1.5});
  }
  LinearProblem p = Tridiagonal(n, 3.0);
  p.name = "triangular P-matrix";
  p.M = ColumnMatrix::FromTriplets(n, n, entries);
  for (int i = 0; i < n; ++i) p.q[i] = i % 3 == 0 ? 1.0 : -1.0 - 0.001 * i;
  return p;
}

// A dense LCP, M = B B' + n I (plus a skew part when not symmetric), B with
// entries in [-1, 1]: factors that cost far more than solves with them,
// which is where updates pay. With zero_first, M's first row and column
// are zero.
LinearProblem Dense(int n, bool symmetric, bool zero_first = false) {
  std::vector<double> B(n * n), M(n * n);
  unsigned state = 12345;
  for (double& b : B) {
    state = state * 1103515245u + 12345u;
    b = static_cast<double>((state >> 8) % 2001) / 1000.0 - 1.0;
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double v = i == j ? n : 0.0;
      for (int k = 0; k < n; ++k) v += B[i * n + k] * B[j * n + k];
      if (!symmetric) v += i < j ? B[i * n + j] : -B[j * n + i];
      M[i * n + j] = zero_first && (i == 0 || j == 0) ? 0.0 : v;
    }
  }
  LinearProblem p = Tridiagonal(n, 3.0);
  p.name = symmetric ? "dense symmetric" : "dense";
  p.M = ColumnMatrix::FromDense(n, n, M);
  return p;
}

// p with q planted around the solution z = 1 on every other variable
// (where M z + q = 0) and 0 on the rest (where M z + q = 1).
LinearProblem Planted(LinearProblem p) {
  std::vector<double> z(p.n, 0.0);
  for (int i = 0; i < p.n; i += 2) z[i] = 1.0;
  const std::vector<double> mz = p.M.Multiply(z);
  for (int i = 0; i < p.n; ++i) p.q[i] = (i % 2 == 0 ? 0.0 : 1.0) - mz[i];
  p.name += " (planted)";
  return p;
}

// p as an LCP: bounds 0 and infinity.
LinearProblem Nonnegative(LinearProblem p) {
  p.lower.assign(p.n, 0.0);
  p.upper.assign(p.n, kInf);
  p.name += " (LCP)";
  return p;
}

// M = 0 but for a diagonal on the held variables: every free block is singular.
LinearProblem ZeroFreeBlock(int n) {
  std::vector<Triplet> entries;
  for (int i = 0; i < n; i += 3) entries.push_back({i, i, 1.0});
  LinearProblem p = Tridiagonal(n, 3.0);
  p.name = "zero free block";
  p.M = ColumnMatrix::FromTriplets(n, n, entries);
  return p;
}

class CrashSparseTest : public StepFixture {
 protected:
  void TearDown() override {
    CrashSparse_Destroy(sparse_);
    sparse_ = nullptr;
    for (IDenseVector* v : ivectors_) IDenseVector_Destroy(v);
    ivectors_.clear();
    Interrupt_Reset();
    // The pool's basis holds a handle of this test's clock: the clock stays
    // until the pool is gone.
    StepFixture::TearDown();
    Timer_Reset();
  }

  void StartSparse(const NonlinearProblem& p) {
    Start(p);
    sparse_ = CrashSparse_Create(FunctionJacobian_Jacobian(FJ_), n_);
    ASSERT_NE(sparse_, nullptr);
  }

  IDenseVector* Codes(const std::vector<int>& codes) {
    IDenseVector* v = IDenseVector_Create(n_);
    ivectors_.push_back(v);
    IDenseVector_SetLength(v, n_);
    for (int i = 0; i < n_; ++i) IDenseVector_SetValue(v, i + 1, codes[i]);
    return v;
  }

  // Every third variable held (shifted by offset), the rest free.
  std::vector<int> Pattern(int offset = 0) const {
    std::vector<int> codes(n_, BASIS_BASIC);
    for (int i = offset % 3; i < n_; i += 3) codes[i] = BASIS_LOWER;
    return codes;
  }

  int Factor(const std::vector<int>& codes, double mu) {
    return CrashSparse_Factor(sparse_, FunctionJacobian_Jacobian(FJ_), Codes(codes), mu);
  }

  // Largest error of y against B y = r, B = [J_II + mu I, 0; J_AI, I], for
  // r_i = 1 + i/n, with J from the problem itself.
  // With backward: the largest error against the largest |B| |y| + |r|.
  double SolveError(const std::vector<int>& codes, double mu, bool backward = false) {
    std::vector<double> r(n_);
    for (int i = 0; i < n_; ++i) r[i] = 1.0 + double(i) / n_;
    DenseVector* y = Vector(std::vector<double>(n_, 0.0));
    EXPECT_EQ(CrashSparse_Solve(sparse_, y, Vector(r)), 1);
    const std::vector<double> ys = Values(y), J = ProblemJ(Values(x_));
    double worst = 0.0, scale = 0.0;
    for (int i = 0; i < n_; ++i) {
      double s = codes[i] == BASIS_BASIC ? mu * ys[i] : ys[i];
      double size = std::fabs(s) + std::fabs(r[i]);
      for (int j = 0; j < n_; ++j) {
        if (codes[j] != BASIS_BASIC) continue;
        s += J[i * n_ + j] * ys[j];
        size += std::fabs(J[i * n_ + j] * ys[j]);
      }
      worst = std::fmax(worst, std::fabs(s - r[i]));
      scale = std::fmax(scale, size);
    }
    return backward ? worst / scale : worst;
  }

  CrashSparse* sparse_ = nullptr;
  std::vector<IDenseVector*> ivectors_;
};

TEST_F(CrashSparseTest, SolvesTheBlockSystemOnEachPath) {
  struct Case {
    const char* label;
    LinearProblem problem;
    double mu;
    int status;
    int cholesky;    // of one factorization
    int indefinite;  // Cholesky factorizations that failed
    // J judged symmetric first (as the crash does): the block is then built
    // as the triangle CHOLMOD reads, and whole again for LU.
    bool known_symmetric;
  };
  const Case cases[] = {
      {"positive definite: Cholesky", Obstacle(6), 0.0, CRASH_SPARSE_FACTORED, 1, 0, false},
      {"with a proximal term", Obstacle(6), 0.5, CRASH_SPARSE_FACTORED, 1, 0, false},
      {"known symmetric: Cholesky", Obstacle(6), 0.5, CRASH_SPARSE_FACTORED, 1, 0, true},
      {"unsymmetric: LU", PlantedMonotone(40, 3), 0.25, CRASH_SPARSE_FACTORED, 0, 0, false},
      {"symmetric indefinite: LU after Cholesky", Tridiagonal(30, 0.5), 0.0, CRASH_SPARSE_FACTORED,
       0, 1, false},
      {"known symmetric, indefinite: LU after Cholesky", Tridiagonal(30, 0.5), 0.0,
       CRASH_SPARSE_FACTORED, 0, 1, true},
      {"singular", ZeroFreeBlock(30), 0.0, CRASH_SPARSE_SINGULAR, 0, 1, false},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    StartSparse(AsNonlinear(c.problem));
    if (c.known_symmetric) {
      ASSERT_TRUE(CrashSparse_Symmetric(sparse_, FunctionJacobian_Jacobian(FJ_))) << c.label;
    }
    const std::vector<int> codes = Pattern();
    EXPECT_EQ(Factor(codes, c.mu), c.status) << c.label;
    const CrashSparseCounts counts = CrashSparse_Counts(sparse_);
    EXPECT_EQ(counts.cholesky, c.cholesky) << c.label;
    EXPECT_EQ(counts.indefinite, c.indefinite) << c.label;
    if (c.status == CRASH_SPARSE_FACTORED) {
      EXPECT_LT(SolveError(codes, c.mu), 1e-10) << c.label;
    }
  }
}

// A dense symmetric positive definite block of 800 variables has fronts
// dense enough for a supernodal factorization, which CHOLMOD analyses in
// its postorder; simplicial blocks are not postordered. Both solve the
// block.
TEST_F(CrashSparseTest, SolvesSupernodalBlocks) {
  const int n = 800;
  std::vector<double> M(n * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) M[i * n + j] = i == j ? n : 1.0 / (1.0 + std::abs(i - j));
  }
  LinearProblem p = Tridiagonal(n, 3.0);
  p.M = ColumnMatrix::FromDense(n, n, M);
  StartSparse(AsNonlinear(p));
  const std::vector<int> all_free(n, BASIS_BASIC);
  ASSERT_EQ(Factor(all_free, 0.0), CRASH_SPARSE_FACTORED);
  EXPECT_EQ(CrashSparse_Counts(sparse_).cholesky, 1);
  EXPECT_LT(SolveError(all_free, 0.0, true), 1e-14);
}

TEST_F(CrashSparseTest, KeepsTheAnalysisWhileTheFreeSetStays) {
  StartSparse(AsNonlinear(Obstacle(6)));
  ASSERT_EQ(Factor(Pattern(), 0.5), CRASH_SPARSE_FACTORED);
  ASSERT_EQ(Factor(Pattern(), 0.0), CRASH_SPARSE_FACTORED);  // the same set, mu dropped
  EXPECT_EQ(CrashSparse_Counts(sparse_).analyses, 1);
  EXPECT_EQ(CrashSparse_Counts(sparse_).factorizations, 2);
  EXPECT_LT(SolveError(Pattern(), 0.0), 1e-10);
  ASSERT_EQ(Factor(Pattern(1), 0.0), CRASH_SPARSE_FACTORED);  // another set
  EXPECT_EQ(CrashSparse_Counts(sparse_).analyses, 2);
  EXPECT_LT(SolveError(Pattern(1), 0.0), 1e-10);
}

// The interior phase alternates between two blocks (every variable free,
// and its memberships): the analysis of the block before is set aside and
// taken back, not made again; a third block drops the older one.
TEST_F(CrashSparseTest, TakesBackTheAnalysisSetAsideForTheBlockBefore) {
  StartSparse(AsNonlinear(PlantedMonotone(40, 3)));
  struct Step {
    int offset;  // of the held variables' pattern
    double mu;   // changed at every step: each factors afresh, no update
    int analyses;
  };
  const Step steps[] = {{0, 0.25, 1}, {1, 0.5, 2},  {0, 0.25, 2},
                        {1, 0.5, 2},  {2, 0.25, 3}, {0, 0.5, 4}};
  int factorizations = 0;
  for (const Step& step : steps) {
    ASSERT_EQ(Factor(Pattern(step.offset), step.mu), CRASH_SPARSE_FACTORED);
    const CrashSparseCounts counts = CrashSparse_Counts(sparse_);
    EXPECT_EQ(counts.analyses, step.analyses) << "after pattern " << step.offset;
    EXPECT_EQ(counts.factorizations, ++factorizations);
    EXPECT_LT(SolveError(Pattern(step.offset), step.mu), 1e-10) << "pattern " << step.offset;
  }
}

// Memberships of the first count variables flipped.
std::vector<int> Flipped(std::vector<int> codes, int count) {
  for (int i = 0; i < count; ++i) codes[i] = codes[i] == BASIS_BASIC ? BASIS_LOWER : BASIS_BASIC;
  return codes;
}

TEST_F(CrashSparseTest, NearbyFreeSetsUpdateTheKeptFactors) {
  struct Case {
    const char* label;
    LinearProblem problem;
    double mu;
  };
  const Case cases[] = {{"Cholesky", Dense(60, true), 0.0}, {"LU", Dense(60, false), 0.25}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    StartSparse(AsNonlinear(c.problem));
    ASSERT_EQ(Factor(Pattern(), c.mu), CRASH_SPARSE_FACTORED) << c.label;
    // Two variables freed, one held: three changes on the kept factors.
    const std::vector<int> nearby = Flipped(Pattern(), 3);
    ASSERT_EQ(Factor(nearby, c.mu), CRASH_SPARSE_FACTORED) << c.label;
    EXPECT_EQ(CrashSparse_Counts(sparse_).factorizations, 1) << c.label;
    EXPECT_EQ(CrashSparse_Counts(sparse_).updates, 3) << c.label;
    EXPECT_LT(SolveError(nearby, c.mu), 1e-10) << c.label;
    // Back to the factored set: the factors themselves.
    ASSERT_EQ(Factor(Pattern(), c.mu), CRASH_SPARSE_FACTORED) << c.label;
    EXPECT_EQ(CrashSparse_Counts(sparse_).updates, 3) << c.label;
    EXPECT_LT(SolveError(Pattern(), c.mu), 1e-10) << c.label;
    // Another proximal term, or many changes: afresh.
    ASSERT_EQ(Factor(nearby, c.mu + 0.5), CRASH_SPARSE_FACTORED) << c.label;
    ASSERT_EQ(Factor(Flipped(nearby, 30), c.mu + 0.5), CRASH_SPARSE_FACTORED) << c.label;
    EXPECT_EQ(CrashSparse_Counts(sparse_).factorizations, 3) << c.label;
    EXPECT_LT(SolveError(Flipped(nearby, 30), c.mu + 0.5), 1e-10) << c.label;
  }
}

// Each update of the same factors solves for all its changes again: the
// factors serve nearby sets only while the work on them since they were
// made costs less than making them did, however cheap each update is (a
// dense Cholesky factor costs about 17 solves with it, a dense LU factor
// of UMFPACK about 40: flips changes per set keep a few sets within that).
// The counts follow the blocks alone: the same under a still clock and a
// slow one.
TEST_F(CrashSparseTest, KeptFactorsServeUpdatesWithinTheCostOfAFactorization) {
  struct Case {
    bool symmetric;
    int flips;  // changed memberships per set
    const char* label;
  };
  const Case cases[] = {{true, 3, "Cholesky"}, {false, 9, "LU"}};
  for (const Case& c : cases) {
    std::vector<int> counts[2];
    for (Timer_Interface* clock : {&still_clock, &slow_clock}) {
      TearDown();
      Timer_SetInterface(clock);
      SetUp();
      StartSparse(AsNonlinear(Dense(60, c.symmetric)));
      ASSERT_EQ(Factor(Pattern(), 0.0), CRASH_SPARSE_FACTORED) << c.label;
      int sets = 0;
      while (CrashSparse_Counts(sparse_).factorizations == 1 && sets < 19) {
        // c.flips memberships flipped, each time other ones.
        std::vector<int> nearby = Pattern();
        for (int i = c.flips * sets; i < c.flips * (sets + 1); ++i) {
          nearby[i % n_] = nearby[i % n_] == BASIS_BASIC ? BASIS_LOWER : BASIS_BASIC;
        }
        ++sets;
        ASSERT_EQ(Factor(nearby, 0.0), CRASH_SPARSE_FACTORED) << c.label;
        EXPECT_LT(SolveError(nearby, 0.0), 1e-10) << c.label << ", set " << sets;
      }
      EXPECT_GE(CrashSparse_Counts(sparse_).updates, 2 * c.flips) << c.label;  // two sets at least
      EXPECT_EQ(CrashSparse_Counts(sparse_).factorizations, 2) << c.label;
      EXPECT_LT(sets, 19) << c.label;
      counts[clock == &slow_clock] = {sets, CrashSparse_Counts(sparse_).updates,
                                      CrashSparse_Counts(sparse_).refreshes};
    }
    EXPECT_EQ(counts[0], counts[1]) << c.label;
  }
}

// x := A^-1 b for a dense A (row-major, n x n) by Gaussian elimination
// with partial pivoting.
std::vector<double> DenseSolve(std::vector<double> A, std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::fabs(A[i * n + k]) > std::fabs(A[p * n + k])) p = i;
    }
    for (int j = 0; j < n; ++j) std::swap(A[k * n + j], A[p * n + j]);
    std::swap(b[k], b[p]);
    for (int i = k + 1; i < n; ++i) {
      const double f = A[i * n + k] / A[k * n + k];
      for (int j = k; j < n; ++j) A[i * n + j] -= f * A[k * n + j];
      b[i] -= f * b[k];
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    for (int j = k + 1; j < n; ++j) b[k] -= A[k * n + j] * b[j];
    b[k] /= A[k * n + k];
  }
  return b;
}

// The free block of Pattern() made nearly singular through variable 2
// (its Schur complement against the other free variables 1e-9 of its
// diagonal); holding variable 2 leaves a well conditioned block. The
// update from the nearly singular factors loses digits that a fresh
// factorization keeps; further updated solves win them back without
// factoring afresh.
TEST_F(CrashSparseTest, AnUpdatedSolveShortOfAccuracyIsRefined) {
  LinearProblem p = Dense(60, true);
  const int n = p.n, v = 1;
  std::vector<double> M(n * n, 0.0);
  for (int j = 0; j < n; ++j) {
    for (int k = p.M.start[j]; k < p.M.start[j + 1]; ++k) M[p.M.index[k] * n + j] = p.M.value[k];
  }
  std::vector<int> others;  // the free variables of Pattern() but v
  for (int i = 0; i < n; ++i) {
    if (i % 3 != 0 && i != v) others.push_back(i);
  }
  const int m = static_cast<int>(others.size());
  std::vector<double> A(m * m), a(m);
  for (int r = 0; r < m; ++r) {
    a[r] = M[others[r] * n + v];
    for (int c = 0; c < m; ++c) A[r * m + c] = M[others[r] * n + others[c]];
  }
  const std::vector<double> w = DenseSolve(A, a);
  double schur = 0.0;
  for (int r = 0; r < m; ++r) schur += a[r] * w[r];
  M[v * n + v] = schur * (1.0 + 1e-9);
  p.M = ColumnMatrix::FromDense(n, n, M);
  StartSparse(AsNonlinear(p));
  ASSERT_EQ(Factor(Pattern(), 0.0), CRASH_SPARSE_FACTORED);
  std::vector<int> nearby = Pattern();
  nearby[v] = BASIS_LOWER;
  ASSERT_EQ(Factor(nearby, 0.0), CRASH_SPARSE_FACTORED);
  EXPECT_EQ(CrashSparse_Counts(sparse_).updates, 1);
  EXPECT_LT(SolveError(nearby, 0.0, true), 1e-10);
  EXPECT_EQ(CrashSparse_Counts(sparse_).refreshes, 0);
  EXPECT_EQ(CrashSparse_Counts(sparse_).factorizations, 1);
}

// Freeing a variable whose block row and column are zero makes the block
// singular: the update's Schur complement is, and a fresh factorization
// reports it.
TEST_F(CrashSparseTest, ANearbySingularBlockIsReportedSingular) {
  StartSparse(AsNonlinear(Dense(60, true, true)));
  std::vector<int> codes(n_, BASIS_BASIC);
  codes[0] = BASIS_LOWER;
  ASSERT_EQ(Factor(codes, 0.0), CRASH_SPARSE_FACTORED);
  codes[0] = BASIS_BASIC;
  EXPECT_EQ(Factor(codes, 0.0), CRASH_SPARSE_SINGULAR);
  EXPECT_EQ(CrashSparse_Counts(sparse_).updates, 0);
}

TEST_F(CrashSparseTest, ACholeskyFailureHoldsForItsJacobianOnly) {
  StartSparse(AsNonlinear(Tridiagonal(30, 0.5)));
  ASSERT_EQ(Factor(Pattern(), 0.0), CRASH_SPARSE_FACTORED);
  ASSERT_EQ(Factor(Pattern(1), 0.0), CRASH_SPARSE_FACTORED);
  EXPECT_EQ(CrashSparse_Counts(sparse_).indefinite, 1);  // the second block went to LU at once
  EXPECT_LT(SolveError(Pattern(1), 0.0), 1e-10);
  CrashSparse_NewJacobian(sparse_);
  ASSERT_EQ(Factor(Pattern(), 0.0), CRASH_SPARSE_FACTORED);
  EXPECT_EQ(CrashSparse_Counts(sparse_).indefinite, 2);
  // A large proximal term makes the same block positive definite.
  CrashSparse_NewJacobian(sparse_);
  ASSERT_EQ(Factor(Pattern(), 4.0), CRASH_SPARSE_FACTORED);
  EXPECT_EQ(CrashSparse_Counts(sparse_).cholesky, 1);
  EXPECT_LT(SolveError(Pattern(), 4.0), 1e-10);
}

// A failure inside SuiteSparse at its analysis, its factorization or its
// solve: the Newton matrix goes on with the Workspace's basis, whose
// direction solves the same system.
TEST_F(CrashSparseTest, AFailureInsideSuiteSparseFallsBackToTheBasis) {
  for (const LinearProblem& problem : {Obstacle(6), PlantedMonotone(40, 3)}) {
    for (int at = 1; at <= 3; ++at) {
      TearDown();
      SetUp();
      StartSparse(AsNonlinear(problem));
      const std::string label = problem.name + ", failure at call " + std::to_string(at);
      CrashMatrix m =
          CrashMatrix_Start(IDenseVector_Create(1), DenseVector_Create(1), DenseVector_Create(1));
      CrashMatrix_UseSparse(&m, sparse_);
      CrashSparse_InjectFailure(sparse_, at);
      const std::vector<int> codes = Pattern();
      EXPECT_EQ(CrashMatrix_Prepare(&m, FJ_, Codes(codes), 0.25), 1) << label;
      std::vector<double> r(n_);
      for (int i = 0; i < n_; ++i) r[i] = codes[i] == BASIS_BASIC ? 1.0 + double(i) / n_ : 0.0;
      DenseVector* y = Vector(std::vector<double>(n_, 0.0));
      EXPECT_EQ(CrashMatrix_Solve(&m, y, Vector(r)), 1) << label;
      EXPECT_EQ(m.sparse, nullptr) << label;
      const std::vector<double> ys = Values(y), J = ProblemJ(Values(x_));
      for (int i = 0; i < n_; ++i) {
        if (codes[i] != BASIS_BASIC) continue;
        double sum = 0.25 * ys[i] - r[i];
        for (int j = 0; j < n_; ++j) sum += codes[j] == BASIS_BASIC ? J[i * n_ + j] * ys[j] : 0.0;
        EXPECT_NEAR(sum, 0.0, 1e-10) << label << " row " << i;
      }
      IDenseVector_Destroy(m.cols);
      DenseVector_Destroy(m.work);
      DenseVector_Destroy(m.correction);
    }
  }
}

// F(x) = T x + q + x_1 E x with T symmetric tridiagonal (3 on the
// diagonal, -1 beside it) and E the second superdiagonal from row 3 on
// (its entries and those of x_1 E x's gradient, in column 1 from row 3
// on, lie outside T's pattern, and so do the zeros stored at their mirrored
// places): J = T at x = 0, unsymmetric once x_1 and E x are not zero.
NonlinearProblem SymmetricAtZero(int n) {
  NonlinearProblem p = AsNonlinear(Tridiagonal(n, 3.0));
  p.name = "symmetric at zero";
  p.start.assign(n, 0.0);
  const auto linear = p.evaluate;
  p.evaluate = [linear, n](const double* x, double* f, std::vector<Triplet>* jac) {
    linear(x, f, jac);
    for (int i = 2; i + 2 < n; ++i) {
      f[i] += x[0] * x[i + 2];
      if (jac == nullptr) continue;
      jac->push_back({i, i + 2, x[0]});
      jac->push_back({i, 0, x[i + 2]});
      // Zeros at the mirrored places: the pattern stays symmetric.
      jac->push_back({i + 2, i, 0.0});
      jac->push_back({0, i, 0.0});
    }
    return true;
  };
  return p;
}

// A Jacobian found symmetric sends its blocks to CHOLMOD unchecked until
// the next Jacobian: that one's blocks are judged again (a Cholesky
// factorization of an unsymmetric block would read only its upper part).
TEST_F(CrashSparseTest, TheSymmetryOfAJacobianHoldsUntilTheNextOne) {
  StartSparse(SymmetricAtZero(30));
  ASSERT_TRUE(CrashSparse_Symmetric(sparse_, FunctionJacobian_Jacobian(FJ_)));
  ASSERT_EQ(Factor(Pattern(), 0.0), CRASH_SPARSE_FACTORED);
  EXPECT_EQ(CrashSparse_Counts(sparse_).cholesky, 1);
  EXPECT_LT(SolveError(Pattern(), 0.0), 1e-10);
  std::vector<double> x(n_, 0.5);
  MoveTo(x);
  CrashSparse_NewJacobian(sparse_);
  ASSERT_EQ(Factor(Pattern(), 0.0), CRASH_SPARSE_FACTORED);
  EXPECT_EQ(CrashSparse_Counts(sparse_).cholesky, 1);  // LU
  EXPECT_LT(SolveError(Pattern(), 0.0), 1e-10);
}

// The factorizations poll before the analysis, between the analysis and
// the numeric factorization, and after it (an update before and after
// its solves with the kept factors). An interrupt at any of those polls
// jumps out with the record consistent: the same record then factors and
// solves the block, and its owner releases it (the sanitizer build checks
// that nothing is left behind).
TEST_F(CrashSparseTest, FactorizationsPollForInterruptsAndStayConsistent) {
  struct Case {
    const char* label;
    LinearProblem problem;
    bool update;  // the polled call is an update of kept factors
  };
  const Case cases[] = {{"Cholesky", Obstacle(6), false},
                        {"LU", PlantedMonotone(40, 3), false},
                        {"update", Dense(60, false), true}};
  for (const Case& c : cases) {
    long polls = 0;
    for (long trip = 0; trip == 0 || trip <= polls; ++trip) {
      TearDown();
      SetUp();
      StartSparse(AsNonlinear(c.problem));
      const std::vector<int> codes = c.update ? Flipped(Pattern(), 3) : Pattern();
      const std::string label =
          std::string(c.label) + ", interrupt at poll " + std::to_string(trip);
      if (c.update) {
        ASSERT_EQ(Factor(Pattern(), 0.25), CRASH_SPARSE_FACTORED) << label;
      }
      const CrashSparseCounts before = CrashSparse_Counts(sparse_);
      ScriptedInterrupt interrupt;  // the trip-th poll jumps (0: none)
      interrupt.fire_at = trip;
      Interrupt_SetInterface(&interrupt.record);
      int status = -2;
      const bool jumped = Interrupt_RunWithJumpPoint([&] { status = Factor(codes, 0.25); });
      Interrupt_Reset();
      if (trip == 0) {
        // The polls of one uninterrupted call.
        polls = interrupt.polls;
        EXPECT_GE(polls, c.update ? 2 : 3) << label;
        EXPECT_EQ(status, CRASH_SPARSE_FACTORED) << label;
      } else {
        EXPECT_TRUE(jumped) << label;
        const CrashSparseCounts after = CrashSparse_Counts(sparse_);
        // The first poll comes before any work, the last after all of it.
        if (trip == 1) {
          EXPECT_EQ(after.analyses, before.analyses) << label;
          EXPECT_EQ(after.factorizations, before.factorizations) << label;
        }
        if (trip == polls && !c.update) {
          EXPECT_EQ(after.factorizations, before.factorizations + 1) << label;
        }
      }
      ASSERT_EQ(Factor(codes, 0.25), CRASH_SPARSE_FACTORED) << label;
      EXPECT_LT(SolveError(codes, 0.25), 1e-10) << label;
    }
  }
}

// Every allocation of the record's own arrays failing in turn: the solver
// error "allocation failed", with every block given back.
TEST_F(CrashSparseTest, AFailedAllocationGivesBackEverything) {
  Start(AsNonlinear(Dense(60, false)));
  const std::vector<int> first = Pattern(), nearby = Flipped(Pattern(), 3);
  IDenseVector* codes[] = {Codes(first), Codes(nearby)};
  SweepAllocationFailures([&] {
    CrashSparse* sparse = CrashSparse_Create(FunctionJacobian_Jacobian(FJ_), n_);
    try {
      for (IDenseVector* c : codes) {
        CrashSparse_Factor(sparse, FunctionJacobian_Jacobian(FJ_), c, 0.25);
      }
    } catch (...) {
      CrashSparse_Destroy(sparse);
      throw;
    }
    EXPECT_EQ(CrashSparse_Counts(sparse).updates, 3);
    CrashSparse_Destroy(sparse);
  });
}

TEST_F(CrashSparseTest, TellsSymmetricJacobians) {
  struct Case {
    LinearProblem problem;
    bool symmetric;
  };
  // Tridiagonal(20, 3) with its entries changed: the (4, 5) value one unit
  // in the last place off, an explicit zero at (1, 6) without its mirror,
  // its diagonal left out (symmetric still).
  const auto changed = [](const char* name, auto&& change) {
    LinearProblem p = Tridiagonal(20, 3.0);
    std::vector<Triplet> entries;
    for (int j = 0; j < p.n; ++j) {
      for (int k = p.M.start[j]; k < p.M.start[j + 1]; ++k) {
        entries.push_back({p.M.index[k], j, p.M.value[k]});
      }
    }
    change(&entries);
    p.M = ColumnMatrix::FromTriplets(p.n, p.n, entries);
    p.name = name;
    return p;
  };
  const LinearProblem off = changed("one value off", [](std::vector<Triplet>* e) {
    for (Triplet& t : *e) {
      if (t.row == 3 && t.col == 4) t.value = std::nextafter(t.value, 0.0);
    }
  });
  const LinearProblem zero = changed("a zero without its mirror", [](std::vector<Triplet>* e) {
    e->push_back({0, 5, 0.0});
  });
  const LinearProblem bare = changed("no diagonal", [](std::vector<Triplet>* e) {
    e->erase(std::remove_if(e->begin(), e->end(), [](const Triplet& t) { return t.row == t.col; }),
             e->end());
  });
  for (const Case& c : {Case{Obstacle(5), true}, Case{Tridiagonal(20, 0.5), true},
                        Case{PlantedMonotone(30, 2), false}, Case{off, false}, Case{zero, false},
                        Case{bare, true}}) {
    TearDown();
    SetUp();
    StartSparse(AsNonlinear(c.problem));
    EXPECT_EQ(CrashSparse_Symmetric(sparse_, FunctionJacobian_Jacobian(FJ_)), c.symmetric)
        << c.problem.name;
  }
}

// ---------------------------------------------------------------------------
// The crash on problems that take the SuiteSparse path (500 variables on).

class CrashOnSparseTest : public StepFixture {
 protected:
  void SetUp() override {
    StepFixture::SetUp();
    record_ = Information{};
  }
  void TearDown() override {
    Interrupt_Reset();
    StepFixture::TearDown();
  }
  int PoolReferences() {
    const int count = Workspace_Reference();
    Workspace_Destroy();
    return count - 1;
  }
  double Residual() const { return ProblemResidual(RESIDUAL_FISCHER_BURMEISTER, Values(x_)); }
  Information record_{};
};

TEST_F(CrashOnSparseTest, LargeProblemsSolveOnTheSparsePath) {
  struct Case {
    LinearProblem problem;
    double residual;  // at most, after the crash
  };
  // Symmetric positive definite (Cholesky), unsymmetric monotone (LU) in
  // box and LCP form, and a P-matrix that is not monotone, on which full
  // steps without a proximal term need not decrease the merit.
  for (const Case& c :
       {Case{Obstacle(23), 1e-8}, Case{PlantedMonotone(600, 5), 1e-8},
        Case{Nonnegative(Planted(PlantedMonotone(600, 5))), 1e-8}, Case{TriangularP(600), -1.0}}) {
    TearDown();
    SetUp();
    Start(AsNonlinear(c.problem));
    const double before = Residual();
    const int pool = PoolReferences();
    Crash_Newton(mcp_, &record_, x_, FJ_);
    const CrashStatistics statistics = Crash_GetStatistics();
    EXPECT_GE(statistics.factorizations, 1) << c.problem.name;
    EXPECT_LE(Residual(), before) << c.problem.name;
    if (c.residual > 0) {
      EXPECT_LT(Residual(), c.residual) << c.problem.name;
    }
    EXPECT_EQ(PoolReferences(), pool) << c.problem.name;
  }
}

TEST_F(CrashOnSparseTest, InterruptsAndErrorsReleaseEverything) {
  // An interrupt at each poll of the first steps, and a solver error from
  // the evaluation after each of the first steps.
  for (int at = 1; at <= 4; ++at) {
    for (bool error : {false, true}) {
      TearDown();
      SetUp();
      NonlinearProblem p = AsNonlinear(Obstacle(23));
      auto evaluate = p.evaluate;
      auto calls = std::make_shared<int>(0);
      auto armed = std::make_shared<bool>(false);
      p.evaluate = [=](const double* x, double* f, std::vector<Triplet>* jac) {
        if (*armed && error && jac != nullptr && ++*calls == at) {
          throw std::runtime_error("evaluation failed");
        }
        return evaluate(x, f, jac);
      };
      Start(p);
      *armed = true;
      int polls = 0;
      Interrupt_Interface interrupt{
          &polls, [](void*) {}, [](void*) {},
          [](void* c) { return ++*static_cast<int*>(c) >= 1000 ? 1 : 0; }};
      if (!error) {
        polls = 1000 - at;
        Interrupt_SetInterface(&interrupt);
      }
      const int pool = PoolReferences();
      const std::string label =
          (error ? "error after step " : "interrupt at poll ") + std::to_string(at);
      bool thrown = false;
      try {
        const bool jumped =
            Interrupt_RunWithJumpPoint([&] { Crash_Newton(mcp_, &record_, x_, FJ_); });
        EXPECT_EQ(jumped, !error) << label;
      } catch (const std::runtime_error&) {
        thrown = true;
      }
      EXPECT_EQ(thrown, error) << label;
      EXPECT_EQ(PoolReferences(), pool) << label;
      EXPECT_EQ(Interrupt_GetJumpBuffer(), nullptr) << label;
    }
  }
}

// Whole solves of the problems above and of a symmetric indefinite one
// (whose blocks' Cholesky factorizations fail) through the driver with the
// default options, checked against the problem.
class CrashSparseSolveTest : public DriverTest {};

TEST_F(CrashSparseSolveTest, SolvesWhatTheCrashHandsOn) {
  for (const LinearProblem& problem :
       {Obstacle(23), PlantedMonotone(600, 5), Nonnegative(Planted(PlantedMonotone(600, 5))),
        TriangularP(600), Planted(Tridiagonal(600, 1.9)), Planted(Tridiagonal(600, 0.5))}) {
    ProblemAdapter adapter(AsNonlinear(problem), problem.M.nnz());
    adapter.AllowPresolve(true);
    Information info;
    EXPECT_EQ(Solve(adapter, &info), TERMINATION_SOLVED) << problem.name;
    EXPECT_GE(Crash_GetStatistics().factorizations, 1) << problem.name;
    EXPECT_LE(ComplementarityViolation(problem, adapter.Point()), 1e-6) << problem.name;
  }
}

// The same problem solved twice, once under a still clock and once under a
// slow one, takes the same crash steps, factorizations, updates and
// refinements and ends at the same point, bit for bit: the choices between
// updating kept factors and factoring afresh follow the problem alone.
TEST_F(CrashSparseSolveTest, SolvingTwiceGivesTheSameCountsAndPoint) {
  struct Case {
    LinearProblem problem;
    bool updates;  // its crash updates kept factors
  };
  for (const Case& c : {Case{Obstacle(23), false}, Case{PlantedMonotone(600, 5), true}}) {
    const LinearProblem& problem = c.problem;
    std::vector<double> points[2];
    std::vector<int> counts[2];
    for (Timer_Interface* clock : {&still_clock, &slow_clock}) {
      Timer_SetInterface(clock);
      {
        ProblemAdapter adapter(AsNonlinear(problem), problem.M.nnz());
        adapter.AllowPresolve(true);
        Information info;
        EXPECT_EQ(Solve(adapter, &info), TERMINATION_SOLVED) << problem.name;
        const CrashStatistics crash = Crash_GetStatistics();
        counts[clock == &slow_clock] = {crash.steps, crash.factorizations, crash.updates,
                                        crash.refinements, crash.systems};
        points[clock == &slow_clock] = adapter.Point();
      }
      TearDown();
      Timer_Reset();
      SetUp();
    }
    EXPECT_EQ(counts[0], counts[1]) << problem.name;
    EXPECT_EQ(points[0], points[1]) << problem.name;
    EXPECT_EQ(counts[0][2] > 0, c.updates) << problem.name;
  }
}

}  // namespace
