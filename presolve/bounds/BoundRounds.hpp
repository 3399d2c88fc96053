// Shared parts of the row-level rules (PresolveSkew.cpp, the implied round
// in PresolveSkewImplied.cpp and the recursive round in
// PresolveSkewRecursive.cpp): the decision of a linear row from its
// activity bounds, its infeasibility line, the scratch vectors of the bound
// rounds and the steps the two rounds share.
#pragma once

#include <cstdint>

#include "presolve/base/PresolveUtil.hpp"
#include "presolve/base/PresolveView.hpp"

struct DenseVector;
struct IDenseVector;
struct MCP;

// What z_i's bounds ask of F_i.
enum class RowSense {
  kEquation,      // z_i free: F_i = 0
  kLessEqual,     // only u_i finite: F_i <= 0
  kGreaterEqual,  // only l_i finite: F_i >= 0
  kBoxed,         // both bounds finite
};

RowSense Skew_Sense(double l, double u);

// The tolerance with which the activity bounds a of row i are compared
// with its constant: the rounding of the terms that formed them (F_i, the
// row's terms at x and at the last evaluation, the bound terms), and the
// range over the bounds of the terms whose coefficients count as zero
// (presolve_jacobian_tolerance), which the activity leaves out; +inf when
// such a term is unbounded (nothing can be told). It follows the row's
// scale, so that a row multiplied by any factor is decided alike: an
// absolute tolerance would be wider than the whole range of a row of
// coefficients near 1e-11 (and force it where it is not at its bound) and
// narrower than the rounding of a row of terms near 1e8.
double Skew_RowTolerance(const PresolveView& v, std::int32_t i, const RowActivity& a);

// The outcome of a row's activity bounds L, U (infinite where a marker is
// set) against its constant c, with the tolerance tol.
enum class RowDecision {
  kNone,
  kInfeasible,
  kForceLower,     // pin the row at L
  kForceUpper,     // pin the row at U
  kRedundantUpper, // half-bounded: z_i := u_i (record kind 0)
  kRedundantLower, // half-bounded: z_i := l_i (record kind 0)
  kBoxUpper,       // both bounds finite: z_i := u_i (record kind 1)
  kBoxLower,       // both bounds finite: z_i := l_i (record kind 1)
};

RowDecision Skew_Decide(RowSense sense, double L, double U, double c, double tol);

// Which round a decision belongs to; picks the infeasibility lines.
enum class RoundKind { kPlain, kImplied, kRecursive };

// Writes the infeasibility line of row i ("Equality (%s): infeasible: rhs:
// ...", with "implied " or "recursive " before "infeasible" in the bound
// rounds) and returns MCP_INFEASIBLE.
int Skew_ReportInfeasible(MCP* mcp, std::int32_t i, RowSense sense, RoundKind round, double L,
                          double U, double c);

// L and U of an activity with its markers applied (-inf / +inf where set).
void Skew_EffectiveBounds(const RowActivity& a, double* L, double* U);

// The forcing verdict of row i with activity a whose variable has bounds
// lower, upper: the effective activity bounds, the tolerance, the row's
// sense and the decision. A row that misses by more than its own
// tolerance is judged again with the rounding that the settled values of
// its fixed columns carry into its constant added to it (a value solved
// from another row is known only to that row's rounding over the
// coefficient it was solved through); only a miss beyond both is
// infeasible.
struct RowVerdict {
  double L = 0.0;
  double U = 0.0;
  double tol = 0.0;
  RowSense sense;
  RowDecision decision;
};
RowVerdict Skew_Judge(const PresolveView& v, std::int32_t i, const RowActivity& a, double lower,
                      double upper);

// True when the fix of redundant row i (verdict r, constant c) is shared by
// every solution: F_i keeps its sign strictly over the row's activity
// range, by more than the verdict's tolerance and the rounding that the
// settled values of its fixed columns carry, so z_i can sit nowhere but at
// that bound.
bool Skew_RedundantIsNecessary(const PresolveView& v, std::int32_t i, const RowVerdict& r,
                               double c);

