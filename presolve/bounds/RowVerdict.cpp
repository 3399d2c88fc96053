// The verdict on a linear row from its activity bounds, the rounding that
// the settled values of its fixed columns carry into it, and its
// infeasibility line.
#include "presolve/bounds/RowVerdict.hpp"

#include <cmath>
#include <limits>

#include "core/DenseVector.hpp"
#include "core/Output.hpp"
#include "presolve/base/PresolveRecord.hpp"
#include "presolve/rows/RowShared.hpp"
#include "problems/MCP.hpp"

namespace {

// A tolerance that cannot be told (a term without bound, or more to read
// than the budget allows).
constexpr double kUnknown = std::numeric_limits<double>::infinity();

// How many steps back the rounding of settled values is followed (a value
// solved from a row whose other values were solved from further rows).
constexpr int kChainDepth = 2;

constexpr int kNameLength = 256;

// The sum over the terms of row i whose coefficients count as zero of
// reach(|b|, l_j, u_j) (kUnknown when a bound is infinite).
template <typename Reach>
double DroppedTerms(const PresolveView& v, std::int32_t i, Reach reach) {
  double dropped = 0.0;
  for (std::int32_t k = v.RowBegin(i); k < v.RowEnd(i); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t j = v.entry_column[p];
    const double b = v.value[p];
    if (v.entry_type[p] != 0 || v.Fixed(j) || b == 0.0 || Presolve_NonZero(b)) continue;
    if (!(v.lower[j - 1] > -Presolve_Infinity() && v.upper[j - 1] < Presolve_Infinity()))
      return kUnknown;
    dropped += reach(std::fabs(b), v.lower[j - 1], v.upper[j - 1]);
  }
  return dropped;
}

// How far the terms whose coefficients count as zero can take F_i from
// the activity: each term b x_j lies within |b| max(|l_j|, |u_j|) of 0
// (the activity leaves the whole term out, not only its move from x_j).
double DroppedReach(const PresolveView& v, std::int32_t i) {
  return DroppedTerms(
      v, i, [](double b, double l, double u) { return b * std::fmax(std::fabs(l), std::fabs(u)); });
}

// Row i has a nonlinear entry.
bool HasNonlinearEntry(const PresolveView& v, std::int32_t i) {
  for (std::int32_t k = v.RowBegin(i); k < v.RowEnd(i); ++k) {
    if (v.entry_type[v.row_entry[k] - 1] != 0) return true;
  }
  return false;
}

// The view a search for carried rounding reads and the reads it has left
// (past them it stops, and the row is judged as without it).
struct CarriedWalk {
  const PresolveView& v;
  Presolve_ReadBudget reads;
};

// How far row r leaves the values of its columns open when all of them
// are fixed and F_r vanishes within the row's tolerance (the row may have
// settled them): |F_r| plus the rounding of its terms and the reach of
// those whose coefficients count as zero. -1 when the row holds nothing (an
// unfixed column, or F_r clear of zero); kUnknown when such a term is
// unbounded.
double HeldMargin(CarriedWalk* w, std::int32_t r) {
  const PresolveView& v = w->v;
  if (!w->reads.Spend(2 * (v.RowEnd(r) - v.RowBegin(r)))) return -1.0;
  for (std::int32_t k = v.RowBegin(r); k < v.RowEnd(r); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    if (!v.Fixed(v.entry_column[p]) && Presolve_EntryCounts(v.entry_type[p], v.value[p])) {
      return -1.0;
    }
  }
  const RowActivity act = Presolve_ActivityOf(v, r, v.lower, v.upper);
  const double miss = std::fabs(v.f[r - 1]);
  const double tol = Skew_RowTolerance(v, r, act);
  // A row with an unbounded term whose coefficient counts as zero holds its
  // values only to a margin that cannot be told (2e-13 z_2 with z_2 free
  // left z_3 = -2 from 3 z_3 + 6 open, and another row, -0.1 z_3 - 0.2,
  // missed by 1.3e-14).
  if (!std::isfinite(tol)) return kUnknown;
  if (!(miss <= tol)) return -1.0;
  // A value solved from the row took its terms whose coefficients count as
  // zero for 0.
  return miss + Presolve_Rounding(act.scale) + DroppedReach(v, r);
}

// Rows r and s (margins mr, ms) solved together for columns j and k
// (coefficients arj, ark in row r, asj, ask in row s) leave x_j open by
// (|ask| mr + |ark| ms) / |det|. Nearly proportional rows settle no pair
// (they are duplicates, or one of the values came from elsewhere): 0.
double PairRounding(double arj, double ark, double asj, double ask, double mr, double ms) {
  constexpr double kLeastDeterminant = 1e-6;
  const double det = arj * ask - ark * asj;
  const double size = std::fabs(arj * ask) + std::fabs(ark * asj);
  if (!(std::fabs(det) > kLeastDeterminant * size)) return 0.0;
  return (std::fabs(ask) * mr + std::fabs(ark) * ms) / std::fabs(det);
}

// The largest rounding that row r (margin mr, coefficient arj of column
// j) and another row s (not skip) holding the same values leave x_j with,
// taking each other fixed column k of row r as solved together with x_j.
double PairedRounding(CarriedWalk* w, std::int32_t r, std::int32_t j, double arj, double mr,
                      std::int32_t skip) {
  const PresolveView& v = w->v;
  double largest = 0.0;
  for (std::int32_t q = v.RowBegin(r); q < v.RowEnd(r); ++q) {
    const std::int32_t e = v.row_entry[q] - 1;
    const std::int32_t k = v.entry_column[e];
    if (k == j || !Skew_LinearCounts(v, e)) continue;
    if (!w->reads.Spend(v.ColEnd(k) - v.ColBegin(k))) return largest;
    for (std::int32_t p = v.ColBegin(k); p < v.ColEnd(k); ++p) {
      const std::int32_t s = v.row[p];
      if (s == r || s == skip || v.entry_type[p] != 0) continue;
      if (!w->reads.Spend(v.RowEnd(s) - v.RowBegin(s))) return largest;
      bool linear = false;
      const double asj = Skew_CoefficientOf(v, s, j, &linear);
      if (!linear || !Presolve_NonZero(asj)) continue;
      const double ms = HeldMargin(w, s);
      if (ms < 0.0) continue;
      largest = std::fmax(largest, PairRounding(arj, v.value[e], asj, v.value[p], mr, ms));
    }
  }
  return largest;
}

double SettledRounding(CarriedWalk* w, std::int32_t j, std::int32_t skip, int depth);

// The rounding that the other settled values of row r bring into a value
// solved from it for column j: their coefficients times their own
// rounding (taken from rows other than r), followed depth steps back.
double ChainedRounding(CarriedWalk* w, std::int32_t r, std::int32_t j, int depth) {
  const PresolveView& v = w->v;
  if (depth == 0) return 0.0;
  return Presolve_SumOverRow(v, &w->reads, r, j, [&](std::int32_t e, std::int32_t k) {
    if (!Skew_LinearCounts(v, e)) return 0.0;
    return std::fabs(v.value[e]) * SettledRounding(w, k, r, depth - 1);
  });
}

// The rounding the value of fixed column j carries: a value solved from a
// row is known only as closely as that row's terms and its other settled
// values round, divided by the coefficient it was solved through (a row of
// terms near 5e3 that settles x_j through a coefficient 0.5 leaves it some
// 7e-11 open, and a row with coefficient 2e3 in x_j may miss by 1.4e-7 on
// that alone), and a value solved from two rows together as closely as
// their determinant allows. The largest over the rows other than row skip
// that hold the value; 0 when none does (a bound, or a value no row pins).
// depth: how many steps back the settled values of those rows are
// followed.
double SettledRounding(CarriedWalk* w, std::int32_t j, std::int32_t skip, int depth) {
  const PresolveView& v = w->v;
  return Presolve_LargestOverColumn(v, &w->reads, j, skip, [&](std::int32_t p, std::int32_t r) {
    const double a = v.value[p];
    if (!Skew_LinearCounts(v, p)) return 0.0;
    const double mr = HeldMargin(w, r);
    if (mr < 0.0) return 0.0;
    return std::fmax((mr + ChainedRounding(w, r, j, depth)) / std::fabs(a),
                     PairedRounding(w, r, j, a, mr, skip));
  });
}

// The rounding row i's constant carries from the settled values of its
// fixed columns: F_i took their terms when they were fixed, each off by
// its coefficient times the value's own rounding. -1 when the search ran
// out of reads before it was done.
double CarriedRounding(const PresolveView& v, std::int32_t i) {
  CarriedWalk w{v, {}};
  double carried = 0.0;
  for (std::int32_t k = v.RowBegin(i); k < v.RowEnd(i); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t j = v.entry_column[p];
    if (!v.Fixed(j) || !Skew_LinearCounts(v, p)) continue;
    carried += std::fabs(v.value[p]) * SettledRounding(&w, j, i, kChainDepth);
    if (w.reads.Spent()) return -1.0;
  }
  return carried;
}

}  // namespace

