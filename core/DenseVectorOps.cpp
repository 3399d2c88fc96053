// DenseVector operations: fills, reductions, arithmetic, projections,
// comparisons, inner products and display.
#include <cmath>

#include "core/DenseVector.hpp"
#include "core/DenseVector_internal.hpp"

namespace vi = vector_internal;

namespace {

// Shared by Display and DisplaySparse so that dense and sparse listings line up: an int index 5
// wide, three spaces, then the double in scientific form with 19 digits after the point in a
// 20-wide field.
const char kLineFormat[] = "%5d   %20.19e\n";

// Writes n elements of a ramp from position first: start, start + step, ...,
// each the previous plus step; step 0 repeats start exactly (a -0.0 start
// stays -0.0).
void RampFrom(DenseVector* v, std::int32_t first, std::int32_t n, double start, double step) {
  // The step-0 case goes to FillFrom rather than through the loop, because the loop would compute
  // -0.0 + 0.0 = +0.0 and turn a -0.0 start into +0.0 from the second element on.
  if (step == 0.0) {
    vi::FillFrom(v, first, n, start);
    return;
  }
  // A running sum, so element k is start plus step added k-1 times, not start + (k-1) * step; with
  // start 0.0 and step 0.1 the fourth element is 0.30000000000000004. first is a 0-based offset
  // into data.
  double value = start;
  for (std::int32_t i = 0; i < n; ++i) {
    v->data[first + i] = value;
    value += step;
  }
}

// Left-to-right sum of the first terms vectors of list over n elements.
void AccumulateList(DenseVector* z, const DenseVector* const* list, std::int32_t terms,
                    std::int32_t n) {
  // The sum starts from list[0], not from 0.0, so a single -0.0 term stays -0.0; list[0] is read
  // unconditionally, so terms must be at least 1. All terms of element i are read before the
  // lambda returns, which is what lets z be one of the list.
  vi::Elementwise(z, n, [&](std::int32_t i) {
    double sum = list[0]->data[i];
    for (std::int32_t k = 1; k < terms; ++k) sum += list[k]->data[i];
    return sum;
  });
}

// True when element i of the projection keeps no step: x at its lower bound
// moving down, or at its upper bound moving up.
inline bool Blocked(double d, double x, double l, double u) {
  // The tests use >= rather than ==, so x beyond a bound also counts. Example: l = 0, x = 0, d =
  // -2 is blocked. Any NaN among d, x, l, u makes both tests false, so that element is not
  // blocked.
  return (l >= x && d <= 0.0) || (x >= u && d >= 0.0);
}

// Best x_i + y_i over i = 1..k by better (first wins); 0.0 when k < 1.
template <class Better>
double SumPrefixExtreme(const DenseVector* x, const DenseVector* y, std::int32_t k, Better better) {
  // Guard before data[0] is read. k is not compared with either length, so the first k elements of
  // both arrays are read. better is strict, so the first of equal sums is kept: x = (1, 2), y =
  // (3, 2) gives 4 from i = 1.
  if (k < 1) return 0.0;
  double best = x->data[0] + y->data[0];
  for (std::int32_t i = 1; i < k; ++i) {
    const double sum = x->data[i] + y->data[i];
    if (better(sum, best)) best = sum;
  }
  return best;
}

}  // namespace

// --- Display ------------------------------------------------------------------

void DenseVector_DisplayFormat(const DenseVector* v, const char* format, int mode) {
  vi::DisplayFormat(v, format, mode);
}

void DenseVector_Display(const DenseVector* v, int mode) {
  // Display and DisplaySparse pass the same kLineFormat, so a sparse listing shows the same
  // columns as a full one.
  vi::DisplayFormat(v, kLineFormat, mode);
}

void DenseVector_DisplaySparse(const DenseVector* v, int mode) {
  vi::DisplaySparse(v, kLineFormat, mode);
}

// --- Fills and appends ---------------------------------------------------------

void DenseVector_FillZero(DenseVector* v, std::int32_t n) { DenseVector_Fill(v, n, 0.0); }
void DenseVector_FillOne(DenseVector* v, std::int32_t n) { DenseVector_Fill(v, n, 1.0); }
void DenseVector_FillMinusOne(DenseVector* v, std::int32_t n) { DenseVector_Fill(v, n, -1.0); }

