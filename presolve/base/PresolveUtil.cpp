// Presolve utilities: the active-entry finders and the activity bounds of
// linear rows.
#include "presolve/base/PresolveUtil.hpp"

#include "core/DenseVector.hpp"
#include "core/Error.hpp"
#include "core/IDenseVector.hpp"
#include "core/Workspace.hpp"
#include "presolve/base/PresolveDebug.hpp"
#include "problems/MCP.hpp"

namespace {

// Outputs of one finder entry.
struct FoundEntry {
  // a is the coefficient; index is the column for a row walk or the row for a column walk; l and u
  // are the bounds of that index's variable.
  double* a;
  std::int32_t* index;
  double* l;
  double* u;
};

void Write(const FoundEntry& out, double a, std::int32_t index, double l, double u) {
  *out.a = a;
  *out.index = index;
  *out.l = l;
  *out.u = u;
}

// The first `count` active linear entries of row `index` (by_row) or of
// column `index`; see Presolve_RowOne / Presolve_ColOne.
int FindActive(MCP* mcp, bool by_row, std::int32_t index, int count, const FoundEntry* out) {
  const PresolveView v = Presolve_View(mcp);
  int found = 0;
  if (by_row) {
    // The loop stops once count entries are found, so later active entries are never visited.
    for (std::int32_t k = v.RowBegin(index); k < v.RowEnd(index) && found < count; ++k) {
      const std::int32_t p = v.row_entry[k] - 1;
      const std::int32_t j = v.entry_column[p];
      // Nonlinear entries, fixed columns and coefficients within jactol are skipped.
      if (v.entry_type[p] != 0 || v.Fixed(j) || !Presolve_NonZero(v.value[p])) continue;
      Write(out[found++], v.value[p], j, v.lower[j - 1], v.upper[j - 1]);
    }
  } else {
    for (std::int32_t p = v.ColBegin(index); p < v.ColEnd(index) && found < count; ++p) {
      const std::int32_t r = v.row[p];
      // In the column walk the fixed test and the bounds written are those of variable r, the
      // row's paired variable.
      if (v.entry_type[p] != 0 || v.Fixed(r) || !Presolve_NonZero(v.value[p])) continue;
      Write(out[found++], v.value[p], r, v.lower[r - 1], v.upper[r - 1]);
    }
  }
  // Entries already written stay in the outputs even when 0 is returned.
  return found == count ? 1 : 0;
}

// One infinite contribution more to a bound whose marker is marker: the
// entry's list position when it is the first, -1 from the second on.
void MarkInfinite(std::int32_t* marker, std::int32_t position) {
  *marker = *marker == 0 ? position : -1;
}

}  // namespace

void Presolve_MarkEvaluated(MCP* mcp) {
  // Copying x into Workspace vector 14 gives it length n, which is what makes Presolve_View set
  // x_evaluated.
  DenseVector_CloneFull(Workspace_Vector(14), mcp->x);
  PresolveDebug_Snapshot(mcp);
}

bool Presolve_IsFixed(const MCP* mcp, std::int32_t j) {
  // This exact equality is the same test as PresolveView::Fixed.
  return DenseVector_Value(mcp->lower, j) == DenseVector_Value(mcp->upper, j);
}

double Presolve_RowDiagonal(MCP* mcp, std::int32_t row) {
  const PresolveView v = Presolve_View(mcp);
  for (std::int32_t k = v.RowBegin(row); k < v.RowEnd(row); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    // The first stored entry in column row wins, whether or not it is linear, fixed or zero.
    if (v.entry_column[p] == row) return v.value[p];
  }
  return 0.0;
}

int Presolve_RowOne(MCP* mcp, std::int32_t row, double* a1, std::int32_t* c1, double* l1,
                    double* u1) {
  // A one-element array, so FindActive writes only out[0].
  const FoundEntry out[] = {{a1, c1, l1, u1}};
  return FindActive(mcp, true, row, 1, out);
}

int Presolve_RowTwo(MCP* mcp, std::int32_t row, double* a1, std::int32_t* c1, double* l1,
                    double* u1, double* a2, std::int32_t* c2, double* l2, double* u2) {
  const FoundEntry out[] = {{a1, c1, l1, u1}, {a2, c2, l2, u2}};
  return FindActive(mcp, true, row, 2, out);
}

int Presolve_RowThree(MCP* mcp, std::int32_t row, double* a1, std::int32_t* c1, double* l1,
                      double* u1, double* a2, std::int32_t* c2, double* l2, double* u2, double* a3,
                      std::int32_t* c3, double* l3, double* u3) {
  const FoundEntry out[] = {{a1, c1, l1, u1}, {a2, c2, l2, u2}, {a3, c3, l3, u3}};
  return FindActive(mcp, true, row, 3, out);
}

int Presolve_ColOne(MCP* mcp, std::int32_t col, double* a1, std::int32_t* r1, double* l1,
                    double* u1) {
  const FoundEntry out[] = {{a1, r1, l1, u1}};
  return FindActive(mcp, false, col, 1, out);
}

int Presolve_ColTwo(MCP* mcp, std::int32_t col, double* a1, std::int32_t* r1, double* l1,
                    double* u1, double* a2, std::int32_t* r2, double* l2, double* u2) {
  const FoundEntry out[] = {{a1, r1, l1, u1}, {a2, r2, l2, u2}};
  return FindActive(mcp, false, col, 2, out);
}

