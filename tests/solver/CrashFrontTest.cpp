// Widening of the crash's free set along a moving front, on a chain of
// variables (F_i depends on x_{i-1}, x_i, x_{i+1}): the depth doubles while
// the front moves one way, stops when it turns or the widening overshot,
// and waits while the factors could take the rule's own step as updates
// (after a correction or a short step);
// an overshoot correction gives back exactly the widened variables beyond
// a bound, the first one starts the doubling again and a later one stops
// the widening, and a retraction restores the rule's own memberships. The
// cascade of freed variables on the same chain, checked against the
// solution of its linear model, and the Z-matrix test it needs.
#include "solver/CrashFront.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DenseVector.hpp"
#include "core/IDenseVector.hpp"
#include "core/SparseMatrix.hpp"
#include "core/SparseTestSupport.hpp"
#include "problems/MCP.hpp"

namespace {

constexpr int kN = 40;

// "F" free, "L" held at the lower bound, one letter per variable.
std::vector<int> Codes(const std::string& letters) {
  std::vector<int> codes;
  for (char c : letters) codes.push_back(c == 'F' ? BASIS_BASIC : BASIS_LOWER);
  return codes;
}

// The first free count variables, the rest held.
std::string FreeFirst(int count) { return std::string(count, 'F') + std::string(kN - count, 'L'); }

class CrashFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<sparse_test::Entry> entries;
    for (int j = 1; j <= kN; ++j) {
      for (int i = j - 1; i <= j + 1; ++i) {
        if (i >= 1 && i <= kN) entries.push_back({i, j, i == j ? 2.0 : -1.0});
      }
    }
    J_ = sparse_test::Build(kN, kN, entries, sparse_test::Layout::kPacked);
    for (IDenseVector*& v : vectors_) {
      v = IDenseVector_Create(kN);
      IDenseVector_SetLength(v, kN);
    }
    front_ = CrashFront_Start(vectors_[0], vectors_[1], vectors_[2]);
  }
  void TearDown() override {
    SparseMatrix_Destroy(J_);
    for (IDenseVector* v : vectors_) IDenseVector_Destroy(v);
  }

  // Sets status to the rule's memberships and widens; returns the widened
  // memberships as letters.
  std::string Widen(const std::string& rule, bool full_step = true, int room = 0) {
    const std::vector<int> codes = Codes(rule);
    for (int i = 0; i < kN; ++i) IDenseVector_SetValue(status(), i + 1, codes[i]);
    CrashFront_Widen(&front_, J_, status(), full_step, room);
    return Letters();
  }
  std::string Letters() const {
    std::string letters;
    for (int i = 0; i < kN; ++i) {
      letters += IDenseVector_Value(vectors_[3], i + 1) == BASIS_BASIC ? 'F' : 'L';
    }
    return letters;
  }
  IDenseVector* status() { return vectors_[3]; }

  // Corrects the latest widening for a direction that takes every variable
  // below its lower bound 0 except variable inside (1-based; 0: none).
  int OvershootAllBut(int inside) {
    return OvershootWhere([inside](int i) { return i != inside; });
  }
  // The same for a direction that takes only variable beyond below it.
  int OvershootOnly(int beyond) {
    return OvershootWhere([beyond](int i) { return i == beyond; });
  }
  template <class Below>
  int OvershootWhere(Below below) {
    DenseVector* v[3];
    for (DenseVector*& d : v) {
      d = DenseVector_Create(kN);
      DenseVector_SetLength(d, kN);
    }
    DenseVector* target = v[0];
    DenseVector* lower = v[1];
    DenseVector* upper = v[2];
    for (int i = 1; i <= kN; ++i) {
      DenseVector_SetValue(lower, i, 0.0);
      DenseVector_SetValue(upper, i, 1e20);
      DenseVector_SetValue(target, i, below(i) ? -1.0 : 0.5);
    }
    const int held = CrashFront_Overshoot(&front_, target, lower, upper, status());
    for (DenseVector* d : v) DenseVector_Destroy(d);
    return held;
  }

  SparseMatrix* J_ = nullptr;
  IDenseVector* vectors_[4] = {};
  CrashFront front_{};
};

TEST_F(CrashFrontTest, DepthDoublesWhileTheFrontMovesOneWay) {
  EXPECT_EQ(Widen(FreeFirst(5)), FreeFirst(5));  // first memberships: nothing to compare
  EXPECT_EQ(Widen(FreeFirst(6)), FreeFirst(7));  // depth 1
  EXPECT_EQ(front_.count, 1);
  EXPECT_EQ(Widen(FreeFirst(8)), FreeFirst(10));   // depth 2 from the newly freed 7 and 8
  EXPECT_EQ(Widen(FreeFirst(11)), FreeFirst(15));  // depth 4
  EXPECT_EQ(front_.depth, 4);
}

