// Postsolve: undoes the records of the last presolve, newest first, through
// a table of the record kinds. Each entry names a kind and how to undo a
// reduction of that kind; the kinds of the fix operations (PresolveRecord.hpp)
// are undone here, and a rule that pushes records of a kind of its own
// gives the entry for it beside the rule. The presolve's driver puts the
// entries together into the table that MCP_Postsolve runs (Presolve.hpp).
#pragma once

#include <cstdint>

#include "core/RecordStack.hpp"

struct MCP;

// How the postsolve undoes one kind of record. A reduction is one record
// (undo) or a pair (undo_pair: the partner pushed first, then the record
// carrying the kind); exactly one of the two is set.
struct PostsolveKind {
  std::int32_t kind;
  void (*undo)(MCP* mcp, const PresolveRecord& record);
  void (*undo_pair)(MCP* mcp, const PresolveRecord& first, const PresolveRecord& second);
};

// The kinds the fix operations push: PRESOLVE_KIND_FIX (bounds restored, x
// projected into them, then x of the second index re-chosen from its rows),
// PRESOLVE_KIND_BOUND (bounds restored, x projected), PRESOLVE_KIND_EQUATION
// (bounds restored, then MCP_PostsolveEquation) and
// PRESOLVE_KIND_DUPLICATE_COLUMN (bounds restored, then
// MCP_PostsolveDuplicate).
extern const PostsolveKind Postsolve_FixKind;
extern const PostsolveKind Postsolve_BoundKind;
extern const PostsolveKind Postsolve_EquationKind;
extern const PostsolveKind Postsolve_DuplicateColumnKind;

// Undoes the records of the last presolve, newest first, down to and
// including the bottom record, on the full point, bounds and F of the
// record, each through the entry of its kind among the count entries of
// kinds. F is evaluated at the full point before the first record is
// undone and again whenever the level of the popped records changes
// ("Function undefined at new point.\n" on the log when that fails; the
// postsolve goes on). Nothing happens without a presolve part or on an
// empty stack. A kind without an entry is a solver error, and so is a pair
// whose partner is missing.
void Postsolve_Undo(MCP* mcp, const PostsolveKind* const* kinds, int count);

// Chooses x_j from the rows in which x_j has a non-zero entry and whose
// variables are unfixed, and from the sign of F_j (tolerance: the option
// convergence_tolerance): each row bounds x_j from the side that keeps its
// own complementarity, reading where its point rests from x_r - F_r (at a
// bound when that lies at or beyond it, within rounding; a box narrower
// than the rounding at the end x_r is nearer to); crossing limits meet at
// their midpoint; F_j > tol takes the lowest value, F_j < -tol the
// highest, otherwise the lowest finite one. An infinite target is the
// warning "Error during postsolve: problem infeasible.\n" and x_j stays.
// The value is kept in j's bounds.
void MCP_PostsolveRow(MCP* mcp, std::int32_t j);

// Restores the merged equation of a kind-2 record (variable v, partner row
// s): a violated old bound of x_v is met by moving x_s along their common
// column; a partner value outside its bounds is the warning "Error during
// postsolve: equations inconsistent\n".
void MCP_PostsolveEquation(MCP* mcp, const PresolveRecord& record);

// Splits the sum of a merged duplicate pair (variable j, partner i): x_j
// goes to the bound F_j points to (nothing when F_j is 0 or that bound is
// infinite) and x_i keeps the sum.
void MCP_PostsolveDuplicate(MCP* mcp, const PresolveRecord& record);

// Sets x[var] := v during postsolve, v snapped to the lower bound, then to
// the upper bound, when within zerotol of it (the upper one wins), and
// keeps F of every row with an entry in column var up to date. No record.
void Presolve_SetValue(MCP* mcp, std::int32_t var, double v);
