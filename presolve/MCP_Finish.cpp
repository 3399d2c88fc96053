// MCP finish: the solver's reduced solution back into the caller's
// numbering, postsolve, the evaluation at the full point, the postsolved
// residual, the basis repair and the finish callbacks.
#include "presolve/MCP_Finish.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Error.hpp"
#include "core/Memory.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "presolve/Presolve.hpp"
#include "problems/MCP.hpp"
#include "problems/Residual.hpp"

namespace {

constexpr double kLargeResidual = 0.001;

void MapBack(MCP* mcp, const DenseVector* x_r, const IDenseVector* basis_r) {
  std::int32_t n_r = mcp->n_r;
  if (x_r == nullptr || DenseVector_Capacity(x_r) < n_r || IDenseVector_Capacity(basis_r) < n_r) {
    Error_SolverError("MCP: Finish: room for %d variables needed.\n", n_r);
  }
  const double* xr = DenseVector_Array(x_r);
  const std::int32_t* br = IDenseVector_Array(basis_r);
  double* x = DenseVector_Array(mcp->x);
  std::int32_t* basis = IDenseVector_Array(mcp->basis);
  const std::int32_t* r2f = IDenseVector_Array(mcp->reduced_to_full);

  if (mcp->free_count > 0) {
    const std::int32_t* free_flag = IDenseVector_Array(mcp->free_flag);
    double eta = xr[n_r - 1];
    for (std::int32_t i = 0; i < n_r - 1; ++i) {
      std::int32_t j = r2f[i] - 1;
      x[j] = free_flag[i] ? xr[i] - eta : xr[i];
      basis[j] = br[i];
    }
  } else if (mcp->fixed_count > 0) {
    for (std::int32_t i = 0; i < n_r; ++i) {
      std::int32_t j = r2f[i] - 1;
      x[j] = xr[i];
      basis[j] = br[i];
    }
  } else {
    for (std::int32_t i = 0; i < n_r; ++i) {
      x[i] = xr[i];
      basis[i] = br[i];
    }
  }
}

// Undoes the presolve of this start. Returns true when it had removed
// something (records above the bottom one).
bool RunPostsolve(MCP* mcp) {
  if (!mcp->presolve_ran || !mcp->presolve_allocated) return false;
  const bool reduced = MCP_PresolveReduced(mcp);
  MCP_Postsolve(mcp);
  mcp->presolve_ran = 0;
  return reduced;
}

// F and the Jacobian at the full point; false when F is undefined there.
bool EvaluateAtSolution(MCP* mcp) {
  // Domain errors at the final point are not reported; the values the
  // callbacks left are delivered.
  const bool defined = MCP_EvaluateFullJacobian(mcp) == 0;
  const MCP_SecondFunctionInterface& second = mcp->second_interface;
  if (second.function_evaluation != nullptr) {
    DenseVector_SetLength(mcp->second_gradient, mcp->n);
    (void)second.function_evaluation(second.data, mcp->n, DenseVector_Array(mcp->x), 1,
                                     &mcp->second_value, DenseVector_Array(mcp->second_gradient));
  }
  return defined;
}

// Three arrays of n doubles from the library's memory, given back on every
// way out.
class Scratch {
 public:
  explicit Scratch(std::int32_t n) : block_(Memory_AllocateArray<double>(3 * std::int64_t{n})) {}
  ~Scratch() { Memory_Free(block_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  double* part(std::int32_t k, std::int32_t n) { return block_ + std::int64_t{k} * n; }

 private:
  double* block_;
};

// x - mid(l, u, x - f), computed as mid(x - u, x - l, f): the same in exact
// arithmetic, but where x is far larger than f, x - f rounds to x and the
// first form loses f altogether (at x = 1e17 an f of -1.5 would leave no
// trace). NaN when any of them is NaN or x is infinite.
double NaturalTerm(double l, double u, double x, double f) {
  if (std::isnan(l) || std::isnan(u) || std::isnan(f) || !std::isfinite(x)) return NAN;
  return std::max(x - u, std::min(x - l, f));
}

// The natural residual (two-norm) of the caller's problem at the point
// delivered, with F as evaluated there (defined: without a domain error).
// The bounds are read again through the callback, for the record's are no
// longer the caller's: the start joins bounds within presolve_zero_tolerance
// and stores an infinite bound at the option infinity, so that an iterate
// that ran off to the infinity sits on a bound the caller never gave. A
// bound at or beyond the infinity is infinite here, as the start reads it.
double CallerResidual(MCP* mcp, bool defined) {
  const std::int32_t n = mcp->n;
  if (!defined) return NAN;
  const double inf = Options_CommonDouble(COMMON_INFINITY);
  Scratch scratch(n);
  double* start = scratch.part(0, n);
  double* lower = scratch.part(1, n);
  double* upper = scratch.part(2, n);
  for (std::int32_t i = 0; i < n; ++i) {
    lower[i] = -HUGE_VAL;
    upper[i] = HUGE_VAL;
  }
  mcp->interface.bounds(mcp->interface.data, n, start, lower, upper);
  const double* x = DenseVector_Array(mcp->x);
  const double* f = DenseVector_Array(FunctionJacobian_Function(mcp->evaluation));
  double squares = 0.0;
  for (std::int32_t i = 0; i < n; ++i) {
    const double l = lower[i] <= -inf ? -HUGE_VAL : lower[i];
    const double u = upper[i] >= inf ? HUGE_VAL : upper[i];
    const double term = NaturalTerm(l, u, x[i], f[i]);
    squares += term * term;
  }
  return std::sqrt(squares);
}

void ReportPostsolvedResidual(MCP* mcp) {
  const double residual = mcp->finished_residual;
  Output_Printf(OUTPUT_LOG, "Postsolved residual: %5.4e\n", residual);
  if (residual > kLargeResidual) Error_Warning("Postsolved residual large.\n");
}

}  // namespace

void MCP_Finish(MCP* mcp, int code, DenseVector* x_r, IDenseVector* basis_r) {
  (void)code;
  mcp->finished_residual = 0.0;
  if (basis_r == nullptr) {
    basis_r = mcp->basis_r;
    if (mcp->n_r != 0) IDenseVector_FillZero(basis_r, mcp->n_r);
  }
  if (mcp->n_r != 0) MapBack(mcp, x_r, basis_r);

  if (mcp->n != 0) {
    const MCP_PresolveInterface& hooks = mcp->presolve_interface;
    if (hooks.before_postsolve != nullptr) hooks.before_postsolve(hooks.data);
    bool reduced = RunPostsolve(mcp);
    if (hooks.after_postsolve != nullptr) hooks.after_postsolve(hooks.data);
    // A domain error at the evaluation of F and J there leaves F unknown
    // at the point, unless F alone is defined there: the caller's residual
    // is then taken with that F.
    const bool defined = EvaluateAtSolution(mcp) || MCP_EvaluateFullFunction(mcp) == 0;
    mcp->finished_residual = CallerResidual(mcp, defined);
    if (mcp->fixed_count != 0 || reduced) ReportPostsolvedResidual(mcp);
    MCP_RepairBasis(mcp);
  }

  const MCP_SecondFunctionInterface& second = mcp->second_interface;
  if (second.finish != nullptr) second.finish(second.data, DenseVector_Array(mcp->x));
  if (mcp->interface.finish != nullptr) {
    mcp->interface.finish(mcp->interface.data, DenseVector_Array(mcp->x));
  }
}

double MCP_FinishedResidual(MCP* mcp, int residual_code) {
  if (mcp->n == 0) return 0.0;
  double residual = 0.0;
  int index = 0;
  MCP_Residual(mcp, residual_code, RESIDUAL_TWO_NORM, mcp->lower, mcp->upper, mcp->x,
               mcp->evaluation, &residual, &index);
  return residual;
}

double MCP_CallerResidual(const MCP* mcp) { return mcp->finished_residual; }

bool MCP_PresolveReduced(const MCP* mcp) {
  return mcp->presolve_ran && mcp->presolve_allocated && RecordStack_Count(mcp->stack) > 1;
}
