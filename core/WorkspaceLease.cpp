// WorkspaceLease: the table of the library's holders, the record of who
// holds each slot, and the check of a second lease in checking builds.
#include "core/WorkspaceLease.hpp"

#include "core/Error.hpp"
#include "core/Workspace.hpp"

namespace {

#ifdef SARN_WORKSPACE_CHECKS
constexpr bool kChecking = true;
#else
constexpr bool kChecking = false;
#endif

constexpr std::int32_t kSlots = WORKSPACE_SCRATCH_COUNT;
constexpr std::int32_t kMembers = 2;

constexpr std::uint32_t Slots(std::int32_t first, std::int32_t last) {
  return WorkspaceLease_Slots(first, last);
}
constexpr std::uint32_t Slot(std::int32_t k) { return WorkspaceLease_Slot(k); }
constexpr std::uint32_t kMatrix = WORKSPACE_MEMBER_MATRIX;
constexpr std::uint32_t kBasis = WORKSPACE_MEMBER_BASIS;

struct Row {
  WorkspaceHolderId id;
  WorkspaceHolder holder;
};

// Who uses which slot. Holders that run inside one another hold disjoint
// slots: the presolve's rules (forcing rows, bound rounds, row presolve,
// invariant check) run inside the presolve; the crash, the stabilised steps,
// the pivoting method and the reports run inside a solve one after another.
constexpr Row kTable[] = {
    // The row queue (integer vectors 1, 2), the row marks (3), the columns
    // freed by the bound rounds (14), x at the last evaluation of F (vector
    // 14) and, with the invariant check on, F there (vector 15).
    {WORKSPACE_HOLDER_PRESOLVE, {"presolve", Slots(14, 15), Slots(1, 3) | Slot(14), 0}},
    // The row activities over the current bounds, which the forcing pass
    // and the zero-row rule keep of the rows they judge.
    {WORKSPACE_HOLDER_FORCING_ROWS, {"presolve forcing rows", Slots(1, 3), Slots(4, 5), 0}},
    // The activities over current, combined and recursive bounds (vectors
    // 1-3, 6-8, 11-13, integer vectors 4, 5, 8, 9, 12, 13) and the implied
    // and recursive bounds with their rows (vectors 4, 5, 9, 10, integer
    // vectors 6, 7, 10, 11).
    {WORKSPACE_HOLDER_BOUND_ROUNDS, {"presolve bound rounds", Slots(1, 13), Slots(4, 13), 0}},
    // The recount of active entries.
    {WORKSPACE_HOLDER_PRESOLVE_CHECK, {"presolve invariant check", 0, Slot(15), 0}},
    // The count of each row's entries that count toward a block: made by
    // each round of blocks, kept by the fixes of the blocks and of the
    // duplicate rows.
    {WORKSPACE_HOLDER_ROW_PRESOLVE, {"row presolve", 0, Slot(6), 0}},
    // The hash buckets of the row patterns.
    {WORKSPACE_HOLDER_DUPLICATE_ROWS, {"row presolve duplicate rows", 0, Slot(15), 0}},
    // One column scattered by rows.
    {WORKSPACE_HOLDER_DUPLICATE_COLUMNS, {"row presolve duplicate columns", Slot(6), 0, 0}},
    // The presolve's view sizes the row marks and reads the evaluated x.
    {WORKSPACE_HOLDER_POSTSOLVE, {"postsolve", Slot(14), Slot(3), 0}},
    // Newton direction and right-hand side (vectors 1, 2), merit gradient
    // (3), accepted and target points (4, 5), solve (6), refinement (7, 8),
    // best, settled and start points (9-11); basis columns (integer vector
    // 1), memberships (2), front (3-5), the interior phase's or the Newton
    // point's memberships (6); the Newton matrix [J + mu I, I] and its
    // factors.
    {WORKSPACE_HOLDER_CRASH, {"crash phase", Slots(1, 11), Slots(1, 6), kMatrix | kBasis}},
    // The Newton point and its normal-map form, the merit gradient and the
    // candidate point.
    {WORKSPACE_HOLDER_STABILISATION, {"stabilisation step", Slots(1, 4), 0, 0}},
    // The size of the terms of F at the current point.
    {WORKSPACE_HOLDER_ROUNDING, {"driver rounding estimate", Slot(1), 0, 0}},
    // The rows with a non-zero entry, the row norms.
    {WORKSPACE_HOLDER_STATISTICS, {"statistics report", Slot(1), 0, 0}},
    {WORKSPACE_HOLDER_PIVOTING, {"pivoting method", 0, 0, kBasis}},
    // The scaled or perturbed copy of J, and its factors.
    {WORKSPACE_HOLDER_ILU_SETUP, {"ILU preconditioner set-up", 0, 0, kMatrix | kBasis}},
    {WORKSPACE_HOLDER_ILU_SOLVE, {"ILU preconditioner solve", 0, 0, kBasis}},
};

constexpr bool TableIsSound() {
  if (sizeof kTable / sizeof kTable[0] != WORKSPACE_HOLDER_COUNT) return false;
  constexpr std::uint32_t kAll = Slots(1, kSlots);
  for (int k = 0; k < WORKSPACE_HOLDER_COUNT; ++k) {
    const WorkspaceHolder& h = kTable[k].holder;
    if (kTable[k].id != k || (h.vectors & ~kAll) != 0 || (h.ivectors & ~kAll) != 0) return false;
    if ((h.vectors | h.ivectors | h.members) == 0) return false;
  }
  return true;
}
static_assert(TableIsSound(), "one row per holder, in the order of the ids, with slots 1..15");

// The lease holding each slot (nullptr: free).
struct Owners {
  const WorkspaceLease* vectors[kSlots];
  const WorkspaceLease* ivectors[kSlots];
  const WorkspaceLease* members[kMembers];
};
Owners owners = {};

// One kind of slot: its owners, and the holder's set of it.
struct Kind {
  const char* name;
  const WorkspaceLease** owner;
  std::int32_t count;
  std::uint32_t WorkspaceHolder::*set;
};

// Calls fn(kind, k, owner) for every slot k (1-based; the bit number for a
// member) of holder's sets.
template <class Fn>
void ForEachSlot(const WorkspaceHolder& holder, Fn fn) {
  const Kind kinds[] = {{"vector", owners.vectors, kSlots, &WorkspaceHolder::vectors},
                        {"integer vector", owners.ivectors, kSlots, &WorkspaceHolder::ivectors},
                        {"member", owners.members, kMembers, &WorkspaceHolder::members}};
  for (const Kind& kind : kinds) {
    // Only the slots in the set are visited, lowest first: a lease is taken
    // and returned many times in a solve, and most sets hold a few slots.
    std::uint32_t set = holder.*kind.set & Slots(1, kind.count);
    while (set != 0) {
      const std::int32_t k = __builtin_ctz(set) + 1;
      fn(kind, k, kind.owner[k - 1]);
      set &= set - 1;
    }
  }
}

const char* MemberName(std::int32_t bit) { return bit == 1 ? "the matrix" : "the basis"; }

[[noreturn]] void Conflict(const Kind& kind, std::int32_t k, const WorkspaceLease* holding,
                           const WorkspaceHolder& asking) {
  const char* first = holding->Holder().name;
  if (kind.owner == owners.members) {
    Error_SolverError("Workspace: %s: leased to %s, asked for by %s.\n", MemberName(k), first,
                      asking.name);
  }
  Error_SolverError("Workspace: %s %d: leased to %s, asked for by %s.\n", kind.name, k, first,
                    asking.name);
}

const char* HolderName(const WorkspaceLease* lease) {
  return lease == nullptr ? nullptr : lease->Holder().name;
}

}  // namespace

