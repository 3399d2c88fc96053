// The solve's time limit, polled inside its long phases.
#include "core/TimeLimit.hpp"

#include <algorithm>

#include "core/Options.hpp"
#include "core/Timer.hpp"

namespace {

void* armed_timer = nullptr;

// TimeLimit_Check reads the clock at every stride-th poll only. The stride
// doubles (up to kLongestStride) while the timer, which counts whole
// milliseconds, shows the same reading as at the previous read, so the
// polls skipped take about as long as the quick polls before them did (a
// millisecond or two); a reading that moved puts it back to 1. A small
// solve polls at every pivot and every factorization step, tens of times
// in a few microseconds, and read the clock at each.
constexpr int kLongestStride = 32;
int stride = 1;
int polls_left = 0;  // polls to pass before the next read
double last_reading = -1.0;

void ResetStride() {
  stride = 1;
  polls_left = 0;
  last_reading = -1.0;
}

bool Beyond(double seconds) { return seconds >= Options_CommonDouble(COMMON_TIME_LIMIT); }

}  // namespace

void TimeLimit_Arm(void* timer) {
  armed_timer = timer;
  ResetStride();
}

void TimeLimit_Disarm() {
  armed_timer = nullptr;
  ResetStride();
}

bool TimeLimit_Reached() { return armed_timer != nullptr && Beyond(Timer_Query(armed_timer)); }

double TimeLimit_Elapsed() { return armed_timer != nullptr ? Timer_Query(armed_timer) : 0.0; }

bool TimeLimit_ReachedWithin(double ahead) {
  return armed_timer != nullptr && Beyond(Timer_Query(armed_timer) + std::max(ahead, 0.0));
}

void TimeLimit_Check() {
  if (armed_timer == nullptr) return;
  if (polls_left > 0) {
    --polls_left;
    return;
  }
  const double reading = Timer_Query(armed_timer);
  if (Beyond(reading)) throw TimeLimitJump{};
  stride = reading == last_reading ? std::min(2 * stride, kLongestStride) : 1;
  last_reading = reading;
  polls_left = stride - 1;
}

void TimeLimit_ForgetState() { TimeLimit_Disarm(); }

bool TimeLimit_StateAtRest() { return armed_timer == nullptr && polls_left == 0; }