void DenseVector_Fill(DenseVector* v, std::int32_t n, double a) {
  // The length is set before writing, and a negative n gives length 0; the elements are written
  // from offset 0.
  v->length = n > 0 ? n : 0;
  vi::FillFrom(v, 0, n, a);
}

void DenseVector_Ramp(DenseVector* v, std::int32_t n, double start, double step) {
  v->length = n > 0 ? n : 0;
  // RampFrom is called only for n > 0, so nothing is written otherwise, not even through its
  // step-0 route.
  if (n > 0) RampFrom(v, 0, n, start, step);
}

void DenseVector_AppendZero(DenseVector* v, std::int32_t n) { DenseVector_AppendFill(v, n, 0.0); }
void DenseVector_AppendOne(DenseVector* v, std::int32_t n) { DenseVector_AppendFill(v, n, 1.0); }
void DenseVector_AppendMinusOne(DenseVector* v, std::int32_t n) {
  DenseVector_AppendFill(v, n, -1.0);
}

void DenseVector_AppendFill(DenseVector* v, std::int32_t n, double a) {
  // Without this return a negative n would shrink the length at the += below.
  if (n <= 0) return;
  // Offset v->length is 1-based element length + 1, right after the current elements. Nothing
  // grows, so the capacity must already hold length + n.
  vi::FillFrom(v, v->length, n, a);
  // Updated only after the write, because the fill used the old length as its offset.
  v->length += n;
}

void DenseVector_AppendRamp(DenseVector* v, std::int32_t n, double start, double step) {
  if (n <= 0) return;
  // Same order as AppendFill: write at the old length, then extend it.
  RampFrom(v, v->length, n, start, step);
  v->length += n;
}

void DenseVector_AppendVector(DenseVector* v, const DenseVector* w) { vi::AppendVector(v, w); }

// Writes data[length], then increments: with length 3 it writes data[3] and the length becomes 4.
// There is no capacity check, so the capacity must exceed the current length.
void DenseVector_Push(DenseVector* v, double a) { v->data[v->length++] = a; }

std::int32_t DenseVector_Replace(DenseVector* v, double a, double b) {
  return vi::Replace(v, a, b);
}

// --- Counts, sums and norms ------------------------------------------------------

std::int32_t DenseVector_CountEQ(const DenseVector* v, double a) {
  return vi::Count(v, [a](double x) { return x == a; });
}
std::int32_t DenseVector_CountNE(const DenseVector* v, double a) {
  // A NaN element counts here, since NaN != a is true; for a NaN a, CountEQ gives 0 and CountNE
  // gives the length.
  return vi::Count(v, [a](double x) { return x != a; });
}
std::int32_t DenseVector_CountLT(const DenseVector* v, double a) {
  return vi::Count(v, [a](double x) { return x < a; });
}
std::int32_t DenseVector_CountLE(const DenseVector* v, double a) {
  return vi::Count(v, [a](double x) { return x <= a; });
}
std::int32_t DenseVector_CountGT(const DenseVector* v, double a) {
  return vi::Count(v, [a](double x) { return x > a; });
}
std::int32_t DenseVector_CountGE(const DenseVector* v, double a) {
  return vi::Count(v, [a](double x) { return x >= a; });
}

// Goes through SumPrefix, so Sum and SumPrefix add in the same left-to-right order; length 0 gives
// 0.0.
double DenseVector_Sum(const DenseVector* v) { return DenseVector_SumPrefix(v, v->length); }

double DenseVector_SumAbs(const DenseVector* v) {
  double sum = 0.0;
  for (std::int32_t i = 0; i < v->length; ++i) sum += std::fabs(v->data[i]);
  return sum;
}

double DenseVector_SumSquares(const DenseVector* v) {
  double sum = 0.0;
  // The squares are not rescaled, so an element above about 1.34e154 squares to infinity and
  // TwoNorm then returns infinity.
  for (std::int32_t i = 0; i < v->length; ++i) sum += v->data[i] * v->data[i];
  return sum;
}

double DenseVector_OneNorm(const DenseVector* v) { return DenseVector_SumAbs(v); }

// An empty vector gives sqrt(0.0) = 0.0.
double DenseVector_TwoNorm(const DenseVector* v) { return std::sqrt(DenseVector_SumSquares(v)); }

double DenseVector_InfNorm(const DenseVector* v) {
  double value;
  std::int32_t index;
  // The index is discarded. An empty vector gives 0.0 because MaxAbsIndex starts value at 0.0.
  DenseVector_MaxAbsIndex(value, index, v);
  return value;
}

