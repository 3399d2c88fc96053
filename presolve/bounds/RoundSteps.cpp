// The steps the bound rounds share.
#include "presolve/bounds/RoundSteps.hpp"

#include <cmath>
#include <limits>

#include "core/DenseVector.hpp"
#include "core/Error.hpp"
#include "core/IDenseVector.hpp"
#include "presolve/base/PresolveRecord.hpp"
#include "presolve/base/PresolveUtil.hpp"
#include "presolve/base/PresolveView.hpp"
#include "presolve/bounds/ForcingRows.hpp"
#include "problems/MCP.hpp"

namespace {

// A tolerance that cannot be told (more to read than the budget allows).
constexpr double kUnknown = std::numeric_limits<double>::infinity();

// DerivedRounding and CombinedRounding call each other. Each DerivedRounding call spends from the
// shared budget before it reads a row, so once the budget is spent the chain of calls ends with
// kUnknown.
double CombinedRounding(MCP* mcp, std::int32_t j, bool lower, bool recursive,
                        Presolve_ReadBudget* reads);

// The rounding of derived bound (d, side) of column j, reading within
// *reads (kUnknown once they are spent). A bound derived over combined
// bounds adds, for each other column k of its row, |a_k| times the
// rounding of k's implied bounds, which entered the activity it came
// from.
double DerivedRounding(MCP* mcp, const DerivedBounds& d, std::int32_t j, bool lower,
                       Presolve_ReadBudget* reads) {
  // Row 0 means no row derived this side, so nothing was rounded and the tolerance is 0.
  const std::int32_t r = IDenseVector_Value(lower ? d.lower_row : d.upper_row, j);
  if (r == 0) return 0.0;
  const PresolveView v = Presolve_View(mcp);
  // Two reads per entry of row r are charged. If the budget cannot pay, kUnknown is returned,
  // which Skew_Covers treats as not covering and Skew_Meet as kUnknown.
  if (!reads->Spend(2 * (v.RowEnd(r) - v.RowBegin(r)))) return kUnknown;
  const double a = Skew_EntryOf(v, r, j);
  // A zero entry gives no coefficient to divide by, so the rounding cannot be told.
  if (!Presolve_NonZero(a)) return kUnknown;
  // These are the bounds the deriving activity was taken over: combined ones for a set derived
  // over combined bounds, explicit ones otherwise.
  const double* lo = d.over_combined ? Skew_CombinedLower(mcp) : v.lower;
  const double* up = d.over_combined ? Skew_CombinedUpper(mcp) : v.upper;
  double rounding = Presolve_Rounding(Presolve_ActivityOf(v, r, lo, up).scale);
  // The d.over_combined test is part of the loop condition, so a set derived over explicit bounds
  // adds nothing here.
  for (std::int32_t k = v.RowBegin(r); k < v.RowEnd(r) && d.over_combined; ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t col = v.entry_column[p];
    // Column j is skipped because its own term is what the bound solves for. Fixed columns and
    // entries that Skew_LinearCounts rejects did not enter the activity either.
    if (col == j || v.Fixed(col) || !Skew_LinearCounts(v, p)) continue;
    // Both sides are taken with fmax because the sign of the entry decides which side entered the
    // activity. recursive is false because the combined bounds here hold only explicit and implied
    // bounds.
    rounding += std::fabs(v.value[p]) * std::fmax(CombinedRounding(mcp, col, true, false, reads),
                                                  CombinedRounding(mcp, col, false, false, reads));
  }
  const double bound = DenseVector_Value(lower ? d.lower : d.upper, j);
  // For example, an activity rounding of 1e-9 with a = 2 and bound 3 gives 5e-10 plus the rounding
  // of 3.
  return rounding / std::fabs(a) + Presolve_Rounding(std::fabs(bound));
}

double CombinedRounding(MCP* mcp, std::int32_t j, bool lower, bool recursive,
                        Presolve_ReadBudget* reads) {
  const DerivedBounds implied = Skew_ImpliedSet();
  // Tighter means larger for a lower bound and smaller for an upper one. Ties keep the earlier
  // source, so the explicit bound wins over an equal implied bound.
  const auto tighter = [lower](double a, double b) { return lower ? a > b : a < b; };
  double bound = DenseVector_Value(lower ? mcp->lower : mcp->upper, j);
  const DerivedBounds* source = nullptr;
  if (tighter(DenseVector_Value(lower ? implied.lower : implied.upper, j), bound)) {
    bound = DenseVector_Value(lower ? implied.lower : implied.upper, j);
    source = &implied;
  }
  const DerivedBounds rec = Skew_RecursiveSet();
  // The recursive bound is tested against the tightest bound so far, which may be the implied one.
  // For example, explicit lower 0, implied 1 and recursive 2 pick the recursive set.
  if (recursive && tighter(DenseVector_Value(lower ? rec.lower : rec.upper, j), bound)) {
    source = &rec;
  }
  // An explicit bound carries no rounding.
  return source == nullptr ? 0.0 : DerivedRounding(mcp, *source, j, lower, reads);
}

// The rounding that the derived bounds among the combined bounds of row
// i's columns bring into its activity bounds: |a_ij| times the rounding of
// column j's combined bounds, over the row.
double ActivityRounding(MCP* mcp, std::int32_t i, bool recursive) {
  const PresolveView v = Presolve_View(mcp);
  // A single budget serves the whole row. Once it is spent, a later column adds infinity, and
  // Skew_CombinedForceRows then drops its decision.
  Presolve_ReadBudget reads;
  double rounding = 0.0;
  for (std::int32_t k = v.RowBegin(i); k < v.RowEnd(i); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t j = v.entry_column[p];
    if (v.Fixed(j) || !Skew_LinearCounts(v, p)) continue;
    rounding +=
        std::fabs(v.value[p]) * std::fmax(CombinedRounding(mcp, j, true, recursive, &reads),
                                          CombinedRounding(mcp, j, false, recursive, &reads));
  }
  return rounding;
}

// Makes d's bound of column j on one side explicit when it is tighter than
// the explicit one (see Skew_ExplicitLower).
bool MakeExplicit(MCP* mcp, std::int32_t level, std::int32_t j, const DerivedBounds& d,
                  std::int32_t* changes, bool lower) {
  const double l = DenseVector_Value(mcp->lower, j);
  const double u = DenseVector_Value(mcp->upper, j);
  double bound = DenseVector_Value(lower ? d.lower : d.upper, j);
  // The negated comparisons also reject NaN. A bound equal to the explicit one is no change.
  if (lower ? !(bound > l) : !(bound < u)) return false;
  // Clipping keeps the new bound inside the old ones. A derived lower bound above u therefore
  // fixes the column at u instead of crossing it.
  bound = Presolve_Clip(bound, l, u);
  const std::int32_t row = IDenseVector_Value(lower ? d.lower_row : d.upper_row, j);
  // The deriving row is the record's second index. The other side is passed unchanged.
  Presolve_SetBounds(mcp, level, row, PRESOLVE_KIND_FIX, j, lower ? bound : l, lower ? u : bound);
  // A bound within zerotol of the explicit one changes nothing.
  if (DenseVector_Value(mcp->lower, j) == l && DenseVector_Value(mcp->upper, j) == u) return false;
  *changes += 1;
  return true;
}

// The magnitude of column j's coefficient in the row that derived its
// combined bound on one side (0 when that bound is the column's own).
double SideWeight(MCP* mcp, std::int32_t j, double bound, bool lower, bool recursive) {
  // The recursive set is searched before the implied one. Sets derived over combined bounds count
  // only when recursive is asked.
  const DerivedBounds sets[2] = {Skew_RecursiveSet(), Skew_ImpliedSet()};
  for (const DerivedBounds& d : sets) {
    if (d.over_combined && !recursive) continue;
    // Only a bound equal to the given one is taken as its source.
    if (DenseVector_Value(lower ? d.lower : d.upper, j) != bound) continue;
    const std::int32_t row = IDenseVector_Value(lower ? d.lower_row : d.upper_row, j);
    if (row > 0) return std::fabs(Skew_EntryOf(Presolve_View(mcp), row, j));
  }
  return 0.0;
}

}  // namespace

