// The bound rounds of the row-level rules over the rows the caller classes
// as a QP's (+1 primal, -1 dual): the implied round (ImpliedBounds.hpp),
// then the recursive round (RecursiveBounds.hpp) when presolve_recursive is
// on, for each class.
#pragma once

#include <cstdint>

struct MCP;

// The implied and recursive bound rounds over the rows classed +1, then -1
// (only when the +1 rounds changed something is the class -1 input
// recomputed); each count is zeroed on entry. Returns 13 or the first
// other status.
int Skew_BoundRounds(MCP* mcp, std::int32_t level, std::int32_t* fixed, std::int32_t* forced,
                     std::int32_t* redundant, std::int32_t* freed, std::int32_t* changes);
