// Presolve framework: bound check, fixed-variable split, basis repair, the
// presolve set-up, the presolve driver with its row queue and dispatch, and
// the postsolve's table of record kinds.
#include "presolve/Presolve.hpp"

#include <cmath>

#include "core/DenseVector.hpp"
#include "core/Error.hpp"
#include "core/IDenseVector.hpp"
#include "core/Interrupt.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "core/Workspace.hpp"
#include "core/WorkspaceLease.hpp"
#include "presolve/base/Postsolve.hpp"
#include "presolve/base/PresolveIndex.hpp"
#include "presolve/base/PresolveOptions.hpp"
#include "presolve/base/PresolveQueue.hpp"
#include "presolve/base/PresolveRecord.hpp"
#include "presolve/base/PresolveUtil.hpp"
#include "presolve/base/PresolveView.hpp"
#include "presolve/bounds/BoundRounds.hpp"
#include "presolve/bounds/CandidateRows.hpp"
#include "presolve/bounds/DuplicateRows.hpp"
#include "presolve/bounds/ForcingRows.hpp"
#include "presolve/bounds/ImpliedBounds.hpp"
#include "presolve/bounds/ShortRows.hpp"
#include "presolve/cols/ColPass.hpp"
#include "presolve/rows/RowDuplicatesMerge.hpp"
#include "presolve/rows/RowPass.hpp"

namespace {

// Size of the buffer MCP_CheckBounds hands to MCP_FullVariableName, so that a bound warning can
// name the variable.
constexpr int kNameLength = 256;
// How far F must point outward before a basic variable sitting on a bound gets that bound's code.
// For example, x == l with F = 0.5 becomes BASIS_LOWER, while F = 1e-12 leaves it basic.
constexpr double kBasisTolerance = 1e-10;
// Rows with fewer active entries than this are queued for the short-row
// rules.
constexpr std::int32_t kShortRow = 5;

// The postsolve of every record kind the presolve pushes.
const PostsolveKind* const kPostsolveKinds[] = {
    &Postsolve_FixKind,      &Postsolve_BoundKind,
    &Postsolve_EquationKind, &Postsolve_DuplicateColumnKind,
    &Row_DuplicateKind,
};

// Called after the clamp in MCP_CheckBounds, so lower >= inf means lower is exactly +inf. NaN is
// tested first because any comparison with NaN is false and would let it pass. Only two finite
// bounds can clash: with a tolerance of, say, 1e-8, lower 2 and upper 1 is an error, lower 1 +
// 1e-12 and upper 1 is not, and lower 5 with upper +inf is never one.
bool IsBoundError(double lower, double upper, double inf, double tolerance) {
  if (std::isnan(lower) || std::isnan(upper)) return true;
  if (lower >= inf || upper <= -inf) return true;
  bool finite = lower > -inf && upper < inf;
  return finite && lower - upper > tolerance;
}

// Names the variable and the bounds that clash; two bounds at the same
// infinity are not shown as one above the other.
void WarnBoundError(const char* name, double lower, double upper, double inf) {
  // A single infinite bound goes to the numeric message, which then prints the option infinity as
  // its value.
  if (lower >= inf && upper >= inf) {
    Error_Warning("%s: lb = ub = +infinity\n", name);
  } else if (lower <= -inf && upper <= -inf) {
    Error_Warning("%s: lb = ub = -infinity\n", name);
  } else {
    Error_Warning("%s: lb = %5.4e > %5.4e = ub\n", name, lower, upper);
  }
}

// The code a variable's basis status should have, given its bounds, point
// and F; codes no rule names stay.
std::int32_t RepairedCode(std::int32_t code, double l, double u, double x, double f) {
  // Equal bounds are tested first, so BASIS_FIXED wins wherever x lies. The x == l branch comes
  // before x == u, which cannot overlap once l == u has returned.
  if (l == u) return BASIS_FIXED;
  if (x == l) {
    if (code == BASIS_UPPER || code == BASIS_FIXED) return BASIS_LOWER;
    if (code == BASIS_BASIC && f > kBasisTolerance) return BASIS_LOWER;
    return code;
  }
  if (x == u) {
    if (code == BASIS_LOWER || code == BASIS_FIXED) return BASIS_UPPER;
    if (code == BASIS_BASIC && f < -kBasisTolerance) return BASIS_UPPER;
    return code;
  }
  // Both bounds were ruled out as equal to x above, so this branch means strictly inside. A NaN x
  // fails every test here and falls through to the last line.
  if (l <= x && x <= u) {
    if (code == BASIS_LOWER || code == BASIS_UPPER || code == BASIS_FIXED) return BASIS_BASIC;
    return code;
  }
  // Outside the bounds, or x not a number: only BASIS_FIXED changes, to BASIS_BASIC.
  return code == BASIS_FIXED ? BASIS_BASIC : code;
}

}  // namespace