bool Skew_ExplicitLower(MCP* mcp, std::int32_t level, std::int32_t j, const DerivedBounds& d,
                        std::int32_t* changes) {
  // This is true only when the explicit bounds actually moved.
  return MakeExplicit(mcp, level, j, d, changes, true);
}

bool Skew_ExplicitUpper(MCP* mcp, std::int32_t level, std::int32_t j, const DerivedBounds& d,
                        std::int32_t* changes) {
  return MakeExplicit(mcp, level, j, d, changes, false);
}

double Skew_DerivedRounding(MCP* mcp, const DerivedBounds& d, std::int32_t j, bool lower) {
  // Each top-level call gets a fresh budget.
  Presolve_ReadBudget reads;
  return DerivedRounding(mcp, d, j, lower, &reads);
}

double Skew_CombinedRounding(MCP* mcp, std::int32_t j, bool lower, bool recursive) {
  Presolve_ReadBudget reads;
  return CombinedRounding(mcp, j, lower, recursive, &reads);
}

bool Skew_Covers(MCP* mcp, const DerivedBounds& d, std::int32_t j, bool lower) {
  const double bound = DenseVector_Value(lower ? d.lower : d.upper, j);
  const double own = DenseVector_Value(lower ? mcp->lower : mcp->upper, j);
  // A derived bound at least as tight as the column's own covers it outright.
  if (lower ? bound >= own : bound <= own) return true;
  // An infinite derived bound cannot come within rounding of the column's own.
  if (!(std::fabs(bound) < Presolve_Infinity())) return false;
  const double tol = Skew_DerivedRounding(mcp, d, j, lower);
  if (!std::isfinite(tol)) return false;
  // For example, own lower 0 and derived -1e-12 with a rounding of 1e-10 covers.
  return lower ? bound >= own - tol : bound <= own + tol;
}

