// LCP record: capacities, start (bounds, fixed variables folded into q,
// added diagonals, checks of what the callbacks return), finish, basis
// repair, evaluation and names.
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/Options.hpp"
#include "fixtures/Problems.hpp"
#include "problems/LCP.hpp"
#include "problems/MCP.hpp"
#include "support/TestSupport.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A caller of the LCP record: M given column by column (0-based), q, the
// start point and bounds; records the calls and the finished point.
struct FakeLCP {
  // Problem size reported by problem_size; it is also how many entries of z0, lower, upper and q
  // the bounds and matrix callbacks read, so those vectors need at least n entries.
  int n = 0;
  // Passed back as the entry bound from problem_size; the "negative nnz" case sets it to -1 to
  // make LCP_Start refuse the problem.
  int nnz_bound = 0;
  std::vector<Triplet> m;  // sorted by column
  std::vector<double> q, z0, lower, upper;
  std::vector<int> basis;
  std::vector<double> start_f;  // non-empty: the start-function slot is set
  std::vector<std::string> calls;
  std::vector<double> finished;
  // Sentinel: while it stays at -1000000 the matrix callback reports the real entry count; any
  // other value is reported instead, as in the "count beyond the room" case that reports 100.
  int count_override = -1000000;

  // The lambdas capture nothing, so they convert to plain function pointers and reach this object
  // only through data and Self; the returned interface therefore holds a pointer to this fake,
  // which must outlive every call made through it.
  LCP_Interface Interface() {
    LCP_Interface in{};
    in.data = this;
    in.problem_size = [](void* d, int* size, int* nnz) {
      Self(d)->calls.push_back("problem_size");
      *size = Self(d)->n;
      *nnz = Self(d)->nnz_bound;
    };
    in.bounds = [](void* d, int size, double* z, double* l, double* u) {
      Self(d)->calls.push_back("bounds");
      for (int i = 0; i < size; ++i) {
        z[i] = Self(d)->z0[i];
        l[i] = Self(d)->lower[i];
        u[i] = Self(d)->upper[i];
      }
    };
    // Emits M in column form with 1-based starts and row numbers. For ThreeByThree the starts are
    // 1, 4 and 6, the lengths 3, 2 and 2, and rows run 1, 2, 3, 1, 2, 2, 3, while row and value
    // are filled at 0-based positions.
    in.matrix = [](void* d, int size, int* nnz, int* start, int* len, int* row, double* value,
                   double* q_out) {
      FakeLCP* self = Self(d);
      self->calls.push_back("matrix");
      int count = 0;
      for (int j = 0; j < size; ++j) {
        // The start is 1-based, but the next entry is written at 0-based position count, so
        // start[j] - 1 is where column j begins.
        start[j] = count + 1;
        len[j] = 0;
        for (const Triplet& t : self->m) {
          if (t.col != j) continue;
          row[count] = t.row + 1;
          value[count] = t.value;
          ++count;
          ++len[j];
        }
      }
      for (int i = 0; i < size; ++i) q_out[i] = self->q[i];
      *nnz = self->count_override != -1000000 ? self->count_override : count;
    };
    in.start = [](void* d) { Self(d)->calls.push_back("start"); };
    // Copies n values, not size, because the record hands back the point in the caller's full
    // numbering, fixed variables included.
    in.finish = [](void* d, const double* z) {
      Self(d)->calls.push_back("finish");
      Self(d)->finished.assign(z, z + Self(d)->n);
    };
    // The basis and start_function slots stay null from the value-initialised interface unless
    // their vectors are filled, so the start sequence only calls them when a test asks for them.
    if (!basis.empty()) {
      in.basis = [](void* d, int size, int* status) {
        Self(d)->calls.push_back("basis");
        for (int i = 0; i < size; ++i) status[i] = Self(d)->basis[i];
      };
    }
    if (!start_f.empty()) {
      in.start_function = [](void* d, int size, double* f) {
        Self(d)->calls.push_back("start_function");
        for (int i = 0; i < size; ++i) f[i] = Self(d)->start_f[i];
      };
    }
    return in;
  }

