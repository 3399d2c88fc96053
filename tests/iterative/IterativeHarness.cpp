// Harness of the iterative solver tests: fixtures, owners, LAPACK references,
// the solver table and the recording preconditioner.
#include "IterativeHarness.hpp"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "core/Workspace.hpp"
#include "iterative/BCG.hpp"
#include "iterative/CG.hpp"
#include "iterative/GMRES.hpp"
#include "iterative/LSQR.hpp"
#include "iterative/Ortho.hpp"
#include "iterative/Scale.hpp"

namespace ittest {

// ---------------------------------------------------------------------------
// Owners

Vector::Vector(const Values& values, int room)
    : v_(DenseVector_Create(std::max<int>(static_cast<int>(values.size()), room))) {
  for (double x : values) DenseVector_Push(v_, x);
}

Values Vector::values() const { return Values(v_->data, v_->data + v_->length); }

// The matrix is filled in two passes: the first counts the entries that will be stored, and the
// second writes them. Both passes must use the same test, or the count passed to the create and
// size calls will not match the final position.
Matrix::Matrix(const Dense& A, bool keep_zero_diagonal) {
  int count = 0;
  for (int i = 0; i < A.rows; ++i) {
    for (int j = 0; j < A.cols; ++j) {
      if (A(i, j) != 0.0 || (keep_zero_diagonal && i == j)) ++count;
    }
  }
  A_ = SparseMatrix_Create(A.rows, A.cols, count);
  SparseMatrix_SetSize(A_, A.rows, A.cols, count);
  std::int32_t* start = IDenseVector_Array(SparseMatrix_ColStart(A_));
  std::int32_t* length = IDenseVector_Array(SparseMatrix_ColLen(A_));
  std::int32_t* row = IDenseVector_Array(SparseMatrix_RowIndex(A_));
  double* value = DenseVector_Array(SparseMatrix_Values(A_));
  int position = 0;
  for (int j = 0; j < A.cols; ++j) {
    // Column starts and row indices are stored one-based. For diag(1, 2), count is 2. Column 0
    // gets start 1, row 1 and length 1. Column 1 gets start 2, row 2 and length 1.
    start[j] = position + 1;
    for (int i = 0; i < A.rows; ++i) {
      if (A(i, j) != 0.0 || (keep_zero_diagonal && i == j)) {
        row[position] = i + 1;
        value[position] = A(i, j);
        ++position;
      }
    }
    // This is the number of entries added for column j. A column with no stored entry gets length
    // 0.
    length[j] = position + 1 - start[j];
  }
  // The columns were written back to back with no gaps, which is the layout the packed flag
  // describes.
  SparseMatrix_SetFlags(A_, SPARSE_PACKED);
}

// ---------------------------------------------------------------------------
// Fixtures

namespace {

Values Ones(int n) { return Values(n, 1.0); }

// b with entries 1, 2, ..., n: generic enough that no Krylov method meets a
// chance breakdown on the small fixtures.
Values Ramp(int n) {
  Values b(n);
  for (int i = 0; i < n; ++i) b[i] = 1.0 + i;
  return b;
}

}  // namespace

System Identity(int n) {
  System s;
  s.name = "I" + std::to_string(n);
  s.A = Dense(n, n);
  for (int i = 0; i < n; ++i) s.A(i, i) = 1.0;
  s.b = Ramp(n);
  s.spd = s.symmetric = s.positive_real = true;
  return s;
}

// The symmetric flag is always set. The spd and positive_real flags are set only when every entry
// is positive, so diag(1, -1) is symmetric but neither spd nor positive real.
System Diagonal(const Values& d) {
  const int n = static_cast<int>(d.size());
  System s;
  s.name = "diag" + std::to_string(n);
  s.A = Dense(n, n);
  bool positive = true;
  for (int i = 0; i < n; ++i) {
    s.A(i, i) = d[i];
    positive = positive && d[i] > 0.0;
  }
  s.b = Ones(n);
  s.spd = s.positive_real = positive;
  s.symmetric = true;
  return s;
}

// The spd flag needs symmetry plus a positive diagonal at least twice |lower|. The positive_real
// flag applies the same dominance test to the symmetric part, whose off-diagonals are (lower +
// upper) / 2. For example, tridiag(-1.2, 2, -0.8) is not symmetric, but since 2 >= |-2.0| it
// counts as positive real.
System Tridiagonal(int n, double lower, double diagonal, double upper) {
  System s;
  s.name = "tridiag" + std::to_string(n);
  s.A = Dense(n, n);
  for (int i = 0; i < n; ++i) {
    s.A(i, i) = diagonal;
    if (i > 0) s.A(i, i - 1) = lower;
    if (i + 1 < n) s.A(i, i + 1) = upper;
  }
  s.b = Ones(n);
  s.symmetric = lower == upper;
  s.spd = s.symmetric && diagonal >= 2.0 * std::fabs(lower) && diagonal > 0.0;
  s.positive_real = diagonal >= std::fabs(lower + upper) && diagonal > 0.0;
  return s;
}

// The flags are inherited from Tridiagonal. With c = 0.3 the bands are -1.3 and -0.7, so the
// matrix is non-symmetric but still passes the positive_real test. With c = 0 it becomes the
// symmetric tridiag(-1, 2, -1).
System ConvectionDiffusion(int n, double c) {
  System s = Tridiagonal(n, -1.0 - c, 2.0, -1.0 + c);
  s.name = "convdiff" + std::to_string(n);
  s.b = Ramp(n);
  return s;
}

System RankDeficient() {
  System s;
  s.name = "rankdeficient";
  s.A = Dense(3, 3);
  const double a[3][3] = {{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, {7.0, 8.0, 9.0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) s.A(i, j) = a[i][j];
  }
  s.b = {1.0, 0.0, 0.0};  // not in the range (1, 1, 1)', (1, 2, 3)'... of A
  return s;
}

// The eigenvalues are +1 and -1 and the diagonal is zero. That is why only the symmetric flag is
// set, and why Matrix stores just two entries.
System Swap() {
  System s;
  s.name = "swap";
  s.A = Dense(2, 2);
  s.A(0, 1) = 1.0;
  s.A(1, 0) = 1.0;
  s.b = {1.0, 2.0};
  s.symmetric = true;
  return s;
}

// The system is taken by value, so the caller's copy is left unchanged. The flags are copied as
// they are.
System ScaledRightHandSide(System s, double factor) {
  for (double& v : s.b) v *= factor;
  return s;
}

System ScaledMatrix(System s, double factor) {
  for (double& a : s.A.a) a *= factor;
  return s;
}

namespace {

// Columns made orthonormal by Gram-Schmidt, applied twice.
void Orthonormalise(Dense& Q) {
  // Each column is cleaned against the earlier finished columns in two passes, using the updated
  // column for every dot product. It is then divided by its norm, so the earlier columns are
  // already unit length when they are used.
  for (int j = 0; j < Q.cols; ++j) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < j; ++k) {
        double d = 0.0;
        for (int i = 0; i < Q.rows; ++i) d += Q(i, j) * Q(i, k);
        for (int i = 0; i < Q.rows; ++i) Q(i, j) -= d * Q(i, k);
      }
    }
    double s = 0.0;
    for (int i = 0; i < Q.rows; ++i) s += Q(i, j) * Q(i, j);
    for (int i = 0; i < Q.rows; ++i) Q(i, j) /= std::sqrt(s);
  }
}

}  // namespace

