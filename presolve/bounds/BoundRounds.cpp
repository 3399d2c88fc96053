// The entry of the bound rounds.
#include "presolve/bounds/BoundRounds.hpp"

#include <initializer_list>

#include "core/DenseVector.hpp"
#include "core/WorkspaceLease.hpp"
#include "presolve/base/PresolveOptions.hpp"
#include "presolve/bounds/ImpliedBounds.hpp"
#include "presolve/bounds/RecursiveBounds.hpp"
#include "problems/MCP.hpp"

// Both counts and statuses carry across the two classes: the counters are zeroed only here, so
// each round adds to the same totals, and the first status other than MCP_CONTINUE from any round
// ends the whole call.
int Skew_BoundRounds(MCP* mcp, std::int32_t level, std::int32_t* fixed, std::int32_t* forced,
                     std::int32_t* redundant, std::int32_t* freed, std::int32_t* changes) {
  *fixed = 0;
  *forced = 0;
  *redundant = 0;
  *freed = 0;
  *changes = 0;
  WorkspaceLease lease(WORKSPACE_HOLDER_BOUND_ROUNDS);
  // The combined bounds of the rounds are stored in lower_r and upper_r, so both are sized to the
  // n columns before any round writes them.
  DenseVector_Size(mcp->lower_r, mcp->n);
  DenseVector_Size(mcp->upper_r, mcp->n);
  const bool recursive = Presolve_OptionBool(PRESOLVE_RECURSIVE);
  // Rows classed +1 are rounded first, then rows classed -1.
  for (const std::int32_t row_class : {1, -1}) {
    int status = Skew_ImpliedRound(mcp, level, row_class, fixed, forced, redundant, freed, changes);
    if (status != MCP_CONTINUE) return status;
    // With the recursive option off, each class gets the implied round only.
    if (!recursive) continue;
    status = Skew_RecursiveRound(mcp, level, row_class, fixed, forced, redundant, freed, changes);
    if (status != MCP_CONTINUE) return status;
  }
  return MCP_CONTINUE;
}
