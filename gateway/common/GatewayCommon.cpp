// Common gateway glue: size, bounds and error callbacks.
#include "gateway/common/GatewayCommon.hpp"

#include "core/Error.hpp"
#include "solver/ProcessState.hpp"

namespace {

// All counts are zero and all pointers null until a plug-in fills them for its call;
// Gateway_ForgetState returns the state to this same value.
Gateway_State state = {0, 0, nullptr, nullptr, nullptr, 0};

// Only the on_error slot is set, to Gateway_Error; its context is null, which Gateway_Error never
// reads.
Error_Interface error_record = {nullptr, Gateway_Error, nullptr};

}  // namespace

Gateway_State* Gateway_GetState() { return &state; }

void Gateway_ForgetState() {
  ProcessState_Forget();
  state = Gateway_State{0, 0, nullptr, nullptr, nullptr, 0};
}

void Gateway_ProblemSize(void*, int* n, int* nnz) {
  *n = state.n;
  *nnz = state.nnz;
}

void Gateway_Bounds(void*, int n, double* x, double* lower, double* upper) {
  if (n != state.n) Error_Report("Gateway", __LINE__, "Bounds", "size mismatch");
  // Copies entry by entry, so the state's z, lb and ub must each hold at least n entries.
  for (int i = 0; i < n; ++i) {
    x[i] = state.z[i];
    lower[i] = state.lb[i];
    upper[i] = state.ub[i];
  }
}

void Gateway_Error(void*, const char* text) { throw SolverErrorException(text); }

void Gateway_SetErrorInterface() { Error_SetInterface(&error_record); }