double DenseVector_MinPrefix(const DenseVector* v, std::int32_t k) {
  double value;
  std::int32_t index;
  // The data pointer and k are passed whatever the length is, so k may read past it. The strict
  // comparator keeps the first of equal values, and the index is discarded.
  vi::Extreme(value, index, v->data, k, [](double x, double best) { return x < best; });
  return value;
}

double DenseVector_MaxPrefix(const DenseVector* v, std::int32_t k) {
  double value;
  std::int32_t index;
  vi::Extreme(value, index, v->data, k, [](double x, double best) { return x > best; });
  return value;
}

double DenseVector_MinSumPrefix(const DenseVector* x, const DenseVector* y, std::int32_t k) {
  return SumPrefixExtreme(x, y, k, [](double sum, double best) { return sum < best; });
}

double DenseVector_MaxSumPrefix(const DenseVector* x, const DenseVector* y, std::int32_t k) {
  return SumPrefixExtreme(x, y, k, [](double sum, double best) { return sum > best; });
}

double DenseVector_SumPrefix(const DenseVector* v, std::int32_t k) {
  double sum = 0.0;
  // k is not checked against the length; for k <= 0 the loop does not run and 0.0 is returned.
  for (std::int32_t i = 0; i < k; ++i) sum += v->data[i];
  return sum;
}

// --- Extremes -------------------------------------------------------------------

void DenseVector_MinIndex(double& value, std::int32_t& index, const DenseVector* v) {
  vi::Extreme(value, index, v->data, v->length, [](double x, double best) { return x < best; });
}

void DenseVector_MaxIndex(double& value, std::int32_t& index, const DenseVector* v) {
  vi::Extreme(value, index, v->data, v->length, [](double x, double best) { return x > best; });
}

void DenseVector_MaxAbsIndex(double& value, std::int32_t& index, const DenseVector* v) {
  // These starting values are what an empty vector returns: 0.0 and index 0.
  value = 0.0;
  index = 0;
  for (std::int32_t i = 0; i < v->length; ++i) {
    const double magnitude = std::fabs(v->data[i]);
    // i == 0 forces element 1 in even when its magnitude is 0.0 (index 1, not 0) or NaN. A NaN
    // candidate is never replaced, since magnitude > NaN is false: (NaN, 5) gives NaN at index 1.
    if (i == 0 || magnitude > value) {
      value = magnitude;
      index = i + 1;
    }
  }
}

void DenseVector_MinAbsNonzeroIndex(double& value, std::int32_t& index, const DenseVector* v) {
  value = 0.0;
  // A non-empty vector reports index 1 even when no element qualifies; an empty one reports 0.
  index = v->length > 0 ? 1 : 0;
  bool found = false;
  for (std::int32_t i = 0; i < v->length; ++i) {
    const double magnitude = std::fabs(v->data[i]);
    // found lets the first qualifying element in whatever its size, since the 0.0 placeholder
    // would fail magnitude < value. Zeros and NaNs fail magnitude > 0.0 and are skipped. (0, -3,
    // 2, -2) gives 2 at index 3.
    if (magnitude > 0.0 && (!found || magnitude < value)) {
      value = magnitude;
      index = i + 1;
      found = true;
    }
  }
}

// --- In place ---------------------------------------------------------------------

void DenseVector_Negate(DenseVector* v) {
  // 0.0 - x makes every zero +0.0, where unary minus would turn +0.0 into -0.0.
  for (std::int32_t i = 0; i < v->length; ++i) v->data[i] = 0.0 - v->data[i];
}

void DenseVector_Invert(DenseVector* v) {
  // IEEE results: 1 / +0.0 is +inf and 1 / -0.0 is -inf.
  for (std::int32_t i = 0; i < v->length; ++i) v->data[i] = 1.0 / v->data[i];
}

// --- With a scalar ------------------------------------------------------------------

void DenseVector_AddScalar(DenseVector* z, const DenseVector* x, double a) {
  // -0.0 compares equal to 0.0 and also takes the copy, which keeps -0.0 elements as -0.0 where
  // -0.0 + 0.0 would give +0.0.
  if (a == 0.0) {
    DenseVector_Clone(z, x, nullptr);
    return;
  }
  const double* xs = x->data;
  // xs is taken before any write, and element i reads only xs[i], so z may be x.
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] + a; });
}

