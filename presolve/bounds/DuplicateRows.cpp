// The duplicate-row pass of the row-level rules: no rule.
#include "presolve/bounds/DuplicateRows.hpp"

#include "problems/MCP.hpp"

int Skew_DuplicateRows(MCP*, std::int32_t, std::int32_t* duplicated) {
  *duplicated = 0;
  return MCP_CONTINUE;
}
