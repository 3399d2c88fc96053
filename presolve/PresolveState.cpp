// The presolve layer's list of process-wide state.
#include "presolve/PresolveState.hpp"

#include "presolve/base/PresolveQueue.hpp"
#include "presolve/bounds/ImpliedBounds.hpp"

namespace {

// Each entry names a group of process-wide variables (as space-separated "file:variable" pairs),
// then two functions, then a note; the two groups with functions have no note, and the two groups
// with null functions carry a note saying why they are kept.
const StateEntry kList[] = {
    {"PresolveQueue",
     "presolve/base/PresolveQueue.cpp:queue_size presolve/base/PresolveQueue.cpp:queue_head "
     "presolve/base/PresolveQueue.cpp:queue_count",
     PresolveQueue_Forget, PresolveQueue_AtRest, nullptr},
    {"ImpliedBounds", "presolve/bounds/ImpliedBounds.cpp:tightenings_left", Skew_ForgetTightenings,
     Skew_TighteningsAtRest, nullptr},
    {"PresolveDebug", "presolve/base/PresolveDebug.cpp:checks_on", nullptr, nullptr,
     "a switch its owner sets (the tests turn the invariant check on), not state of a call"},
    {"Presolve options",
     "presolve/base/PresolveOptions.cpp:printers presolve/base/PresolveOptions.cpp:parsers "
     "presolve/base/PresolveOptions.cpp:Presolve_OptionTable "
     "presolve/base/PresolveOptions.cpp:Presolve_OptionGroup",
     nullptr, nullptr, "option values, kept until the next Options_Default"},
};

}  // namespace

// The count comes from the array's size, so adding an entry to kList needs no other change; count
// is written without a null test.
const StateEntry* PresolveState_List(int* count) {
  *count = static_cast<int>(sizeof kList / sizeof kList[0]);
  // The array has static storage, so the pointer stays valid for the whole program and must not be
  // freed.
  return kList;
}