// Column i ties x_i (Row_ColumnReachesRows) to no live row other than row
// i itself and the rows of the columns of row i that a forcing of row i
// fixes.
bool Skew_ColumnIsolated(const PresolveView& v, std::int32_t i);

// The coefficient of the first stored entry of row r in column j (0.0 when
// none).
double Skew_EntryOf(const PresolveView& v, std::int32_t r, std::int32_t j);

// Fixes z_i at the bound a redundant decision names (kind 0 for the
// half-bounded cases, kind 1 for the boxed ones; second index i).
void Skew_FixRedundant(MCP* mcp, std::int32_t level, std::int32_t i, RowDecision decision);

// ---------------------------------------------------------------------------
// Scratch of the bound rounds (Workspace vectors): bounds derived from the
// rows, with the row that gave each (0 when none).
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

// Derives the bounds that the half-bounded and free candidate rows of the
// class imply on their columns, from the bound arrays lo/up (n values) and
// the rows' activities act; writes out (lower -inf, upper +inf, rows 0
// first). A candidate bound is kept when it is tighter than the kept one.
void Skew_ImpliedBounds(MCP* mcp, std::int32_t row_class, const double* lo, const double* up,
                        const ActivitySet& act, const DerivedBounds& out);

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

// Forgets a derived bound of column j (back to -inf / +inf, row 0).
void Skew_ForgetLower(const DerivedBounds& d, std::int32_t j);
void Skew_ForgetUpper(const DerivedBounds& d, std::int32_t j);

// ---------------------------------------------------------------------------
// The steps of the implied round (PresolveSkewImplied.cpp), several of which
// the recursive round reuses.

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
void Skew_ExplicitSides(MCP* mcp, std::int32_t level, std::int32_t r, std::int32_t i,
                        int free_case, double b, const DerivedBounds& d, std::int32_t* changes);
// The same for every unfixed column of row r with a non-zero entry but
// column skip (0: none).
void Skew_ExplicitRowSides(MCP* mcp, std::int32_t level, std::int32_t r, std::int32_t skip,
                           int free_case, const DerivedBounds& d, std::int32_t* changes);

// Relaxes the bounds of column j that d shows implied (record kind 1, second
// index r), then runs the one-entry rule on row j; its fixes count in
// *freed, the relaxed bounds in *changes. Returns the rule's status.
int Skew_RelaxColumn(MCP* mcp, std::int32_t level, std::int32_t r, std::int32_t j,
                     const DerivedBounds& d, std::int32_t* freed, std::int32_t* changes);

// Flags of the columns the free-column rule relaxed in this presolve
// (Workspace integer vector 14, zeroed by MCP_PresolvePrepare); a column is
// freed once at most.
std::int32_t* Skew_FreedFlags();

// The free-column rule applied to column j of row r.
using FreeColumnRule = int (*)(MCP* mcp, std::int32_t level, std::int32_t r, std::int32_t j,
                               std::int32_t* freed, std::int32_t* changes);

// Runs rule on every column of the class's half-bounded and free candidate
// rows whose only active entry is in that row, whose row is a candidate and
// one of whose finite bounds d covers. Nothing is freed with
// presolve_tighten on.
int Skew_FreeColumns(MCP* mcp, std::int32_t level, std::int32_t row_class, const DerivedBounds& d,
                     std::int32_t* freed, std::int32_t* changes, FreeColumnRule rule);

// ---------------------------------------------------------------------------
// The recursive round (PresolveSkewRecursive.cpp).

int Skew_RecursiveRound(MCP* mcp, std::int32_t level, std::int32_t row_class,
                        std::int32_t* fixed, std::int32_t* forced, std::int32_t* redundant,
                        std::int32_t* freed, std::int32_t* changes);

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
                            std::int32_t* forced, std::int32_t* redundant,
                            std::int32_t* changes);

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