// The generator is seeded, so the same seed always yields the same Q and b. The matrix is
// assembled entry by entry as the sum over k of Q(i,k) lambda[k] Q(j,k). Near-zero round-off is
// set to exact zero so that Matrix does not store it.
System Spectrum(const std::string& name, const Values& lambda, unsigned seed) {
  const int n = static_cast<int>(lambda.size());
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense Q(n, n);
  for (double& q : Q.a) q = u(rng);
  Orthonormalise(Q);
  System s;
  s.name = name;
  s.A = Dense(n, n);
  bool positive = true;
  for (int i = 0; i < n; ++i) {
    positive = positive && lambda[i] > 0.0;
    for (int j = 0; j < n; ++j) {
      double a = 0.0;
      for (int k = 0; k < n; ++k) a += Q(i, k) * lambda[k] * Q(j, k);
      s.A(i, j) = std::fabs(a) < 1e-15 ? 0.0 : a;
    }
  }
  // The entries of b are drawn after those of Q from the same stream, so changing n also changes
  // b.
  s.b.resize(n);
  for (double& v : s.b) v = u(rng);
  s.symmetric = true;
  s.spd = s.positive_real = positive;
  return s;
}

// ---------------------------------------------------------------------------
// Dense arithmetic and LAPACK references (LAPACK takes column-major arrays).

