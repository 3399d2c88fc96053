// The implied round of the bound rounds: bounds that the half-bounded and
// free rows of one class imply on their columns, and their uses; the
// free-column rule, which the recursive round reuses; and the allowance of
// bound tightenings of a presolve (process-wide, see PresolveState.hpp).
#pragma once

#include <cstdint>

#include "presolve/bounds/BoundScratch.hpp"

struct MCP;

// Gives the presolve of a problem with n variables its allowance of bound
// tightenings (presolve_tighten); 0 forgets it. Called by the set-up of
// every presolve.
void Skew_ResetTightenings(std::int32_t n);

// Forgets the allowance (none left, as at load); and tells whether it is so.
void Skew_ForgetTightenings();
bool Skew_TighteningsAtRest();

// Derives the bounds that the half-bounded and free candidate rows of the
// class imply on their columns, from the bound arrays lo/up (n values) and
// the rows' activities act; writes out (lower -inf, upper +inf, rows 0
// first). A candidate bound is kept when it is tighter than the kept one.
void Skew_ImpliedBounds(MCP* mcp, std::int32_t row_class, const double* lo, const double* up,
                        const ActivitySet& act, const DerivedBounds& out);

// One implied round for the class: repeats derive, apply, force and free
// until an iteration changes nothing. Adds to the five counts.
int Skew_ImpliedRound(MCP* mcp, std::int32_t level, std::int32_t row_class, std::int32_t* fixed,
                      std::int32_t* forced, std::int32_t* redundant, std::int32_t* freed,
                      std::int32_t* changes);

// Every unfixed column whose implied bounds (Workspace vectors 4, 5) meet is
// fixed at their midpoint ("Implied (%d): infeasible: ..." and 9 when they
// cross by more than their rounding); with presolve_tighten on, implied
// bounds that tighten worthwhile are made explicit.
int Skew_ApplyImplied(MCP* mcp, std::int32_t level, std::int32_t* fixed, std::int32_t* changes);

// One sweep over the class's candidate rows with their activity over the
// combined bounds (explicit and implied): infeasible rows ("... implied
// infeasible: ..."), forcing rows (Implied_Lower / Implied_Upper) and
// redundant ones (Implied_Redundant).
int Skew_ImpliedForceRows(MCP* mcp, std::int32_t level, std::int32_t row_class,
                          std::int32_t* forced, std::int32_t* redundant, std::int32_t* changes);

// Row i forced at its lower (upper) activity bound over the combined
// bounds: the implied bounds of its columns on the side that attains it
// made explicit, then Force_Lower (Force_Upper).
void Implied_Lower(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* forced,
                   std::int32_t* changes);
void Implied_Upper(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* forced,
                   std::int32_t* changes);

// The free-column rule over the class's rows with the implied bounds
// (Implied_FreeColumn on each candidate column).
int Skew_ImpliedFreeColumns(MCP* mcp, std::int32_t level, std::int32_t row_class,
                            std::int32_t* freed, std::int32_t* changes);

// Column j, whose only active entry is in row r and whose finite bounds
// row r implies: the implied bounds row r gave its other columns made
// explicit on the sides the case asks, then j's implied bounds relaxed and
// the one-entry rule run on row j.
int Implied_FreeColumn(MCP* mcp, std::int32_t level, std::int32_t r, std::int32_t j,
                       std::int32_t* freed, std::int32_t* changes);

// Makes the implied bounds that row i gave explicit and forgets them.
void Implied_ExplicitRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* changes);

// Fixes the unfixed half-bounded z_i at its finite bound (record kind 0,
// second index i) and counts it in *redundant.
void Implied_FixRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* redundant);

// The redundant row i: its implied bounds made explicit, then z_i fixed.
void Implied_Redundant(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* redundant,
                       std::int32_t* changes);

// The implied bounds of the columns of row s on the side that attains the
// row's lower (upper) activity bound, made explicit.
void Implied_ApplyRowLower(MCP* mcp, std::int32_t level, std::int32_t s, std::int32_t* count);
void Implied_ApplyRowUpper(MCP* mcp, std::int32_t level, std::int32_t s, std::int32_t* count);

// The case of the free-column rule for column j (0: nothing is freed; 1,
// 2, 3: which sides of the row's other columns are made explicit first),
// from the one active entry of row j and the derived bounds d, which decide
// which of j's bounds are implied.
int Skew_FreeColumnCase(MCP* mcp, std::int32_t j, const DerivedBounds& d);

// Whether the lower (upper) side of a column with coefficient b is made
// explicit in a case of the free-column rule.
bool Skew_FreeColumnSide(int free_case, double b, bool lower);

// Makes the bounds that row r gave column i (coefficient b) explicit on
// the sides the case names, and forgets them.
void Skew_ExplicitSides(MCP* mcp, std::int32_t level, std::int32_t r, std::int32_t i, int free_case,
                        double b, const DerivedBounds& d, std::int32_t* changes);

// The same for every unfixed column of row r with a non-zero entry but
// column skip (0: none).
void Skew_ExplicitRowSides(MCP* mcp, std::int32_t level, std::int32_t r, std::int32_t skip,
                           int free_case, const DerivedBounds& d, std::int32_t* changes);

// Relaxes the bounds of column j that d shows implied (record kind 1, second
// index r), then runs the one-entry rule on row j; its fixes count in
// *freed, the relaxed bounds in *changes. Returns the rule's status.
int Skew_RelaxColumn(MCP* mcp, std::int32_t level, std::int32_t r, std::int32_t j,
                     const DerivedBounds& d, std::int32_t* freed, std::int32_t* changes);

// The free-column rule applied to column j of row r.
using FreeColumnRule = int (*)(MCP* mcp, std::int32_t level, std::int32_t r, std::int32_t j,
                               std::int32_t* freed, std::int32_t* changes);

// Runs rule on every column of the class's half-bounded and free candidate
// rows whose only active entry is in that row, whose row is a candidate and
// one of whose finite bounds d covers. Nothing is freed with
// presolve_tighten on.
int Skew_FreeColumns(MCP* mcp, std::int32_t level, std::int32_t row_class, const DerivedBounds& d,
                     std::int32_t* freed, std::int32_t* changes, FreeColumnRule rule);