bool Skew_RowHasColumn(const PresolveView& v, std::int32_t row, std::int32_t col) {
  for (std::int32_t k = v.RowBegin(row); k < v.RowEnd(row); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    if (v.entry_column[p] == col && Presolve_NonZero(v.value[p])) return true;
  }
  return false;
}

double Skew_CoefficientOf(const PresolveView& v, std::int32_t j, std::int32_t i, bool* linear) {
  double sum = 0.0;
  *linear = true;
  for (std::int32_t k = v.RowBegin(j); k < v.RowEnd(j); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    if (v.entry_column[p] != i) continue;
    sum += v.value[p];
    if (v.entry_type[p] != 0) *linear = false;
  }
  return sum;
}

bool Skew_LinearCounts(const PresolveView& v, std::int32_t p) {
  return v.entry_type[p] == 0 && Presolve_NonZero(v.value[p]);
}

double Skew_EntryOf(const PresolveView& v, std::int32_t r, std::int32_t j) {
  for (std::int32_t k = v.RowBegin(r); k < v.RowEnd(r); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    if (v.entry_column[p] == j) return v.value[p];
  }
  return 0.0;
}

RowSense Skew_Sense(double l, double u) {
  const double inf = Presolve_Infinity();
  const bool lower_finite = l > -inf;
  const bool upper_finite = u < inf;
  if (!lower_finite && !upper_finite) return RowSense::kEquation;
  if (!lower_finite) return RowSense::kLessEqual;
  if (!upper_finite) return RowSense::kGreaterEqual;
  return RowSense::kBoxed;
}