int MCP_CheckBounds(MCP* mcp) {
  std::int32_t n = mcp->n;
  double inf = Options_CommonDouble(COMMON_INFINITY);
  double tolerance = Presolve_OptionDouble(PRESOLVE_ZERO_TOLERANCE);
  double* lower = DenseVector_Array(mcp->lower);
  double* upper = DenseVector_Array(mcp->upper);
  std::int32_t fixed = 0;
  std::int32_t errors = 0;
  char name[kNameLength];

  // Clamping comes before the check, so a bound beyond the option infinity counts as infinite. For
  // example, with infinity 1e20, a lower bound of -1e30 becomes -1e20.
  for (std::int32_t i = 0; i < n; ++i) {
    if (lower[i] < -inf) lower[i] = -inf;
    if (upper[i] > inf) upper[i] = inf;
    if (IsBoundError(lower[i], upper[i], inf, tolerance)) {
      MCP_FullVariableName(mcp, i + 1, name, kNameLength);
      WarnBoundError(name, lower[i], upper[i], inf);
      errors += 1;
    } else if (lower[i] > -inf && upper[i] < inf && std::fabs(lower[i] - upper[i]) <= tolerance) {
      // Setting upper to lower, and not to some value between them, gives the exact equality that
      // MCP_SplitFixed and RepairedCode test with ==. For example, bounds 1 and 1 + 1e-12 both
      // become 1.
      upper[i] = lower[i];
      fixed += 1;
    }
  }
  // The fixed-variable count is warned about even when bound errors then make the call fail.
  if (fixed > 0) Error_Warning("Found: %d fixed variables.\n", fixed);
  if (errors > 0) {
    Error_Warning("Found: %d bound errors.\n", errors);
    return MCP_BOUND_ERROR;
  }
  return MCP_CONTINUE;
}

// Both maps are 1-based. For n = 4 with variable 2 fixed, full_to_reduced = {1, 0, 2, 3},
// reduced_to_full = {1, 3, 4} and fixed_count = 1. A fixed variable's x is set to its bound so
// that the full point holds its value.
int MCP_SplitFixed(MCP* mcp) {
  std::int32_t n = mcp->n;
  const double* lower = DenseVector_Array(mcp->lower);
  const double* upper = DenseVector_Array(mcp->upper);
  double* x = DenseVector_Array(mcp->x);
  std::int32_t* f2r = IDenseVector_Array(mcp->full_to_reduced);
  std::int32_t* r2f = IDenseVector_Array(mcp->reduced_to_full);
  std::int32_t kept = 0;

  for (std::int32_t i = 0; i < n; ++i) {
    if (lower[i] == upper[i]) {
      x[i] = lower[i];
      f2r[i] = 0;
    } else {
      r2f[kept] = i + 1;
      kept += 1;
      f2r[i] = kept;
    }
  }
  IDenseVector_SetLength(mcp->full_to_reduced, n);
  IDenseVector_SetLength(mcp->reduced_to_full, kept);
  mcp->fixed_count = n - kept;
  return kept == 0 ? MCP_SOLVED : MCP_CONTINUE;
}

// Reads F from the current evaluation, so it must follow an evaluation at this x. The change count
// serves only the status message.
void MCP_RepairBasis(MCP* mcp) {
  std::int32_t n = mcp->n;
  const double* lower = DenseVector_Array(mcp->lower);
  const double* upper = DenseVector_Array(mcp->upper);
  const double* x = DenseVector_Array(mcp->x);
  const double* f = DenseVector_Array(FunctionJacobian_Function(mcp->evaluation));
  std::int32_t* basis = IDenseVector_Array(mcp->basis);
  std::int32_t changed = 0;

  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t code = RepairedCode(basis[i], lower[i], upper[i], x[i], f[i]);
    if (code != basis[i]) {
      basis[i] = code;
      changed += 1;
    }
  }
  if (changed > 0) Output_Printf(OUTPUT_STATUS, "MCP modified basis.\n");
}

// Only builds the presolve structures; the problem is left as it is.
void MCP_CheckSkewSymmetry(MCP* mcp) { Presolve_SetUp(mcp); }

