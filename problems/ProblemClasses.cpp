// Helpers shared by the problem classes: sizes, blocks, bound checks and
// codes, what callers and callbacks hand in, and the start and evaluations
// of a bounded nonlinear system.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Error.hpp"
#include "core/Options.hpp"
#include "problems/ProblemClasses_internal.hpp"

namespace problem_classes {

namespace {

// The largest 32-bit signed count, held as a double so that sums and squares of two counts can be
// tested against it without integer wraparound.
constexpr double kLargestCount = 2147483647.0;
// Room for one variable name in the warnings of WarnCrossedBounds.
constexpr int kNameLength = 256;

// min(sum, side * side) in double precision, or the overflow error of
// GrowSizes.
std::int32_t CheckedBound(double sum, double side, const char* module, const char* operation) {
  // The square and the minimum are formed in double precision. For example, side 50000 gives
  // 2.5e9, which exceeds the limit, but with sum 60000 the bound is 60000 and passes.
  double square = side * side;
  double bound = sum < square ? sum : square;
  if (bound > kLargestCount) {
    // A null module selects the plain message used by EntryBound; otherwise the report names the
    // module and operation.
    if (module == nullptr) Error_SolverError("Problem size too large.\n");
    Error_Report(module, __LINE__, operation, "problem size too large");
  }
  return static_cast<std::int32_t>(bound);
}

// Clamps lower below -inf to -inf and upper above +inf to +inf, in place.
// Returns false when the pair is unusable: upper < lower, or a NaN bound.
bool ClampBounds(double& lower, double& upper, double inf) {
  // Clamping runs first. NaN fails every comparison, so a NaN bound passes through the clamps
  // unchanged and is caught by the explicit test. For example, lower -1e30 with inf 1e20 becomes
  // -1e20.
  if (lower < -inf) lower = -inf;
  if (upper > inf) upper = inf;
  if (std::isnan(lower) || std::isnan(upper)) return false;
  // Equal bounds are accepted, because a fixed variable is a valid pair.
  return !(upper < lower);
}

// x_i := lower_i when finite, else upper_i when finite, else 0.0.
void CalculatedStart(ClassBlock& b, std::int32_t n) {
  double inf = Infinity();
  const double* lower = DenseVector_Array(b.lower);
  const double* upper = DenseVector_Array(b.upper);
  double* x = DenseVector_Array(b.x);
  // The lower bound wins when both bounds are finite. For example, (-inf, 5) gives 5 and (-inf,
  // +inf) gives 0.
  for (std::int32_t i = 0; i < n; ++i) {
    if (lower[i] > -inf) {
      x[i] = lower[i];
    } else if (upper[i] < inf) {
      x[i] = upper[i];
    } else {
      x[i] = 0.0;
    }
  }
}

// The code of one variable by the rules of ClassifyBasis; fixed_rule
// switches the first one on.
std::int32_t ClassifyCode(double l, double u, double x, std::int32_t s, bool fixed_rule) {
  // The fixed rule ignores x entirely. Without it, l == u falls to the x == l test and yields
  // LOWER.
  if (fixed_rule && l == u) return BASIS_FIXED;
  // For a point strictly inside or outside the bounds, NONE and bound codes become BASIC and other
  // codes are kept. For example, l=0, u=10, x=5 with s=LOWER gives BASIC.
  if (x < l || x > u || (l < x && x < u)) {
    const bool bound_code = s == BASIS_LOWER || s == BASIS_UPPER || s == BASIS_FIXED;
    return (s == BASIS_NONE || bound_code) ? BASIS_BASIC : s;
  }
  // At the lower bound, NONE or UPPER becomes LOWER. For example, x=0 with s=UPPER gives LOWER.
  // Any other code is left as it is.
  if (x == l) return (s == BASIS_NONE || s == BASIS_UPPER) ? BASIS_LOWER : s;
  if (x == u) return (s == BASIS_NONE || s == BASIS_LOWER) ? BASIS_UPPER : s;
  return s;  // a NaN value or bound: no rule applies
}

// A pair that receives an evaluation must hold n variables.
void RequirePairRoom(const FunctionJacobian* pair, std::int32_t n, const char* operation) {
  // Checks run in order: the pair itself, the capacity of its function vector, then its variable
  // room and the column capacity of its Jacobian.
  if (pair == nullptr) {
    Error_SolverError("%s: no function-Jacobian pair given.\n", operation);
  }
  RequireCapacity(FunctionJacobian_Function(pair), n, operation);
  if (FunctionJacobian_MaxN(pair) < n ||
      SparseMatrix_ColCapacity(FunctionJacobian_Jacobian(pair)) < n) {
    Error_SolverError("%s: room for %d variables needed, %d available.\n", operation, n,
                      FunctionJacobian_MaxN(pair));
  }
}

}  // namespace

// Read from the common options on every call, so each clamp and preset uses the value current at
// that moment.
double Infinity() { return Options_CommonDouble(COMMON_INFINITY); }

std::int32_t EntryBound(double sum, double side) {
  // A null module gives the plain "Problem size too large." error. For example, sum 10 and side 3
  // give min(10, 9) = 9.
  return CheckedBound(sum, side, nullptr, nullptr);
}

void CheckProblemSize(const char* module, const char* operation, int n, int nnz) {
  // Only negative counts are rejected here; zero passes and is judged by the caller.
  if (n < 0 || nnz < 0) {
    Error_SolverError("%s: %s: invalid problem size (n = %d, nnz = %d).\n", module, operation, n,
                      nnz);
  }
}

// ---------------------------------------------------------------------------
// Sizes, blocks, bounds and codes

void GrowSizes(ClassSizes& s, std::int32_t n, std::int32_t nnz, const char* module,
               const char* operation) {
  std::int32_t max_full_n = std::max(s.max_full_n, n);
  std::int32_t max_full_nnz = std::max(s.max_full_nnz, nnz);
  // The working capacity is kept at least as large as the full capacity.
  std::int32_t max_n = std::max(s.max_n, max_full_n);
  // The bound is computed before any field is written. For example, full n 4, full nnz 10 and
  // max_n 4 give min(14, 16) = 14.
  std::int32_t candidate =
      CheckedBound(static_cast<double>(max_full_nnz) + static_cast<double>(max_full_n), max_n,
                   module, operation);
  s.max_full_n = max_full_n;
  s.max_full_nnz = max_full_nnz;
  s.max_n = max_n;
  // Capacities never shrink, even when the new candidate is smaller.
  s.max_nnz = std::max(s.max_nnz, candidate);
}

void CopyCounts(ClassSizes& dst, const ClassSizes& src) {
  // Only the counts are copied; the capacities of dst are left as they are.
  dst.n = src.n;
  dst.nnz = src.nnz;
  dst.full_n = src.full_n;
  dst.full_nnz = src.full_nnz;
}

void CreateBlock(ClassBlock& b, std::int32_t n, bool with_basis) {
  b.lower = DenseVector_Create(n);
  b.upper = DenseVector_Create(n);
  b.x = DenseVector_Create(n);
  // Classes without basis codes pass false, which leaves basis as it was.
  if (with_basis) b.basis = IDenseVector_Create(n);
}

void SizeBlock(ClassBlock& b, std::int32_t n) {
  DenseVector_Size(b.lower, n);
  DenseVector_Size(b.upper, n);
  DenseVector_Size(b.x, n);
  if (b.basis != nullptr) IDenseVector_Size(b.basis, n);
}

void FreeBlock(ClassBlock& b) {
  DenseVector_Destroy(b.lower);
  DenseVector_Destroy(b.upper);
  DenseVector_Destroy(b.x);
  IDenseVector_Destroy(b.basis);
}

// The map is passed to every clone. Codes are copied only when both blocks keep them.
void CopyBlock(ClassBlock& dst, const ClassBlock& src, const IDenseVector* map) {
  DenseVector_Clone(dst.lower, src.lower, map);
  DenseVector_Clone(dst.upper, src.upper, map);
  DenseVector_Clone(dst.x, src.x, map);
  if (dst.basis != nullptr && src.basis != nullptr) IDenseVector_Clone(dst.basis, src.basis, map);
}

void PresetBlock(ClassBlock& b, std::int32_t n) {
  double inf = Infinity();
  // These are the presets the bounds callbacks document: -inf, +inf, a zero point and zero codes.
  DenseVector_Fill(b.lower, n, -inf);
  DenseVector_Fill(b.upper, n, inf);
  DenseVector_FillZero(b.x, n);
  if (b.basis != nullptr) IDenseVector_FillZero(b.basis, n);
}

// b.basis must exist, because its array is read and written.
void ClassifyBasis(ClassBlock& b, ClassParameter& t, std::int32_t n) {
  const double* lower = DenseVector_Array(b.lower);
  const double* upper = DenseVector_Array(b.upper);
  const double* x = DenseVector_Array(b.x);
  std::int32_t* basis = IDenseVector_Array(b.basis);
  for (std::int32_t i = 0; i < n; ++i) {
    basis[i] = ClassifyCode(lower[i], upper[i], x[i], basis[i], true);
  }
  // The parameter is classified without the fixed rule, so a t with equal bounds is never marked
  // FIXED.
  t.basis = ClassifyCode(t.lower, t.upper, t.value, t.basis, false);
}

void RequireOrderedBounds(ClassBlock& b, ClassParameter& t, std::int32_t n, const char* module) {
  double inf = Infinity();
  double* lower = DenseVector_Array(b.lower);
  double* upper = DenseVector_Array(b.upper);
  bool ordered = true;
  // The scan stops at the first bad pair. Because of short-circuiting, t is clamped only when
  // every variable passed.
  for (std::int32_t i = 0; i < n && ordered; ++i) ordered = ClampBounds(lower[i], upper[i], inf);
  if (!ordered || !ClampBounds(t.lower, t.upper, inf)) {
    Error_SolverError("%s: Initialize: L > U.\n", module);
  }
}

// Unlike RequireOrderedBounds, this reports every crossed pair by name and returns their count
// instead of stopping.
std::int32_t WarnCrossedBounds(const SystemCallbacks& in, ClassBlock& b, std::int32_t n,
                               double tolerance) {
  double inf = Infinity();
  double* lower = DenseVector_Array(b.lower);
  double* upper = DenseVector_Array(b.upper);
  std::int32_t errors = 0;
  char name[kNameLength];
  for (std::int32_t i = 0; i < n; ++i) {
    if (lower[i] < -inf) lower[i] = -inf;
    if (upper[i] > inf) upper[i] = inf;
    double l = lower[i];
    double u = upper[i];
    if (l > u + tolerance || std::isnan(l) || std::isnan(u)) {
      CallerName(in.variable_name, in.data, "x[%5d]", i + 1, name, kNameLength);
      Error_Warning("%s: lb = %5.4e > %5.4e = ub\n", name, l, u);
      errors += 1;
    } else if (tolerance > 0.0 && l >= u - tolerance) {
      upper[i] = l;
    }
  }
  return errors;
}

// ---------------------------------------------------------------------------
// What callers and callbacks hand in

ReportedSize ReadProblemSize(ClassSizes& s, void (*start)(void*),
                             void (*problem_size)(void*, int*, int*), void* data,
                             const char* module) {
  // Counts are zeroed before any callback runs, so a start that fails leaves the record reporting
  // 0.
  s.n = 0;
  s.nnz = 0;
  if (start != nullptr) start(data);
  ReportedSize reported{0, 0};
  // problem_size is called without a null check; callers must make sure it is present.
  problem_size(data, &reported.n, &reported.nnz);
  CheckProblemSize(module, "Start", reported.n, reported.nnz);
  return reported;
}

void ReadParametricBlock(ParametricBounds bounds, ParametricBasis basis, void* data, ClassBlock& b,
                         ClassParameter& t, std::int32_t n) {
  PresetBlock(b, n);
  double inf = Infinity();
  // The parameter is reset to 0 within (-inf, +inf) with code 0 before the bounds callback may
  // change it.
  t = ClassParameter{0.0, -inf, inf, 0};
  if (bounds != nullptr) {
    bounds(data, n, DenseVector_Array(b.x), DenseVector_Array(b.lower), DenseVector_Array(b.upper),
           &t.value, &t.lower, &t.upper);
  }
  // The basis callback writes into b.basis, so it needs a block that keeps codes.
  if (basis != nullptr) basis(data, n, IDenseVector_Array(b.basis), &t.basis);
}

int CallerName(int (*slot)(void*, int, char*, int), void* data, const char* format, int i,
               char* buffer, int length) {
  if (slot != nullptr) return slot(data, i, buffer, length);
  if (buffer == nullptr || length <= 0) return 0;
  // snprintf returns the length it would have written, which can exceed length when the text is
  // cut.
  return std::snprintf(buffer, static_cast<std::size_t>(length), format, i);
}

void RequireLength(const DenseVector* x, std::int32_t n, const char* operation) {
  // The point must hold exactly n entries; a null point is reported as having 0.
  if (x == nullptr || DenseVector_Length(x) != n) {
    Error_SolverError("%s: point has %d entries, %d expected.\n", operation,
                      x == nullptr ? 0 : DenseVector_Length(x), n);
  }
}

void RequireLength(const IDenseVector* x, std::int32_t n, const char* operation) {
  if (x == nullptr || IDenseVector_Length(x) != n) {
    Error_SolverError("%s: basis has %d entries, %d expected.\n", operation,
                      x == nullptr ? 0 : IDenseVector_Length(x), n);
  }
}

void RequireCapacity(const DenseVector* v, std::int32_t n, const char* operation) {
  // This checks capacity, not current length, because the callee sets the length itself.
  if (v == nullptr || DenseVector_Capacity(v) < n) {
    Error_SolverError("%s: room for %d entries needed, %d available.\n", operation, n,
                      v == nullptr ? 0 : DenseVector_Capacity(v));
  }
}

void RequireStarted(bool started, const char* operation) {
  if (!started) Error_SolverError("%s: the problem has not been started.\n", operation);
}

void RequireEvaluation(bool started, const DenseVector* x, std::int32_t n,
                       const FunctionJacobian* pair, const char* operation) {
  RequireStarted(started, operation);
  RequireLength(x, n, operation);
  RequirePairRoom(pair, n, operation);
}

void StoreSolution(ClassBlock& full, ClassParameter& t, std::int32_t full_n, const DenseVector* x,
                   double value, const IDenseVector* basis, std::int32_t t_basis,
                   const IDenseVector* to_full, const char* operation) {
  // With a map, n is the reduced count. Variables the map skips keep their old full values. For
  // example, to_full [1,3] writes full x[1] and x[3] and leaves x[2] unchanged.
  std::int32_t n = to_full != nullptr ? IDenseVector_Length(to_full) : full_n;
  RequireLength(x, n, operation);
  if (basis != nullptr) RequireLength(basis, n, operation);
  if (to_full == nullptr) {
    DenseVector_Clone(full.x, x, nullptr);
    if (basis != nullptr) IDenseVector_Clone(full.basis, basis, nullptr);
  } else {
    const std::int32_t* position = IDenseVector_Array(to_full);
    const double* values = DenseVector_Array(x);
    double* full_x = DenseVector_Array(full.x);
    // Map entries are 1-based, hence the -1.
    for (std::int32_t i = 0; i < n; ++i) full_x[position[i] - 1] = values[i];
    if (basis != nullptr) {
      const std::int32_t* codes = IDenseVector_Array(basis);
      std::int32_t* full_codes = IDenseVector_Array(full.basis);
      for (std::int32_t i = 0; i < n; ++i) full_codes[position[i] - 1] = codes[i];
    }
  }
  t.value = value;
  t.basis = t_basis;
  // Classification covers the whole full block, so fixed variables end up with FIXED whatever
  // codes came in.
  ClassifyBasis(full, t, full_n);
}

void FinishExchange(SparseMatrix* J, std::int32_t count, std::int32_t bound, const char* source) {
  SparseMatrix_FinishExchange(J, count, source);
  std::int64_t stored = SparseMatrix_StoredEntries(J);
  if (stored > bound) {
    // The entry count is zeroed before the error, so the matrix is never left claiming more
    // entries than were announced.
    SparseMatrix_SetNNZ(J, 0);
    Error_SolverError("%s: %lld entries stored, at most %d announced.\n", source,
                      static_cast<long long>(stored), bound);
  }
}

void GrowForClone(SparseMatrix* dst, const SparseMatrix* src, int add_diagonal) {
  // The count includes any diagonals the clone adds. It is compared in double against the 32-bit
  // limit before the cast.
  std::int64_t needed = SparseMatrix_CloneEntryCount(src, nullptr, nullptr, add_diagonal);
  if (static_cast<double>(needed) > kLargestCount) Error_SolverError("Problem size too large.\n");
  std::int32_t cols = SparseMatrix_Cols(src);
  // The matrix is resized only when it is too small in entries or columns; it never shrinks.
  if (needed > SparseMatrix_NNZCapacity(dst) || cols > SparseMatrix_ColCapacity(dst)) {
    SparseMatrix_Resize(dst, SparseMatrix_Rows(src), cols, static_cast<std::int32_t>(needed));
  }
}

// ---------------------------------------------------------------------------
// Start and evaluations of a bounded nonlinear system

int EvaluateSystem(const SystemCallbacks& in, std::int32_t n, const DenseVector* x, DenseVector* F,
                   SparseMatrix* J, std::int32_t room, std::int32_t bound, const char* source) {
  // The prepared count is the room handed to the callback as *nnz. The callback returns the stored
  // count in the same variable.
  std::int32_t count = SparseMatrix_PrepareExchange(J, n, room);
  // F is given length n before the call so the callback's n values fit.
  DenseVector_SetLength(F, n);
  int errors = in.jacobian_evaluation(
      in.data, n, DenseVector_Array(x), 1, DenseVector_Array(F), &count,
      IDenseVector_Array(SparseMatrix_ColStart(J)), IDenseVector_Array(SparseMatrix_ColLen(J)),
      IDenseVector_Array(SparseMatrix_RowIndex(J)), DenseVector_Array(SparseMatrix_Values(J)));
  FinishExchange(J, count, bound, source);
  return errors;
}

bool EvaluateStartPoint(ClassBlock& b, std::int32_t n, int (*evaluate)(void* record),
                        void* record) {
  if (Options_CommonBool(COMMON_NONLINEAR_MODEL_USE_START)) {
    // A nonzero return means domain errors. The option is then switched off so the calculated
    // start below is tried.
    if (evaluate(record) != 0) {
      Error_Warning("F or dF/dx undefined at model start.\n");
      // Stays off until the options are next reset to their defaults.
      Options_CommonTable[COMMON_NONLINEAR_MODEL_USE_START].bool_value = 0;
    }
  }
  // This also runs directly when the option was already off.
  if (!Options_CommonBool(COMMON_NONLINEAR_MODEL_USE_START)) {
    CalculatedStart(b, n);
    if (evaluate(record) != 0) {
      Error_Warning("F or dF/dx undefined at calculated start.\n");
      return false;
    }
  }
  return true;
}

int SystemFunction(const SystemCallbacks& in, std::int32_t n, const DenseVector* x,
                   DenseVector* point, DenseVector* F, FunctionJacobian* pair,
                   const char* operation) {
  if (in.function_evaluation == nullptr) {
    Error_SolverError("%s: function_evaluation not installed.\n", operation);
  }
  // x is copied into the record's own point vector, and the callback reads that copy.
  DenseVector_Clone(point, x, nullptr);
  DenseVector_SetLength(F, n);
  int errors = in.function_evaluation(in.data, n, DenseVector_Array(point), DenseVector_Array(F));
  DenseVector_Clone(FunctionJacobian_Function(pair), F, nullptr);
  FunctionJacobian_SetN(pair, n);
  // 1 means no domain error was reported, whatever the count would otherwise be.
  return errors == 0 ? 1 : 0;
}

int HandOver(FunctionJacobian* pair, const DenseVector* F, const SparseMatrix* J,
             const IDenseVector* map, std::int32_t n, int errors) {
  DenseVector_Clone(FunctionJacobian_Function(pair), F, map);
  SparseMatrix* out = FunctionJacobian_Jacobian(pair);
  // The same map is applied to rows and columns, and the final 1 makes every diagonal stored. The
  // pair's nnz is read back from the result.
  SparseMatrix_Clone(out, J, map, map, 1);
  FunctionJacobian_SetN(pair, n);
  FunctionJacobian_SetNnz(pair, SparseMatrix_NNZ(out));
  return errors == 0 ? 1 : 0;
}

}  // namespace problem_classes
