// Sarn driver: a solution that the iterates found far out, carried back
// within reach of the start along the directions in which F does not change.
//
// Where the Jacobian of the rows that must vanish is singular, a linearised
// problem leaves the step free along its null directions, and a proximal
// term that shrinks while the residual stalls moves the iterates about 1/p
// along them each time: a solve can converge 1e10 out, where the residual
// is rounding error of F and the driver refuses the point. When the point
// lies on a ray or line of solutions that passes near the start, the
// solutions near the start follow from it: keep the variables at bounds
// where they are, take the free ones to the nearest point of their affine
// set (the point plus the null space of their rows of J), correct that
// point by Gauss-Newton steps on those rows, and move it back out along the
// null direction only as far as the bounds and the signs of F at the
// bounded variables require. The point found counts only once F evaluated
// there shows a residual below the tolerance that rounding cannot make.
#include <cmath>
#include <cstdint>

#include "core/DenseVector.hpp"
#include "core/FunctionJacobian.hpp"
#include "core/Memory.hpp"
#include "core/Options.hpp"
#include "core/SparseMatrix.hpp"
#include "problems/MCP.hpp"
#include "problems/Residual.hpp"
#include "solver/Sarn.hpp"
#include "solver/Sarn_internal.hpp"

namespace {

// Most free variables handled: the work is dense, cubic in their number.
constexpr std::int32_t kDenseLimit = 500;
// A row (taken at unit length) whose part outside the span of the rows
// chosen before it is shorter than this depends on them.
constexpr double kDependent = 1e-9;
// Gauss-Newton corrections of the point carried back, at most.
constexpr int kCorrections = 3;

// count elements through the memory service (not cleared), given back with
// the owner.
template <class T>
class Block {
 public:
  explicit Block(std::int64_t count) : data_(Memory_AllocateArray<T>(count)) {}
  ~Block() { Memory_Free(data_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  T& operator[](std::int64_t i) const { return data_[i]; }
  T* get() const { return data_; }

 private:
  T* data_;
};

// A copy of a point through the memory service, given back with the owner.
class Point {
 public:
  explicit Point(const DenseVector* from) : v_(DenseVector_Create(from->length)) {
    DenseVector_CloneFull(v_, from);
  }
  ~Point() { DenseVector_Destroy(v_); }
  Point(const Point&) = delete;
  Point& operator=(const Point&) = delete;
  DenseVector* get() const { return v_; }

 private:
  DenseVector* v_;
};

double Dot(std::int32_t m, const double* a, const double* b) {
  double s = 0.0;
  for (std::int32_t i = 0; i < m; ++i) s += a[i] * b[i];
  return s;
}

// a := a - c b (m entries).
void Subtract(std::int32_t m, double* a, double c, const double* b) {
  for (std::int32_t i = 0; i < m; ++i) a[i] -= c * b[i];
}

// The free variables (strictly between their bounds) at x, 0-based, and
// the position of each variable among them (-1 for a variable at a bound).
struct FreeSet {
  std::int32_t n;
  std::int32_t m = 0;
  Block<std::int32_t> index;
  Block<std::int32_t> position;
  FreeSet(std::int32_t count, const double* x, const double* l, const double* u)
      : n(count), index(count), position(count) {
    for (std::int32_t i = 0; i < n; ++i) {
      position[i] = -1;
      if (l[i] < x[i] && x[i] < u[i]) {
        position[i] = m;
        index[m++] = i;
      }
    }
  }
};

// visit(row, c, value) for every entry of J in the free columns (c the
// column's place among them) and in rows 0..n-1 (0-based).
template <class Visit>
void EachFreeColumnEntry(const FreeSet& free, const SparseMatrix* J, Visit&& visit) {
  const SparseMatrix_ColumnView jac = SparseMatrix_Columns(J);
  for (std::int32_t c = 0; c < free.m; ++c) {
    const std::int32_t j = free.index[c];
    for (std::int32_t p = jac.start[j] - 1; p < jac.start[j] - 1 + jac.length[j]; ++p) {
      const std::int32_t row = jac.row[p] - 1;
      if (row >= 0 && row < free.n) visit(row, c, jac.value[p]);
    }
  }
}

// The span of the free variables' rows of J (restricted to the free
// columns, each row scaled to unit length), by Gram-Schmidt that takes the
// longest remaining row first: q holds rank orthonormal vectors of m
// entries; row pivot[k] (0-based among the free rows) scaled is
// sum over i <= k of r[i + k m] q_i; scale[j] is row j's length (0 for a
// row without entries there).
class RowSpan {
 public:
  RowSpan(const FreeSet& free, const SparseMatrix* J)
      : m_(free.m), rows_(Square()), q_(Square()), r_(Square()), scale_(m_), pivot_(m_) {
    Gather(free, J);
    Build();
  }
  std::int32_t rank() const { return rank_; }

  // out := the part of v (m entries) in the span.
  void Project(const double* v, double* out) const {
    for (std::int32_t i = 0; i < m_; ++i) out[i] = 0.0;
    for (std::int32_t k = 0; k < rank_; ++k) {
      const double* q = Vector(q_, k);
      Subtract(m_, out, -Dot(m_, q, v), q);
    }
  }

  // y := the shortest y in the span with (A y)_j = b_j for the rows chosen
  // (the others depend on them), A the free rows of J.
  void ShortestSolution(const double* b, double* y) const {
    Block<double> w(rank_);
    for (std::int32_t k = 0; k < rank_; ++k) {
      const std::int32_t j = pivot_[k];
      double s = b[j] / scale_[j];
      for (std::int32_t i = 0; i < k; ++i) s -= r_[i + std::int64_t{k} * m_] * w[i];
      w[k] = s / r_[k + std::int64_t{k} * m_];
    }
    for (std::int32_t i = 0; i < m_; ++i) y[i] = 0.0;
    for (std::int32_t k = 0; k < rank_; ++k) Subtract(m_, y, -w[k], Vector(q_, k));
  }

 private:
  std::int64_t Square() const { return std::int64_t{m_} * m_; }
  double* Vector(const Block<double>& b, std::int32_t k) const {
    return b.get() + std::int64_t{k} * m_;
  }

  // rows_: row j of J_FF as vector j, scaled to unit length.
  void Gather(const FreeSet& free, const SparseMatrix* J) {
    for (std::int64_t p = 0; p < Square(); ++p) rows_[p] = 0.0;
    EachFreeColumnEntry(free, J, [&](std::int32_t row, std::int32_t c, double a) {
      const std::int32_t i = free.position[row];
      if (i >= 0) Vector(rows_, i)[c] += a;
    });
    for (std::int32_t j = 0; j < m_; ++j) {
      scale_[j] = std::sqrt(Dot(m_, Vector(rows_, j), Vector(rows_, j)));
      double* row = Vector(rows_, j);
      for (std::int32_t c = 0; c < m_ && scale_[j] > 0.0; ++c) row[c] /= scale_[j];
    }
  }

  void Build() {
    Block<double> rest(Square());
    Block<char> taken(m_);
    for (std::int64_t p = 0; p < Square(); ++p) rest[p] = rows_[p];
    for (std::int32_t j = 0; j < m_; ++j) taken[j] = scale_[j] > 0.0 ? 0 : 1;
    for (rank_ = 0; rank_ < m_; ++rank_) {
      std::int32_t best = -1;
      double longest = kDependent;
      for (std::int32_t j = 0; j < m_; ++j) {
        const double length = taken[j] ? 0.0 : std::sqrt(Dot(m_, Vector(rest, j), Vector(rest, j)));
        if (length > longest) {
          longest = length;
          best = j;
        }
      }
      if (best < 0) break;
      Take(best, Vector(rest, best));
      taken[best] = 1;
      const double* q = Vector(q_, rank_);
      for (std::int32_t j = 0; j < m_; ++j) {
        if (!taken[j]) Subtract(m_, Vector(rest, j), Dot(m_, q, Vector(rest, j)), q);
      }
    }
  }

  // q_rank := the remainder of row j orthogonalised once more against the
  // vectors before it, at unit length; its coefficients in r.
  void Take(std::int32_t j, const double* remainder) {
    double* q = Vector(q_, rank_);
    for (std::int32_t i = 0; i < m_; ++i) q[i] = remainder[i];
    for (std::int32_t k = 0; k < rank_; ++k)
      Subtract(m_, q, Dot(m_, Vector(q_, k), q), Vector(q_, k));
    const double length = std::sqrt(Dot(m_, q, q));
    for (std::int32_t i = 0; i < m_; ++i) q[i] /= length;
    for (std::int32_t k = 0; k <= rank_; ++k) {
      r_[k + std::int64_t{rank_} * m_] = Dot(m_, Vector(q_, k), Vector(rows_, j));
    }
    pivot_[rank_] = j;
  }

  std::int32_t m_;
  std::int32_t rank_ = 0;
  Block<double> rows_, q_, r_;
  Block<double> scale_;
  Block<std::int32_t> pivot_;
};

// F and J at z into the scratch pair, counted; false where either is
// undefined.
bool Evaluate(MCP* mcp, DriverWorkspace* ws, DenseVector* z) {
  ws->function_evaluations += 1;
  ws->jacobian_evaluations += 1;
  return MCP_Jacobian(mcp, z, Sarn_Pair()) != 0;
}

const SparseMatrix* Jacobian() { return FunctionJacobian_Jacobian(Sarn_Pair()); }
const double* Function() { return DenseVector_Array(FunctionJacobian_Function(Sarn_Pair())); }

// z := the point nearest the start of the affine set through x (F and J at
// x in the scratch pair) along the null space of the free rows of J, the
// variables at bounds left as they are; d := the way from z back to x.
// False when those rows leave no direction free.
bool NearestOnNullSpace(DriverWorkspace* ws, const FreeSet& free, double* z, double* d) {
  const RowSpan span(free, Jacobian());
  if (span.rank() == free.m) return false;
  const double* x = DenseVector_Array(ws->x);
  const double* x0 = DenseVector_Array(ws->start_x);
  Block<double> v(free.m);
  Block<double> part(free.m);
  for (std::int32_t c = 0; c < free.m; ++c) v[c] = x[free.index[c]] - x0[free.index[c]];
  span.Project(v.get(), part.get());
  for (std::int32_t c = 0; c < free.m; ++c) {
    d[c] = v[c] - part[c];
    z[free.index[c]] = x0[free.index[c]] + part[c];
  }
  return true;
}

// Gauss-Newton steps on the free rows at z, each the shortest step that
// makes their linearisation vanish, until a step no longer moves z. F and
// J at z are left in the scratch pair. False where F or J is undefined.
bool Correct(MCP* mcp, DriverWorkspace* ws, const FreeSet& free, DenseVector* point) {
  double* z = DenseVector_Array(point);
  Block<double> b(free.m);
  Block<double> step(free.m);
  for (int k = 0; k < kCorrections; ++k) {
    if (!Evaluate(mcp, ws, point)) return false;
    const double* F = Function();
    for (std::int32_t c = 0; c < free.m; ++c) b[c] = -F[free.index[c]];
    RowSpan(free, Jacobian()).ShortestSolution(b.get(), step.get());
    double moved = 0.0;
    for (std::int32_t c = 0; c < free.m; ++c) {
      z[free.index[c]] += step[c];
      moved = std::fmax(moved, std::fabs(step[c]));
    }
    if (moved == 0.0) break;
  }
  return Evaluate(mcp, ws, point);
}

// The least t >= 0 at which z + t d keeps the free variables within their
// bounds and the bounded ones' F on the side of their bound, F and J at z
// in the scratch pair (F linear along d, as it is along a null direction of
// a linear problem). A negative value when a condition that fails at z
// gets worse along d.
double LeastMoveOut(MCP* mcp, const FreeSet& free, const double* z, const double* d) {
  const double* l = DenseVector_Array(MCP_Lower(mcp));
  const double* u = DenseVector_Array(MCP_Upper(mcp));
  const double* F = Function();
  Block<double> slope(free.n);  // J d
  for (std::int32_t i = 0; i < free.n; ++i) slope[i] = 0.0;
  EachFreeColumnEntry(free, Jacobian(),
                      [&](std::int32_t row, std::int32_t c, double a) { slope[row] += a * d[c]; });
  // A condition a + t s >= 0 that fails at t = 0 holds from -a / s on.
  double t = 0.0;
  auto need = [&t](double a, double s) {
    if (a >= 0.0) return true;
    if (!(s > 0.0)) return false;
    t = std::fmax(t, -a / s);
    return true;
  };
  for (std::int32_t i = 0; i < free.n; ++i) {
    const std::int32_t c = free.position[i];
    bool holds = true;
    if (c >= 0) {
      holds = need(z[i] - l[i], d[c]) && need(u[i] - z[i], -d[c]);
    } else if (l[i] < u[i]) {
      holds = z[i] == l[i] ? need(F[i], slope[i]) : need(-F[i], -slope[i]);
    }
    if (!holds) return -1.0;
  }
  return t;
}

// Whether the residual at z (F and J there in the scratch pair) is below
// the tolerance, resolved, within reach.
bool Solves(MCP* mcp, DriverWorkspace* ws, DenseVector* z) {
  const double tolerance = Options_CommonDouble(COMMON_CONVERGENCE_TOLERANCE);
  return Sarn_ResidualAt(mcp, z) < tolerance && Sarn_WithinReach(ws, z) &&
         !(Sarn_ResidualNoise(ws->n, z, MCP_Lower(mcp), MCP_Upper(mcp), Sarn_Pair()) > tolerance);
}

// The search of Sarn_PullBack on its own point; true with z a solution
// within reach.
bool Search(MCP* mcp, DriverWorkspace* ws, const FreeSet& free, DenseVector* point) {
  double* z = DenseVector_Array(point);
  Block<double> d(free.m);
  if (!NearestOnNullSpace(ws, free, z, d.get())) return false;
  if (!Correct(mcp, ws, free, point)) return false;
  const double t = LeastMoveOut(mcp, free, z, d.get());
  if (t < 0.0) return false;
  if (t > 0.0) {
    for (std::int32_t c = 0; c < free.m; ++c) z[free.index[c]] += t * d[c];
    if (!Evaluate(mcp, ws, point)) return false;
  }
  return Solves(mcp, ws, point);
}

}  // namespace

bool Sarn_PullBack(MCP* mcp, DriverWorkspace* ws) {
  const FreeSet free(ws->n, DenseVector_Array(ws->x), DenseVector_Array(MCP_Lower(mcp)),
                     DenseVector_Array(MCP_Upper(mcp)));
  if (free.m == 0 || free.m > kDenseLimit) return false;
  const Point z(ws->x);
  if (!Search(mcp, ws, free, z.get())) {
    // F and J back at the current point, which the solve goes on from.
    Evaluate(mcp, ws, ws->x);
    return false;
  }
  DenseVector_CloneFull(ws->x, z.get());
  Sarn_PointMoved(mcp, ws);
  return true;
}
