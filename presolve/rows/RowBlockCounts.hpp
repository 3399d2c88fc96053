// The counted entries of each row for the row blocks (blockCount), and the
// queue of candidate rows that they fill: a row with fewer than five counted
// entries may be a block row. The block reductions keep the counts and the
// queue current as they fix variables.
#pragma once

#include <cstdint>

struct MCP;

// Recomputes blockCount, the counted entries of every row (Workspace integer
// vector 6, length n): entries in unfixed columns of unfixed rows that are
// nonlinear or whose coefficient exceeds jactol in magnitude.
void Row_CountBlockEntries(MCP* mcp);
// Resets the queue (presolve/base/PresolveQueue.hpp: n slots, head 1, count 0)
// and fills it with the linear-marked rows of fewer than five counted
// entries, in increasing order.
void Row_FillQueue(MCP* mcp);

// The counts (Workspace integer vector 6), element r at offset r - 1.
const std::int32_t* Row_BlockCounts();

// For the block reductions: row r (1-based) lost one counted entry. Lowers
// blockCount(r) and appends r to the queue when it is linear-marked, not
// queued and now has fewer than five counted entries. Valid after
// Row_CountBlockEntries and Row_FillQueue of the current level.
void Row_BlockEntryGone(std::int32_t r);

// For the block reductions: row r (1-based) leaves the block phase for
// good (its variable was fixed): blockCount(r) := 0.
void Row_BlockRowGone(std::int32_t r);
