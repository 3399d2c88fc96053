// Forcing and redundant rows: the sweep of the row-level rules over the
// candidate rows that decides each from its activity bounds over the
// current bounds, and the pins of a forcing row.
#pragma once

#include <cstdint>

struct MCP;

// Sweeps the candidate rows in index order, deciding each from its
// activity bounds recomputed over the current bounds just before the
// decision (and stored in Workspace vectors 1-3 and integer vectors 4, 5):
// infeasible (9 at the first such row, with "Equality (%s): infeasible:
// ...", "LE inequality (%s): ..." or "GE inequality (%s): ..."), forcing
// (Force_Lower / Force_Upper) or redundant (z_i fixed at the bound its sign
// condition allows). Sweeps until one changes nothing. *forced and
// *redundant are the totals of the complete sweeps.
int Skew_ForceRows(MCP* mcp, std::int32_t level, std::int32_t* forced, std::int32_t* redundant);

// Pin row i at its lower (upper) activity bound over the current bounds:
// z_i is fixed (record kind 0, at l_i, else u_i, else 0) and every other
// unfixed column of a non-zero entry at the bound that attains the activity
// bound (kind 1, second index i); each fix adds 1 to *count. The row and
// the fixed variables' rows leave the candidates. A needed bound that is
// infinite is the solver error "cannot happen".
void Force_Lower(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count);
void Force_Upper(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count);

// One row of the sweep over the current bounds (a row with no active
// entry too); adds the variables fixed by forcing to *forced and the
// redundant rows to *redundant.
int Skew_ForceOneRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* forced,
                     std::int32_t* redundant);
