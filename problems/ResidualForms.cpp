// The residual and merit functions on the library's records: the forms the
// solver calls. Each takes its arrays from the vectors, the constants from
// the common options and the scratch from the Workspace, and hands over to
// the array kernels of Residual.cpp and Merit.cpp.
#include "core/DenseVector.hpp"
#include "core/FunctionJacobian.hpp"
#include "core/IDenseVector.hpp"
#include "core/Options.hpp"
#include "core/SparseMatrix.hpp"
#include "core/Workspace.hpp"
#include "problems/MCP.hpp"
#include "problems/Residual.hpp"
#include "problems/Residual_internal.hpp"

namespace {

// Checks each vector's capacity, not its length, against n, and reads infinity and chen_lambda
// from the options at every call, so option changes take effect at once.
ResidualProblem ProblemOf(std::int32_t n, const DenseVector* l, const DenseVector* u,
                          const DenseVector* x, const DenseVector* f, const char* operation) {
  Residual_CheckCapacity(DenseVector_Capacity(l), n, operation);
  Residual_CheckCapacity(DenseVector_Capacity(u), n, operation);
  Residual_CheckCapacity(DenseVector_Capacity(x), n, operation);
  Residual_CheckCapacity(DenseVector_Capacity(f), n, operation);
  return {n,
          DenseVector_Array(l),
          DenseVector_Array(u),
          DenseVector_Array(x),
          DenseVector_Array(f),
          Options_CommonDouble(COMMON_INFINITY),
          Options_CommonDouble(COMMON_CHEN_LAMBDA)};
}

// A null mcp counts as having no second function.
bool HasSecondFunction(const MCP* mcp) { return mcp != nullptr && MCP_HasSecondFunction(mcp) != 0; }

// A Workspace merit vector with room for n elements and length n.
double* MeritArray(DenseVector* v, std::int32_t n) {
  // Grows only when short, but sets the length to n every time, so later users see exactly n
  // elements.
  if (DenseVector_Capacity(v) < n) DenseVector_Size(v, n);
  DenseVector_SetLength(v, n);
  return DenseVector_Array(v);
}

// Integer counterpart for the two mark arrays, with the same grow-then-set-length rule.
std::int32_t* MeritArray(IDenseVector* v, std::int32_t n) {
  if (IDenseVector_Capacity(v) < n) IDenseVector_Size(v, n);
  IDenseVector_SetLength(v, n);
  return IDenseVector_Array(v);
}

}  // namespace

void MCP_Residual_FFunction(MCP*, int code, int norm, const DenseVector* l, const DenseVector* u,
                            const DenseVector* x, const DenseVector* f, double* value, int* index) {
  // n is l's length; mcp is not read.
  ResidualProblem p = ProblemOf(DenseVector_Length(l), l, u, x, f, "MCP_Residual_FFunction");
  Residual_Evaluate(p, code, norm, value, index);
}

void MCP_Residual(MCP* mcp, int code, int norm, const DenseVector* l, const DenseVector* u,
                  const DenseVector* x, FunctionJacobian* pair, double* value, int* index) {
  // The same evaluation with f taken from the pair.
  MCP_Residual_FFunction(mcp, code, norm, l, u, x, FunctionJacobian_Function(pair), value, index);
}

void MCP_ResidualTwoAndLargest(MCP*, int code, const DenseVector* l, const DenseVector* u,
                               const DenseVector* x, FunctionJacobian* pair, double* two,
                               double* largest, int* index) {
  // Reports errors under MCP_Residual_FFunction's operation name.
  ResidualProblem p = ProblemOf(DenseVector_Length(l), l, u, x, FunctionJacobian_Function(pair),
                                "MCP_Residual_FFunction");
  Residual_EvaluateTwoAndLargest(p, code, two, largest, index);
}

void Residual_Norm(MCP*, int norm, const DenseVector* x, const DenseVector*, const DenseVector*,
                   FunctionJacobian* pair, double* value, int* index) {
  // n comes from x; l, u and mcp are not read, and f is checked only for capacity.
  const DenseVector* f = FunctionJacobian_Function(pair);
  std::int32_t n = DenseVector_Length(x);
  Residual_CheckCapacity(DenseVector_Capacity(f), n, "Residual_Norm");
  Residual_EvaluateNorm(n, DenseVector_Array(f), norm, value, index);
}

void MCP_NormalMapPoint(MCP* mcp, DenseVector* z, const DenseVector* x, FunctionJacobian* pair) {
  std::int32_t n = DenseVector_Length(x);
  // Bounds come from the record, not the caller, unlike the residual forms.
  ResidualProblem p = ProblemOf(n, MCP_Lower(mcp), MCP_Upper(mcp), x,
                                FunctionJacobian_Function(pair), "MCP_NormalMapPoint");
  Residual_CheckCapacity(DenseVector_Capacity(z), n, "MCP_NormalMapPoint");
  // z may be x, since the kernel reads each element before writing it.
  Residual_EvaluateNormalMap(n, p.lower, p.upper, p.x, p.f, DenseVector_Array(z));
  // z's length is set after the kernel wrote n elements, matching x's length.
  DenseVector_SetLength(z, n);
}