void MCP_PresolvePrepare(MCP* mcp) {
  // Set-up comes first, then the stack is emptied. The bottom record is pushed last, so that
  // records above it are exactly those of this presolve.
  Presolve_SetUp(mcp);
  Skew_CheckClasses(mcp);
  // An interrupted presolve leaves its records behind; they belong to no
  // postsolve.
  PresolveRecord record;
  while (RecordStack_Count(mcp->stack) > 0) RecordStack_Pop(mcp->stack, record);
  const double inf = Options_CommonDouble(COMMON_INFINITY);
  const PresolveRecord bottom = {-inf, inf, 0.0, -1, -1, -1, PRESOLVE_KIND_BOTTOM};
  RecordStack_Push(mcp->stack, bottom);
  PresolveQueue_Reset(mcp->n);
  // Both integer work vectors are zeroed over n entries, so no flag from an earlier presolve
  // carries over.
  IDenseVector_FillZero(Workspace_IVector(3), mcp->n);
  IDenseVector_FillZero(Workspace_IVector(14), mcp->n);  // columns freed by the bound rounds
  Skew_ResetTightenings(mcp->n);
  Presolve_MarkEvaluated(mcp);
}

int MCP_Presolve(MCP* mcp) {
  // The lease holds the presolve's workspace for the length of the call and ends on each return.
  WorkspaceLease lease(WORKSPACE_HOLDER_PRESOLVE);
  MCP_PresolvePrepare(mcp);
  // The level is passed by pointer, so its count continues across both kinds of pass. The loop
  // ends only when a rows-and-columns round changes nothing. A changing round sends control back
  // to the row-level pass.
  std::int32_t level = 1;
  for (;;) {
    Interrupt_Check();
    int status = MCP_PresolveRows(mcp, &level);
    if (status != MCP_CONTINUE) return status;
    Interrupt_Check();
    std::int32_t changed = 0;
    status = MCP_PresolveRowsCols(mcp, &level, &changed);
    if (status != MCP_CONTINUE) return status;
    if (changed == 0) return MCP_CONTINUE;
  }
}

void MCP_FillRowQueue(MCP* mcp) {
  const PresolveView v = Presolve_View(mcp);
  PresolveQueue_Reset(v.n);
  for (std::int32_t i = 1; i <= v.n; ++i) {
    // Rows with 3 or 4 active entries are queued too. MCP_RowDispatch takes them off without a
    // rule.
    if (!v.Fixed(i) && v.mark[i - 1] == 1 && v.row_count[i - 1] < kShortRow) {
      PresolveQueue_Append(i);
    }
  }
}

int MCP_RowDispatch(MCP* mcp, std::int32_t level, std::int32_t* zero, std::int32_t* single,
                    std::int32_t* two) {
  *zero = 0;
  *single = 0;
  *two = 0;
  const PresolveView v = Presolve_View(mcp);
  while (PresolveQueue_Count() > 0) {
    const std::int32_t i = PresolveQueue_Take();
    // A rule on one row can settle variables or clear marks of rows still queued, so each row is
    // checked again when it is taken.
    if (v.mark[i - 1] == 0 || v.Fixed(i)) continue;
    std::int32_t count = 0;
    int status = MCP_CONTINUE;
    // The count is read when the row is taken, not when it was queued. A row that shrank from 2
    // entries to 1 in the meantime gets the one-entry rule.
    switch (v.row_count[i - 1]) {
      case 0:
        status = Skew_ZeroRow(mcp, level, i, &count);
        *zero += count;
        break;
      case 1:
        status = Skew_OneRow(mcp, level, i, &count);
        *single += count;
        break;
      case 2:
        status = Skew_TwoRow(mcp, level, i, &count);
        *two += count;
        break;
      default:
        break;
    }
    // The rule's count is added before its status is checked, so the totals include the work done
    // up to a failing rule.
    if (status != MCP_CONTINUE) return status;
  }
  return MCP_CONTINUE;
}