void DenseVector_SubScalar(DenseVector* z, const DenseVector* x, double a) {
  // a = 0.0 or -0.0 becomes +0.0 and reaches the copy path.
  DenseVector_AddScalar(z, x, 0.0 - a);
}

void DenseVector_Scale(DenseVector* z, const DenseVector* x, double a) {
  const double* xs = x->data;
  if (a == 0.0) {
    // Writes zeros without reading x, so infinities and NaNs become 0.0 where a * x would give
    // NaN.
    vi::Elementwise(z, x->length, [](std::int32_t) { return 0.0; });
  } else if (a == 1.0) {
    DenseVector_Clone(z, x, nullptr);
  } else if (a == -1.0) {
    // Not a * x: with -1.0 * 0.0 the result would be -0.0, while 0.0 - 0.0 is +0.0.
    vi::Elementwise(z, x->length, [&](std::int32_t i) { return 0.0 - xs[i]; });
  } else {
    vi::Elementwise(z, x->length, [&](std::int32_t i) { return a * xs[i]; });
  }
}

void DenseVector_DivScalar(DenseVector* z, const DenseVector* x, double a) {
  const double* xs = x->data;
  // There is no a = 0 shortcut: dividing by zero gives IEEE infinities, or NaN for zero elements.
  if (a == 1.0) {
    DenseVector_Clone(z, x, nullptr);
  } else if (a == -1.0) {
    vi::Elementwise(z, x->length, [&](std::int32_t i) { return 0.0 - xs[i]; });
  } else {
    vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] / a; });
  }
}

void DenseVector_MinScalar(DenseVector* z, const DenseVector* x, double a) {
  const double* xs = x->data;
  // A NaN element fails a > xs[i] and becomes a; MaxScalar below does the same through xs[i] > a.
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return a > xs[i] ? xs[i] : a; });
}

void DenseVector_MaxScalar(DenseVector* z, const DenseVector* x, double a) {
  const double* xs = x->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] > a ? xs[i] : a; });
}

void DenseVector_ScalarDiv(DenseVector* z, double a, const DenseVector* x) {
  const double* xs = x->data;
  if (a == 0.0) {
    // Zeros even where x_i is 0.0 or NaN, where 0 / 0 would give NaN.
    vi::Elementwise(z, x->length, [](std::int32_t) { return 0.0; });
  } else {
    vi::Elementwise(z, x->length, [&](std::int32_t i) { return a / xs[i]; });
  }
}

// --- Elementwise ----------------------------------------------------------------------

void DenseVector_Add(DenseVector* z, const DenseVector* x, const DenseVector* y) {
  const double *xs = x->data, *ys = y->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] + ys[i]; });
}

void DenseVector_Sub(DenseVector* z, const DenseVector* x, const DenseVector* y) {
  const double *xs = x->data, *ys = y->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] - ys[i]; });
}

void DenseVector_Mul(DenseVector* z, const DenseVector* x, const DenseVector* y) {
  const double *xs = x->data, *ys = y->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] * ys[i]; });
}

void DenseVector_Div(DenseVector* z, const DenseVector* x, const DenseVector* y) {
  const double *xs = x->data, *ys = y->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] / ys[i]; });
}

void DenseVector_Min(DenseVector* z, const DenseVector* x, const DenseVector* y) {
  const double *xs = x->data, *ys = y->data;
  // With NaN in y the test is false and x_i is kept; with NaN in x, x_i (NaN) is kept. Max, MinAbs
  // and MaxAbs follow the same pattern.
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] > ys[i] ? ys[i] : xs[i]; });
}

void DenseVector_Max(DenseVector* z, const DenseVector* x, const DenseVector* y) {
  const double *xs = x->data, *ys = y->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return ys[i] > xs[i] ? ys[i] : xs[i]; });
}

void DenseVector_MinAbs(DenseVector* z, const DenseVector* x, const DenseVector* y) {
  const double *xs = x->data, *ys = y->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) {
    const double ax = std::fabs(xs[i]), ay = std::fabs(ys[i]);
    return ax > ay ? ay : ax;
  });
}

void DenseVector_MaxAbs(DenseVector* z, const DenseVector* x, const DenseVector* y) {
  const double *xs = x->data, *ys = y->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) {
    const double ax = std::fabs(xs[i]), ay = std::fabs(ys[i]);
    return ay > ax ? ay : ax;
  });
}