Values Multiply(const Dense& A, const Values& x) {
  Values y(A.rows, 0.0);
  for (int i = 0; i < A.rows; ++i) {
    for (int j = 0; j < A.cols; ++j) y[i] += A(i, j) * x[j];
  }
  return y;
}

Values Residual(const Dense& A, const Values& x, const Values& b) {
  Values r = Multiply(A, x);
  for (size_t i = 0; i < r.size(); ++i) r[i] = b[i] - r[i];
  return r;
}

// A NaN is returned at once. An empty or all-zero vector gives 0, and an infinite entry gives
// infinity. For example, (3e200, 4e200) scales to (0.75, 1), s = 1.5625, and the result is 4e200 *
// 1.25 = 5e200, whereas squaring the raw entries would overflow.
double Norm(const Values& v) {
  // Scaled by the largest magnitude, so that the checks of systems far from
  // unit scale neither overflow nor underflow.
  double largest = 0.0;
  for (double x : v) {
    if (std::isnan(x)) return x;
    largest = std::max(largest, std::fabs(x));
  }
  if (largest == 0.0 || std::isinf(largest)) return largest;
  double s = 0.0;
  for (double x : v) s += (x / largest) * (x / largest);
  return largest * std::sqrt(s);
}

double Distance(const Values& x, const Values& y) {
  Values d(x.size());
  for (size_t i = 0; i < x.size(); ++i) d[i] = x[i] - y[i];
  return Norm(d);
}

Dense Transpose(const Dense& A) {
  Dense T(A.cols, A.rows);
  for (int i = 0; i < A.rows; ++i) {
    for (int j = 0; j < A.cols; ++j) T(j, i) = A(i, j);
  }
  return T;
}

// C starts at zero from the Dense constructor. The i-k-j loop order accumulates each row of C from
// rows of B.
Dense Product(const Dense& A, const Dense& B) {
  Dense C(A.rows, B.cols);
  for (int i = 0; i < A.rows; ++i) {
    for (int k = 0; k < A.cols; ++k) {
      for (int j = 0; j < B.cols; ++j) C(i, j) += A(i, k) * B(k, j);
    }
  }
  return C;
}

// Each new column is the previous column times M, cleaned against all earlier columns in two
// passes and then normalised. Multiplying the latest orthonormal column rather than M^c v spans
// the same space without the powers growing.
Dense KrylovBasis(const Dense& M, const Values& v, int j) {
  const int n = M.rows;
  Dense K(n, j);
  Values next = v;
  for (int c = 0; c < j; ++c) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < c; ++k) {
        double dot = 0.0;
        for (int i = 0; i < n; ++i) dot += K(i, k) * next[i];
        for (int i = 0; i < n; ++i) next[i] -= dot * K(i, k);
      }
    }
    const double norm = Norm(next);
    for (int i = 0; i < n; ++i) K(i, c) = next[i] / norm;
    Values column(n);
    for (int i = 0; i < n; ++i) column[i] = K(i, c);
    next = Multiply(M, column);
  }
  return K;
}