namespace {

// The rules of one round of the row-level pass; *changed := 1 when one of
// them changed the problem.
int RowRound(MCP* mcp, std::int32_t level, bool* changed) {
  // The order is fixed: short rows, then forcing rows, then implied bounds (only with the option
  // on and classed rows), then duplicates. Each rule sees the problem as the rules before it left
  // it.
  MCP_FillRowQueue(mcp);
  Interrupt_Check();
  std::int32_t zero = 0;
  std::int32_t single = 0;
  std::int32_t two = 0;
  int status = MCP_RowDispatch(mcp, level, &zero, &single, &two);
  if (status != MCP_CONTINUE) return status;
  if (zero + single + two != 0) {
    *changed = true;
    Output_Printf(OUTPUT_LOG, "Zero: %5d Single: %5d Double: %5d\n", zero, single, two);
  }

  Interrupt_Check();
  std::int32_t forced = 0;
  std::int32_t redundant = 0;
  status = Skew_ForceRows(mcp, level, &forced, &redundant);
  if (status != MCP_CONTINUE) return status;
  if (forced + redundant != 0) {
    *changed = true;
    Output_Printf(OUTPUT_LOG, "Forced: %5d Redundant: %5d\n", forced, redundant);
  }

  if (Presolve_OptionBool(PRESOLVE_IMPLIED) && MCP_CheckConstraintSets(mcp) != 0) {
    Interrupt_Check();
    std::int32_t fixed = 0;
    std::int32_t freed = 0;
    std::int32_t changes = 0;
    status = Skew_BoundRounds(mcp, level, &fixed, &forced, &redundant, &freed, &changes);
    if (status != MCP_CONTINUE) return status;
    if (fixed + forced + redundant + freed != 0) {
      *changed = true;
      Output_Printf(OUTPUT_LOG, "Implied: Fixed: %5d Forced: %5d Redundant: %5d Freed: %5d\n",
                    fixed, forced, redundant, freed);
    }
  }

  Interrupt_Check();
  std::int32_t duplicated = 0;
  status = Skew_DuplicateRows(mcp, level, &duplicated);
  if (status != MCP_CONTINUE) return status;
  if (duplicated != 0) {
    *changed = true;
    Output_Printf(OUTPUT_LOG, "Duplicated: %5d\n", duplicated);
  }
  return MCP_CONTINUE;
}

}  // namespace

int MCP_PresolveRows(MCP* mcp, std::int32_t* level) {
  for (;;) {
    // The pass ends when no row is a candidate or when a round changes nothing.
    if (MCP_MarkCandidateRows(mcp) == 0) return MCP_CONTINUE;
    bool changed = false;
    const int status = RowRound(mcp, *level, &changed);
    if (status != MCP_CONTINUE) return status;
    if (!changed) return MCP_CONTINUE;
    *level += 1;
    // Rules move x, so F is evaluated again before the next round marks its rows. The length is
    // set to n first because the callback writes n values into the array.
    DenseVector* f = FunctionJacobian_Function(mcp->evaluation);
    DenseVector_SetLength(f, mcp->n);
    const int errors = mcp->interface.function_evaluation(
        mcp->interface.data, mcp->n, DenseVector_Array(mcp->x), DenseVector_Array(f));
    if (errors != 0) {
      Output_Printf(OUTPUT_LOG, "Function undefined.\n");
      return MCP_UNDEFINED;
    }
    // The evaluation marks are renewed so the next candidate marking reads this F.
    Presolve_MarkEvaluated(mcp);
  }
}

int MCP_PresolveRowsCols(MCP* mcp, std::int32_t* level, std::int32_t* changed) {
  *changed = 0;
  std::int32_t rows_changed = 0;
  std::int32_t cols_changed = 0;
  // Marks are renewed after each pass, even one that fails. For example: MCPR changes 2 rows and
  // MCPC changes nothing, so *changed = 1 and the loop is skipped. If MCPC changes 1 column
  // instead, MCPR runs again, and if that MCPR changes nothing the loop ends because cols_changed
  // was reset to 0.
  int status = MCPR(mcp, level, &rows_changed);
  Presolve_MarkEvaluated(mcp);
  if (status != MCP_CONTINUE) return status;
  status = MCPC(mcp, level, &cols_changed);
  Presolve_MarkEvaluated(mcp);
  if (status != MCP_CONTINUE) return status;
  if (rows_changed != 0 || cols_changed != 0) *changed = 1;
  while (cols_changed != 0) {
    cols_changed = 0;
    status = MCPR(mcp, level, &rows_changed);
    Presolve_MarkEvaluated(mcp);
    if (status != MCP_CONTINUE) return status;
    if (rows_changed != 0) {
      status = MCPC(mcp, level, &cols_changed);
      Presolve_MarkEvaluated(mcp);
      if (status != MCP_CONTINUE) return status;
    }
  }
  return MCP_CONTINUE;
}

void MCP_Postsolve(MCP* mcp) {
  // The count comes from the table's size (5 kinds), so a kind added to the table is passed on
  // without further edits.
  constexpr int kCount = static_cast<int>(sizeof kPostsolveKinds / sizeof kPostsolveKinds[0]);
  Postsolve_Undo(mcp, kPostsolveKinds, kCount);
}