void DenseVector_AddScaled(DenseVector* z, const DenseVector* x, const DenseVector* y, double a) {
  // The copy reads no y, so an infinite y_i with a = 0 still gives x_i, not NaN.
  if (a == 0.0) {
    DenseVector_Clone(z, x, nullptr);
  } else if (a == 1.0) {
    DenseVector_Add(z, x, y);
  } else if (a == -1.0) {
    DenseVector_Sub(z, x, y);
  } else {
    const double *xs = x->data, *ys = y->data;
    vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] + a * ys[i]; });
  }
}

void DenseVector_SubScaled(DenseVector* z, const DenseVector* x, const DenseVector* y, double a) {
  DenseVector_AddScaled(z, x, y, 0.0 - a);
}

void DenseVector_Combine(DenseVector* z, const DenseVector* x, double a, const DenseVector* y,
                         double b) {
  // The order of the tests matters: a = b = 0 is caught here and gives zeros with y's length. The
  // b = 0, a = 1 case reaches the b test first.
  if (a == 0.0) {
    DenseVector_Scale(z, y, b);
  } else if (b == 0.0) {
    DenseVector_Scale(z, x, a);
  } else if (a == 1.0) {
    DenseVector_AddScaled(z, x, y, b);
  } else if (b == 1.0) {
    // Swapped so that the non-unit coefficient a goes to AddScaled's scaled slot; the length then
    // comes from y.
    DenseVector_AddScaled(z, y, x, a);
  } else {
    const double *xs = x->data, *ys = y->data;
    // The general path takes its length from x.
    vi::Elementwise(z, x->length, [&](std::int32_t i) { return a * xs[i] + b * ys[i]; });
  }
}

void DenseVector_AddMul(DenseVector* z, const DenseVector* x, const DenseVector* y,
                        const DenseVector* w) {
  const double *xs = x->data, *ys = y->data, *ws = w->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] + ys[i] * ws[i]; });
}

void DenseVector_AddDiv(DenseVector* z, const DenseVector* x, const DenseVector* y,
                        const DenseVector* w) {
  const double *xs = x->data, *ys = y->data, *ws = w->data;
  // AddDiv and SubDiv divide by w_i with no zero test, so w_i = 0 gives IEEE infinities or NaN.
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] + ys[i] / ws[i]; });
}

void DenseVector_SubMul(DenseVector* z, const DenseVector* x, const DenseVector* y,
                        const DenseVector* w) {
  const double *xs = x->data, *ys = y->data, *ws = w->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] - ys[i] * ws[i]; });
}

void DenseVector_SubDiv(DenseVector* z, const DenseVector* x, const DenseVector* y,
                        const DenseVector* w) {
  const double *xs = x->data, *ys = y->data, *ws = w->data;
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return xs[i] - ys[i] / ws[i]; });
}

void DenseVector_Add3(DenseVector* z, const DenseVector* a, const DenseVector* b,
                      const DenseVector* c) {
  const DenseVector* list[] = {a, b, c};
  // Add3, Add4 and Add5 take their count from the first operand and sum in list order, as
  // AccumulateList does.
  AccumulateList(z, list, 3, a->length);
}

void DenseVector_Add4(DenseVector* z, const DenseVector* a, const DenseVector* b,
                      const DenseVector* c, const DenseVector* d) {
  const DenseVector* list[] = {a, b, c, d};
  AccumulateList(z, list, 4, a->length);
}

void DenseVector_Add5(DenseVector* z, const DenseVector* a, const DenseVector* b,
                      const DenseVector* c, const DenseVector* d, const DenseVector* e) {
  const DenseVector* list[] = {a, b, c, d, e};
  AccumulateList(z, list, 5, a->length);
}

void DenseVector_AddListArray(DenseVector* z, const DenseVector* const* list, std::int32_t count) {
  // AccumulateList is handed to SumList, so list sums add in the same order as Add3 to Add5.
  vi::SumList(z, list, count, AccumulateList);
}

// --- Projections ----------------------------------------------------------------------

void DenseVector_Mid(DenseVector* z, const DenseVector* x, const DenseVector* l,
                     const DenseVector* u) {
  const double *xs = x->data, *ls = l->data, *us = u->data;
  // The bounds are passed in the order l, x, u, and the length comes from x.
  vi::Elementwise(z, x->length, [&](std::int32_t i) { return vi::Median(ls[i], xs[i], us[i]); });
}

