// Postsolve: the walk down the record stack, the undo of the fix
// operations' kinds, and the value changes it makes.
#include "presolve/base/Postsolve.hpp"

#include <cmath>
#include <limits>

#include "core/DenseVector.hpp"
#include "core/Error.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "core/WorkspaceLease.hpp"
#include "presolve/base/PresolveRecord.hpp"
#include "presolve/base/PresolveUtil.hpp"
#include "presolve/base/PresolveView.hpp"
#include "problems/MCP.hpp"
#include "problems/Residual.hpp"

namespace {

// F at the full point through the caller's function evaluation.
void EvaluateF(MCP* mcp) {
  DenseVector* f = FunctionJacobian_Function(mcp->evaluation);
  DenseVector_SetLength(f, mcp->n);
  const int errors = mcp->interface.function_evaluation(
      mcp->interface.data, mcp->n, DenseVector_Array(mcp->x), DenseVector_Array(f));
  if (errors != 0) Output_Printf(OUTPUT_LOG, "Function undefined at new point.\n");
}

// Bounds of the record's variable back to their old values.
void RestoreBounds(MCP* mcp, const PresolveRecord& record) {
  DenseVector_SetValue(mcp->lower, record.variable_index, record.old_lower);
  DenseVector_SetValue(mcp->upper, record.variable_index, record.old_upper);
}

// Restores the bounds and moves x back inside them.
void RestoreAndProject(MCP* mcp, const PresolveRecord& record) {
  RestoreBounds(mcp, record);
  const std::int32_t j = record.variable_index;
  const double x = DenseVector_Value(mcp->x, j);
  if (x < record.old_lower) {
    Presolve_SetValue(mcp, j, record.old_lower);
  } else if (x > record.old_upper) {
    Presolve_SetValue(mcp, j, record.old_upper);
  }
}

PresolveRecord PopPartner(MCP* mcp) {
  PresolveRecord partner;
  if (RecordStack_Count(mcp->stack) <= 1) {
    Error_Report("Presolve", __LINE__, "Postsolve", "record pair incomplete");
  }
  RecordStack_Pop(mcp->stack, partner);
  if (partner.kind == PRESOLVE_KIND_BOTTOM) {
    Error_Report("Presolve", __LINE__, "Postsolve", "record pair incomplete");
  }
  return partner;
}

// Undoes one record (with its partner, for a pair) through the entry of
// its kind.
void Undo(MCP* mcp, const PresolveRecord& record, const PostsolveKind* const* kinds, int count) {
  for (int k = 0; k < count; ++k) {
    if (kinds[k]->kind != record.kind) continue;
    if (kinds[k]->undo_pair != nullptr) {
      const PresolveRecord first = PopPartner(mcp);
      kinds[k]->undo_pair(mcp, first, record);
    } else {
      kinds[k]->undo(mcp, record);
    }
    return;
  }
  // The column rules are not built, so their kinds never reach here.
  Error_Report("Presolve", __LINE__, "Postsolve", "unknown reduction kind");
}

// The first non-zero entry in an unfixed column of row i: its coefficient
// and column (0 when none).
std::int32_t FirstLiveEntry(const PresolveView& v, std::int32_t i, double* a) {
  for (std::int32_t k = v.RowBegin(i); k < v.RowEnd(i); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t c = v.entry_column[p];
    if (v.Fixed(c) || !(std::fabs(v.value[p]) > PRESOLVE_ROW_TOLERANCE)) continue;
    *a = v.value[p];
    return c;
  }
  return 0;
}

// Where the point of row r rests, as the postsolve reads it: at its lower
// bound, at its upper bound, or between them (F_r = 0 there).
enum class RowRest { kLower, kUpper, kInside };

// Whether a point at distance d from a finite bound rests there, with
// F_r turned so that its sign at rest there is >= 0 (f): at the bound
// within the rounding of the numbers compared, or off it no further than
// f points it (the bound is where x_r - F_r projects) and with the pair
// met as the solver measures it (the Fischer-Burmeister value of d and f
// within tol). A fixed distance from the bound read a box narrower than it
// as resting at both ends (the lower one tested first, whatever F_r's
// sign), and a point the solver left a little off its bound, with F_r of
// that bound's sign, as lying between them: the row then pinned x_j to
// where F_r vanishes, a move that a large coefficient in another row
// turns into a miss. A point far off its bound, or one with F_r of the
// wrong sign beyond tol, lies between its bounds and pulls x_j to where
// F_r vanishes, as it always did.
bool RestsAt(double d, double f, double bound, double tol, double inf) {
  if (!(std::fabs(bound) < inf)) return false;
  if (d <= Presolve_Rounding(std::fabs(bound) + std::fabs(d) + std::fabs(f))) return true;
  return d <= f && std::fabs(Residual_FischerBurmeister(d, f)) <= tol;
}

// Where row r rests. A box that the point rests at both ends of (one
// narrower than its distances) rests at the end F_r points to, or, with
// F_r = 0, at the nearer end.
RowRest Rest(double x, double f, double lower, double upper, double tol, double inf) {
  const bool at_lower = RestsAt(x - lower, f, lower, tol, inf);
  const bool at_upper = RestsAt(upper - x, -f, upper, tol, inf);
  if (at_lower && at_upper) {
    if (f != 0.0) return f > 0 ? RowRest::kLower : RowRest::kUpper;
    return x - lower <= upper - x ? RowRest::kLower : RowRest::kUpper;
  }
  if (at_lower) return RowRest::kLower;
  if (at_upper) return RowRest::kUpper;
  return RowRest::kInside;
}

// The kinds of the fix operations.
void UndoFix(MCP* mcp, const PresolveRecord& record) {
  RestoreAndProject(mcp, record);
  MCP_PostsolveRow(mcp, record.second_index);
}

void UndoBound(MCP* mcp, const PresolveRecord& record) { RestoreAndProject(mcp, record); }

void UndoEquation(MCP* mcp, const PresolveRecord& record) {
  RestoreBounds(mcp, record);
  MCP_PostsolveEquation(mcp, record);
}

void UndoDuplicateColumn(MCP* mcp, const PresolveRecord& record) {
  RestoreBounds(mcp, record);
  MCP_PostsolveDuplicate(mcp, record);
}

}  // namespace