MeetVerdict Skew_Meet(MCP* mcp, std::int32_t j, double lo, double up, bool recursive) {
  // A side that is not finite cannot meet the other.
  if (!(lo > -Presolve_Infinity()) || !(up < Presolve_Infinity())) return MeetVerdict::kApart;
  const double tol = Skew_CombinedRounding(mcp, j, true, recursive) +
                     Skew_CombinedRounding(mcp, j, false, recursive);
  // With an infinite tol, up - tol is -inf and this test passes, so the unknown case is caught on
  // the next line and never as apart.
  if (!(lo >= up - tol)) return MeetVerdict::kApart;
  if (!std::isfinite(tol)) return MeetVerdict::kUnknown;
  // With tol 1e-10, lo 1 and up 1 + 1e-12 meet, while lo 2 and up 1 cross.
  return lo > up + tol ? MeetVerdict::kCross : MeetVerdict::kMeet;
}

double Skew_MeetPoint(MCP* mcp, std::int32_t j, double lo, double up, bool recursive) {
  const double a_lo = SideWeight(mcp, j, lo, true, recursive);
  const double a_up = SideWeight(mcp, j, up, false, recursive);
  // The side whose deriving row has the larger coefficient magnitude wins. For example, a_lo 3 and
  // a_up 1 give lo. Equal weights, including two explicit sides, give the midpoint.
  double point = (lo + up) * 0.5;
  if (a_lo > a_up) point = lo;
  if (a_up > a_lo) point = up;
  return Presolve_Clip(point, DenseVector_Value(mcp->lower, j), DenseVector_Value(mcp->upper, j));
}