double Skew_RowTolerance(const PresolveView& v, std::int32_t i, const RowActivity& a) {
  // F_i holds each such term at x_j, which may move across the whole box.
  const double dropped =
      DroppedTerms(v, i, [](double b, double l, double u) { return b * (u - l); });
  return Presolve_Rounding(a.scale) + dropped;
}

RowDecision Skew_Decide(RowSense sense, double L, double U, double c, double tol) {
  switch (sense) {
    case RowSense::kEquation:
      if (U < c - tol || L > c + tol) return RowDecision::kInfeasible;
      if (L >= c - tol) return RowDecision::kForceLower;
      if (U <= c + tol) return RowDecision::kForceUpper;
      return RowDecision::kNone;
    case RowSense::kLessEqual:
      if (L > c + tol) return RowDecision::kInfeasible;
      if (L >= c - tol) return RowDecision::kForceLower;
      if (U <= c + tol) return RowDecision::kRedundantUpper;
      return RowDecision::kNone;
    case RowSense::kGreaterEqual:
      if (U < c - tol) return RowDecision::kInfeasible;
      if (U <= c + tol) return RowDecision::kForceUpper;
      if (L >= c - tol) return RowDecision::kRedundantLower;
      return RowDecision::kNone;
    case RowSense::kBoxed:
      if (U <= c + tol) return RowDecision::kBoxUpper;
      if (L >= c - tol) return RowDecision::kBoxLower;
      return RowDecision::kNone;
  }
  return RowDecision::kNone;
}

bool Skew_RedundantIsNecessary(const PresolveView& v, std::int32_t i, const RowVerdict& r,
                               double c) {
  const bool upper =
      r.decision == RowDecision::kRedundantUpper || r.decision == RowDecision::kBoxUpper;
  const auto strict = [&](double tol) { return upper ? r.U < c - tol : r.L > c + tol; };
  // The rounding carried in is looked for only where the plain test holds;
  // a search cut short leaves the plain test's answer.
  if (!strict(r.tol)) return false;
  const double carried = CarriedRounding(v, i);
  return carried < 0.0 || strict(r.tol + carried);
}

