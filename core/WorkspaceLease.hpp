// WorkspaceLease: named leases on the scratch pool's shared members. A
// borrower takes the numbered vectors, integer vectors and members it uses
// under its holder's name for as long as it uses them, through a guard
// object whose destructor gives them back on every way out (the exception of
// a solver error or of an interrupt jump included). The lease only records
// who holds each slot; the pool numbers the slots (core/Workspace.hpp).
//
// Built with SARN_WORKSPACE_CHECKS (the CMake option of that name), a lease
// on a slot that another lease holds is the solver error
// "Workspace: <slot>: leased to <holder>, asked for by <holder>.\n". Without
// it leases record their holders and never raise.
//
// The library's holders are the rows of one table (WorkspaceHolderId,
// WorkspaceLease_Holder): it is the account of who uses which slot.
#pragma once

#include <cstdint>

#include "core/Workspace.hpp"

// Slot sets: bit k - 1 stands for slot k (1..WORKSPACE_SCRATCH_COUNT); the
// set of first..last, empty unless 1 <= first <= last <= the count.
constexpr std::uint32_t WorkspaceLease_Slots(std::int32_t first, std::int32_t last) {
  if (first < 1 || last > WORKSPACE_SCRATCH_COUNT || first > last) return 0;
  return ((1u << last) - 1u) & ~((1u << (first - 1)) - 1u);
}
constexpr std::uint32_t WorkspaceLease_Slot(std::int32_t k) { return WorkspaceLease_Slots(k, k); }

// The members besides the numbered vectors that more than one holder
// borrows.
enum WorkspaceMember : std::uint32_t {
  WORKSPACE_MEMBER_MATRIX = 1u << 0,  // Workspace_Matrix
  WORKSPACE_MEMBER_BASIS = 1u << 1,   // the pool's basis (Workspace_Basis)
};

// A holder: its name (a string literal, read for as long as a lease of it
// lives) and the slots its leases take.
struct WorkspaceHolder {
  const char* name;
  std::uint32_t vectors;   // Workspace_Vector slots
  std::uint32_t ivectors;  // Workspace_IVector slots
  std::uint32_t members;   // WorkspaceMember bits
};

// The library's holders.
enum WorkspaceHolderId {
  WORKSPACE_HOLDER_PRESOLVE,           // the presolve, from its set-up to its end
  WORKSPACE_HOLDER_FORCING_ROWS,       // the presolve's rows judged over current bounds
  WORKSPACE_HOLDER_BOUND_ROUNDS,       // the presolve's implied and recursive bound rounds
  WORKSPACE_HOLDER_PRESOLVE_CHECK,     // the presolve's invariant check (tests)
  WORKSPACE_HOLDER_ROW_PRESOLVE,       // the row presolve's pass
  WORKSPACE_HOLDER_DUPLICATE_ROWS,     // the row presolve's grouping of duplicate rows
  WORKSPACE_HOLDER_DUPLICATE_COLUMNS,  // the row presolve's comparison of two columns
  WORKSPACE_HOLDER_POSTSOLVE,          // the postsolve, through the presolve's view
  WORKSPACE_HOLDER_CRASH,              // the crash phase
  WORKSPACE_HOLDER_STABILISATION,      // one stabilised step
  WORKSPACE_HOLDER_ROUNDING,           // the driver's estimate of F's rounding
  WORKSPACE_HOLDER_STATISTICS,         // the model and scaling statistics reports
  WORKSPACE_HOLDER_PIVOTING,           // the pivoting method
  WORKSPACE_HOLDER_ILU_SETUP,          // the ILU preconditioner's factorization
  WORKSPACE_HOLDER_ILU_SOLVE,          // the ILU preconditioner's solves
  WORKSPACE_HOLDER_COUNT
};

// The row of the table for id (0 <= id < WORKSPACE_HOLDER_COUNT).
const WorkspaceHolder& WorkspaceLease_Holder(WorkspaceHolderId id);

// The guard. Its constructor takes the lease of a holder (a row of the table,
// or a record of the caller's that outlives the guard); a conflict in a
// checking build is raised there, before anything is recorded. The
// destructor gives back the slots this lease recorded and never throws.
class WorkspaceLease {
 public:
  explicit WorkspaceLease(WorkspaceHolderId id);
  explicit WorkspaceLease(const WorkspaceHolder& holder);
  ~WorkspaceLease();
  WorkspaceLease(const WorkspaceLease&) = delete;
  WorkspaceLease& operator=(const WorkspaceLease&) = delete;

  const WorkspaceHolder& Holder() const { return *holder_; }

 private:
  const WorkspaceHolder* holder_;
};

// True in a checking build.
bool WorkspaceLease_Checking();

// The name of the holder of a slot (nullptr when free): vector k, integer
// vector k (1..15), or a member.
const char* WorkspaceLease_VectorHolder(std::int32_t k);
const char* WorkspaceLease_IVectorHolder(std::int32_t k);
const char* WorkspaceLease_MemberHolder(WorkspaceMember member);

// Forgets every lease without touching the guards (the pool's reset and its
// last release call it; a guard still alive then gives back nothing).
void WorkspaceLease_Forget();
// True while no slot is leased.
bool WorkspaceLease_AtRest();
