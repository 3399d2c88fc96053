// The steps the implied and the recursive bound rounds share: the sweep of
// the classed rows over the combined bounds with its forcing and redundant
// rows, how closely a derived or combined bound is known, the tests of
// derived bounds that cover or meet, and making a derived bound explicit.
#pragma once

#include <cstdint>

#include "presolve/bounds/BoundScratch.hpp"
#include "presolve/bounds/RowVerdict.hpp"

struct MCP;

// Row i forced to the side of its lower (upper, when lower is false)
// activity bound over the combined bounds: tighten(mcp, level, j, side,
// changes) for each unfixed, non-zero column j not fixed by its combined
// bounds, on the side that attains the bound (its combined bound there must
// be finite: else an internal error naming operation), then the row is
// pinned there.
void Skew_PinRow(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* forced,
                 std::int32_t* changes, bool lower, const char* operation,
                 void (*tighten)(MCP* mcp, std::int32_t level, std::int32_t j, bool lower,
                                 std::int32_t* changes));

// What a sweep over combined bounds does with the rows it decides: the
// combined bounds to use (recursive ones too or not), where the row
// activities are kept, the round that reports an infeasible row, and the
// actions for a forcing row (at its lower or upper side) and a redundant
// one.
using RowAction = void (*)(MCP* mcp, std::int32_t level, std::int32_t i, std::int32_t* count,
                           std::int32_t* changes);

struct CombinedRound {
  bool recursive;
  ActivitySet store;
  RoundKind kind;
  RowAction pin_lower;
  RowAction pin_upper;
  RowAction redundant;
};

// One sweep over the class's candidate rows with the activity over the
// combined bounds, recomputed for each row just before its decision. A row
// is decided with its tolerance widened by the rounding of the derived
// bounds its activity bounds rest on. Returns MCP_CONTINUE, or the
// infeasibility report's status.
int Skew_CombinedForceRows(MCP* mcp, std::int32_t level, std::int32_t row_class,
                           const CombinedRound& round, std::int32_t* forced,
                           std::int32_t* redundant, std::int32_t* changes);

// How closely a derived bound of column j (lower or upper side of d) is
// known: the rounding of its deriving row's terms divided by the
// coefficient of column j there, with, for a bound derived over combined
// bounds, the rounding of the implied bounds of the row's other columns
// that it rests on (times their coefficients), and the rounding of the
// bound's own value. 0 when d holds no bound of j on that side; +inf when
// the rows to read for it exceed the read budget (nothing can be told).
double Skew_DerivedRounding(MCP* mcp, const DerivedBounds& d, std::int32_t j, bool lower);

// The rounding of column j's combined bound on one side: that of the
// derived bound the combined bound takes (the recursive one when
// recursive is set and it is the tightest, else the implied one), 0 when
// the explicit bound is the tightest.
double Skew_CombinedRounding(MCP* mcp, std::int32_t j, bool lower, bool recursive);

// The explicit lower (upper) bound of column j is implied by d: d's bound
// on that side is at least as tight, within its rounding.
bool Skew_Covers(MCP* mcp, const DerivedBounds& d, std::int32_t j, bool lower);

// What the combined bounds lo, up of column j tell (with the recursive
// bounds among them when recursive is set), against tol, the rounding of
// the derived bounds among them (Skew_CombinedRounding): lo above up by
// more than tol is infeasibility; within tol of each other they meet and
// fix the column; an unknown tol tells nothing.
enum class MeetVerdict { kApart, kMeet, kCross, kUnknown };
MeetVerdict Skew_Meet(MCP* mcp, std::int32_t j, double lo, double up, bool recursive);

// The value column j is fixed at where its combined bounds lo and up meet
// (the recursive bounds among them when recursive is set), within its own
// bounds: the bound derived from the row whose coefficient of j is the
// larger in magnitude, so that the row where a move of z_j weighs most
// keeps its condition exactly; the midpoint when neither row is larger (a
// bound of the column's own has no row).
// (The midpoint of 0 from F_6 = 5e9 z_1 >= 0 and -3e-16 from a row of
// coefficients near 1e-3 left F_6 at -9e-7 with nothing else in the row:
// "implied infeasible".)
double Skew_MeetPoint(MCP* mcp, std::int32_t j, double lo, double up, bool recursive);

// Makes a derived bound of column j explicit when it is tighter than the
// current one (record kind 0, second index the bound's row), kept within
// the opposite bound (the meet tests have settled crossings by then); counts
// the change. Returns true when a bound was changed.
bool Skew_ExplicitLower(MCP* mcp, std::int32_t level, std::int32_t j, const DerivedBounds& d,
                        std::int32_t* changes);
bool Skew_ExplicitUpper(MCP* mcp, std::int32_t level, std::int32_t j, const DerivedBounds& d,
                        std::int32_t* changes);
