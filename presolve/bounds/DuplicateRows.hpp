// The duplicate-row pass of the row-level rules. No duplicate-row rule is
// built at this level (the row pass, rows/RowDuplicates.hpp, merges
// duplicate rows), so the pass changes nothing.
#pragma once

#include <cstdint>

struct MCP;

// The duplicate-row pass: no rule is built, *duplicated := 0, returns 13.
int Skew_DuplicateRows(MCP* mcp, std::int32_t level, std::int32_t* duplicated);
