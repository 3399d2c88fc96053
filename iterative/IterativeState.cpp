// The iterative layer's list of process-wide state.
#include "iterative/IterativeState.hpp"

#include "iterative/Precond.hpp"
#include "iterative/Scale.hpp"

namespace {

// Each entry pairs a group name with its state variables as space-separated "file:variable" items,
// then that group's forget and at-rest functions, then null.
const StateEntry kList[] = {
    {"Precond",
     "iterative/Precond.cpp:band_width iterative/Precond.cpp:band_exponent "
     "iterative/Precond.cpp:ilu_factor_ready "
     "iterative/Precond.cpp:ilu_exponent",
     Precond_ForgetState, Precond_StateAtRest, nullptr},
    {"Scale", "iterative/Scale.cpp:scaled", Scale_ForgetState, Scale_StateAtRest, nullptr},
};

}  // namespace

// The count comes from the array's size, so adding an entry needs no other change; count must not
// be null.
const StateEntry* IterativeState_List(int* count) {
  *count = static_cast<int>(sizeof kList / sizeof kList[0]);
  // The array is static, so the pointer stays valid for the whole process.
  return kList;
}
