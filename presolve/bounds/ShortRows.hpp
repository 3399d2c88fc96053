// The rules for a queued candidate row with no, one or two active entries.
#pragma once

#include <cstdint>

struct MCP;

// Rules for a queued candidate row i with 0, 1 or 2 active entries; *count
// receives the number of variables fixed.
// Zero entries: F_i is a constant and the row is settled as a forcing row
// with L = U = 0 (one row of the forcing sweep, Skew_ForceOneRow).
int Skew_ZeroRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count);

// One entry: when it is z_i's own entry, F_i = a z_i + b is a problem in z_i
// alone: a unique solution fixes z_i there; no solution with an infinite
// bound is infeasibility (9); several solutions fix z_i only when its
// column has no active entry in another live row. An entry of another
// column is left to the other rules.
int Skew_OneRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count);

// Two entries: left to the other rules (nothing changes).
int Skew_TwoRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count);