Values TransposeTimes(const Dense& K, const Values& v) { return Multiply(Transpose(K), v); }

namespace {

// Entry (i, j) lands at index j * rows + i. For a 2 x 3 matrix, A(1, 2) goes to index 5.
Values ColumnMajor(const Dense& A) {
  Values c(A.a.size());
  for (int i = 0; i < A.rows; ++i) {
    for (int j = 0; j < A.cols; ++j) c[static_cast<size_t>(j) * A.rows + i] = A(i, j);
  }
  return c;
}

// A nonzero info from LAPACK becomes an exception naming the routine.
void Require(int info, const char* routine) {
  if (info != 0) throw std::runtime_error(std::string(routine) + " failed");
}

}  // namespace

// A and b are copied because dgesv overwrites the matrix with its LU factors and the right-hand
// side with the solution. Passing n as both leading dimensions assumes A is square.
Values SolveGeneral(const Dense& A, const Values& b) {
  Values a = ColumnMajor(A), x = b;
  const int n = A.rows, one = 1;
  std::vector<int> pivots(n);
  int info = 0;
  dgesv_(&n, &one, a.data(), &n, pivots.data(), x.data(), &n, &info);
  Require(info, "dgesv");
  return x;
}

// A is factored once, and the 'T' option then solves A' x = b with the same factors.
Values SolveTransposed(const Dense& A, const Values& b) {
  Values a = ColumnMajor(A), x = b;
  const int n = A.rows, one = 1;
  std::vector<int> pivots(n);
  int info = 0;
  dgetrf_(&n, &n, a.data(), &n, pivots.data(), &info);
  Require(info, "dgetrf");
  dgetrs_("T", &n, &one, a.data(), &n, pivots.data(), x.data(), &n, &info);
  Require(info, "dgetrs");
  return x;
}

// With "L", only the lower triangle of the column-major copy is read. A matrix that is not
// positive definite gives a nonzero info, which Require turns into an exception.
Values SolveSPD(const Dense& A, const Values& b) {
  Values a = ColumnMajor(A), x = b;
  const int n = A.rows, one = 1;
  int info = 0;
  dposv_("L", &n, &one, a.data(), &n, x.data(), &n, &info);
  Require(info, "dposv");
  return x;
}

// The array holds max(m, n) entries because b goes in with m entries and the solution comes out in
// the first n. The first call with lwork = -1 only returns the work size in query. For example,
// with m = 5 and n = 3 the array has 5 entries and is cut to 3.
Values LeastSquares(const Dense& A, const Values& b) {
  Values a = ColumnMajor(A);
  const int m = A.rows, n = A.cols, one = 1, ldb = std::max(m, n);
  Values x(ldb, 0.0);
  std::copy(b.begin(), b.end(), x.begin());
  int info = 0, lwork = -1;
  double query = 0.0;
  dgels_("N", &m, &n, &one, a.data(), &m, x.data(), &ldb, &query, &lwork, &info);
  lwork = static_cast<int>(query);
  Values work(lwork);
  dgels_("N", &m, &n, &one, a.data(), &m, x.data(), &ldb, work.data(), &lwork, &info);
  Require(info, "dgels");
  x.resize(n);
  return x;
}

// Singular values below rcond times the largest one are treated as zero. This gives the
// minimum-norm least-squares solution even when A is rank deficient. The rank that is computed is
// not used.
Values MinimumNorm(const Dense& A, const Values& b) {
  Values a = ColumnMajor(A);
  const int m = A.rows, n = A.cols, one = 1, ldb = std::max(m, n);
  Values x(ldb, 0.0), s(std::min(m, n));
  std::copy(b.begin(), b.end(), x.begin());
  const double rcond = 1e-12;
  int rank = 0, info = 0, lwork = -1;
  double query = 0.0;
  std::vector<int> iwork(64 * (m + n) + 64);
  dgelsd_(&m, &n, &one, a.data(), &m, x.data(), &ldb, s.data(), &rcond, &rank, &query, &lwork,
          iwork.data(), &info);
  lwork = static_cast<int>(query);
  Values work(lwork);
  dgelsd_(&m, &n, &one, a.data(), &m, x.data(), &ldb, s.data(), &rcond, &rank, work.data(), &lwork,
          iwork.data(), &info);
  Require(info, "dgelsd");
  x.resize(n);
  return x;
}