const PostsolveKind Postsolve_FixKind = {PRESOLVE_KIND_FIX, UndoFix, nullptr};
const PostsolveKind Postsolve_BoundKind = {PRESOLVE_KIND_BOUND, UndoBound, nullptr};
const PostsolveKind Postsolve_EquationKind = {PRESOLVE_KIND_EQUATION, UndoEquation, nullptr};
const PostsolveKind Postsolve_DuplicateColumnKind = {PRESOLVE_KIND_DUPLICATE_COLUMN,
                                                     UndoDuplicateColumn, nullptr};

void Postsolve_Undo(MCP* mcp, const PostsolveKind* const* kinds, int count) {
  if (!mcp->presolve_allocated) return;
  WorkspaceLease lease(WORKSPACE_HOLDER_POSTSOLVE);
  // The point arrives from the solver, whose last evaluation need not have
  // been at it: F is evaluated before the first record is undone.
  std::int32_t current = std::numeric_limits<std::int32_t>::min();
  PresolveRecord record;
  while (RecordStack_Count(mcp->stack) > 0) {
    RecordStack_Pop(mcp->stack, record);
    if (record.kind == PRESOLVE_KIND_BOTTOM) return;
    if (record.level != current) {
      EvaluateF(mcp);
      current = record.level;
    }
    Undo(mcp, record, kinds, count);
  }
}