  static FakeLCP* Self(void* d) { return static_cast<FakeLCP*>(d); }
};

// M = [2 1 0; 1 3 1; 4 0 5], q = (1, -2, 3), start (0.5, 1, 2), z >= 0.
FakeLCP ThreeByThree() {
  FakeLCP fake;
  fake.n = 3;
  // Equals the seven triplets exactly, so the room the bound reports is just enough for M.
  fake.nnz_bound = 7;
  fake.m = {{0, 0, 2.0}, {1, 0, 1.0}, {2, 0, 4.0}, {0, 1, 1.0},
            {1, 1, 3.0}, {1, 2, 1.0}, {2, 2, 5.0}};
  fake.q = {1.0, -2.0, 3.0};
  fake.z0 = {0.5, 1.0, 2.0};
  fake.lower = {0.0, 0.0, 0.0};
  // No upper bounds, so no variable is fixed and the working problem is the caller's problem
  // unchanged.
  fake.upper = {kInf, kInf, kInf};
  return fake;
}

// Copies DenseVector_Length entries, so the result reflects the vector's current length and not
// its capacity.
std::vector<double> Values(const DenseVector* v) {
  return std::vector<double>(DenseVector_Array(v), DenseVector_Array(v) + DenseVector_Length(v));
}
std::vector<int> Values(const IDenseVector* v) {
  return std::vector<int>(IDenseVector_Array(v), IDenseVector_Array(v) + IDenseVector_Length(v));
}

class LCPTest : public LibraryTest {
 protected:
  // The interface is set without a record and LCP_GetInterface later returns the very address
  // given, so the library keeps a pointer to interface_. Clearing it here stops the next test from
  // reaching this fixture's member after it is destroyed.
  void TearDown() override {
    for (LCP* lcp : records_) LCP_Destroy(lcp);
    for (DenseVector* v : vectors_) DenseVector_Destroy(v);
    for (IDenseVector* v : ivectors_) IDenseVector_Destroy(v);
    if (pair_ != nullptr) FunctionJacobian_Destroy(pair_);
    LCP_SetInterface(nullptr);
    LibraryTest::TearDown();
  }

  // The record is created with small capacities (1 and 1 by default); the tests then see 3
  // variables and 7 entries, so LCP_Start grows the record to the caller's problem. The interface
  // must be installed before the start.
  LCP* Start(FakeLCP& fake, int add_diagonal = 0, int n = 1, int nnz = 1) {
    interface_ = fake.Interface();
    LCP_SetInterface(&interface_);
    LCP* lcp = LCP_Create(n, nnz);
    records_.push_back(lcp);
    EXPECT_EQ(LCP_Start(lcp, add_diagonal), LCP_STARTED);
    return lcp;
  }

  // The setters take 1-based indices, hence i + 1; capacity and length both equal the value count.
  DenseVector* Vector(const std::vector<double>& values) {
    DenseVector* v = DenseVector_Create(static_cast<int>(values.size()));
    vectors_.push_back(v);
    DenseVector_SetLength(v, static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
      DenseVector_SetValue(v, static_cast<int>(i) + 1, values[i]);
    }
    return v;
  }

  IDenseVector* IVector(const std::vector<int>& values) {
    IDenseVector* v = IDenseVector_Create(static_cast<int>(values.size()));
    ivectors_.push_back(v);
    IDenseVector_SetLength(v, static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
      IDenseVector_SetValue(v, static_cast<int>(i) + 1, values[i]);
    }
    return v;
  }

  FunctionJacobian* Pair(int n, int nnz) {
    pair_ = FunctionJacobian_Create(n, nnz);
    return pair_;
  }

