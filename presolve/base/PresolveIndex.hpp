// The presolve's structures, built from the evaluation's Jacobian at the
// current point: the entry types (nonlinear unless the caller declares them
// constant), the row types (0 unless the caller classes the rows), the
// row-wise index of the Jacobian and the active counts per row and column.
// The view (PresolveView.hpp) reads them; the rules keep the counts current
// as they fix variables (PresolveRecord.hpp).
#pragma once

struct MCP;

// Makes the presolve part of mcp and fills its structures; the row rules'
// working point starts at x. The problem itself is not changed.
void Presolve_SetUp(MCP* mcp);

// Row-wise index of the evaluation's Jacobian: row lengths, row starts, the
// row-ordered list of entry positions (columns in increasing order) and the
// column of every stored position (0 for a position no column holds).
void MCP_BuildRowIndex(MCP* mcp);

// Active entries per row and per column: entries whose column and row
// variables are both unfixed and that are nonlinear (type 1) or of
// magnitude above presolve_jacobian_tolerance (the one test the fix
// operations use when they decrement the counts).
void MCP_CountActive(MCP* mcp);
