// The core layer's list of process-wide state.
#include "core/CoreState.hpp"

#include "core/Interrupt.hpp"
#include "core/Options.hpp"
#include "core/TimeLimit.hpp"
#include "core/Workspace.hpp"

namespace {

// The reason text shared by the interrupt, error, memory and timer service entries; an entry that
// carries a reason has null forget and at_rest, so the reset passes over it.
constexpr const char* kServiceRecord = "a service record the host installs; it outlives a call";

// Four entries (Interrupt, TimeLimit, Workspace, Options) have both functions and are put back by
// the reset; the other seven are kept and give a reason instead. StateEntry_ForgetAll walks this
// array in order, so the order here is the order the forget functions run in. The object names are
// text for readers; no code here checks them against the files.
const StateEntry kList[] = {
    {"Interrupt",
     "core/Interrupt.cpp:interrupted core/Interrupt.cpp:interrupt_count "
     "core/Interrupt.cpp:handler_before_start core/Interrupt.cpp:started "
     "core/Interrupt.cpp:kept_by_ignore core/Interrupt.cpp:jump_point",
     Interrupt_ForgetState, Interrupt_StateAtRest, nullptr},
    {"TimeLimit",
     "core/TimeLimit.cpp:armed_timer core/TimeLimit.cpp:stride core/TimeLimit.cpp:polls_left "
     "core/TimeLimit.cpp:last_reading",
     TimeLimit_ForgetState, TimeLimit_StateAtRest, nullptr},
    {"Workspace",
     "core/Workspace.cpp:pool core/Workspace.cpp:start_vector core/WorkspaceLease.cpp:owners",
     Workspace_ForgetState, Workspace_StateAtRest, nullptr},
    {"Options", "core/Options.cpp:common_change_from_line", Options_ForgetState,
     Options_StateAtRest, nullptr},
    {"Option tables", "core/Options.hpp:table", nullptr, nullptr,
     "the option values of each table built from its rows (OptionTableFrom), the common one and "
     "every group's; kept until the next Options_Default"},
    {"Interrupt service", "core/Interrupt.cpp:default_interface core/Interrupt.cpp:current",
     nullptr, nullptr, kServiceRecord},
    {"Error service",
     "core/Error.cpp:default_interface core/Error.cpp:current core/Error.cpp:throwing_interface",
     nullptr, nullptr, kServiceRecord},
    {"Memory service", "core/Memory.cpp:default_interface core/Memory.cpp:current", nullptr,
     nullptr, kServiceRecord},
    {"Timer service", "core/Timer.cpp:default_interface core/Timer.cpp:current", nullptr, nullptr,
     kServiceRecord},
    {"Output service",
     "core/Output.cpp:default_interface core/Output.cpp:current core/Output.cpp:streams", nullptr,
     nullptr,
     "the host's streams and service record; the plug-ins unset their log on every way out"},
    {"Common options",
     "core/OptionsCommon.cpp:Options_CommonTable core/OptionsCommon.cpp:common_defaults_at_load",
     nullptr, nullptr, "option values, kept until the next Options_Default"},
};

}  // namespace

// Goes through the entries by index from 0 to count-1; a count of zero or less runs nothing.
void StateEntry_ForgetAll(const StateEntry* list, int count) {
  for (int k = 0; k < count; ++k) {
    // Kept entries have a null forget, so a whole layer's list can be passed without filtering it
    // first.
    if (list[k].forget != nullptr) list[k].forget();
  }
}

// The count comes from the array's size at compile time, so adding an entry to kList needs no
// other change; count must point to writable storage.
const StateEntry* CoreState_List(int* count) {
  *count = static_cast<int>(sizeof kList / sizeof kList[0]);
  return kList;
}