TEST_F(CrashFrontTest, ShortStepWidensOnlyForAStepFactoredAfresh) {
  Widen(FreeFirst(5));
  EXPECT_EQ(Widen(FreeFirst(6), false, 1), FreeFirst(6));  // one freed: an update takes it
  EXPECT_EQ(front_.count, 0);
  EXPECT_EQ(Widen(FreeFirst(8), false, 1), FreeFirst(9));  // two freed: depth 1
  EXPECT_EQ(front_.depth, 1);
  EXPECT_EQ(Widen(FreeFirst(11), true, 1), FreeFirst(13));  // a full step: depth 2
}

TEST_F(CrashFrontTest, StopsWhenTheFrontTurnsOrOvershot) {
  struct Case {
    const char* label;
    std::string after;  // the rule's memberships after the widened step
    bool full_step;
    int room;
  };
  const Case cases[] = {
      {"a variable went from free to held", "L" + FreeFirst(8).substr(1), true, 0},
      {"a widened variable came back held", FreeFirst(6).substr(0, kN - 1) + "F", true, 0},
      {"nothing moved", FreeFirst(6), true, 0},
      {"a short step whose freed variables the updates can take", FreeFirst(9), false, 3},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Widen(FreeFirst(5));
    ASSERT_EQ(Widen(FreeFirst(6)), FreeFirst(7));
    EXPECT_EQ(Widen(c.after, c.full_step, c.room), c.after) << c.label;
    EXPECT_EQ(front_.count, 0) << c.label;
  }
}

TEST_F(CrashFrontTest, FirstOvershootGivesBackTheWidenedVariablesBeyondABound) {
  Widen(FreeFirst(5));
  Widen(FreeFirst(6));
  ASSERT_EQ(Widen(FreeFirst(8)), FreeFirst(10));  // 9 and 10 widened
  Widen(FreeFirst(11));
  ASSERT_EQ(front_.depth, 4);  // 12 to 15 widened
  // 12 is widened and inside its bounds: it stays free.
  EXPECT_EQ(OvershootAllBut(12), 3);
  EXPECT_EQ(Letters(), FreeFirst(12));  // 1-11 are the rule's own: untouched
  EXPECT_EQ(front_.count, 1);

  // The front is near: a step whose two changes the factors can take as
  // updates keeps to the rule's memberships.
  EXPECT_EQ(Widen(FreeFirst(13), true, 2), FreeFirst(13));
  // The front lies beyond the corrected set: the doubling starts again from
  // depth 1, up to a quarter of the depth that overshot.
  EXPECT_EQ(Widen(FreeFirst(15), true, 1), FreeFirst(16));
  EXPECT_EQ(Widen(FreeFirst(17), true, 1), FreeFirst(18));
  EXPECT_EQ(front_.depth, 1);

  // A later overshoot is corrected the same way and stops the widening.
  EXPECT_EQ(OvershootAllBut(12), 1);
  EXPECT_EQ(Letters(), FreeFirst(17));
  EXPECT_EQ(Widen(FreeFirst(19)), FreeFirst(19));
  EXPECT_EQ(front_.count, 0);
}

// An overshoot that gives back a few of the widened variables (at most
// half) says that the front lies beyond the widening: the depth goes on
// doubling, however often that happens.
TEST_F(CrashFrontTest, OvershootOfAFewWidenedVariablesKeepsTheDepthGrowing) {
  for (int count : {5, 6, 8, 11}) Widen(FreeFirst(count));
  ASSERT_EQ(front_.depth, 4);  // 12 to 15 widened
  EXPECT_EQ(OvershootOnly(15), 1);
  EXPECT_EQ(Letters(), FreeFirst(14));
  EXPECT_EQ(front_.count, 3);
  EXPECT_EQ(Widen(FreeFirst(16)), FreeFirst(24));  // depth 8 from the newly freed 12 to 16
  EXPECT_EQ(OvershootOnly(24), 1);
  EXPECT_EQ(Widen(FreeFirst(25)), FreeFirst(40));  // depth 16 from 17 to 25
  EXPECT_EQ(front_.depth, 16);
}

