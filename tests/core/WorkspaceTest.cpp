// Workspace: lazy members that keep their identity, growth that never
// shrinks, and the release of everything (the start vector included) with
// the last reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "VectorFixtures.hpp"
#include "core/DenseVector.hpp"
#include "core/FunctionJacobian.hpp"
#include "core/IDenseVector.hpp"
#include "core/Memory.hpp"
#include "core/SparseMatrix.hpp"
#include "core/Workspace.hpp"
#include "factorization/Basis.hpp"
#include "factorization/WorkspaceBasis.hpp"
#include "support/TestSupport.hpp"

namespace {

// A basis back-end that records what the pool asks of it.
struct BackendLog {
  // Each entry is the (m, n, nnz) that the pool passed to the back-end's create, in call order;
  // after Workspace_Create(0, 0) the test expects exactly {{1, 1, 1}}.
  std::vector<std::vector<int>> creates;
  // Each entry is one size request; the growth test expects the single entry {n, n, nnz} when a
  // size rose and none when nothing grew.
  std::vector<std::vector<int>> sizes;
  // Counts destroy calls; only the pool's last release should destroy the back-end, so the tests
  // expect 1.
  int destroys = 0;
};
// Global because the table's lambdas capture nothing and must convert to plain function pointers;
// SetUp and each growth case reset it.
BackendLog backend_log;
// Only its address matters: every create returns it as the back-end handle.
int backend_handle = 0;

Basis_Interface RecordingTable() {
  // Value-initialising leaves every entry other than create, destroy and size null.
  Basis_Interface t = {};
  t.create = [](std::int32_t m, std::int32_t n, std::int32_t nnz) -> void* {
    backend_log.creates.push_back({m, n, nnz});
    return &backend_handle;
  };
  t.destroy = [](void*) { ++backend_log.destroys; };
  t.size = [](void*, std::int32_t m, std::int32_t n, std::int32_t nnz) {
    backend_log.sizes.push_back({m, n, nnz});
  };
  return t;
}

class WorkspaceTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    backend_log = BackendLog{};
    // The previous table is saved before the recording one goes in, so TearDown can put it back;
    // table_ is a member so the pointer handed to Basis_SetInterface stays valid for the whole
    // test.
    saved_table_ = Basis_GetInterface();
    table_ = RecordingTable();
    Basis_SetInterface(&table_);
  }
  void TearDown() override {
    // Each destroy drops one reference and does nothing once no pool is left, so ten calls clear
    // whatever references a test (even a failed one) took.
    for (int k = 0; k < 10; ++k) Workspace_Destroy();  // no pool left behind
    Basis_SetInterface(saved_table_);
    LibraryTest::TearDown();
  }
  const Basis_Interface* saved_table_ = nullptr;
  Basis_Interface table_{};
};

// Zero sizes are raised to one: capacity 1 and nnz capacity 1, and the back-end is created with
// (1, 1, 1), while the vector's length stays 0.
TEST_F(WorkspaceTest, CreateRaisesTheSizesToOne) {
  Workspace_Create(0, 0);
  EXPECT_EQ(DenseVector_Capacity(Workspace_Vector(1)), 1);
  EXPECT_EQ(DenseVector_Length(Workspace_Vector(1)), 0);
  EXPECT_EQ(SparseMatrix_NNZCapacity(Workspace_Matrix()), 1);
  Workspace_Basis();
  EXPECT_EQ(backend_log.creates, (std::vector<std::vector<int>>{{1, 1, 1}}));
  Workspace_Destroy();
}

struct GrowthCase {
  const char* name;
  int n0, nnz0;        // first Workspace_Create
  int n1, nnz1;        // second Workspace_Create
  int n, nnz;          // sizes afterwards
  bool grows_members;  // the matrix-like members were regrown
};