int Skew_CombinedForceRows(MCP* mcp, std::int32_t level, std::int32_t row_class,
                           const CombinedRound& round, std::int32_t* forced,
                           std::int32_t* redundant, std::int32_t* changes) {
  const PresolveView v = Presolve_View(mcp);
  // The combined bounds of every column are built once before the sweep.
  Skew_CombineAll(mcp, round.recursive);
  for (std::int32_t i = 1; i <= v.n; ++i) {
    // Rows are indexed like variables, so a fixed z_i skips row i, as do unmarked rows and rows of
    // another class.
    if (v.mark[i - 1] == 0 || v.row_type[i - 1] != row_class || v.Fixed(i)) continue;
    // The row's combined bounds are rebuilt first, because actions on earlier rows of this sweep
    // can change explicit bounds.
    Skew_CombineRow(mcp, i, round.recursive);
    const RowActivity act =
        Presolve_ActivityOf(v, i, Skew_CombinedLower(mcp), Skew_CombinedUpper(mcp));
    Skew_StoreActivity(round.store, i, act);
    // Rows whose klo and khi are both non-zero are not judged.
    if (act.klo != 0 && act.khi != 0) continue;
    RowVerdict r = Skew_Judge(v, i, act, v.lower[i - 1], v.upper[i - 1]);
    if (r.decision != RowDecision::kNone) {
      // The derived bounds are known only to their rounding, and so are
      // the activity bounds over them.
      r.tol += ActivityRounding(mcp, i, round.recursive);
      // An infinite tolerance, from a spent read budget, drops the decision instead of risking a
      // wrong one.
      r.decision =
          std::isfinite(r.tol) ? Skew_Decide(r.sense, r.L, r.U, act.c, r.tol) : RowDecision::kNone;
    }
    switch (r.decision) {
      case RowDecision::kNone:
        break;
      case RowDecision::kInfeasible:
        // An infeasible row ends the sweep with the report's status.
        return Skew_ReportInfeasible(mcp, i, r.sense, round.kind, r.L, r.U, act.c);
      case RowDecision::kForceLower:
        round.pin_lower(mcp, level, i, forced, changes);
        break;
      case RowDecision::kForceUpper:
        round.pin_upper(mcp, level, i, forced, changes);
        break;
      case RowDecision::kRedundantLower:
      case RowDecision::kRedundantUpper:
        round.redundant(mcp, level, i, redundant, changes);
        break;
      // Other decisions go to Skew_FixRedundant without any derived bounds being made explicit.
      default:
        *redundant += 1;
        Skew_FixRedundant(mcp, level, i, r.decision);
        break;
    }
  }
  return MCP_CONTINUE;
}

void Skew_PinRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* forced,
                 std::int32_t* changes, bool lower, const char* operation,
                 void (*tighten)(MCP* mcp, std::int32_t level, std::int32_t j, bool lower,
                                 std::int32_t* changes)) {
  const PresolveView v = Presolve_View(mcp);
  const double* lo = Skew_CombinedLower(mcp);
  const double* up = Skew_CombinedUpper(mcp);
  const double inf = Presolve_Infinity();
  for (std::int32_t k = v.RowBegin(i); k < v.RowEnd(i); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t j = v.entry_column[p];
    const double a = v.value[p];
    // Columns whose combined bounds already meet need no bound made explicit.
    if (v.Fixed(j) || !Presolve_NonZero(a) || lo[j - 1] == up[j - 1]) continue;
    // A column sits at its lower bound when the row is forced low with a > 0, or forced high with
    // a < 0. For example, lower with a = -2 uses the upper side.
    const bool at_lower = lower == (a > 0);
    // The activity bound being forced is finite, so the side each column attains must be finite
    // too.
    if (at_lower ? !(lo[j - 1] > -inf) : !(up[j - 1] < inf)) {
      Error_Report("Presolve_Skew", __LINE__, operation, "cannot happen");
    }
    tighten(mcp, level, j, at_lower, changes);
  }
  // Forcing runs only after every derived bound it relies on has been made explicit by tighten.
  if (lower) {
    Force_Lower(mcp, level, i, forced);
  } else {
    Force_Upper(mcp, level, i, forced);
  }
}