int Presolve_ColThree(MCP* mcp, std::int32_t col, double* a1, std::int32_t* r1, double* l1,
                      double* u1, double* a2, std::int32_t* r2, double* l2, double* u2, double* a3,
                      std::int32_t* r3, double* l3, double* u3) {
  const FoundEntry out[] = {{a1, r1, l1, u1}, {a2, r2, l2, u2}, {a3, r3, l3, u3}};
  return FindActive(mcp, false, col, 3, out);
}

RowActivity Presolve_ActivityOf(const PresolveView& v, std::int32_t i, const double* lb,
                                const double* ub) {
  const double inf = Presolve_Infinity();
  // c starts at -F_i and gains a_ij x_j for every unfixed linear entry, so F_i(x) = sum a x - c.
  // With F_i = 2 and one entry a = 3 at x = 1, c = 1, and 3z - 1 gives 2 at z = 1.
  RowActivity r = {0.0, 0.0, -v.f[i - 1], 0, 0, std::fabs(v.f[i - 1])};
  for (std::int32_t k = v.RowBegin(i); k < v.RowEnd(i); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t j = v.entry_column[p];
    const double a = v.value[p];
    // F_i took the terms of the fixed columns when they were fixed; a
    // nonlinear term weighs as its derivative times x_j (x_j^2 near x_j = 3
    // as 18: F_i = x_j^2 - 9 rounds to some 2e-15 there).
    r.scale += std::fabs(a * v.x[j - 1]);
    // Before the first Presolve_MarkEvaluated, x_evaluated is null and only the terms at x count.
    if (v.x_evaluated != nullptr) r.scale += std::fabs(a * v.x_evaluated[j - 1]);
    // Nonlinear entries and fixed columns add to scale but not to c, lo or hi.
    if (v.entry_type[p] != 0) continue;
    if (v.Fixed(j)) continue;
    // A coefficient within jactol counts as zero: its term leaves the
    // constant as well as the activity (F_i holds it at the current x_j,
    // which may lie far from where the row is settled).
    r.c += a * v.x[j - 1];
    if (!Presolve_NonZero(a)) continue;
    // A negative coefficient swaps the bounds. With a = -2 over [0, 5], lo gains -10 and hi gains
    // 0.
    const double low = a > 0 ? lb[j - 1] : ub[j - 1];
    const double high = a > 0 ? ub[j - 1] : lb[j - 1];
    if (std::fabs(low) < inf) {
      r.lo += a * low;
      r.scale += std::fabs(a * low);
    } else {
      // k + 1 makes the marker a 1-based list position, so 0 keeps its meaning of no infinite
      // term.
      MarkInfinite(&r.klo, k + 1);
    }
    if (std::fabs(high) < inf) {
      r.hi += a * high;
      r.scale += std::fabs(a * high);
    } else {
      MarkInfinite(&r.khi, k + 1);
    }
    // Once both markers are -1 neither bound can become meaningful, so the rest of the row is
    // skipped and c stays partial.
    if (r.klo < 0 && r.khi < 0) break;
  }
  // The negated test also catches NaN, which is replaced by the infinite bound as well.
  if (!(std::fabs(r.lo) < inf)) {
    Error_Warning("Bad calculation of function lower bound.\n");
    r.lo = -inf;
  }
  if (!(std::fabs(r.hi) < inf)) {
    Error_Warning("Bad calculation of function upper bound.\n");
    r.hi = inf;
  }
  return r;
}

RowActivity Presolve_OneRowBounds(MCP* mcp, std::int32_t i, const double* lb, const double* ub) {
  return Presolve_ActivityOf(Presolve_View(mcp), i, lb, ub);
}

void Presolve_RowBounds(MCP* mcp, std::int32_t row_class, const DenseVector* lb,
                        const DenseVector* ub, DenseVector* lo, DenseVector* hi, DenseVector* c,
                        IDenseVector* klo, IDenseVector* khi) {
  const PresolveView v = Presolve_View(mcp);
  const std::int32_t n = v.n;
  // Lengths are set on every call; rows skipped below keep whatever the vectors held.
  DenseVector_SetLength(lo, n);
  DenseVector_SetLength(hi, n);
  DenseVector_SetLength(c, n);
  IDenseVector_SetLength(klo, n);
  IDenseVector_SetLength(khi, n);
  for (std::int32_t i = 1; i <= n; ++i) {
    // Rows whose candidate mark is 0 are not computed.
    if (v.mark[i - 1] == 0) continue;
    // A row_class of 0 takes every candidate row; otherwise the row type must equal it.
    if (row_class != 0 && v.row_type[i - 1] != row_class) continue;
    const RowActivity r = Presolve_ActivityOf(v, i, DenseVector_Array(lb), DenseVector_Array(ub));
    DenseVector_SetValue(lo, i, r.lo);
    DenseVector_SetValue(hi, i, r.hi);
    DenseVector_SetValue(c, i, r.c);
    IDenseVector_SetValue(klo, i, r.klo);
    IDenseVector_SetValue(khi, i, r.khi);
  }
}