// Each size becomes the larger of old and new: the first case gives n = max(50, 100) = 100 and nnz
// = max(1000, 500) = 1000; in the second neither rises, so no member is regrown and the back-end
// gets no size call.
TEST_F(WorkspaceTest, SecondCreateGrowsThePoolAndAddsAReference) {
  const GrowthCase cases[] = {
      {"larger n, smaller nnz", 50, 1000, 100, 500, 100, 1000, true},
      {"smaller n and nnz", 50, 1000, 10, 10, 50, 1000, false},
      {"larger nnz only", 50, 1000, 20, 3000, 50, 3000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend_log = BackendLog{};
    Workspace_Create(c.n0, c.nnz0);
    DenseVector* v = Workspace_Vector(2);
    IDenseVector* iv = Workspace_IVector(15);
    SparseMatrix* m = Workspace_Matrix();
    FunctionJacobian* fj = Workspace_FunctionJacobian();
    DenseVector* merit = Workspace_MeritVector3();
    SparseMatrix* merit_matrix = Workspace_MeritMatrix();
    // The basis must exist before the second create so that its size request can be seen.
    Workspace_Basis();
    Workspace_Create(c.n1, c.nnz1);
    // Same records, grown to the new sizes.
    EXPECT_EQ(Workspace_Vector(2), v);
    EXPECT_EQ(Workspace_IVector(15), iv);
    EXPECT_EQ(Workspace_Matrix(), m);
    EXPECT_EQ(Workspace_FunctionJacobian(), fj);
    EXPECT_EQ(Workspace_MeritMatrix(), merit_matrix);
    EXPECT_EQ(DenseVector_Capacity(v), c.n);
    EXPECT_EQ(IDenseVector_Capacity(iv), c.n);
    EXPECT_EQ(DenseVector_Capacity(merit), c.n);
    EXPECT_EQ(SparseMatrix_ColCapacity(m), c.n);
    EXPECT_EQ(SparseMatrix_NNZCapacity(m), c.nnz);
    EXPECT_EQ(SparseMatrix_NNZCapacity(merit_matrix), c.nnz);
    EXPECT_EQ(FunctionJacobian_MaxN(fj), c.n);
    EXPECT_EQ(FunctionJacobian_MaxNnz(fj), c.nnz);
    if (c.grows_members) {
      EXPECT_EQ(backend_log.sizes, (std::vector<std::vector<int>>{{c.n, c.n, c.nnz}}));
    } else {
      EXPECT_TRUE(backend_log.sizes.empty());
    }
    // Members made now take the stored sizes.
    EXPECT_EQ(DenseVector_Capacity(Workspace_Vector(9)), c.n);
    // Two references are held: one destroy leaves the pool alive.
    EXPECT_EQ(Workspace_Reference(), 3);
    Workspace_Destroy();
    Workspace_Destroy();
    EXPECT_EQ(Workspace_Vector(2), v);
    Workspace_Destroy();
    EXPECT_EQ(backend_log.destroys, 1);
  }
}

TEST_F(WorkspaceTest, LastReferenceFreesEverythingAndClearsTheStartVector) {
  const double start[3] = {1.0, 2.0, 3.0};
  Workspace_Create(5, 8);
  Workspace_Create(5, 8);
  Workspace_Basis();
  Workspace_BuildGmresGroup();
  Workspace_BuildKrylovGroup();
  Workspace_BuildOrthoGroup();
  Workspace_BuildPreconditionerGroup();
  Workspace_BuildScaleGroup();
  Workspace_BuildSearchGroup();
  Workspace_BuildFactorGroup();
  Workspace_BuildMeritGroup();
  // The pool keeps the caller's pointer itself, as the pointer comparison below shows, and clears
  // it only at the last release.
  Lemke_SetStartVector(start, 3);
  Workspace_Destroy();
  EXPECT_EQ(Lemke_GetStartVector().values, start);
  EXPECT_EQ(Lemke_GetStartVector().length, 3);
  Workspace_Destroy();
  EXPECT_EQ(Lemke_GetStartVector().values, nullptr);
  EXPECT_EQ(Lemke_GetStartVector().length, 0);
  EXPECT_EQ(start[1], 2.0);  // the caller's array is untouched
  EXPECT_EQ(backend_log.destroys, 1);
  // Both substrings are checked: the message starts with the module prefix and names the call and
  // the missing pool.
  EXPECT_SOLVER_ERROR(Workspace_Vector(1), "Workspace(");
  EXPECT_SOLVER_ERROR(Workspace_Vector(1), "Vector: no workspace");
  EXPECT_SOLVER_ERROR(Workspace_Size(3, 3), "Size: no workspace");
  Workspace_Destroy();  // no pool: nothing
  EXPECT_EQ(backend_log.destroys, 1);
}

TEST_F(WorkspaceTest, MembersKeepTheirIdentityUntilThePoolIsFreed) {
  Workspace_Create(4, 4);
  DenseVector* v = Workspace_Vector(3);
  // A record's identity does not depend on its contents, and Workspace_Size grows scratch and
  // Krylov vectors in place to 40.
  DenseVector_SetLength(v, 2);
  EXPECT_EQ(Workspace_Vector(3), v);
  EXPECT_NE(Workspace_Vector(4), v);
  DenseVector* krylov = Workspace_KrylovVector7();
  EXPECT_EQ(Workspace_KrylovVector7(), krylov);
  EXPECT_NE(Workspace_KrylovVector8(), krylov);
  Workspace_Size(40, 4);
  EXPECT_EQ(Workspace_Vector(3), v);
  EXPECT_EQ(DenseVector_Capacity(v), 40);
  EXPECT_EQ(DenseVector_Capacity(krylov), 40);
  Workspace_Destroy();
  Workspace_Create(6, 6);
  // After a full release the pool is rebuilt, so vector 3 comes back empty (length 0) at the new
  // capacity 6.
  DenseVector* fresh = Workspace_Vector(3);
  EXPECT_EQ(DenseVector_Length(fresh), 0);
  EXPECT_EQ(DenseVector_Capacity(fresh), 6);
  Workspace_Destroy();
}

TEST_F(WorkspaceTest, GmresSmallVectorsGrowWithNButOrthoCoefficientsStayAtTen) {
  Workspace_Create(50, 10);
  // At n = 50 the restart is 200 and the orthogonal count and band are 10; after
  // Workspace_Size(500, 10) the small vectors and every n-sized vector reach 500, while the
  // coefficients stay at 10.
  EXPECT_EQ(Workspace_GmresRestart(), 200);
  EXPECT_EQ(Workspace_OrthoCount(), 10);
  EXPECT_EQ(Workspace_PreconditionerBand(), 10);
  DenseVector* small = Workspace_GmresSmallVector1();
  DenseVector* coefficients = Workspace_OrthoCoefficients();
  DenseVector** basis = Workspace_GmresBasis();
  DenseVector** directions = Workspace_OrthoDirections();
  DenseVector** band = Workspace_PreconditionerVectors2();
  EXPECT_EQ(DenseVector_Capacity(small), 200);
  EXPECT_EQ(DenseVector_Capacity(coefficients), 10);
  // The basis array holds one vector per restart step, indices 0..199, each of capacity n = 50.
  EXPECT_EQ(DenseVector_Capacity(basis[199]), 50);
  Workspace_Size(500, 10);
  EXPECT_EQ(DenseVector_Capacity(small), 500);
  EXPECT_EQ(DenseVector_Capacity(Workspace_GmresSmallVector4()), 500);
  EXPECT_EQ(DenseVector_Capacity(coefficients), 10);
  EXPECT_EQ(DenseVector_Capacity(basis[0]), 500);
  EXPECT_EQ(DenseVector_Capacity(directions[9]), 500);
  EXPECT_EQ(DenseVector_Capacity(band[9]), 500);
  EXPECT_EQ(DenseVector_Capacity(Workspace_ScaleVector4()), 500);
  EXPECT_EQ(DenseVector_Capacity(Workspace_SearchVector2()), 500);
  EXPECT_EQ(IDenseVector_Capacity(Workspace_FactorIVector()), 500);
  Workspace_Destroy();
}

TEST_F(WorkspaceTest, ScratchNumbersOutsideOneToFifteenAreRefused) {
  Workspace_Create(3, 3);
  // Scratch numbers run from 1 to 15: 0 and 16 are refused and 15 is accepted.
  EXPECT_SOLVER_ERROR(Workspace_Vector(0), "Vector: index out of range");
  EXPECT_SOLVER_ERROR(Workspace_Vector(16), "Vector: index out of range");
  EXPECT_SOLVER_ERROR(Workspace_IVector(16), "IVector: index out of range");
  EXPECT_NE(Workspace_Vector(15), nullptr);
  Workspace_Destroy();
}

// A host allocator that can take back everything it handed out, as a host
// does after abandoning a call.
std::set<void*> host_blocks;
// Every block is recorded so the test can free them itself, as a host would; the same function
// serves both allocation entries of the interface.
void* HostAllocate(void*, std::size_t size) {
  void* p = std::malloc(size);
  host_blocks.insert(p);
  return p;
}
void HostFree(void*, void* p) {
  host_blocks.erase(p);
  std::free(p);
}
Memory_Interface host_memory = {nullptr, HostAllocate, HostAllocate, HostFree, HostFree};

TEST_F(WorkspaceTest, ForgetStateDropsThePoolWithoutTouchingIt) {
  const double start[2] = {4.0, 5.0};
  Memory_SetInterface(&host_memory);
  Workspace_Create(3, 3);
  Workspace_Vector(1);
  Workspace_BuildKrylovGroup();
  Lemke_SetStartVector(start, 2);
  // The pool is dropped without freeing anything: its blocks stay in host_blocks until the loop
  // below frees them directly, and Memory_Reset restores the default allocator; afterwards the
  // start vector is null, Destroy is a no-op and a new Create works.
  Workspace_ForgetState();
  // The host reclaims its memory; the library must not touch it again.
  for (void* p : host_blocks) std::free(p);
  host_blocks.clear();
  Memory_Reset();
  EXPECT_EQ(Lemke_GetStartVector().values, nullptr);
  EXPECT_SOLVER_ERROR(Workspace_Vector(1), "no workspace");
  Workspace_Destroy();  // nothing to release
  Workspace_Create(2, 2);
  EXPECT_EQ(DenseVector_Capacity(Workspace_Vector(1)), 2);
  Workspace_Destroy();
}

TEST_F(WorkspaceTest, AGrowthCutShortByAFailedAllocationIsCompletedByTheNextOne) {
  // Every allocation of the growth fails in turn; the caller's next growth
  // to the same sizes must then leave every member at those sizes.
  for (int k = 0; k < 1000; ++k) {
    // Every member is built first so that each has allocations in the growth that can fail.
    Workspace_Create(2, 3);
    Workspace_Vector(1);
    Workspace_IVector(1);
    Workspace_Matrix();
    Workspace_FunctionJacobian();
    Workspace_Basis();
    Workspace_BuildMeritGroup();
    Workspace_BuildSearchGroup();
    // Cleared so that back() reads a size request made in this iteration; the last one must be
    // (50, 50, 80) even when the stored sizes were already raised by the cut-short growth.
    backend_log.sizes.clear();
    bool failed = false;
    {
      // Only the first Workspace_Size runs inside this block, with allocation k failing; the
      // second runs after it.
      CountingMemory memory;
      memory.fail_at = k;
      try {
        Workspace_Size(50, 80);
      } catch (const SolverErrorException&) {
        failed = true;
      }
    }
    Workspace_Size(50, 80);
    const FunctionJacobian* pair = Workspace_FunctionJacobian();
    const SparseMatrix* matrices[] = {Workspace_Matrix(), Workspace_MeritMatrix(),
                                      FunctionJacobian_Jacobian(pair)};
    for (const SparseMatrix* m : matrices) {
      // At least, not equal: the check is that every member reached the sizes, not their exact
      // capacities.
      EXPECT_GE(SparseMatrix_ColCapacity(m), 50) << "allocation " << k + 1 << " failing";
      EXPECT_GE(SparseMatrix_NNZCapacity(m), 80) << "allocation " << k + 1 << " failing";
    }
    EXPECT_GE(FunctionJacobian_MaxN(pair), 50) << "allocation " << k + 1 << " failing";
    EXPECT_GE(FunctionJacobian_MaxNnz(pair), 80) << "allocation " << k + 1 << " failing";
    EXPECT_GE(DenseVector_Capacity(FunctionJacobian_Function(pair)), 50);
    EXPECT_GE(DenseVector_Capacity(Workspace_Vector(1)), 50);
    EXPECT_GE(IDenseVector_Capacity(Workspace_IVector(1)), 50);
    EXPECT_GE(DenseVector_Capacity(Workspace_MeritVector4()), 50);
    EXPECT_GE(IDenseVector_Capacity(Workspace_MeritIVector2()), 50);
    EXPECT_GE(DenseVector_Capacity(Workspace_SearchVector2()), 50);
    ASSERT_FALSE(backend_log.sizes.empty()) << "allocation " << k + 1 << " failing";
    EXPECT_EQ(backend_log.sizes.back(), (std::vector<int>{50, 50, 80}));
    Workspace_Destroy();
    // The first k at which no allocation failed means every allocation of the growth has been
    // failed once, so the sweep is complete.
    if (!failed) return;
  }
  ADD_FAILURE() << "the growth never succeeded";
}

TEST_F(WorkspaceTest, StartVectorSettingIsClearedByTheCallerToo) {
  const double start[1] = {7.0};
  Lemke_SetStartVector(start, 1);
  EXPECT_EQ(Lemke_GetStartVector().values, start);
  Lemke_ClearStartVector();
  EXPECT_EQ(Lemke_GetStartVector().values, nullptr);
  // A null array is recorded with length 0 whatever length is passed.
  Lemke_SetStartVector(nullptr, 5);
  EXPECT_EQ(Lemke_GetStartVector().length, 0);
}

}  // namespace
