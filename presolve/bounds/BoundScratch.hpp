// The scratch of the row-level rules, in Workspace vectors: the bounds that
// rows derive on their columns in the bound rounds (with the row that gave
// each), the activity bounds of the rows over each kind of bounds (the
// forcing sweep keeps its own here too), the combined bounds (explicit,
// implied and recursive together) and the flags of the columns the
// free-column rule relaxed.
#pragma once

#include <cstdint>

#include "presolve/base/PresolveUtil.hpp"

struct DenseVector;
struct IDenseVector;
struct MCP;

// Bounds derived from the rows, with the row that gave each (0 when none).
struct DerivedBounds {
  DenseVector* lower;  // initial -inf
  DenseVector* upper;  // initial +inf
  IDenseVector* lower_row;
  IDenseVector* upper_row;
  // Derived over the combined bounds (the recursive bounds) rather than
  // over the explicit ones (the implied bounds).
  bool over_combined;
};

DerivedBounds Skew_ImpliedSet();    // vectors 4, 5, integer vectors 6, 7
DerivedBounds Skew_RecursiveSet();  // vectors 9, 10, integer vectors 10, 11

// Activity vectors of one kind of bounds.
struct ActivitySet {
  DenseVector* lo;
  DenseVector* hi;
  DenseVector* c;
  IDenseVector* klo;
  IDenseVector* khi;
};

ActivitySet Skew_CurrentActivity();    // vectors 1-3, integer 4, 5
ActivitySet Skew_CombinedActivity();   // vectors 6-8, integer 8, 9
ActivitySet Skew_RecursiveActivity();  // vectors 11-13, integer 12, 13

// Stores activity a of row i in set s.
void Skew_StoreActivity(const ActivitySet& s, std::int32_t i, const RowActivity& a);

// The combined bounds of column j: max(l_j, lI_j) and min(u_j, uI_j), with
// the recursive ones too when recursive is set, stored in the record's
// reduced-bound vectors (the presolve's scratch until the reduced problem
// is built). Skew_CombineAll does every column.
void Skew_Combine(MCP* mcp, std::int32_t j, bool recursive);
void Skew_CombineAll(MCP* mcp, bool recursive);

// The columns of row i and i itself.
void Skew_CombineRow(MCP* mcp, std::int32_t i, bool recursive);
const double* Skew_CombinedLower(MCP* mcp);
const double* Skew_CombinedUpper(MCP* mcp);

// Forgets a derived bound of column j (back to -inf / +inf, row 0).
void Skew_ForgetLower(const DerivedBounds& d, std::int32_t j);
void Skew_ForgetUpper(const DerivedBounds& d, std::int32_t j);

// Flags of the columns the free-column rule relaxed in this presolve
// (Workspace integer vector 14, zeroed by MCP_PresolvePrepare); a column is
// freed once at most.
std::int32_t* Skew_FreedFlags();
