// Presolve utilities: the finders of the first active entries of a row or
// column, the activity bounds of linear rows and the walks over the view
// that the rules' rounding searches take, with the tolerant comparisons
// they use (PresolveCompare.hpp, included here for every rule). (Changing a
// variable's bounds with its reduction record is in PresolveRecord.hpp,
// setting a value during postsolve in Postsolve.hpp.)
//
// All of them work on the full problem of an MCP record whose presolve part
// is set up (row-wise index, entry types, counts; see PresolveIndex.hpp),
// with variables and rows numbered 1..n.
#pragma once

#include <cmath>
#include <cstdint>

#include "presolve/base/PresolveCompare.hpp"
#include "presolve/base/PresolveView.hpp"

struct DenseVector;
struct IDenseVector;
struct MCP;

// ---------------------------------------------------------------------------
// Fixed variables, evaluated points and the reads of a search

// Variable j (1-based) is fixed: its bounds are equal (exact comparison).
bool Presolve_IsFixed(const MCP* mcp, std::int32_t j);

// The entries one search for the rounding that settled values carry into a
// row may read. Such a search follows columns and rows outward, which on a
// dense problem would read the matrix over for every row it judges; a
// search that runs out of reads is cut short.
struct Presolve_ReadBudget {
  std::int64_t left = std::int64_t{1} << 14;
  // Takes n reads; false once none are left.
  bool Spend(std::int64_t n) {
    left -= n;
    return left >= 0;
  }
  bool Spent() const { return left < 0; }
};

// F has just been evaluated at x: x is kept as the point of that
// evaluation (Workspace vector 14) until the next one. F carries the
// rounding of the terms it was evaluated with, and of every update since,
// so that a row's tolerance grows with the terms at that point as well as
// at x (see RowActivity). The debug check takes its reference there too.
void Presolve_MarkEvaluated(MCP* mcp);

// ---------------------------------------------------------------------------
// Finders

// The coefficient of row's entry in column row (its diagonal), scanning the
// row's entries without any activity test; 0.0 when none is stored.
double Presolve_RowDiagonal(MCP* mcp, std::int32_t row);

// The first count (1..3) active entries of a row in row-ordered list order:
// an entry is active here when it is linear (type 0), its column's bounds
// differ and its coefficient is non-zero (jactol). Writes, for each entry
// found, its coefficient, its column and the column's bounds, in the order
// found (entries found are written even when fewer than count exist).
// Returns 1 when count entries were found, else 0.
int Presolve_RowOne(MCP* mcp, std::int32_t row, double* a1, std::int32_t* c1, double* l1,
                    double* u1);
int Presolve_RowTwo(MCP* mcp, std::int32_t row, double* a1, std::int32_t* c1, double* l1,
                    double* u1, double* a2, std::int32_t* c2, double* l2, double* u2);
int Presolve_RowThree(MCP* mcp, std::int32_t row, double* a1, std::int32_t* c1, double* l1,
                      double* u1, double* a2, std::int32_t* c2, double* l2, double* u2, double* a3,
                      std::int32_t* c3, double* l3, double* u3);

// The same over a column's stored entries in column order; an entry is
// active when it is linear, the bounds of its row's paired variable differ
// and its coefficient is non-zero. The bounds written are those of the
// row's paired variable, the index that of the row.
int Presolve_ColOne(MCP* mcp, std::int32_t col, double* a1, std::int32_t* r1, double* l1,
                    double* u1);
int Presolve_ColTwo(MCP* mcp, std::int32_t col, double* a1, std::int32_t* r1, double* l1,
                    double* u1, double* a2, std::int32_t* r2, double* l2, double* u2);
int Presolve_ColThree(MCP* mcp, std::int32_t col, double* a1, std::int32_t* r1, double* l1,
                      double* u1, double* a2, std::int32_t* r2, double* l2, double* u2, double* a3,
                      std::int32_t* r3, double* l3, double* u3);

