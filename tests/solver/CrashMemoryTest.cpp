// SuiteSparse's large blocks kept for reuse during the crash: a freed block
// serves the next request it can hold, with its contents or zeros as the
// call promises; blocks cross the scope's edges in both directions and go
// back to the allocator (the sanitizer build checks every one); nesting and
// the process-state reset put SuiteSparse's allocator back.
#include "solver/CrashMemory.hpp"

#include <SuiteSparse_config.h>

#include <cstring>

#include "gtest/gtest.h"

namespace {

constexpr std::size_t kLarge = 4 * kCrashMemoryLarge;

// A large block of doubles through SuiteSparse's own allocation calls.
double* Allocate(std::size_t bytes) {
  return static_cast<double*>(SuiteSparse_malloc(bytes / sizeof(double), sizeof(double)));
}

double* Reallocate(double* p, std::size_t old_bytes, std::size_t bytes) {
  int ok = 0;
  void* q = SuiteSparse_realloc(bytes / sizeof(double), old_bytes / sizeof(double), sizeof(double),
                                p, &ok);
  EXPECT_EQ(ok, 1);
  return static_cast<double*>(q);
}

void Fill(double* p, std::size_t bytes, double value) {
  for (std::size_t k = 0; k < bytes / sizeof(double); ++k) p[k] = value;
}

bool AllEqual(const double* p, std::size_t bytes, double value) {
  for (std::size_t k = 0; k < bytes / sizeof(double); ++k)
    if (p[k] != value) return false;
  return true;
}

class CrashMemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(CrashMemory_StateAtRest()); }
};

TEST_F(CrashMemoryTest, AFreedLargeBlockServesTheNextRequestItHolds) {
  CrashMemory_Enter();
  double* first = Allocate(kLarge);
  ASSERT_NE(first, nullptr);
  Fill(first, kLarge, 1.0);
  SuiteSparse_free(first);
  EXPECT_EQ(CrashMemory_KeptBytes(), kLarge);

  // A smaller request takes the same block, and a growth within its size
  // stays in place with its contents.
  double* second = Allocate(kLarge / 2);
  EXPECT_EQ(second, first);
  EXPECT_EQ(CrashMemory_KeptBytes(), 0u);
  Fill(second, kLarge / 2, 2.0);
  double* grown = Reallocate(second, kLarge / 2, kLarge);
  EXPECT_EQ(grown, first);
  EXPECT_TRUE(AllEqual(grown, kLarge / 2, 2.0));

  // A growth beyond it moves, contents kept.
  double* moved = Reallocate(grown, kLarge, 3 * kLarge);
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(AllEqual(moved, kLarge / 2, 2.0));
  SuiteSparse_free(moved);

  // calloc on a kept block gives zeros, not the old contents.
  auto* zeros = static_cast<double*>(SuiteSparse_calloc(kLarge / sizeof(double), sizeof(double)));
  EXPECT_EQ(zeros, moved);
  EXPECT_TRUE(AllEqual(zeros, kLarge, 0.0));
  SuiteSparse_free(zeros);
  CrashMemory_Leave();
  EXPECT_EQ(CrashMemory_KeptBytes(), 0u);
}

TEST_F(CrashMemoryTest, BlocksCrossTheScopeInBothDirections) {
  double* before = Allocate(kLarge);
  CrashMemory_Enter();
  double* inside = Allocate(kLarge);
  SuiteSparse_free(before);  // not the module's: goes straight back
  EXPECT_EQ(CrashMemory_KeptBytes(), 0u);
  double* small = Allocate(64);
  CrashMemory_Leave();
  Fill(inside, kLarge, 3.0);
  EXPECT_TRUE(AllEqual(inside, kLarge, 3.0));
  SuiteSparse_free(inside);  // made inside, freed after: the allocator's own
  SuiteSparse_free(small);
}

TEST_F(CrashMemoryTest, KeptBlocksAreBoundedAndSmallerOnesDroppedOnAMiss) {
  CrashMemory_Enter();
  double* blocks[kCrashMemoryBlocks + 4];
  for (auto& b : blocks) b = Allocate(kLarge);
  for (auto& b : blocks) SuiteSparse_free(b);
  EXPECT_EQ(CrashMemory_KeptBytes(), kCrashMemoryBlocks * kLarge);
  double* larger = Allocate(2 * kLarge);  // none holds it: they all go
  EXPECT_EQ(CrashMemory_KeptBytes(), 0u);
  SuiteSparse_free(larger);
  CrashMemory_Leave();
}

TEST_F(CrashMemoryTest, NestedScopesAndTheResetPutTheAllocatorBack) {
  CrashMemory_Enter();
  CrashMemory_Enter();
  CrashMemory_Leave();
  SuiteSparse_free(Allocate(kLarge));
  EXPECT_EQ(CrashMemory_KeptBytes(), kLarge);  // still routed after the inner Leave
  CrashMemory_Leave();
  SuiteSparse_free(Allocate(kLarge));
  EXPECT_EQ(CrashMemory_KeptBytes(), 0u);

  // An abandoned scope: the reset drops the records and routes no more.
  CrashMemory_Enter();
  double* held = Allocate(kLarge);
  EXPECT_FALSE(CrashMemory_StateAtRest());
  CrashMemory_ForgetState();
  EXPECT_TRUE(CrashMemory_StateAtRest());
  SuiteSparse_free(held);
  EXPECT_EQ(CrashMemory_KeptBytes(), 0u);
}

}  // namespace
