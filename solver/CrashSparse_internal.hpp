// CrashSparse's record and what its two files share: the factorization
// (CrashSparse.cpp) and the low-rank update of kept factors towards a
// nearby free set (CrashSparseUpdate.cpp).
#pragma once

#include <cholmod.h>

#include <cstdint>

#include "solver/CrashSparse.hpp"

struct SparseMatrix;

// The bordered update: the factored block K0 (free set I0) serves the block
// K of the free set I = (I0 minus D) plus E. With G = [J(I0, E), e_D] and
// H = [J(E, I0); e_D'], the system [K0 G; H C] [y0; u] = [r_I0; r_E, 0],
// C = [J(E, E) + mu I, 0; 0, 0], has y_D = 0 and solves K y_I = r_I (the
// multipliers of D absorb the rows of D): u from the Schur complement
// S = C - H K0^-1 G, then y_I0 = K0^-1 r_I0 - W u with W = K0^-1 G.
struct CrashSparseUpdate {
  std::int32_t added;    // |E|
  std::int32_t removed;  // |D|
  std::int32_t* slot;    // per variable: its place in list, -1 (n entries)
  std::int32_t* list;    // E, then D (kMaxChanges entries)
  double* W;             // size x (added + removed), by columns
  std::int64_t w_capacity;
  double* S;            // the Schur complement, LU factored in place
  std::int32_t* pivot;  // its row interchanges
  double* u;            // (added + removed) entries of scratch
  double* residual;     // n entries of scratch for the refinement of a solve
  double* correction;   // n entries of scratch for the refinement of a solve
  bool active;          // the latest Factor is this update
};

// Changed memberships an update takes at most.
constexpr std::int32_t kCrashSparseMaxChanges = 256;

// The record: the order, the block of the latest factorization (0-based
// compressed columns with sorted rows), the kept symbolic analysis and the
// factors.
// A symbolic analysis of a block and what goes with it.
struct CrashSparseAnalysis {
  char* free;         // the block's free set (n entries)
  void* symbolic;     // UMFPACK's analysis (nullptr: none)
  double flops;       // its estimate of the numeric factorization's flops
  bool diagonal_ok;   // may take diagonal pivots beyond the flop limit (DiagonalPivots)
  bool for_diagonal;  // of a block with a diagonal of its own (CrashSparse_FactorDiagonal)
  bool threshold;     // of such a block under the unsymmetric strategy (threshold pivots)
};

struct CrashSparse {
  std::int32_t n;
  std::int32_t* order;     // order[k]: variable (0-based) in place k of the order
  bool ordered;            // order holds AMD's order (else the identity)
  std::int32_t* position;  // block position of a free variable, -1 for a held one
  std::int32_t* variable;  // variable of each block position
  std::int32_t* count;     // n + 1 entries of scratch
  char* free_now;          // free set of the latest CrashSparse_Factor (n entries)
  // K of the latest factorization, size x size, and its transpose T (the
  // step between J's columns and K's sorted ones).
  std::int32_t size;
  std::int32_t* start;  // n + 1 entries
  std::int32_t* row;    // capacity entries
  double* value;        // capacity entries
  std::int32_t* t_start;
  std::int32_t* t_row;
  double* t_value;
  std::int64_t capacity;
  double* rhs;       // n entries: the block's right-hand side
  double* solution;  // n entries: the block's solution
  // Workspace of the block solves, kept from solve to solve: UMFPACK's (n
  // entries each) and CHOLMOD's solution and scratch (reallocated by
  // CHOLMOD only when the block's size changes).
  std::int32_t* solve_wi;
  double* solve_w;
  cholmod_dense* X;
  cholmod_dense* Y;
  cholmod_dense* E;
  const SparseMatrix* J;  // the Jacobian of the latest factorization
  // What the kept analysis and factors are.
  enum Kind { kNone, kCholesky, kLU } analysed, factored;
  bool indefinite;  // a Cholesky factorization of this Jacobian failed
  // Whether this Jacobian is symmetric (every block of it then is): kUnknown
  // until CrashSparse_Symmetric judged it.
  enum Symmetry { kUnknown, kSymmetric, kUnsymmetric } symmetry;
  bool started;  // common is started
  cholmod_common common;
  cholmod_factor* L;
  // The kept symbolic analysis (its free set also that of CHOLMOD's
  // analysis in L), and the UMFPACK analysis made before it, set aside:
  // the interior phase alternates between the block of every variable and
  // the block of its memberships, and takes either back with no new
  // analysis.
  CrashSparseAnalysis kept;
  CrashSparseAnalysis aside;
  void* numeric;
  double mu;  // proximal term inside the factors (NaN: a diagonal of its own)
  // The diagonal of the block being built (n entries, per variable) in
  // place of mu, during CrashSparse_FactorDiagonal only; nullptr otherwise.
  const double* diagonal;
  // Largest estimated flops of a numeric LU factorization the record
  // starts (0: no limit), during CrashSparse_FactorDiagonal only.
  double flop_limit;
  // The kept LU analysis is of a block with a zero-free diagonal of its
  // own whose threshold pivoting was bounded above flop_limit: its factors
  // keep the small diagonal pivots (CrashSparse.cpp, DiagonalPivots).
  bool diagonal_pivots;
  // The block with a diagonal of its own takes the unsymmetric strategy
  // and threshold pivoting, during CrashSparse_FactorThreshold only.
  bool threshold;
  double factor_entries;  // entries of the factors (L, or L and U)
  double factor_flops;    // flops of their numeric factorization
  // What making the factors cost and what the work on them (updates and
  // refinement solves) cost since, in the cost model's unit
  // (CrashSparse_FactorCost): a function of the blocks alone, so that the
  // same problem takes the same updates on every machine and every run.
  double factor_cost;
  double kept_cost;
  CrashSparseUpdate update;  // from the factored block to free_now
  std::int32_t inject;       // test hook: the inject-th call into SuiteSparse fails (0: none)
  CrashSparseCounts counts;
};

// y := K0^-1 rhs on the factored block (s->rhs in, s->solution out); false
// when SuiteSparse failed.
bool CrashSparse_BlockSolve(CrashSparse* s);

// Sets up the update of the kept factors (same J, same mu) towards
// free_now. Returns false, leaving the update inactive, when it does not
// pay (too many changes for the factors' cost) or its Schur complement is
// singular: the caller factors afresh.
bool CrashSparse_Update(CrashSparse* s, const SparseMatrix* J, double mu);

// y := K^-1 r on the free rows of free_now through the update (s->rhs and
// s->solution are used as scratch); ys and rs have n entries. False when
// SuiteSparse failed.
bool CrashSparse_UpdatedSolve(CrashSparse* s, double* ys, const double* rs);

// The cost model of the choice between updating kept factors and factoring
// afresh (see CrashSparseUpdate.cpp for its weights). The cost of making
// the factors the record holds (factored, factor_entries, factor_flops),
// the analysis included.
double CrashSparse_FactorCost(const CrashSparse* s);
// The cost of solves solves with the kept factors, each followed by the
// product with k columns of W (k 0: the solve alone).
double CrashSparse_SolvesCost(const CrashSparse* s, double solves, std::int32_t k);

// The update's arrays for n variables (Memory); the record frees them.
void CrashSparse_UpdateCreate(CrashSparse* s);
void CrashSparse_UpdateFree(CrashSparse* s);