void DenseVector_ProjectedStep(DenseVector* z, const DenseVector* d, const DenseVector* x,
                               const DenseVector* l, const DenseVector* u) {
  const double *ds = d->data, *xs = x->data, *ls = l->data, *us = u->data;
  vi::Elementwise(z, d->length, [&](std::int32_t i) {
    if (Blocked(ds[i], xs[i], ls[i], us[i])) return 0.0;
    // Example: l = 0, u = 10, x = 8, d = 5 is not blocked; median(0, 13, 10) = 10, so the step is
    // 10 - 8 = 2.
    return vi::Median(ls[i], xs[i] + ds[i], us[i]) - xs[i];
  });
}

void DenseVector_ProjectedDirection(DenseVector* z, const DenseVector* d, const DenseVector* x,
                                    const DenseVector* l, const DenseVector* u) {
  const double *ds = d->data, *xs = x->data, *ls = l->data, *us = u->data;
  vi::Elementwise(z, d->length, [&](std::int32_t i) {
    // An unblocked d_i is passed through as it is, not clipped to the bounds; the length comes
    // from d.
    return Blocked(ds[i], xs[i], ls[i], us[i]) ? 0.0 : ds[i];
  });
}

// --- Comparisons ------------------------------------------------------------------------

std::int32_t DenseVector_Equal(const DenseVector* x, const DenseVector* y) {
  // The lambda flags a pair that rules the relation out; a pair with a NaN fails a == b and is
  // flagged. The third argument matches the result given for an empty x or a shared array.
  return vi::AllPairs(x, y, 1, [](double a, double b) { return !(a == b); });
}

std::int32_t DenseVector_NotEqual(const DenseVector* x, const DenseVector* y) {
  // As the complement of Equal, NotEqual gives 0 for an empty x or a shared array.
  return DenseVector_Equal(x, y) == 1 ? 0 : 1;
}

std::int32_t DenseVector_Less(const DenseVector* x, const DenseVector* y) {
  return vi::AllPairs(x, y, 0, [](double a, double b) { return a >= b; });
}

std::int32_t DenseVector_LessEqual(const DenseVector* x, const DenseVector* y) {
  return vi::AllPairs(x, y, 1, [](double a, double b) { return a > b; });
}

std::int32_t DenseVector_Greater(const DenseVector* x, const DenseVector* y) {
  // b >= a flags y_i >= x_i, the mirror image of Less.
  return vi::AllPairs(x, y, 0, [](double a, double b) { return b >= a; });
}

std::int32_t DenseVector_GreaterEqual(const DenseVector* x, const DenseVector* y) {
  return vi::AllPairs(x, y, 1, [](double a, double b) { return b > a; });
}

// --- Inner products -----------------------------------------------------------------------

double DenseVector_Distance(const DenseVector* x, const DenseVector* y) {
  // No rescaling, so large differences can overflow. y is read over x's length, and an empty x
  // gives sqrt(0.0) = 0.0.
  double sum = 0.0;
  for (std::int32_t i = 0; i < x->length; ++i) {
    const double difference = x->data[i] - y->data[i];
    sum += difference * difference;
  }
  return std::sqrt(sum);
}

double DenseVector_Dot(const DenseVector* x, const DenseVector* y) {
  double sum = 0.0;
  // Summed left to right from 0.0.
  for (std::int32_t i = 0; i < x->length; ++i) sum += x->data[i] * y->data[i];
  return sum;
}

double DenseVector_DotCombine(const DenseVector* x, const DenseVector* y, double a,
                              const DenseVector* z, double b) {
  // Returns 0.0 without reading any element, so infinities or NaNs cannot make it NaN.
  if (a == 0.0 && b == 0.0) return 0.0;
  // The scalar multiplies the finished sum, which can round differently from the per-element form
  // used in the loop below.
  if (a == 0.0) return b * DenseVector_Dot(x, z);
  if (b == 0.0) return a * DenseVector_Dot(x, y);
  double sum = 0.0;
  for (std::int32_t i = 0; i < x->length; ++i) {
    // a * y_i + b * z_i is formed for each element before it is multiplied by x_i and added.
    sum += x->data[i] * (a * y->data[i] + b * z->data[i]);
  }
  return sum;
}
