// WorkspaceLease: a second lease on a held slot is a solver error naming
// both holders (checking builds), leases are given back when an exception
// passes their guards, the pool's reset and its last release forget them,
// and the holders of the library have names of their own.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/Interrupt.hpp"
#include "core/Workspace.hpp"
#include "core/WorkspaceLease.hpp"
#include "support/TestSupport.hpp"

namespace {

class WorkspaceLeaseTest : public LibraryTest {
 protected:
  void TearDown() override {
    for (int k = 0; k < 10; ++k) Workspace_Destroy();  // no pool left behind
    LibraryTest::TearDown();
  }
};

// Test holders: vectors 2-4 and integer vector 6; vector 4 and the matrix;
// integer vectors 5-7; the basis and integer vector 9.
constexpr WorkspaceHolder kFirst = {"first holder", WorkspaceLease_Slots(2, 4),
                                    WorkspaceLease_Slot(6), 0};
constexpr WorkspaceHolder kMatrixUser = {"matrix user", WorkspaceLease_Slot(4), 0,
                                         WORKSPACE_MEMBER_MATRIX};
constexpr WorkspaceHolder kIntegers = {"integer user", 0, WorkspaceLease_Slots(5, 7), 0};
constexpr WorkspaceHolder kBasisUser = {"basis user", 0, WorkspaceLease_Slot(9),
                                        WORKSPACE_MEMBER_BASIS};

// The holder's name, "" for a free slot.
std::string Name(const char* holder) { return holder != nullptr ? holder : ""; }

// True when no slot is held, read through every getter.
bool NothingHeld() {
  for (std::int32_t k = 1; k <= WORKSPACE_SCRATCH_COUNT; ++k) {
    if (WorkspaceLease_VectorHolder(k) != nullptr) return false;
    if (WorkspaceLease_IVectorHolder(k) != nullptr) return false;
  }
  return WorkspaceLease_MemberHolder(WORKSPACE_MEMBER_MATRIX) == nullptr &&
         WorkspaceLease_MemberHolder(WORKSPACE_MEMBER_BASIS) == nullptr && WorkspaceLease_AtRest();
}

TEST_F(WorkspaceLeaseTest, ALeaseRecordsItsHolderOnItsSlotsUntilItGoes) {
  {
    WorkspaceLease lease(kFirst);
    WorkspaceLease other(kBasisUser);
    for (std::int32_t k = 1; k <= WORKSPACE_SCRATCH_COUNT; ++k) {
      SCOPED_TRACE(k);
      const char* vector = k >= 2 && k <= 4 ? "first holder" : "";
      const char* ivector = k == 6 ? "first holder" : (k == 9 ? "basis user" : "");
      EXPECT_EQ(Name(WorkspaceLease_VectorHolder(k)), vector);
      EXPECT_EQ(Name(WorkspaceLease_IVectorHolder(k)), ivector);
    }
    EXPECT_EQ(WorkspaceLease_MemberHolder(WORKSPACE_MEMBER_MATRIX), nullptr);
    EXPECT_STREQ(WorkspaceLease_MemberHolder(WORKSPACE_MEMBER_BASIS), "basis user");
    EXPECT_FALSE(WorkspaceLease_AtRest());
    EXPECT_FALSE(Workspace_StateAtRest());
  }
  EXPECT_TRUE(NothingHeld());
  EXPECT_TRUE(Workspace_StateAtRest());
}

TEST_F(WorkspaceLeaseTest, ASecondLeaseOnAHeldSlotIsASolverErrorNamingBothHolders) {
  if (!WorkspaceLease_Checking()) GTEST_SKIP() << "leases are checked in checking builds only";
  struct Case {
    const WorkspaceHolder* held;
    const WorkspaceHolder* asked;
    const char* message;
  };
  const Case cases[] = {
      {&kFirst, &kMatrixUser,
       "Workspace: vector 4: leased to first holder, asked for by matrix user"},
      {&kIntegers, &kFirst,
       "Workspace: integer vector 6: leased to integer user, asked for by first holder"},
      {&kMatrixUser, &WorkspaceLease_Holder(WORKSPACE_HOLDER_CRASH),
       "Workspace: vector 4: leased to matrix user, asked for by crash phase"},
      {&WorkspaceLease_Holder(WORKSPACE_HOLDER_ILU_SETUP), &kBasisUser,
       "Workspace: the basis: leased to ILU preconditioner set-up, asked for by basis user"},
      {&kFirst, &kFirst, "Workspace: vector 2: leased to first holder, asked for by first holder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    {
      WorkspaceLease held(*c.held);
      EXPECT_SOLVER_ERROR(WorkspaceLease asked(*c.asked), c.message);
      // The refused lease recorded nothing, not even its free slots.
      for (std::int32_t k = 1; k <= WORKSPACE_SCRATCH_COUNT; ++k) {
        const std::string vector = Name(WorkspaceLease_VectorHolder(k));
        const std::string ivector = Name(WorkspaceLease_IVectorHolder(k));
        EXPECT_TRUE(vector.empty() || vector == c.held->name) << "vector " << k;
        EXPECT_TRUE(ivector.empty() || ivector == c.held->name) << "integer vector " << k;
      }
    }
    EXPECT_TRUE(NothingHeld());
  }
}

// Library code leaves through exceptions: a solver error thrown by the
// error callback and an interrupt poll's jump.
TEST_F(WorkspaceLeaseTest, LeasesAreGivenBackWhenAnExceptionPassesTheirGuards) {
  try {
    WorkspaceLease outer(kFirst);
    WorkspaceLease inner(kBasisUser);
    Error_SolverError("an error inside the leases\n");
  } catch (const SolverErrorException&) {
  }
  EXPECT_TRUE(NothingHeld());
  try {
    WorkspaceLease lease(WORKSPACE_HOLDER_CRASH);
    throw InterruptJump{nullptr};
  } catch (const InterruptJump&) {
  }
  EXPECT_TRUE(NothingHeld());
  // The slots can be leased again.
  WorkspaceLease again(WORKSPACE_HOLDER_CRASH);
  EXPECT_STREQ(WorkspaceLease_VectorHolder(10), "crash phase");
}

// The reset of an abandoned call and the pool's last release forget every
// lease; a guard that outlives them gives back nothing, not even its slots
// leased anew by another holder.
TEST_F(WorkspaceLeaseTest, TheResetAndTheLastReleaseForgetLeases) {
  struct Case {
    const char* name;
    void (*forget)();
  };
  const Case cases[] = {{"forget state", Workspace_ForgetState},
                        {"last release", [] {
                           Workspace_Create(3, 3);
                           Workspace_Reference();
                           Workspace_Destroy();
                           EXPECT_FALSE(WorkspaceLease_AtRest()) << "a release not the last";
                           Workspace_Destroy();
                         }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<WorkspaceLease> stale;
    stale.emplace(kFirst);
    c.forget();
    EXPECT_TRUE(NothingHeld());
    EXPECT_TRUE(Workspace_StateAtRest());
    {
      WorkspaceLease renewed(kIntegers);  // integer vector 6 again
      stale.reset();
      EXPECT_STREQ(WorkspaceLease_IVectorHolder(6), "integer user");
    }
    EXPECT_TRUE(NothingHeld());
  }
}

// A conflict names both holders: no two holders of the library share a name.
TEST_F(WorkspaceLeaseTest, EveryHolderOfTheLibraryHasItsOwnName) {
  for (int a = 0; a < WORKSPACE_HOLDER_COUNT; ++a) {
    for (int b = 0; b < a; ++b) {
      EXPECT_STRNE(WorkspaceLease_Holder(static_cast<WorkspaceHolderId>(a)).name,
                   WorkspaceLease_Holder(static_cast<WorkspaceHolderId>(b)).name);
    }
  }
}

}  // namespace
