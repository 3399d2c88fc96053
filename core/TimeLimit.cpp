// The solve's time limit, polled inside its long phases.
#include "core/TimeLimit.hpp"

#include "core/Options.hpp"
#include "core/Timer.hpp"

namespace {

void* armed_timer = nullptr;

}  // namespace

void TimeLimit_Arm(void* timer) { armed_timer = timer; }

void TimeLimit_Disarm() { armed_timer = nullptr; }

bool TimeLimit_Reached() {
  return armed_timer != nullptr &&
         Timer_Query(armed_timer) >= Options_CommonDouble(COMMON_TIME_LIMIT);
}

void TimeLimit_Check() {
  if (TimeLimit_Reached()) throw TimeLimitJump{};
}

void TimeLimit_ForgetState() { armed_timer = nullptr; }

bool TimeLimit_StateAtRest() { return armed_timer == nullptr; }