// ---------------------------------------------------------------------------
// Solvers

namespace {

// This wrapper fixes the damping at 0 so that DLSQR fits the SolverFunction signature used in the
// table.
void DLSQRUndamped(Iterative_Params* params, Preconditioner* preconditioner, SparseMatrix* A,
                   DenseVector* b, DenseVector* x) {
  Iterative_DLSQR(params, preconditioner, 0.0, A, b, x);
}

}  // namespace

// The table is built once, on the first call. The third field is true only for CG, CR and LSQR.
const std::vector<Solver>& AllSolvers() {
  static const std::vector<Solver> solvers = {
      {"CG", Iterative_CG, true},
      {"CR", Iterative_CR, true},
      {"CG_NE", Iterative_CG_NE, false},
      {"CG_NR", Iterative_CG_NR, false},
      {"LSQR", Iterative_LSQR, true},
      {"DLSQR", DLSQRUndamped, false},
      {"GMRES", Iterative_GMRES, false},
      {"BCG", Iterative_BCG, false},
      {"BICGSTAB", Iterative_BICGSTAB, false},
      {"QMR", Iterative_QMR, false},
      {"TFQMR", Iterative_TFQMR, false},
      {"ORMIN", Iterative_ORMIN, false},
      {"ORDIR", Iterative_ORDIR, false},
      {"R_ORMIN", Iterative_R_ORMIN, false},
      {"R_ORDIR", Iterative_R_ORDIR, false},
  };
  return solvers;
}

// This is a linear search by exact name. An unknown name throws instead of returning a default.
const Solver& SolverNamed(const std::string& name) {
  for (const Solver& s : AllSolvers()) {
    if (name == s.name) return s;
  }
  throw std::runtime_error("no solver " + name);
}

// The output fields start at -1, so a test can tell whether the solver wrote them.
Iterative_Params DefaultParams() {
  Iterative_Params p{};
  p.tolerance = 1e-10;
  p.iteration_limit = 1000;
  p.start_from_x = 0;
  p.use_preconditioner = 0;
  p.absolute_residual = -1.0;
  p.relative_residual = -1.0;
  p.iterations = -1;
  p.termination = -1;
  return p;
}

// ---------------------------------------------------------------------------
// Recording preconditioner