void MCP_PostsolveRow(MCP* mcp, std::int32_t j) {
  const PresolveView v = Presolve_View(mcp);
  const double tol = Options_CommonDouble(COMMON_CONVERGENCE_TOLERANCE);
  const double inf = Presolve_Infinity();
  double lo = v.lower[j - 1];
  double hi = v.upper[j - 1];
  for (std::int32_t p = v.ColBegin(j); p < v.ColEnd(j); ++p) {
    const std::int32_t r = v.row[p];
    const double a = v.value[p];
    if (v.Fixed(r) || !Presolve_NonZero(a)) continue;
    double f = v.f[r - 1];
    if (std::fabs(f) < tol) f = 0.0;
    // The value of x_j at which the linearised F_r vanishes.
    const double t = v.x[j - 1] - f / a;
    const RowRest rest = Rest(v.x[r - 1], v.f[r - 1], v.lower[r - 1], v.upper[r - 1], tol, inf);
    if (rest == RowRest::kInside) {
      lo = std::fmax(lo, t);
      hi = std::fmin(hi, t);
    } else if ((rest == RowRest::kLower) == (a > 0)) {
      // F_r may grow: x_j may move to where it vanishes, and beyond it
      // the way that raises F_r (lowers it, at the upper bound).
      lo = std::fmax(lo, t);
    } else {
      hi = std::fmin(hi, t);
    }
  }
  if (lo - tol > hi) {
    lo = Presolve_Clip((lo + hi) * 0.5, v.lower[j - 1], v.upper[j - 1]);
    hi = lo;
  }
  const double fj = v.f[j - 1];
  double target;
  if (fj > tol || fj < -tol) {
    target = fj > tol ? lo : hi;
    if (!(std::fabs(target) < inf)) {
      Error_Warning("Error during postsolve: problem infeasible.\n");
      return;
    }
  } else if (lo > -inf) {
    target = lo;
  } else if (hi < inf) {
    target = hi;
  } else {
    target = 0.0;
  }
  Presolve_SetValue(mcp, j, Presolve_Clip(target, v.lower[j - 1], v.upper[j - 1]));
}

void MCP_PostsolveEquation(MCP* mcp, const PresolveRecord& record) {
  const PresolveView v = Presolve_View(mcp);
  const std::int32_t var = record.variable_index;
  const std::int32_t s = record.second_index;
  const double x = v.x[var - 1];
  if (record.old_lower <= x && x <= record.old_upper) return;
  const double bound = x < record.old_lower ? record.old_lower : record.old_upper;
  const double d = x - bound;
  Presolve_SetValue(mcp, var, bound);
  double a1 = 0.0;
  double a2 = 0.0;
  const std::int32_t c1 = FirstLiveEntry(v, var, &a1);
  const std::int32_t c2 = FirstLiveEntry(v, s, &a2);
  if (c1 != c2 || c1 == 0) {
    Error_Report("Presolve", __LINE__, "PostsolveEquation", "equations without a common column");
  }
  const double y = v.x[s - 1] + (a1 / a2) * d;
  if (v.lower[s - 1] - PRESOLVE_ROW_TOLERANCE <= y &&
      y <= v.upper[s - 1] + PRESOLVE_ROW_TOLERANCE) {
    Presolve_SetValue(mcp, s, y);
  } else {
    Error_Warning("Error during postsolve: equations inconsistent\n");
  }
}

void MCP_PostsolveDuplicate(MCP* mcp, const PresolveRecord& record) {
  const PresolveView v = Presolve_View(mcp);
  const std::int32_t j = record.variable_index;
  const std::int32_t i = record.second_index;
  const double sum = v.x[i - 1] + v.x[j - 1];
  const double fj = v.f[j - 1];
  if (fj == 0.0) return;
  const double target = fj < 0.0 ? v.upper[j - 1] : v.lower[j - 1];
  // The pair's sum cannot be split at an infinite bound.
  if (!(std::fabs(target) < Presolve_Infinity())) return;
  Presolve_SetValue(mcp, j, target);
  Presolve_SetValue(mcp, i, sum - v.x[j - 1]);
}

void Presolve_SetValue(MCP* mcp, std::int32_t var, double value) {
  const PresolveView v = Presolve_View(mcp);
  const double zerotol = Presolve_ZeroTolerance();
  // Both tests on the value given: within zerotol of both, the upper wins.
  if (PRESOLVE_EQ(value, v.upper[var - 1], zerotol)) {
    value = v.upper[var - 1];
  } else if (PRESOLVE_EQ(value, v.lower[var - 1], zerotol)) {
    value = v.lower[var - 1];
  }
  const double xold = v.x[var - 1];
  v.x[var - 1] = value;
  Presolve_MoveColumn(v, var, value - xold);
}
