// IDenseVector: the integer twin, its division and remainder family, and
// its behaviour at the ends of the 32-bit range.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "VectorFixtures.hpp"
#include "core/IDenseVector.hpp"
#include "support/TestSupport.hpp"

namespace {

// Exercises the integer dense vector through its C-style API: creation, reference counting and
// destruction, single-element updates, clones, fills and appends, whole-vector arithmetic,
// reductions, extremes and display. Vectors are built with the IVec helper, which is passed
// wherever an IDenseVector pointer is expected and reports its contents through values(). Most
// elementwise and scalar operations go through one table runner that checks each case twice: once
// into a separate result and once in place. Division by zero and 32-bit overflow are expected as
// solver errors whose message names the operation, and the element updates that fail leave their
// vector unchanged.
const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Adds nothing to LibraryTest; every test below runs with that fixture's setup and teardown.
class IDenseVectorTest : public LibraryTest {};

using Ints = std::vector<std::int32_t>;

// A create request for 0 elements still yields capacity 1, so data[0] can be written even though
// the length is 0.
TEST_F(IDenseVectorTest, LifecycleAndAccess) {
  CountingMemory memory;
  IDenseVector* v = IDenseVector_Create(0);
  EXPECT_EQ(IDenseVector_Capacity(v), 1);
  EXPECT_EQ(IDenseVector_Length(v), 0);
  IDenseVector_Array(v)[0] = 42;
  EXPECT_EQ(IDenseVector_Value(v, 1), 42);  // element 1 is data[0]
  // Size grows the capacity to 5 but leaves the length at 0.
  IDenseVector_Size(v, 5);
  EXPECT_EQ(IDenseVector_Capacity(v), 5);
  EXPECT_EQ(IDenseVector_Length(v), 0);
  // Reference adds a second holder, so the first Destroy below only lowers the count.
  IDenseVector_Reference(v);
  EXPECT_EQ(v->refcount, 2);
  // Each Destroy returns the references left; at 0 the vector is freed, which memory.live()
  // confirms.
  EXPECT_EQ(IDenseVector_Destroy(v), 1);
  EXPECT_EQ(IDenseVector_Destroy(v), 0);
  EXPECT_EQ(memory.live(), 0);
}

// Indices are 1-based. Trace: {10, -7, 7, 5} becomes 3 at element 1, then 4, then 3 after AddValue
// and SubValue, then -6. Element 4 goes 5, 4, 14. Element 2 becomes -7 / 2 = -3 and element 3
// becomes 7 % -4 = 3.
TEST_F(IDenseVectorTest, ElementUpdates) {
  IVec v({10, -7, 7, 5});
  IDenseVector_SetValue(v, 1, 3);
  IDenseVector_IncrementValue(v, 1);
  IDenseVector_DecrementValue(v, 4);
  IDenseVector_AddValue(v, 4, 10);
  IDenseVector_SubValue(v, 1, 1);
  IDenseVector_MulValue(v, 1, -2);
  IDenseVector_DivValue(v, 2, 2);   // truncates toward zero
  IDenseVector_ModValue(v, 3, -4);  // sign of the dividend
  EXPECT_EQ(v.values(), (Ints{-6, -3, 3, 14}));
}

// Read as one target slot per source element, map {2, 0, 1} sends 5 to slot 2, drops 6 and sends 7
// to slot 1. This gives {7, 5}, and the old length 4 of dst does not survive.
TEST_F(IDenseVectorTest, CloneFollowsTheDoubleTwin) {
  IVec src({5, 6, 7});
  IVec map({2, 0, 1});
  IVec dst({9, 9, 9, 9});
  IDenseVector_Clone(dst, src, map);
  EXPECT_EQ(dst.values(), (Ints{7, 5}));
  // A null map copies every element in order.
  IDenseVector_Clone(dst, src, nullptr);
  EXPECT_EQ(dst.values(), (Ints{5, 6, 7}));
  // The expected text starts at the closing parenthesis; the next check finds the IDenseVector(
  // prefix in the status output.
  EXPECT_SOLVER_ERROR(IDenseVector_Clone(src, src, map),
                      "): Clone: cannot partial clone in place\n");
  EXPECT_NE(output()->status().find("IDenseVector("), std::string::npos);
  // The kept entries of a clone map.
  EXPECT_EQ(IDenseVector_CountGT(map, 0), 2);
}

// Lengths add up to 2 + 3 + 1 + 1 + 1 + 1 = 9, and appending v to itself doubles that to 18.
TEST_F(IDenseVectorTest, FillsAppendsAndCounts) {
  IVec v({1, 2}, 20);
  IDenseVector_AppendRamp(v, 3, 10, -5);
  IDenseVector_AppendFill(v, 1, 4);
  IDenseVector_AppendOne(v, 1);
  IDenseVector_AppendMinusOne(v, 1);
  IDenseVector_AppendZero(v, 1);
  IDenseVector_AppendVector(v, v);
  EXPECT_EQ(v.values().size(), 18u);
  // Ramp replaces the whole content with n values from start in steps of the last argument; a step
  // of 0 repeats the start.
  IDenseVector_Ramp(v, 4, 3, 0);
  EXPECT_EQ(v.values(), (Ints{3, 3, 3, 3}));
  IDenseVector_Ramp(v, 3, -1, 2);
  IDenseVector_Push(v, -1);
  EXPECT_EQ(v.values(), (Ints{-1, 1, 3, -1}));
  // Replace returns how many elements matched, turning {-1, 1, 3, -1} into {0, 1, 3, 0}. The
  // counts below are taken on that vector, for example LT 3 counts 0, 1 and 0.
  EXPECT_EQ(IDenseVector_Replace(v, -1, 0), 2);
  EXPECT_EQ(IDenseVector_CountEQ(v, 0), 2);
  EXPECT_EQ(IDenseVector_CountNE(v, 0), 2);
  EXPECT_EQ(IDenseVector_CountLT(v, 3), 3);
  EXPECT_EQ(IDenseVector_CountLE(v, 3), 4);
  EXPECT_EQ(IDenseVector_CountGE(v, 1), 2);
  // Each Fill sets the length to its count, down to an empty vector for 0.
  IDenseVector_FillMinusOne(v, 2);
  EXPECT_EQ(v.values(), (Ints{-1, -1}));
  IDenseVector_FillOne(v, 1);
  EXPECT_EQ(v.values(), (Ints{1}));
  IDenseVector_FillZero(v, 0);
  EXPECT_EQ(v.values(), Ints{});
}

TEST_F(IDenseVectorTest, RampStopsAtTheLastWrittenElement) {
  IVec v({});
  // The value after the last element would leave the range but is never
  // stored.
  IDenseVector_Ramp(v, 2, kMax - 1, 1);
  EXPECT_EQ(v.values(), (Ints{kMax - 1, kMax}));
  // Three steps from kMax - 1 would store kMax + 1, so the whole call fails.
  EXPECT_SOLVER_ERROR(IDenseVector_Ramp(v, 3, kMax - 1, 1), "Ramp: integer overflow");
}

// --- Operations: one table for the integer results ---------------------------------------

struct OpCase {
  const char* name;
  // One signature serves both forms; the scalar cases bind their scalar into the closure and
  // ignore y.
  std::function<void(IDenseVector* z, const IDenseVector* x, const IDenseVector* y)> op;
  Ints x, y, expected;
};

// z starts as four 99s, so every expected vector must replace both length and content. Each case
// is then repeated with x as its own result.
void RunCases(const std::vector<OpCase>& cases) {
  for (const auto& c : cases) {
    IVec x(c.x), y(c.y);
    IVec z({99, 99, 99, 99});
    c.op(z, x, y);
    EXPECT_EQ(z.values(), c.expected) << c.name;
    c.op(x, x, y);  // the result may be the leading operand
    EXPECT_EQ(x.values(), c.expected) << c.name << " in place";
  }
}

TEST_F(IDenseVectorTest, OperationsWithAScalar) {
  // with passes the scalar after x, as in AddScalar (z, x, a).
  auto with = [](auto f, std::int32_t a) {
    return [f, a](IDenseVector* z, const IDenseVector* x, const IDenseVector*) { f(z, x, a); };
  };
  // scalar_first passes the scalar before x, so ScalarDiv computes a / x[i].
  auto scalar_first = [](auto f, std::int32_t a) {
    return [f, a](IDenseVector* z, const IDenseVector* x, const IDenseVector*) { f(z, a, x); };
  };
  // Division truncates toward zero and a remainder takes the sign of the dividend, e.g. 7 % -4
  // gives 3 in ScalarMod. A scalar of 0 in ScalarDiv and ScalarMod yields zeros even where x holds
  // 0, unlike the zero-divisor errors later.
  RunCases({
      {"AddScalar", with(IDenseVector_AddScalar, 3), {1, -2}, {}, {4, 1}},
      {"AddScalar 0", with(IDenseVector_AddScalar, 0), {1, -2}, {}, {1, -2}},
      {"SubScalar", with(IDenseVector_SubScalar, 3), {1, -2}, {}, {-2, -5}},
      // 0 - a is formed in 64 bits: -1 - (-2^31) = 2^31 - 1 fits.
      {"SubScalar most negative", with(IDenseVector_SubScalar, kMin), {-1}, {}, {kMax}},
      {"Scale", with(IDenseVector_Scale, 3), {2, -3}, {}, {6, -9}},
      {"Scale -1", with(IDenseVector_Scale, -1), {2, -3}, {}, {-2, 3}},
      {"Scale 0", with(IDenseVector_Scale, 0), {2, -3}, {}, {0, 0}},
      {"Scale 1", with(IDenseVector_Scale, 1), {2, kMin}, {}, {2, kMin}},
      {"DivScalar truncates", with(IDenseVector_DivScalar, 2), {7, -7}, {}, {3, -3}},
      {"DivScalar by negative", with(IDenseVector_DivScalar, -2), {7, -7}, {}, {-3, 3}},
      {"DivScalar 1", with(IDenseVector_DivScalar, 1), {kMin}, {}, {kMin}},
      {"DivScalar -1", with(IDenseVector_DivScalar, -1), {7, 0}, {}, {-7, 0}},
      {"ModScalar", with(IDenseVector_ModScalar, 3), {7, -7}, {}, {1, -1}},
      {"ModScalar by negative", with(IDenseVector_ModScalar, -3), {7, -7}, {}, {1, -1}},
      {"ModScalar 1", with(IDenseVector_ModScalar, 1), {7, -7}, {}, {0, 0}},
      {"ModScalar -1 of the most negative", with(IDenseVector_ModScalar, -1), {kMin}, {}, {0}},
      {"MinScalar", with(IDenseVector_MinScalar, 2), {1, 3}, {}, {1, 2}},
      {"MaxScalar", with(IDenseVector_MaxScalar, 2), {1, 3}, {}, {2, 3}},
      {"ScalarDiv", scalar_first(IDenseVector_ScalarDiv, 7), {2, -3}, {}, {3, -2}},
      {"ScalarDiv 0", scalar_first(IDenseVector_ScalarDiv, 0), {0, 5}, {}, {0, 0}},
      {"ScalarMod", scalar_first(IDenseVector_ScalarMod, 7), {3, -4}, {}, {1, 3}},
      {"ScalarMod 0", scalar_first(IDenseVector_ScalarMod, 0), {0, 5}, {}, {0, 0}},
      {"empty", with(IDenseVector_Scale, 5), {}, {}, {}},
  });
}

TEST_F(IDenseVectorTest, ElementwiseOperations) {
  // scaled appends the scalar after y, as in AddScaled (z, x, y, a), which gives x + a y.
  auto scaled = [](auto f, std::int32_t a) {
    return [f, a](IDenseVector* z, const IDenseVector* x, const IDenseVector* y) { f(z, x, y, a); };
  };
  // combine pairs a with x and b with y: z = a x + b y.
  auto combine = [](std::int32_t a, std::int32_t b) {
    return [a, b](IDenseVector* z, const IDenseVector* x, const IDenseVector* y) {
      IDenseVector_Combine(z, x, a, y, b);
    };
  };
  // AddScaled 0 ignores y even at kMax and kMin, and Combine b 0 ignores y at kMax. In Combine b
  // 1, the three-element x and one-element y yield the single element 2*1 + 5 = 7.
  RunCases({
      {"Add", IDenseVector_Add, {1, 2}, {3, -5}, {4, -3}},
      {"Sub", IDenseVector_Sub, {1, 2}, {3, -5}, {-2, 7}},
      {"Mul", IDenseVector_Mul, {4, -2}, {3, -5}, {12, 10}},
      {"Div", IDenseVector_Div, {7, -7, 7}, {2, 2, -2}, {3, -3, -3}},
      {"Mod", IDenseVector_Mod, {7, -7}, {3, 3}, {1, -1}},
      {"length from x", IDenseVector_Add, {1}, {1, 1, 1}, {2}},
      {"AddScaled", scaled(IDenseVector_AddScaled, 2), {1, 1}, {3, -1}, {7, -1}},
      {"AddScaled 0", scaled(IDenseVector_AddScaled, 0), {1, 1}, {kMax, kMin}, {1, 1}},
      {"SubScaled", scaled(IDenseVector_SubScaled, 2), {1}, {3}, {-5}},
      {"Combine", combine(2, 3), {1, 2}, {1, -1}, {5, 1}},
      // a = 0 is Scale (z, y, b): the count comes from y.
      {"Combine a 0", combine(0, 2), {1}, {1, 2, 3}, {2, 4, 6}},
      {"Combine b 0", combine(3, 0), {1, 2}, {kMax, kMax}, {3, 6}},
      {"Combine a 1", combine(1, 4), {1, 2}, {2, 2}, {9, 10}},
      {"Combine b 1", combine(2, 1), {1, 1, 1}, {5}, {7}},
  });
}

TEST_F(IDenseVectorTest, ThreeOperandFormsUseTheRemainderOfTheSecondOperand) {
  using Op = void (*)(IDenseVector*, const IDenseVector*, const IDenseVector*, const IDenseVector*);
  IVec x({10, 10}), y({7, -7}), w({3, 3});
  struct Case {
    const char* name;
    Op op;
    Ints expected;
  };
  // Trace with x = 10, y = {7, -7} and w = 3: AddMul gives 10 + 21 and 10 - 21; AddDiv gives 10 +
  // 2 and 10 - 2; AddMod gives 10 + 1 and 10 - 1. The Sub forms subtract the same terms.
  const Case cases[] = {
      {"AddMul", IDenseVector_AddMul, {31, -11}}, {"AddDiv", IDenseVector_AddDiv, {12, 8}},
      {"AddMod", IDenseVector_AddMod, {11, 9}},   {"SubMul", IDenseVector_SubMul, {-11, 31}},
      {"SubDiv", IDenseVector_SubDiv, {8, 12}},   {"SubMod", IDenseVector_SubMod, {9, 11}},
  };
  for (const auto& c : cases) {
    IVec z({});
    c.op(z, x, y, w);
    EXPECT_EQ(z.values(), c.expected) << c.name;
  }
}

// The second elements sum to kMax + 1 - 1 + 0 + 0 - kMax, so only the full sum has to fit in 32
// bits.
TEST_F(IDenseVectorTest, SumsOfSeveralVectors) {
  IVec a({1, kMax}), b({2, 1}), c({3, -1}), d({4, 0}), e({5, 0}), f({6, -kMax});
  IVec z({});
  IDenseVector_Add3(z, a, b, c);
  EXPECT_EQ(z.values(), (Ints{6, kMax}));  // kMax + 1 - 1: the partial sum may leave the range
  IDenseVector_Add4(z, a, b, c, d);
  EXPECT_EQ(z.values(), (Ints{10, kMax}));
  IDenseVector_Add5(z, a, b, c, d, e);
  EXPECT_EQ(z.values(), (Ints{15, kMax}));
  // The result is a later operand of the list.
  IDenseVector_AddList(c.get(), a.get(), b.get(), c.get(), d.get(), e.get(), f.get(), nullptr);
  // 1 + 2 + ... + 6 = 21. The null pointer ends the list, and c's original {3, -1} is still read
  // although c is the result.
  EXPECT_EQ(c.values(), (Ints{21, 0}));
}

TEST_F(IDenseVectorTest, MidWithCrossedBounds) {
  struct Case {
    std::int32_t l, x, u, expected;
  };
  // Each expected value is the middle of the three numbers, so crossed bounds such as l = 5, u = 1
  // still give 5, 1 or 3.
  const Case cases[] = {{5, 9, 1, 5}, {5, 0, 1, 1}, {5, 3, 1, 3}, {0, -4, 8, 0}, {0, 9, 8, 8}};
  for (const auto& c : cases) {
    IVec l({c.l}), x({c.x}), u({c.u}), z({});
    IDenseVector_Mid(z, x, l, u);
    EXPECT_EQ(z.values(), (Ints{c.expected})) << c.l << " " << c.x << " " << c.u;
  }
}

TEST_F(IDenseVectorTest, Comparisons) {
  IVec x({1, 2}), y({1, 3}), empty({});
  // Because the first elements are equal, Less and Greater fail while LessEqual and GreaterEqual
  // hold.
  EXPECT_EQ(IDenseVector_Equal(x, y), 0);
  EXPECT_EQ(IDenseVector_NotEqual(x, y), 1);
  EXPECT_EQ(IDenseVector_Less(x, y), 0);
  EXPECT_EQ(IDenseVector_LessEqual(x, y), 1);
  EXPECT_EQ(IDenseVector_Greater(y, x), 0);
  EXPECT_EQ(IDenseVector_GreaterEqual(y, x), 1);
  // Two empty vectors compare as not less but less-or-equal.
  EXPECT_EQ(IDenseVector_Less(empty, empty), 0);
  EXPECT_EQ(IDenseVector_LessEqual(empty, empty), 1);
  EXPECT_EQ(IDenseVector_Equal(x, x), 1);
  EXPECT_EQ(IDenseVector_Greater(x, x), 0);
}

TEST_F(IDenseVectorTest, ReductionsAreExactBeyondTheIntegerRange) {
  IVec big({50000, kMin});
  // Terms formed in 32 bits would overflow: 50000^2 and abs(-2^31).
  EXPECT_EQ(IDenseVector_SumSquares(big), 2500000000.0 + 4611686018427387904.0);
  EXPECT_EQ(IDenseVector_SumAbs(big), 50000.0 + 2147483648.0);
  EXPECT_EQ(IDenseVector_OneNorm(big), 50000.0 + 2147483648.0);
  EXPECT_EQ(IDenseVector_Sum(big), 50000.0 - 2147483648.0);
  EXPECT_EQ(IDenseVector_InfNorm(big), 2147483648.0);
  IVec three_four({3, -4});
  EXPECT_EQ(IDenseVector_TwoNorm(three_four), 5.0);
  // SumPrefix adds the first n elements; n = 0 gives 0.
  EXPECT_EQ(IDenseVector_SumPrefix(three_four, 1), 3.0);
  EXPECT_EQ(IDenseVector_SumPrefix(three_four, 0), 0.0);

  IVec x({65536, kMax}), y({65536, kMin});
  // 65536 * 65536 = 2^32 and kMax * kMin are both beyond 32 bits.
  EXPECT_EQ(IDenseVector_Dot(x, y), 4294967296.0 + -4611686016279904256.0);
  IVec p({kMax}), q({kMin});
  // kMax - kMin = 2^32 - 1 is only representable once widened.
  EXPECT_EQ(IDenseVector_Distance(p, q), 4294967295.0);
  // (a y + b z) x = (2^62 + 2^62) * 2 = 2^64.
  IVec two({2}), m({kMin});
  EXPECT_EQ(IDenseVector_DotCombine(two, m, kMin, m, kMin), 18446744073709551616.0);
  // A zero coefficient drops its operand: only 3 * kMax * 2 remains.
  EXPECT_EQ(IDenseVector_DotCombine(two, m, 0, p, 3), 3.0 * 2 * kMax);
  EXPECT_EQ(IDenseVector_DotCombine(two, p, 3, m, 0), 3.0 * 2 * kMax);
  EXPECT_EQ(IDenseVector_DotCombine(two, p, 0, m, 0), 0.0);

  IVec s({kMax, 1}), t({kMax, 1});
  // Over the first two elements, the largest s[i] + t[i] is kMax + kMax, which is returned in 64
  // bits; the smallest is 1 + 1.
  EXPECT_EQ(IDenseVector_MaxSumPrefix(s, t, 2), 2 * std::int64_t{kMax});
  EXPECT_EQ(IDenseVector_MinSumPrefix(s, t, 2), 2);
  EXPECT_EQ(IDenseVector_MinSumPrefix(s, t, 0), 0);
}

TEST_F(IDenseVectorTest, Extremes) {
  using Extreme = void (*)(std::int32_t&, std::int32_t&, const IDenseVector*);
  struct Case {
    const char* name;
    Extreme f;
    Ints x;
    std::int32_t value, index;
  };
  // Ties keep the first index, indices are 1-based, and MaxAbsIndex reports the absolute value.
  // For an empty vector both outputs are 0; for an all-zero vector MinAbsNonzero gives 0 at index
  // 1.
  const Case cases[] = {
      {"MinIndex", IDenseVector_MinIndex, {3, 1, 1}, 1, 2},
      {"MinIndex empty", IDenseVector_MinIndex, {}, 0, 0},
      {"MaxIndex", IDenseVector_MaxIndex, {3, 8, 8}, 8, 2},
      {"MaxAbsIndex", IDenseVector_MaxAbsIndex, {-4, 4, 1}, 4, 1},
      {"MaxAbsIndex empty", IDenseVector_MaxAbsIndex, {}, 0, 0},
      {"MinAbsNonzero", IDenseVector_MinAbsNonzeroIndex, {0, -4, 2, 2}, 2, 3},
      {"MinAbsNonzero all zero", IDenseVector_MinAbsNonzeroIndex, {0, 0}, 0, 1},
      {"MinAbsNonzero empty", IDenseVector_MinAbsNonzeroIndex, {}, 0, 0},
  };
  for (const auto& c : cases) {
    IVec x(c.x);
    // Starting at -99 shows that both outputs are written in every case, including the empty ones.
    std::int32_t value = -99, index = -99;
    c.f(value, index, x);
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
  IVec v({4, -1, 6});
  // Prefix forms look at the first n elements only; n = 0 gives 0.
  EXPECT_EQ(IDenseVector_MinPrefix(v, 2), -1);
  EXPECT_EQ(IDenseVector_MaxPrefix(v, 2), 4);
  EXPECT_EQ(IDenseVector_MaxPrefix(v, 0), 0);
}

// --- Faults that a 32-bit computation cannot express ------------------------------------------

TEST_F(IDenseVectorTest, ZeroDivisorsAndOverflowAreSolverErrors) {
  struct Case {
    const char* name;
    std::function<void()> op;
    const char* message;
  };
  // x's second element kMin drives the overflow cases: kMin - 1, kMin / -1, -kMin, kMin * 7 and
  // abs(kMin) all exceed 32 bits. top supplies kMax + 1 and kMax * kMax.
  IVec x({7, kMin}), low({kMin}), zero({0, 0}), one({1, 1}), minus_one({-1, -1}), top({kMax}),
      z({});
  const Case cases[] = {
      {"DivScalar 0", [&] { IDenseVector_DivScalar(z, x, 0); }, "DivScalar: division by zero"},
      {"ModScalar 0", [&] { IDenseVector_ModScalar(z, x, 0); }, "ModScalar: division by zero"},
      {"ScalarDiv by element 0", [&] { IDenseVector_ScalarDiv(z, 3, zero); },
       "ScalarDiv: division by zero"},
      {"ScalarMod by element 0", [&] { IDenseVector_ScalarMod(z, 3, zero); },
       "ScalarMod: division by zero"},
      {"Div by 0", [&] { IDenseVector_Div(z, x, zero); }, "Div: division by zero"},
      {"Mod by 0", [&] { IDenseVector_Mod(z, x, zero); }, "Mod: division by zero"},
      {"AddDiv by 0", [&] { IDenseVector_AddDiv(z, x, one, zero); }, "AddDiv: division by zero"},
      {"AddMod by 0", [&] { IDenseVector_AddMod(z, x, one, zero); }, "AddMod: division by zero"},
      {"SubDiv by 0", [&] { IDenseVector_SubDiv(z, x, one, zero); }, "SubDiv: division by zero"},
      {"SubMod by 0", [&] { IDenseVector_SubMod(z, x, one, zero); }, "SubMod: division by zero"},
      {"DivValue 0", [&] { IDenseVector_DivValue(x, 1, 0); }, "DivValue: division by zero"},
      {"ModValue 0", [&] { IDenseVector_ModValue(x, 1, 0); }, "ModValue: division by zero"},
      {"most negative / -1", [&] { IDenseVector_Div(z, x, minus_one); }, "Div: integer overflow"},
      {"DivValue most negative / -1", [&] { IDenseVector_DivValue(x, 2, -1); },
       "DivValue: integer overflow"},
      {"DivScalar most negative / -1", [&] { IDenseVector_DivScalar(z, x, -1); },
       "DivScalar: integer overflow"},
      {"Negate most negative", [&] { IDenseVector_Negate(low); }, "Negate: integer overflow"},
      {"Scale -1 of most negative", [&] { IDenseVector_Scale(z, x, -1); },
       "Scale: integer overflow"},
      {"Add", [&] { IDenseVector_Add(z, top, one); }, "Add: integer overflow"},
      {"Sub", [&] { IDenseVector_Sub(z, x, one); }, "Sub: integer overflow"},
      {"Mul", [&] { IDenseVector_Mul(z, top, top); }, "Mul: integer overflow"},
      {"AddScalar", [&] { IDenseVector_AddScalar(z, top, 1); }, "AddScalar: integer overflow"},
      {"SubScalar of the most negative", [&] { IDenseVector_SubScalar(z, zero, kMin); },
       "SubScalar: integer overflow"},
      {"Combine", [&] { IDenseVector_Combine(z, x, kMin, x, kMin); }, "Combine: integer overflow"},
      {"IncrementValue", [&] { IDenseVector_IncrementValue(top, 1); },
       "IncrementValue: integer overflow"},
      {"DecrementValue", [&] { IDenseVector_DecrementValue(x, 2); },
       "DecrementValue: integer overflow"},
      {"MaxAbsIndex of the most negative",
       [&] {
         std::int32_t value, index;
         IDenseVector_MaxAbsIndex(value, index, x);
       },
       "MaxAbsIndex: integer overflow"},
  };
  // Each message must match exactly with a trailing newline. Clearing afterwards lets the next
  // case find its own IDenseVector( prefix.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_SOLVER_ERROR(c.op(), std::string(c.message) + "\n");
    EXPECT_NE(output()->status().find("IDenseVector("), std::string::npos);
    output()->Clear();
  }
  // The element updates that failed changed nothing.
  EXPECT_EQ(x.values(), (Ints{7, kMin}));
  EXPECT_EQ(top.values(), Ints{kMax});
}

TEST_F(IDenseVectorTest, DivisionOfAnEmptyVectorDividesNothing) {
  IVec empty({}), z({1});
  // With no elements there is nothing to divide, so a zero scalar raises no error and z just takes
  // length 0.
  IDenseVector_DivScalar(z, empty, 0);
  EXPECT_EQ(IDenseVector_Length(z), 0);
}

// --- Display -------------------------------------------------------------------------------------

TEST_F(IDenseVectorTest, DisplayFormats) {
  // Each line holds the 1-based index and the value.
  IVec v({0, 7, -123456});
  IDenseVector_Display(v, OUTPUT_LOG);
  EXPECT_EQ(output()->log(), "    1       0\n    2       7\n    3   -123456\n");
  output()->Clear();
  // DisplaySparse skips elements equal to 0.
  IDenseVector_DisplaySparse(v, OUTPUT_STATUS);
  EXPECT_EQ(output()->status(), "    2       7\n    3   -123456\n");
  output()->Clear();
  IVec one_line({0, 7, 0});
  IDenseVector_DisplaySparse(one_line, OUTPUT_LOG);
  EXPECT_EQ(output()->log(), "    2       7\n");
  output()->Clear();
  // The caller's format gets index and value for every element, zeros included, and no newline is
  // added.
  IDenseVector_DisplayFormat(one_line, "%d=%d;", OUTPUT_LISTING);
  EXPECT_EQ(output()->listing(), "1=0;2=7;3=0;");
}

}  // namespace
