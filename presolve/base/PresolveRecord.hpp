// Reduction records: the kinds of PresolveRecord that the presolve rules
// push on the MCP record's stack, and the operations through which a rule
// fixes a variable or narrows its bounds, each with its record. The
// postsolve that undoes them is in Postsolve.hpp.
//
// A rule that needs several records pushes them one after the other, the
// record carrying the kind last. Every record holds the bounds of its
// variable before the reduction and the presolve level at which it was made.
#pragma once

#include <cstdint>

#include "core/RecordStack.hpp"

struct MCP;

// Reduction kinds (PresolveRecord::kind).
enum PresolveRecordKind : std::int32_t {
  PRESOLVE_KIND_BOTTOM = -1,          // pushed first by every presolve; ends the postsolve
  PRESOLVE_KIND_FIX = 0,              // bounds restored, x projected, then x of the second
                                      // index re-chosen from its rows (MCP_PostsolveRow)
  PRESOLVE_KIND_BOUND = 1,            // bounds restored, x projected
  PRESOLVE_KIND_EQUATION = 2,         // bounds restored, then MCP_PostsolveEquation
  PRESOLVE_KIND_ROW_DUPLICATE = 100,  // two records: Row_PostsolveDuplicate
  PRESOLVE_KIND_ZERO_COLUMN = 1000,   // column rules (none is built: never pushed)
  PRESOLVE_KIND_ONE_COLUMN = 1001,
  PRESOLVE_KIND_TWO_COLUMN = 1002,
  PRESOLVE_KIND_THREE_COLUMN = 1003,
  PRESOLVE_KIND_DUPLICATE_COLUMN = 1004,  // bounds restored, then MCP_PostsolveDuplicate
};

// Fixes variable j (1-based) at v for the row rules: pushes {old bounds, 0,
// second, j, level, kind}, sets both bounds and x_j to v, adds a * (v - old
// x_j) to F of every row with an entry in column j, and takes j's row and
// column out of the active counts: every unfixed row r with an active entry
// in column j loses one (clamped at 0) and is queued when its candidate mark
// is 1, it is not queued and its count is below 5; every unfixed column with
// an active entry in row j loses one; j's own counts and candidate mark
// become 0. An already fixed variable is not fixed again: only x_j and F
// move back to its fixed value. v must be finite (internal check).
void MCP_FixVariable(MCP* mcp, std::int32_t level, std::int32_t second, std::int32_t kind,
                     std::int32_t j, double v);

// The same for the column rules: the columns of row j whose counts fall
// below 5 are queued instead of the rows of column j.
void MCP_FixVariableCol(MCP* mcp, std::int32_t level, std::int32_t second, std::int32_t kind,
                        std::int32_t j, double v);

// Gives variable var (1-based) the bounds [newlb, newub], recording the
// change with (level, second, kind). Bounds tolerantly equal (zerotol) to
// the current ones change nothing and push nothing; a new bound tolerantly
// equal to the old one on its side keeps the old value exactly. Bounds that
// stay apart: one record, x moves to the median of x, newlb and newub, and
// F of every row with an entry in column var follows the move (the counts
// do not change). Bounds that meet within zerotol, or cross by no more than
// the row-level tolerance 1e-10: the variable is fixed with MCP_FixVariable
// at their midpoint clipped into its current bounds, and its row leaves
// the candidate rows.
// Precondition (an internal check, never an answer to the caller's data):
// newlb < +inf, newub > -inf and newlb - newub <= 1e-10 unless a bound is
// infinite; a violation is the solver error "Bound incorrect: ...".
// (The rules report wider crossings as infeasibility before they get here.)
void Presolve_SetBounds(MCP* mcp, std::int32_t level, std::int32_t second, std::int32_t kind,
                        std::int32_t var, double newlb, double newub);
