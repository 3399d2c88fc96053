// The solve's time limit, polled inside its long phases.
//
// The driver checks time_limit at the top of every major iteration; a
// crash phase, a linear subproblem of many pivots or one large
// factorization can run far past it there. The driver arms the limit with
// its solve's timer around its iterations (and only there, where it
// catches the jump); the crash (between its steps) asks TimeLimit_Reached
// and ends its steps where they are; the pivoting method (at every pivot)
// and the LU engine (where it polls for interrupts) call TimeLimit_Check,
// which leaves them by throwing TimeLimitJump, as an interrupt jump does:
// the driver ends the solve with the time-limit status at its current
// point. TimeLimit_Check reads the clock at the first poll after arming
// and then, while polls come faster than the timer's millisecond, at every
// 2nd, 4th, ... up to every 32nd poll: the limit is seen a millisecond or
// two late (at most 31 polls), never missed. Not armed (outside the
// iterations of a solve, in tests), nothing is ever reached.
#pragma once

// Thrown by TimeLimit_Check once the armed limit is reached.
struct TimeLimitJump {};

// The limit counts on timer (a Timer handle, started) against the option
// time_limit as it stands at each poll. The caller keeps the timer alive
// until TimeLimit_Disarm.
void TimeLimit_Arm(void* timer);
void TimeLimit_Disarm();

// Whether the armed limit is reached (false when not armed).
bool TimeLimit_Reached();

// The armed timer's reading in seconds (0 when not armed).
double TimeLimit_Elapsed();

// Whether the armed limit is reached or will be within the next ahead
// seconds (false when not armed). A phase whose steps cannot be cut short
// (a factorization inside SuiteSparse polls nothing) asks it with the
// duration of its latest step before it begins the next: it then ends
// before the limit instead of a whole step past it.
bool TimeLimit_ReachedWithin(double ahead);

// What the scope it lives in took on the armed timer, written to *seconds
// when it ends (0 when not armed): the step's duration for
// TimeLimit_ReachedWithin.
class TimeLimit_Lap {
 public:
  explicit TimeLimit_Lap(double* seconds) : seconds_(seconds), start_(TimeLimit_Elapsed()) {}
  ~TimeLimit_Lap() { *seconds_ = TimeLimit_Elapsed() - start_; }
  TimeLimit_Lap(const TimeLimit_Lap&) = delete;
  TimeLimit_Lap& operator=(const TimeLimit_Lap&) = delete;

 private:
  double* seconds_;
  double start_;
};

// Throws TimeLimitJump when the limit is reached, reading the clock at the
// polls described above (TimeLimit_Reached reads it at every call).
void TimeLimit_Check();

// Process-wide state: the armed timer and the polls until the next read.
void TimeLimit_ForgetState();
bool TimeLimit_StateAtRest();