// ---------------------------------------------------------------------------
// Activity bounds

// The activity of a linear row over column bounds: F_i(z) = sum a_ij z_j - c
// over the row's entries in unfixed columns with non-zero coefficients,
// with lo <= sum a_ij z_j <= hi over the bounds. A marker is 0 when no
// entry makes an infinite contribution to its bound, the row-ordered list
// position (1-based) of the one entry that does, or -1 when two or more do;
// a bound with a non-zero marker is not meaningful. The walk stops once
// both markers are -1 (c is partial then). scale is the magnitude of the
// terms that formed c, lo and hi (|F_i|, |a_ij x_j| over the row's
// entries, fixed columns and nonlinear entries included, at x and at the
// point of the last evaluation, and the finite bound terms): their
// rounding is relative to it.
struct RowActivity {
  double lo;
  double hi;
  double c;
  std::int32_t klo;
  std::int32_t khi;
  double scale;
};

// The activity of row i over the bounds lb, ub (arrays of n values,
// element j - 1 for column j); which columns are fixed is read from the
// record's own bounds. A finite bound sum reaching inf in magnitude is
// warned about ("Bad calculation of function lower bound.\n" / "... upper
// bound.\n") and set to -inf / +inf.
RowActivity Presolve_OneRowBounds(MCP* mcp, std::int32_t i, const double* lb, const double* ub);

// Fills lo, hi, c, klo, khi (set to length n) at every candidate row
// (candidate mark non-zero) of the class (0: all rows; +1 primal, -1 dual:
// rows of that row type) with Presolve_OneRowBounds over lb, ub (DenseVectors
// of length n). Other rows keep the values the vectors held.
void Presolve_RowBounds(MCP* mcp, std::int32_t row_class, const DenseVector* lb,
                        const DenseVector* ub, DenseVector* lo, DenseVector* hi, DenseVector* c,
                        IDenseVector* klo, IDenseVector* khi);

// Presolve_OneRowBounds on a view.
RowActivity Presolve_ActivityOf(const PresolveView& v, std::int32_t i, const double* lb,
                                const double* ub);

// ---------------------------------------------------------------------------
// Walks over the view and clipping

// The two walks of a search for the rounding that settled values carry
// into a row (each reads within *reads, and gives what it has once they
// are spent):
//  - Presolve_SumOverRow: the sum over the entries p of row r, in columns
//    j other than c, of term(p, j) (a column's coefficient times its own
//    rounding, or 0 for an entry that does not count);
//  - Presolve_LargestOverColumn: the largest over the entries p of column
//    c, in rows r other than skip, of rounding(p, r) (what row r leaves
//    c's value open by, 0 when it holds none of it).
template <class Term>
double Presolve_SumOverRow(const PresolveView& v, Presolve_ReadBudget* reads, std::int32_t r,
                           std::int32_t c, Term term) {
  double sum = 0.0;
  if (!reads->Spend(v.RowEnd(r) - v.RowBegin(r))) return sum;
  for (std::int32_t k = v.RowBegin(r); k < v.RowEnd(r); ++k) {
    const std::int32_t p = v.row_entry[k] - 1;
    const std::int32_t j = v.entry_column[p];
    if (j != c) sum += term(p, j);
  }
  return sum;
}
template <class Rounding>
double Presolve_LargestOverColumn(const PresolveView& v, Presolve_ReadBudget* reads, std::int32_t c,
                                  std::int32_t skip, Rounding rounding) {
  double largest = 0.0;
  if (!reads->Spend(v.ColEnd(c) - v.ColBegin(c))) return largest;
  for (std::int32_t p = v.ColBegin(c); p < v.ColEnd(c); ++p) {
    const std::int32_t r = v.row[p];
    if (r != skip) largest = std::fmax(largest, rounding(p, r));
  }
  return largest;
}

// Median of l, value and u for l <= u.
inline double Presolve_Clip(double value, double l, double u) {
  return value < l ? l : (value > u ? u : value);
}
