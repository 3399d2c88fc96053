// The basis layer's list of process-wide state.
#include "factorization/FactorizationState.hpp"

#include "factorization/Basis.hpp"

namespace {

// Only the Basis entry has a forget hook and an at-rest check. The counters and options entries
// carry just a note, so nothing resets them through this list.
const StateEntry kList[] = {
    {"Basis", "factorization/Basis.cpp:current", Basis_ForgetState, Basis_StateAtRest, nullptr},
    {"Basis counters", "factorization/Basis.cpp:counters", nullptr, nullptr,
     "work counts kept for the caller to read; Basis_ResetCounters clears them"},
    {"Factorization options",
     "factorization/FactorizationOptions.cpp:printers "
     "factorization/FactorizationOptions.cpp:parsers "
     "factorization/FactorizationOptions.cpp:Factorization_OptionTable "
     "factorization/FactorizationOptions.cpp:Factorization_OptionGroup",
     nullptr, nullptr, "option values, kept until the next Options_Default"},
};

}  // namespace

const StateEntry* FactorizationState_List(int* count) {
  *count = static_cast<int>(sizeof kList / sizeof kList[0]);
  return kList;
}