const WorkspaceHolder& WorkspaceLease_Holder(WorkspaceHolderId id) {
  if (id < 0 || id >= WORKSPACE_HOLDER_COUNT) {
    Error_Report("WorkspaceLease", __LINE__, "Holder", "no such holder");
  }
  return kTable[id].holder;
}

WorkspaceLease::WorkspaceLease(WorkspaceHolderId id) : WorkspaceLease(WorkspaceLease_Holder(id)) {}

WorkspaceLease::WorkspaceLease(const WorkspaceHolder& holder) : holder_(&holder) {
  if (kChecking) {
    ForEachSlot(holder, [&](const Kind& kind, std::int32_t k, const WorkspaceLease*& owner) {
      if (owner != nullptr) Conflict(kind, k, owner, holder);
    });
  }
  ForEachSlot(holder, [&](const Kind&, std::int32_t, const WorkspaceLease*& owner) {
    if (owner == nullptr) owner = this;
  });
}

WorkspaceLease::~WorkspaceLease() {
  ForEachSlot(*holder_, [&](const Kind&, std::int32_t, const WorkspaceLease*& owner) {
    if (owner == this) owner = nullptr;
  });
}

bool WorkspaceLease_Checking() { return kChecking; }

const char* WorkspaceLease_VectorHolder(std::int32_t k) {
  return k >= 1 && k <= kSlots ? HolderName(owners.vectors[k - 1]) : nullptr;
}

const char* WorkspaceLease_IVectorHolder(std::int32_t k) {
  return k >= 1 && k <= kSlots ? HolderName(owners.ivectors[k - 1]) : nullptr;
}

const char* WorkspaceLease_MemberHolder(WorkspaceMember member) {
  return HolderName(owners.members[member == WORKSPACE_MEMBER_MATRIX ? 0 : 1]);
}

void WorkspaceLease_Forget() { owners = Owners{}; }

bool WorkspaceLease_AtRest() {
  const WorkspaceHolder every = {"", Slots(1, kSlots), Slots(1, kSlots), kMatrix | kBasis};
  bool free = true;
  ForEachSlot(every, [&](const Kind&, std::int32_t, const WorkspaceLease* owner) {
    if (owner != nullptr) free = false;
  });
  return free;
}
