// The recursive round of the bound rounds: the derivation of the implied
// round once more, over the combined bounds, and the same uses of its
// bounds.
#pragma once

#include <cstdint>

struct MCP;

// One recursive round for the class: the bounds its rows imply over the
// combined bounds (Workspace vectors 9, 10), applied; when they tighten
// anything, the forcing sweep and the free-column rule over them. Adds to
// the five counts.
int Skew_RecursiveRound(MCP* mcp, std::int32_t level, std::int32_t row_class, std::int32_t* fixed,
                        std::int32_t* forced, std::int32_t* redundant, std::int32_t* freed,
                        std::int32_t* changes);

// Makes the recursive bound of column j explicit (lower / upper side), after
// j's implied bound on that side and the implied bounds that the deriving
// row's activity bound rests on.
void Recursive_BoundLower(MCP* mcp, std::int32_t level, std::int32_t j, std::int32_t* count);
void Recursive_BoundUpper(MCP* mcp, std::int32_t level, std::int32_t j, std::int32_t* count);

// Every unfixed column whose combined bounds the recursive bounds (Workspace
// vectors 9, 10) tighten: *found counts the tighter bounds; bounds that
// meet fix the column (their implied and recursive bounds made explicit);
// bounds that cross by more than their rounding are "Recursive (%d):
// infeasible: ..." and 9.
int Skew_ApplyRecursive(MCP* mcp, std::int32_t level, std::int32_t* fixed, std::int32_t* changes,
                        std::int32_t* found);

// Skew_ImpliedForceRows over the combined bounds with the recursive ones:
// "... recursive infeasible: ...", Recursive_Lower / Recursive_Upper,
// Recursive_Redundant.
int Skew_RecursiveForceRows(MCP* mcp, std::int32_t level, std::int32_t row_class,
                            std::int32_t* forced, std::int32_t* redundant, std::int32_t* changes);

// The actions of that sweep: row i forced at its lower (upper) activity
// bound, the derived bounds of its columns on the side that attains it
// made explicit first (Recursive_Lower, Recursive_Upper); the redundant
// row i, its implied and then its recursive bounds made explicit and
// forgotten, then z_i fixed at its finite bound (Recursive_Redundant).
void Recursive_Lower(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* forced,
                     std::int32_t* changes);
void Recursive_Upper(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* forced,
                     std::int32_t* changes);
void Recursive_Redundant(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* redundant,
                         std::int32_t* changes);

// The free-column rule over the class's rows with the recursive bounds
// (Skew_RecursiveFreeColumns), and on column j of row r
// (Recursive_FreeColumn): as Implied_FreeColumn, with row r's implied
// bounds made explicit first (column j too), then its recursive ones
// (column j left out).
int Skew_RecursiveFreeColumns(MCP* mcp, std::int32_t level, std::int32_t row_class,
                              std::int32_t* freed, std::int32_t* changes);
int Recursive_FreeColumn(MCP* mcp, std::int32_t level, std::int32_t r, std::int32_t j,
                         std::int32_t* freed, std::int32_t* changes);