namespace {

// The slots are plain function pointers with no user argument, so they reach the recorder through
// this pointer. Only the recorder installed last by RecordingPreconditioner is seen, and it must
// be installed before any slot runs.
Recorder* active = nullptr;

double DiagonalAt(int i) {
  return active->diagonal.empty() ? 1.0 : active->diagonal[static_cast<size_t>(i)];
}

// v := L^-1 v (forward substitution with the unit lower bidiagonal L).
void Left(DenseVector* v) {
  // The loop must run in ascending order so that x[i - 1] is already solved. With l = 0.5, (1, 1,
  // 1) becomes (1, 0.5, 0.75).
  active->events.push_back("L");
  double* x = DenseVector_Array(v);
  for (int i = 1; i < DenseVector_Length(v); ++i) x[i] -= active->lower * x[i - 1];
}
// v := L^-T v.
void LeftT(DenseVector* v) {
  active->events.push_back("LT");
  double* x = DenseVector_Array(v);
  // L' is upper bidiagonal, so this is a back substitution from the end. With l = 0.5, (1, 1, 1)
  // becomes (0.75, 0.5, 1).
  for (int i = DenseVector_Length(v) - 2; i >= 0; --i) x[i] -= active->lower * x[i + 1];
}
// v := R^-1 v with R = diag(d) + u N' (upper bidiagonal): back substitution.
void Right(DenseVector* v) {
  active->events.push_back("R");
  double* x = DenseVector_Array(v);
  const int n = DenseVector_Length(v);
  // The loop runs downwards because row i needs the already solved x[i + 1]. With d empty and u =
  // 0.25, (1, 1) becomes (0.75, 1).
  for (int i = n - 1; i >= 0; --i) {
    const double above = i + 1 < n ? active->upper * x[i + 1] : 0.0;
    x[i] = (x[i] - above) / DiagonalAt(i);
  }
}
// v := R^-T v: forward substitution with R'.
void RightT(DenseVector* v) {
  active->events.push_back("RT");
  double* x = DenseVector_Array(v);
  const int n = DenseVector_Length(v);
  // R' is lower bidiagonal, so the loop runs upwards using the solved x[i - 1].
  for (int i = 0; i < n; ++i) {
    const double before = i > 0 ? active->upper * x[i - 1] : 0.0;
    x[i] = (x[i] - before) / DiagonalAt(i);
  }
}
// Each setup call appends a snapshot of the watched vector, so a test can compare x at setup time
// with the start it passed in.
void Setup(SparseMatrix*) {
  active->events.push_back("setup");
  if (active->watched_x != nullptr) {
    const DenseVector* x = active->watched_x;
    active->x_at_setup.emplace_back(x->data, x->data + x->length);
  }
}
// The log length is recorded at finish so that a test can tell which messages were written before
// finish and which after.
void Finish() {
  active->events.push_back("finish");
  if (active->output != nullptr) active->log_at_finish = active->output->log().size();
}

}  // namespace

// This replaces the active recorder for every slot. The value-initialised record leaves every
// field not set below at zero.
void RecordingPreconditioner(Preconditioner* record, std::int32_t side, Recorder* recorder) {
  active = recorder;
  *record = Preconditioner{};
  record->side = side;
  record->setup = Setup;
  record->finish = Finish;
  record->left_apply = Left;
  record->left_apply_transpose = LeftT;
  record->right_apply = Right;
  record->right_apply_transpose = RightT;
}

// These are the factors themselves, not their inverses. A test can multiply a slot's result by
// them to get back its input.
Dense RecorderLeft(const Recorder& r, int n) {
  Dense L(n, n);
  for (int i = 0; i < n; ++i) {
    L(i, i) = 1.0;
    if (i > 0) L(i, i - 1) = r.lower;
  }
  return L;
}

Dense RecorderRight(const Recorder& r, int n) {
  Dense R(n, n);
  for (int i = 0; i < n; ++i) {
    R(i, i) = r.diagonal.empty() ? 1.0 : r.diagonal[static_cast<size_t>(i)];
    if (i + 1 < n) R(i, i + 1) = r.upper;
  }
  return R;
}

// ---------------------------------------------------------------------------
// Fixture

void IterativeTest::SetUp() {
  // The base setup runs first and the workspace is created after it. TearDown undoes this in
  // reverse, destroying the workspace before the base teardown.
  LibraryTest::SetUp();
  Workspace_Create(256, 8192);
  Precond_ForgetState();
  Scale_ForgetState();
}

void IterativeTest::TearDown() {
  Workspace_Destroy();
  Precond_ForgetState();
  Scale_ForgetState();
  LibraryTest::TearDown();
}

IterativeTest::Outcome IterativeTest::Run(const Solver& solver, const System& s,
                                          Iterative_Params params, Preconditioner* preconditioner,
                                          const Values& start) {
  Matrix A(s.A);
  Vector b(s.b);
  // When start_from_x is 0, x is filled with 7.0, so a solver that ignores the flag and starts
  // from x begins from values unrelated to the system.
  Vector x(params.start_from_x != 0 ? start : Values(s.b.size(), 7.0));
  // Params is Run's own copy. The solver writes its outputs there, and they are returned together
  // with the final x.
  solver.solve(&params, preconditioner, A, b, x);
  return {params, x.values()};
}

}  // namespace ittest