  std::vector<LCP*> records_;
  std::vector<DenseVector*> vectors_;
  std::vector<IDenseVector*> ivectors_;
  FunctionJacobian* pair_ = nullptr;
  // The library stores this member's address, so it must stay alive until TearDown clears the
  // interface.
  LCP_Interface interface_{};
};

TEST_F(LCPTest, CapacitiesAtCreationAndGrowth) {
  struct Case {
    int n, nnz, max_nnz;
  };
  // The entry capacity is the smaller of n + nnz and n * n, raised to at least one: (3, 2) gives
  // min(5, 9) = 5, (2, 10) gives min(12, 4) = 4, and (0, 0) gives 1.
  for (const Case& c : {Case{3, 2, 5}, Case{2, 10, 4}, Case{0, 0, 1}}) {
    LCP* lcp = LCP_Create(c.n, c.nnz);
    records_.push_back(lcp);
    EXPECT_EQ(LCP_MaxNonzeros(lcp), c.max_nnz) << c.n << " " << c.nnz;
  }
  EXPECT_SOLVER_ERROR(LCP_Create(100000, 2147483647), "Problem size too large.\n");

  // The first record, created as (3, 2).
  LCP* lcp = records_.front();
  // A smaller request leaves both capacities as they were (3 and 5).
  LCP_Size(lcp, 1, 1);
  EXPECT_EQ(LCP_MaxVariables(lcp), 3);
  EXPECT_EQ(LCP_MaxNonzeros(lcp), 5);
  // Growing to (4, 20) gives min(24, 16) = 16 entries.
  LCP_Size(lcp, 4, 20);
  EXPECT_EQ(LCP_MaxVariables(lcp), 4);
  EXPECT_EQ(LCP_MaxNonzeros(lcp), 16);
  EXPECT_SOLVER_ERROR(LCP_Size(lcp, 100000, 2147483647), "Problem size too large.\n");
}

TEST_F(LCPTest, ReferencesAndTheLiveCount) {
  int before = LCP_LiveRecords();
  LCP* lcp = LCP_Create(2, 2);
  EXPECT_EQ(LCP_LiveRecords(), before + 1);
  // LCP_Reference and LCP_Destroy return the new reference count; the record leaves the live count
  // only when the count reaches zero, so it is not given to TearDown.
  EXPECT_EQ(LCP_Reference(lcp), 2);
  EXPECT_EQ(LCP_Destroy(lcp), 1);
  EXPECT_EQ(LCP_Destroy(lcp), 0);
  EXPECT_EQ(LCP_LiveRecords(), before);
}

TEST_F(LCPTest, ActiveBlockIsTheUserBlockWithoutChanges) {
  FakeLCP fake = ThreeByThree();
  LCP* lcp = Start(fake);
  // Only the slots that are set are called, in this order; basis and start_function are null here.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"start", "problem_size", "bounds", "matrix"}));
  EXPECT_EQ(LCP_Variables(lcp), 3);
  EXPECT_EQ(LCP_Nonzeros(lcp), 7);
  EXPECT_EQ(LCP_M(lcp), LCP_UserM(lcp));
  EXPECT_EQ(LCP_Q(lcp), LCP_UserQ(lcp));
  EXPECT_EQ(LCP_X(lcp), LCP_UserX(lcp));
  EXPECT_EQ(LCP_Basis(lcp), LCP_UserBasis(lcp));
  // Without the slot the start F is M z + q at the start point.
  EXPECT_EQ(Values(LCP_StartF(lcp)), (std::vector<double>{3.0, 3.5, 15.0}));
}