TEST_F(CrashFrontTest, RetractionRestoresTheRulesMemberships) {
  Widen(FreeFirst(5));
  Widen(FreeFirst(6));
  ASSERT_EQ(Widen(FreeFirst(8)), FreeFirst(10));
  CrashFront_Retract(&front_, status());
  EXPECT_EQ(Letters(), FreeFirst(8));
  EXPECT_EQ(front_.count, 0);
  // The next widening grows to half the depth that failed at most.
  EXPECT_EQ(Widen(FreeFirst(9)), FreeFirst(10));
  EXPECT_EQ(Widen(FreeFirst(11)), FreeFirst(12));

  // A corrected set that fails too: the retraction keeps the quarter the
  // correction allowed rather than half the depth that overshot.
  TearDown();
  SetUp();
  for (int count : {5, 6, 8, 11}) Widen(FreeFirst(count));
  ASSERT_EQ(front_.depth, 4);
  EXPECT_EQ(OvershootAllBut(13), 3);
  CrashFront_Retract(&front_, status());
  EXPECT_EQ(Widen(FreeFirst(12)), FreeFirst(13));  // depth 1 again
  EXPECT_EQ(Widen(FreeFirst(14)), FreeFirst(15));  // and no more
}

// ---------------------------------------------------------------------------
// The cascade of freed variables, on the linear model F(z) = J z + q of the
// chain (a Z-matrix, and an M-matrix), z >= 0: a load pulls the first
// kLoaded nodes up and a small one the rest of the chain down. The
// membrane leaves the obstacle at node 19; from memberships that hold it
// from node k + 1 on (k from 4 to 18), the rule at their Newton point
// frees node k + 1 alone, one node a step.

constexpr int kLoaded = 4;

std::vector<double> Load() {
  std::vector<double> q(kN);
  for (int i = 0; i < kN; ++i) q[i] = i < kLoaded ? -1.0 : 0.05;
  return q;
}

// (J z)_i of the chain.
double ChainProduct(const std::vector<double>& z, int i) {
  return 2.0 * z[i] - (i > 0 ? z[i - 1] : 0.0) - (i + 1 < kN ? z[i + 1] : 0.0);
}

// The solution of the model's LCP by projected Gauss-Seidel run to
// convergence: z_i = max(0, z_i - F_i(z) / 2).
std::vector<double> ModelSolution() {
  const std::vector<double> q = Load();
  std::vector<double> z(kN, 0.0);
  for (int sweep = 0; sweep < 200000; ++sweep) {
    for (int i = 0; i < kN; ++i) z[i] = std::max(0.0, z[i] - (ChainProduct(z, i) + q[i]) / 2.0);
  }
  return z;
}

// The Newton point of memberships with the first `free` nodes free and the
// rest held at 0: J_II t_I = -q_I by elimination on the tridiagonal block,
// t_A = 0. Returns t; predicted := the model's F there on the held rows, 0
// on the free ones.
std::vector<double> NewtonPoint(int free, std::vector<double>* predicted) {
  const std::vector<double> q = Load();
  std::vector<double> t(kN, 0.0), diagonal(free, 2.0), rhs(free);
  for (int i = 0; i < free; ++i) rhs[i] = -q[i];
  for (int i = 1; i < free; ++i) {
    const double factor = -1.0 / diagonal[i - 1];
    diagonal[i] += factor;
    rhs[i] -= factor * rhs[i - 1];
  }
  for (int i = free - 1; i >= 0; --i) {
    t[i] = (rhs[i] + (i + 1 < free ? t[i + 1] : 0.0)) / diagonal[i];
  }
  predicted->assign(kN, 0.0);
  for (int i = free; i < kN; ++i) (*predicted)[i] = ChainProduct(t, i) + q[i];
  return t;
}

class CrashCascadeTest : public CrashFrontTest {
 protected:
  // status: the first `free` nodes free; next: the rule's memberships at
  // their Newton point (a held node whose predicted F is negative is
  // freed), or rule. Runs the cascade and returns next as letters. upper:
  // the mirrored problem (-z held at its upper bound 0 by -F).
  std::string Cascade(int free, const std::string* rule = nullptr, bool upper = false) {
    std::vector<double> predicted;
    NewtonPoint(free, &predicted);
    std::string letters = FreeFirst(free);
    for (int i = free; i < kN; ++i) {
      if (predicted[i] < 0.0) letters[i] = 'F';
    }
    if (rule != nullptr) letters = *rule;
    const int held = upper ? BASIS_UPPER : BASIS_LOWER;
    const std::string before = FreeFirst(free);
    for (int i = 0; i < kN; ++i) {
      IDenseVector_SetValue(vectors_[0], i + 1, before[i] == 'F' ? BASIS_BASIC : held);
      IDenseVector_SetValue(status(), i + 1, letters[i] == 'F' ? BASIS_BASIC : held);
      if (upper) predicted[i] = -predicted[i];
    }
    DenseVector* diagonals = DenseVector_Create(kN);
    DenseVector_SetLength(diagonals, kN);
    freed_ = CrashFront_Cascade(J_, vectors_[0], status(), predicted.data(), vectors_[1],
                                vectors_[2], diagonals);
    DenseVector_Destroy(diagonals);
    return Letters();
  }
  int freed_ = 0;
};

