// CrashSparse: the crash phase's Newton block J_II + mu I factored by
// SuiteSparse, for large problems.
//
// A fill-reducing order of the pattern of J + J' (AMD, on rows and columns
// 1..n) is computed once, at the first factorization of a Jacobian not
// known to be unsymmetric (CrashSparse_Symmetric); every block is taken in
// that order restricted to its free variables I, so no step orders again.
// A symmetric block (value for value) is factored by CHOLMOD's sparse
// Cholesky factorization in that order; when that finds the block not
// positive definite, and for every unsymmetric block, by UMFPACK's LU
// factorization with threshold pivoting (symmetric strategy: diagonal
// pivots preferred; the unsymmetric strategy, partial pivoting in a column
// order, where the symmetric one is bounded above 1e10 flops on a block
// whose diagonal is largely zero), which orders the block itself: on the
// unsymmetric families measured the restricted order doubled the fill. A Cholesky failure holds
// for the Jacobian it met: the later blocks of that Jacobian go to UMFPACK
// at once. The symbolic analysis is kept while the free set and the
// Jacobian stay the same (a new proximal term refactors numerically only).
// With the same Jacobian and proximal term, a free set near the factored
// one is served by the kept factors and a low-rank update (a Schur
// complement of the changed memberships, at most kCrashSparseMaxChanges)
// while that costs less than half a factorization and the work on the kept
// factors since they were made less than one (by a cost model of the
// factorizations and solves in entries of the factors and flops, so that
// the counts of factorizations and updates, and the iterates, are a
// function of the problem alone, the same on every run and machine); an
// updated solve is checked against the block itself, refined
// by a few more updated solves where it falls short, and falls back to
// factoring afresh where that does not bring it within rounding.
//
// The long calls poll for interrupts (core/Interrupt.hpp), since the
// basis's LU engine, which polls inside its elimination, is not used here:
// CrashSparse_Factor polls before a factorization, between its analysis
// and its numeric factorization, and after it, and an update before and
// after its solves with the kept factors. A poll may jump out (or raise
// the solver error at the interrupt limit); the record is consistent at
// every poll, and its owner releases it.
//
// SuiteSparse is used as the host process has it: its printing is left
// alone (its allocator is routed through solver/CrashMemory.hpp while the
// crash runs, which only keeps freed large blocks for reuse), each record
// has its own CHOLMOD workspace, and the record owns every SuiteSparse object it made:
// CrashSparse_Destroy releases them all (the crash's owner calls it on
// every path out, solver errors and interrupt jumps included). A failure
// inside SuiteSparse (out of memory, a size beyond its integers) is no
// error: the call reports CRASH_SPARSE_FAILED and the caller goes on with
// its other linear algebra. The record's own arrays come from Memory (a
// failure there is the solver error "allocation failed").
#pragma once

#include <cstdint>

struct CrashSparse;
struct DenseVector;
struct IDenseVector;
struct SparseMatrix;

enum CrashSparseStatus {
  CRASH_SPARSE_FACTORED = 1,  // the block is factored
  CRASH_SPARSE_SINGULAR = 0,  // the block is singular (no factors held)
  CRASH_SPARSE_FAILED = -1,   // SuiteSparse failed (no factors held): use other means
};

// Work of a record so far.
struct CrashSparseCounts {
  std::int32_t factorizations;  // numeric factorizations, of either kind
  std::int32_t cholesky;        // of them by CHOLMOD
  std::int32_t analyses;        // symbolic analyses
  std::int32_t indefinite;      // Cholesky factorizations that found no positive definite block
  std::int32_t updates;         // changed memberships taken by updating kept factors
  std::int32_t refreshes;       // updated solves short of accuracy, factored afresh
};

// A record for the Jacobian J (rows and columns 1..n are used; entries
// outside them are left out). Returns nullptr when SuiteSparse cannot
// start (the caller uses other means); a failure of the order later makes
// a factorization report CRASH_SPARSE_FAILED.
CrashSparse* CrashSparse_Create(const SparseMatrix* J, std::int32_t n);

// Releases every SuiteSparse object and the record; nullptr is ignored.
void CrashSparse_Destroy(CrashSparse* sparse);

// Factors K = J_II + mu I (a missing diagonal entry of J counts as 0) for
// the free variables I of status (n entries, BASIS_BASIC free, else held)
// and the Jacobian J of the record's size. A CrashSparseStatus.
int CrashSparse_Factor(CrashSparse* sparse, const SparseMatrix* J, const IDenseVector* status,
                       double mu);

// Factors K = J_II + D_II, with D the diagonal (n entries, one per
// variable) in place of the proximal term, for the free variables I of
// status; the same analysis rules as CrashSparse_Factor (kept while the
// free set stays), never an update of kept factors, and no later
// CrashSparse_Factor updates these. LU factors of such a block take
// the symmetric strategy. Where the analysis estimates more than
// flop_limit flops (when positive) the factorization fails
// (CRASH_SPARSE_FAILED) before its numeric part, unless the block's
// diagonal is zero-free and the work of its diagonal pivots is within the
// limit: the factors then keep those pivots down to 1e-11 of their
// column's largest entry (saddle points with a small regularization on the
// multipliers' rows). A CrashSparseStatus.
int CrashSparse_FactorDiagonal(CrashSparse* sparse, const SparseMatrix* J,
                               const IDenseVector* status, const double* diagonal,
                               double flop_limit);

// CrashSparse_FactorDiagonal under UMFPACK's unsymmetric strategy, with
// threshold pivoting and never the small diagonal pivots: exact factors of
// saddle points whose multipliers' rows a regularization would swamp (the
// block fails where the analysis estimates more than flop_limit flops).
int CrashSparse_FactorThreshold(CrashSparse* sparse, const SparseMatrix* J,
                                const IDenseVector* status, const double* diagonal,
                                double flop_limit);

// With the factors of the latest CrashSparse_Factor (which returned
// CRASH_SPARSE_FACTORED): y_I := K^-1 r_I and, for the held variables,
// y_A := r_A - J_AI y_I (y and r of n entries; y may not be r). Returns 1,
// or 0 when SuiteSparse failed (y is then not set).
int CrashSparse_Solve(CrashSparse* sparse, DenseVector* y, const DenseVector* r);

// The Jacobian changed (values or pattern): its symmetry is judged again
// and the symbolic analysis is not kept.
void CrashSparse_NewJacobian(CrashSparse* sparse);

CrashSparseCounts CrashSparse_Counts(const CrashSparse* sparse);

// Flops of the latest numeric factorization the record made (0: none).
double CrashSparse_LatestFlops(const CrashSparse* sparse);

// For tests: the after-th call into SuiteSparse from now on (an analysis, a
// factorization or a solve) fails as an allocation failure inside it would
// (after 0: none).
void CrashSparse_InjectFailure(CrashSparse* sparse, std::int32_t after);

// Whether J is symmetric on the record's rows and columns 1..n, value for
// value (duplicates summed). Drops the factors the record holds. The
// record keeps the answer for J until CrashSparse_NewJacobian: the blocks
// of a symmetric J then go to CHOLMOD without checking each of them (J
// must be the Jacobian of the factorizations that follow).
bool CrashSparse_Symmetric(CrashSparse* sparse, const SparseMatrix* J);