TEST_F(LCPTest, FixedVariablesAreFoldedIntoQ) {
  FakeLCP fake = ThreeByThree();
  // The start value 0.5 is off the bound, so the test also checks that the fixed variable is moved
  // to it.
  fake.lower[0] = fake.upper[0] = 2.0;
  fake.z0[0] = 0.5;
  LCP* lcp = Start(fake);
  EXPECT_NE(output()->status().find("LCP: Start: 1 fixed variables encountered.\n"),
            std::string::npos);
  EXPECT_EQ(LCP_Variables(lcp), 2);
  // Rows 2 and 3 of q + 2 * column 1: (-2 + 2, 3 + 8).
  EXPECT_EQ(Values(LCP_Q(lcp)), (std::vector<double>{0.0, 11.0}));
  EXPECT_EQ(Values(LCP_X(lcp)), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(Values(LCP_UserX(lcp))[0], 2.0);
  // Working M: rows and columns 2 and 3.
  const SparseMatrix* M = LCP_M(lcp);
  EXPECT_EQ(SparseMatrix_Cols(M), 2);
  // Of the rows and columns left, only (2,2), (2,3) and (3,3) of M are nonzero; M(3,2) is zero and
  // not stored.
  EXPECT_EQ(LCP_Nonzeros(lcp), 3);
  EXPECT_EQ(SparseMatrix_GetElement(M, 1, 1), 3.0);
  EXPECT_EQ(SparseMatrix_GetElement(M, 1, 2), 1.0);
  EXPECT_EQ(SparseMatrix_GetElement(M, 2, 2), 5.0);
  // The start F follows the fixed variable to its bound: M z + q at
  // z = (2, 1, 2).
  EXPECT_EQ(Values(LCP_UserStartF(lcp)), (std::vector<double>{6.0, 5.0, 21.0}));
  EXPECT_EQ(Values(LCP_StartF(lcp)), (std::vector<double>{5.0, 21.0}));

  // The solution comes back in the caller's numbering; the fixed variable
  // keeps its value and code 5.
  LCP_Finish(lcp, Vector({0.0, 3.0}), IVector({3, 1}));
  // The working point (0, 3) and basis codes (3, 1) are spread back into the caller's numbering,
  // with the fixed variable's slot filled as the comment above describes.
  EXPECT_EQ(fake.finished, (std::vector<double>{2.0, 0.0, 3.0}));
  EXPECT_EQ(Values(LCP_UserBasis(lcp)), (std::vector<int>{5, 3, 1}));

  char name[256];
  // Working index 1 names caller variable 2, and working constraint 2 names caller row 3.
  LCP_VariableName(lcp, 1, name, 256);
  EXPECT_STREQ(name, "x[    2]");
  LCP_ConstraintName(lcp, 2, name, 256);
  EXPECT_STREQ(name, "f[    3]");
}

TEST_F(LCPTest, StartFunctionSlotIsFollowedToTheFixedBound) {
  FakeLCP fake = ThreeByThree();
  fake.start_f = {3.0, 3.5, 15.0};  // M z + q at the delivered point
  fake.lower[0] = fake.upper[0] = 2.0;
  LCP* lcp = Start(fake);
  // The slot's F belongs to z0[0] = 0.5; moving that variable to 2 adds 1.5 times column 1, (3,
  // 1.5, 6), which gives (6, 5, 21).
  EXPECT_EQ(Values(LCP_UserStartF(lcp)), (std::vector<double>{6.0, 5.0, 21.0}));
}

TEST_F(LCPTest, AddDiagonalStoresMissingDiagonalEntries) {
  FakeLCP fake = ThreeByThree();
  // The missing entry is row 2, column 2 (1-based) of the caller's M.
  fake.m = {{0, 0, 2.0}, {2, 0, 4.0}, {0, 1, 1.0}, {1, 2, 1.0}, {2, 2, 5.0}};  // (2, 2) missing
  fake.nnz_bound = 5;
  LCP* lcp = Start(fake, 1);
  EXPECT_EQ(LCP_Variables(lcp), 3);
  EXPECT_NE(LCP_M(lcp), LCP_UserM(lcp));
  EXPECT_EQ(LCP_Nonzeros(lcp), 6);
  // The added entry holds 0.0, so F is unchanged while the working M now has a stored entry on
  // every diagonal.
  EXPECT_EQ(SparseMatrix_GetElement(LCP_M(lcp), 2, 2), 0.0);
  EXPECT_EQ(SparseMatrix_NNZ(LCP_UserM(lcp)), 5);
  LCP_Finish(lcp, Vector({1.0, 2.0, 3.0}), IVector({1, 1, 1}));
  EXPECT_EQ(fake.finished, (std::vector<double>{1.0, 2.0, 3.0}));

  // The Jacobian of the active problem carries the added diagonal too.
  FunctionJacobian* pair = Pair(3, 9);
  // At (1, 1, 1), M z + q gives 3 + 1 = 4, 1 - 2 = -1 and 9 + 3 = 12; the Jacobian stores 6
  // entries, the added zero included.
  EXPECT_EQ(LCP_Jacobian(lcp, Vector({1.0, 1.0, 1.0}), pair), 1);
  EXPECT_EQ(FunctionJacobian_Nnz(pair), 6);
  EXPECT_EQ(Values(FunctionJacobian_Function(pair)), (std::vector<double>{4.0, -1.0, 12.0}));
}

TEST_F(LCPTest, BoundsAreClampedAndCheckedAndTheBasisRepaired) {
  FakeLCP fake = ThreeByThree();
  // A lower bound of -1e30 is read back as -kInf, so numbers this large count as infinite.
  fake.lower[1] = -1e30;
  fake.z0[1] = 1.0;
  fake.upper[1] = 4.0;
  fake.z0[0] = 0.0;
  // Variable 1 sits at its lower bound 0 and keeps code 3; variable 3, at 2 inside [0, inf), keeps
  // code 0.
  fake.basis = {3, 3, 0};  // variable 2 lies strictly inside: becomes 1
  LCP* lcp = Start(fake);
  EXPECT_EQ(Values(LCP_UserLower(lcp))[1], -kInf);
  EXPECT_EQ(Values(LCP_UserBasis(lcp)), (std::vector<int>{3, 1, 0}));
  EXPECT_NE(output()->log().find("LCP modified basis.\n"), std::string::npos);
  // The repair notice goes to the log and not to the status output.
  EXPECT_EQ(output()->status().find("LCP modified basis.\n"), std::string::npos);
}

TEST_F(LCPTest, BasisRepairRules) {
  struct Case {
    double l, u, z;
    int before, after;
  };
  // Each row is lower, upper, z, code before, code after. For example a point at the lower bound
  // with code 4 gets 3, a point past the upper bound with code 5 gets 1, an interior point with
  // code 4 gets 1, and a fixed variable gets 5.
  const Case cases[] = {
      {1.0, 1.0, 1.0, 0, 5}, {0.0, 2.0, 0.0, 4, 3}, {0.0, 2.0, 0.0, 1, 1},
      {0.0, 2.0, 2.0, 5, 4}, {0.0, 2.0, 2.0, 1, 1}, {0.0, 2.0, 3.0, 5, 1},
      {0.0, 2.0, 3.0, 4, 4}, {0.0, 2.0, 1.0, 4, 1}, {0.0, 2.0, 1.0, 0, 0},
  };
  for (const Case& c : cases) {
    FakeLCP fake;
    fake.n = 2;
    fake.nnz_bound = 1;
    // Variable 2 only fills out the problem: its single diagonal entry, bounds [0, 1], start 0 and
    // code 0 are the same in every case, so only variable 1's code changes.
    fake.m = {{1, 1, 1.0}};
    fake.q = {0.0, 0.0};
    fake.z0 = {c.z, 0.0};
    fake.lower = {c.l, 0.0};
    fake.upper = {c.u, 1.0};
    fake.basis = {c.before, 0};
    LCP* lcp = Start(fake);
    EXPECT_EQ(Values(LCP_UserBasis(lcp))[0], c.after) << c.l << " " << c.z << " " << c.before;
  }
}

TEST_F(LCPTest, RefusesBadProblems) {
  struct Case {
    const char* what;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "LCP: Start: Empty model.\n"},
      {"negative nnz", "invalid problem size"},
      {"crossed", "LCP: Initialize: L > U.\n"},
      {"NaN bound", "LCP: Initialize: L > U.\n"},
      {"all fixed", "LCP: Start: all variables fixed.\n"},
      {"count beyond the room", "entry count"},
      {"row beyond n", "row index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLCP fake = ThreeByThree();
    std::string what = c.what;
    if (what == "empty") fake.n = 0;
    if (what == "negative nnz") fake.nnz_bound = -1;
    // Only one change is made per case, so each message can be traced to a single defect.
    if (what == "crossed") fake.lower[2] = 7.0, fake.upper[2] = 6.0;
    // A NaN upper bound is refused with the same message as crossed bounds.
    if (what == "NaN bound") fake.upper[0] = kNaN;
    if (what == "all fixed") fake.lower = fake.upper = {1.0, 1.0, 1.0};
    // 100 is more than the record created below can hold: min(3 + 7, 9) = 9 entries.
    if (what == "count beyond the room") fake.count_override = 100;
    // The callback writes this row as 4 (1-based), beyond n = 3.
    if (what == "row beyond n") fake.m[0].row = 3;
    interface_ = fake.Interface();
    LCP_SetInterface(&interface_);
    LCP* lcp = LCP_Create(3, 7);
    records_.push_back(lcp);
    EXPECT_SOLVER_ERROR(LCP_Start(lcp, 0), c.message);
  }
  LCP_SetInterface(nullptr);
  // With the interface cleared, a start of a record that already exists is refused before any
  // callback is tried.
  EXPECT_SOLVER_ERROR(LCP_Start(records_.front(), 0), "callbacks not installed");
}

TEST_F(LCPTest, FunctionIsMzPlusQOfTheActiveProblem) {
  FakeLCP fake = ThreeByThree();
  LCP* lcp = Start(fake, 0, 3, 7);
  FunctionJacobian* pair = Pair(3, 7);
  EXPECT_EQ(LCP_Function(lcp, Vector({1.0, 0.0, -1.0}), pair), 1);
  // At (1, 0, -1): 2 + 1 = 3, 0 - 2 = -2 and -1 + 3 = 2.
  EXPECT_EQ(Values(FunctionJacobian_Function(pair)), (std::vector<double>{3.0, -2.0, 2.0}));
  EXPECT_EQ(FunctionJacobian_N(pair), 3);
}

int Named(void*, int i, char* buffer, int length) {
  // Returns what snprintf returns, the full length of the name, which the library passes on as the
  // name length.
  return std::snprintf(buffer, static_cast<std::size_t>(length), "z%d", i);
}

TEST_F(LCPTest, NamesFromTheCallbackOrBuiltIn) {
  FakeLCP fake = ThreeByThree();
  LCP* lcp = Start(fake);
  char name[256];
  // The built-in name is 8 characters long and uses the number it is given.
  EXPECT_EQ(LCP_VariableName(lcp, 7, name, 256), 8);
  EXPECT_STREQ(name, "x[    7]");
  // Changed after the start without calling LCP_SetInterface again; the library reads this slot
  // through the pointer it kept.
  interface_.variable_name = &Named;
  EXPECT_EQ(LCP_VariableName(lcp, 2, name, 256), 2);
  EXPECT_STREQ(name, "z2");
}

TEST_F(LCPTest, ForgetStateDropsTheInterfacePointer) {
  FakeLCP fake = ThreeByThree();
  interface_ = fake.Interface();
  LCP_SetInterface(&interface_);
  EXPECT_EQ(LCP_GetInterface(), &interface_);
  LCP_ForgetState();
  EXPECT_NE(LCP_GetInterface(), &interface_);
  // After the state is forgotten a default interface with empty slots is returned, not null.
  EXPECT_EQ(LCP_GetInterface()->problem_size, nullptr);
}

}  // namespace