void MCP_Merit_Function(MCP* mcp, int code, const DenseVector* l, const DenseVector* u,
                        const DenseVector* x, FunctionJacobian* pair, double* merit) {
  double residual = 0.0;
  int index = 0;
  MCP_Residual(mcp, code, RESIDUAL_TWO_NORM, l, u, x, pair, &residual, &index);
  // e.g. a two-norm residual of 3 gives 4.5 before blending; the blend passes no gradient.
  double value = 0.5 * residual * residual;
  if (HasSecondFunction(mcp)) {
    Residual_BlendSecondFunction(MCP_MeritWeight(mcp), MCP_SecondFunctionValue(mcp), nullptr, 0,
                                 &value, nullptr);
  }
  *merit = value;
}

void MCP_Merit_FFunction(MCP* mcp, const DenseVector* x, const DenseVector* l, const DenseVector* u,
                         FunctionJacobian* pair, double* merit) {
  double norm = 0.0;
  int index = 0;
  // Plain F only: no residual code and no second-function blend, even when one is installed.
  Residual_Norm(mcp, RESIDUAL_TWO_NORM, x, l, u, pair, &norm, &index);
  *merit = 0.5 * norm * norm;
}

void MCP_DMerit_Function(MCP* mcp, int code, const DenseVector* l, const DenseVector* u,
                         const DenseVector* x, FunctionJacobian* pair, double* merit,
                         DenseVector* gradient) {
  const char* op = "MCP_DMerit_Function";
  // The code is checked first, before any capacity check or Workspace borrowing.
  Residual_CheckGradientCode(code);
  std::int32_t n = DenseVector_Length(x);
  ResidualProblem p = ProblemOf(n, l, u, x, FunctionJacobian_Function(pair), op);
  Residual_CheckCapacity(DenseVector_Capacity(gradient), n, op);
  const SparseMatrix* J = FunctionJacobian_Jacobian(pair);
  // The column capacity of J must cover the n columns the kernel walks.
  Residual_CheckCapacity(SparseMatrix_ColCapacity(J), n, op);
  const SparseMatrix_ColumnView jacobian = SparseMatrix_Columns(J);

  // The merit group is built before its six vectors are borrowed, in the order phi, da, db, jg,
  // lower_mark, upper_mark of ResidualScratch.
  Workspace_BuildMeritGroup();
  ResidualScratch scratch{
      MeritArray(Workspace_MeritVector1(), n),  MeritArray(Workspace_MeritVector2(), n),
      MeritArray(Workspace_MeritVector3(), n),  MeritArray(Workspace_MeritVector4(), n),
      MeritArray(Workspace_MeritIVector1(), n), MeritArray(Workspace_MeritIVector2(), n)};

  double value =
      Residual_EvaluateMeritGradient(p, code, jacobian, scratch, DenseVector_Array(gradient));
  // The kernel writes through the raw array, so the length is set only afterwards.
  DenseVector_SetLength(gradient, n);
  if (HasSecondFunction(mcp)) {
    const DenseVector* second = MCP_SecondFunctionWork(mcp);
    // The second gradient is checked by length, not capacity, against n.
    Residual_CheckCapacity(DenseVector_Length(second), n, op);
    // Merit and gradient are blended with the same weight; e.g. weight 0.25 keeps a quarter of the
    // merit and adds three quarters of the second value.
    Residual_BlendSecondFunction(MCP_MeritWeight(mcp), MCP_SecondFunctionValue(mcp),
                                 DenseVector_Array(second), n, &value, DenseVector_Array(gradient));
  }
  *merit = value;
}

void MCP_DMerit_Value(MCP* mcp, int code, const DenseVector* l, const DenseVector* u,
                      const DenseVector* x, FunctionJacobian* pair, double* merit) {
  // The same code check as the gradient form; no Workspace vectors and no Jacobian are touched,
  // and the second function enters by value only.
  Residual_CheckGradientCode(code);
  ResidualProblem p = ProblemOf(DenseVector_Length(x), l, u, x, FunctionJacobian_Function(pair),
                                "MCP_DMerit_Value");
  double value = Residual_EvaluateMeritValue(p, code);
  if (HasSecondFunction(mcp)) {
    Residual_BlendSecondFunction(MCP_MeritWeight(mcp), MCP_SecondFunctionValue(mcp), nullptr, 0,
                                 &value, nullptr);
  }
  *merit = value;
}