int Skew_ReportInfeasible(MCP* mcp, std::int32_t i, RowSense sense, RoundKind round, double L,
                          double U, double c) {
  const char* label = "Equality";
  if (sense == RowSense::kLessEqual) {
    label = round == RoundKind::kRecursive ? "LE ineqaulity" : "LE inequality";
  } else if (sense == RowSense::kGreaterEqual) {
    label = "GE inequality";
  }
  const char* prefix = "";
  if (round == RoundKind::kImplied) prefix = "implied ";
  if (round == RoundKind::kRecursive) prefix = "recursive ";
  char name[kNameLength];
  MCP_FullConstraintName(mcp, i, name, kNameLength);
  Output_Printf(OUTPUT_LOG, "%s (%s): %sinfeasible: rhs: %5.4e lb: %5.4e(%5.4e) ub: %5.4e(%5.4e)\n",
                label, name, prefix, c, L, L - c, U, U - c);
  return MCP_INFEASIBLE;
}

RowVerdict Skew_Judge(const PresolveView& v, std::int32_t i, const RowActivity& a, double lower,
                      double upper) {
  RowVerdict r;
  Skew_EffectiveBounds(a, &r.L, &r.U);
  r.tol = Skew_RowTolerance(v, i, a);
  r.sense = Skew_Sense(lower, upper);
  if (!std::isfinite(r.tol)) {
    r.decision = RowDecision::kNone;  // nothing can be told
    return r;
  }
  r.decision = Skew_Decide(r.sense, r.L, r.U, a.c, r.tol);
  if (r.decision != RowDecision::kInfeasible) return r;
  // A miss is only a verdict beyond the rounding that the settled values
  // of the row's fixed columns brought into its constant (rare, so only
  // looked for here).
  const double carried = CarriedRounding(v, i);
  if (carried > 0.0) {  // not none, nor a search cut short
    r.tol += carried;
    if (std::isfinite(r.tol)) {
      r.decision = Skew_Decide(r.sense, r.L, r.U, a.c, r.tol);
    } else {
      r.decision = RowDecision::kNone;  // nothing can be told
    }
  }
  // Nor is a miss that the terms whose coefficients count as zero may
  // make up (F_4 = 2e-13 z_3 + 3e-13 with z_3 in [-2, -1] vanishes at
  // -1.5, yet missed 0 by 3e-13 against a tolerance of 2e-13), nor, in a
  // row with nonlinear entries, one within the point tolerance: the
  // rounding of the caller's evaluation has no size the presolve can see
  // (1000 z_3^2 + 1e-8 z_3 - 249.999999995 at z_3 = -0.5 is 4e-15, with a
  // Jacobian taken where z_3 = 0). Within these nothing is told.
  if (r.decision != RowDecision::kInfeasible) return r;
  const double evaluation = HasNonlinearEntry(v, i) ? Row_PointTolerance() : 0.0;
  const double reach = DroppedReach(v, i) + evaluation;
  if (Skew_Decide(r.sense, r.L, r.U, a.c, r.tol + reach) != RowDecision::kInfeasible) {
    r.decision = RowDecision::kNone;
  }
  return r;
}

void Skew_EffectiveBounds(const RowActivity& a, double* L, double* U) {
  const double inf = Presolve_Infinity();
  *L = a.klo != 0 ? -inf : a.lo;
  *U = a.khi != 0 ? inf : a.hi;
}

bool Skew_ColumnIsolated(const PresolveView& v, std::int32_t i) {
  for (std::int32_t p = v.ColBegin(i); p < v.ColEnd(i); ++p) {
    const std::int32_t r = v.row[p];
    // The entries that tie the column to a row, as Row_ColumnReachesRows
    // counts them: a coefficient that counts as zero included.
    if (r == i || v.Fixed(r) || (v.entry_type[p] == 0 && v.value[p] == 0.0)) continue;
    if (Skew_RowHasColumn(v, i, r)) continue;
    return false;
  }
  return true;
}

void Skew_FixRedundant(MCP* mcp, std::int32_t level, std::int32_t i, RowDecision decision) {
  const bool upper = decision == RowDecision::kRedundantUpper || decision == RowDecision::kBoxUpper;
  const bool boxed = decision == RowDecision::kBoxUpper || decision == RowDecision::kBoxLower;
  const double value = upper ? DenseVector_Value(mcp->upper, i) : DenseVector_Value(mcp->lower, i);
  MCP_FixVariable(mcp, level, i, boxed ? PRESOLVE_KIND_BOUND : PRESOLVE_KIND_FIX, i, value);
}