// From a point below the model's solution (held too wide), the cascade
// frees nodes the model's solution frees, and no other, almost to its
// front; the same for the problem mirrored onto upper bounds.
TEST_F(CrashCascadeTest, FreesOnlyNodesFreeAtTheModelsSolutionAndReachesItsFront) {
  const std::vector<double> solution = ModelSolution();
  int free_at_solution = 0;
  while (free_at_solution < kN && solution[free_at_solution] > 0.0) ++free_at_solution;
  ASSERT_EQ(free_at_solution, 19);
  for (int i = free_at_solution; i < kN; ++i) ASSERT_EQ(solution[i], 0.0);

  for (int free : {4, 8, 12, 16}) {
    // The rule alone frees the one held node next to the free ones.
    std::vector<double> predicted;
    NewtonPoint(free, &predicted);
    ASSERT_LT(predicted[free], 0.0) << free;
    ASSERT_GT(predicted[free + 1], 0.0) << free;

    for (const bool upper : {false, true}) {
      const std::string next = Cascade(free, nullptr, upper);
      const int reached = static_cast<int>(next.find('L'));
      EXPECT_EQ(next, FreeFirst(reached)) << free << " upper " << upper;
      EXPECT_EQ(freed_, reached - free - 1) << free << " upper " << upper;
      // Sound (no node held at the solution is freed), and within two nodes
      // of the front that the rule would take 19 - k steps to reach (the
      // cascade's work is bounded, 16 moves per node of the chain).
      EXPECT_LE(reached, free_at_solution) << free << " upper " << upper;
      EXPECT_GE(reached, free_at_solution - 2) << free << " upper " << upper;
    }
  }
}

TEST_F(CrashCascadeTest, KeepsTheRulesHoldsAndFreesNothingWithoutAFreedNode) {
  std::string rule = FreeFirst(6);
  EXPECT_EQ(Cascade(6, &rule), FreeFirst(6));
  EXPECT_EQ(freed_, 0);

  // The rule held free node 4 (its Newton point left its bound) and freed
  // node 7: node 4 stays held, and the cascade still runs from node 7.
  rule = "FFFLFFF" + std::string(kN - 7, 'L');
  const std::string next = Cascade(6, &rule);
  EXPECT_EQ(next.substr(0, 7), "FFFLFFF");
  EXPECT_GT(next.find('L', 4), 7u);
}

TEST(CrashFrontZMatrixTest, TellsAZMatrixFromOtherMatrices) {
  struct Case {
    const char* label;
    std::vector<sparse_test::Entry> entries;  // 1-based, 3 x 3
    bool z_matrix;
  };
  const Case cases[] = {
      {"second differences",
       {{1, 1, 2}, {2, 1, -1}, {1, 2, -1}, {2, 2, 2}, {3, 2, -1}, {2, 3, -1}, {3, 3, 2}},
       true},
      {"diagonal only", {{1, 1, 1}, {2, 2, 3}, {3, 3, 0.5}}, true},
      {"a positive entry off the diagonal", {{1, 1, 2}, {3, 1, 0.1}, {2, 2, 2}, {3, 3, 2}}, false},
      {"a zero diagonal entry", {{1, 1, 2}, {2, 2, 0}, {3, 3, 2}}, false},
      {"a missing diagonal entry", {{1, 1, 2}, {3, 2, -1}, {3, 3, 2}}, false},
      {"a negative diagonal entry", {{1, 1, 2}, {2, 2, -1}, {3, 3, 2}}, false},
  };
  for (const Case& c : cases) {
    SparseMatrix* J = sparse_test::Build(3, 3, c.entries, sparse_test::Layout::kPacked);
    EXPECT_EQ(CrashFront_ZMatrix(J, 3), c.z_matrix) << c.label;
    SparseMatrix_Destroy(J);
  }
}

}  // namespace
