// The time limit's polls: TimeLimit_Check reads the clock at fewer polls
// while they come quickly, and still sees the limit soon after it passes.
#include <gtest/gtest.h>

#include "core/Options.hpp"
#include "core/TimeLimit.hpp"
#include "core/Timer.hpp"
#include "support/TestSupport.hpp"

namespace {

// A timer whose reading is a function of the number of polls made so far
// (the microseconds those polls took), in whole milliseconds as the
// default timer counts; it counts its reads.
struct PolledClock {
  inline static long (*elapsed)(long poll) = nullptr;
  inline static long poll = 0;
  inline static long reads = 0;
  static void* Create(void*) { return &poll; }
  static void Destroy(void*, void*) {}
  static void Start(void*, void*) {}
  static double Query(void*, void*) {
    ++reads;
    return static_cast<double>(elapsed(poll) / 1000) / 1000.0;
  }
};

class TimeLimitTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Timer_SetInterface(&clock_);
    PolledClock::poll = 0;
    PolledClock::reads = 0;
  }
  void TearDown() override {
    TimeLimit_Disarm();
    Timer_Reset();
    LibraryTest::TearDown();
  }
  static void Limit(double seconds) {
    Options_CommonTable[COMMON_TIME_LIMIT].double_value = seconds;
  }
  // Polls until the limit is seen (or max_polls pass); returns the poll
  // that threw, or -1.
  static long PollUntilJump(long max_polls) {
    for (PolledClock::poll = 1; PolledClock::poll <= max_polls; ++PolledClock::poll) {
      try {
        TimeLimit_Check();
      } catch (const TimeLimitJump&) {
        return PolledClock::poll;
      }
    }
    return -1;
  }

 private:
  Timer_Interface clock_{nullptr, PolledClock::Create, PolledClock::Destroy, PolledClock::Start,
                         PolledClock::Query};
};

long QuickPolls(long poll) { return poll; }
long SlowPolls(long poll) { return 1000 * poll; }
// 20 000 quick polls, then every poll takes a second.
long PollsSlowDown(long poll) { return poll <= 20000 ? poll : 20000 + 1000000 * (poll - 20000); }

TEST_F(TimeLimitTest, FewerReadsWhilePollsAreQuickAndTheLimitIsSeenSoonAfter) {
  struct PollCase {
    const char* name;
    long (*elapsed)(long);
    double limit;
    long first_beyond;  // the first poll at which the elapsed time reaches the limit
    bool every_poll_reads;
  };
  const PollCase cases[] = {
      {"a microsecond a poll", QuickPolls, 0.0495, 50000, false},
      {"a millisecond a poll", SlowPolls, 0.0495, 50, true},
      {"quick polls, then a second a poll", PollsSlowDown, 4.9995, 20005, false},
  };
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.name);
    PolledClock::elapsed = c.elapsed;
    PolledClock::reads = 0;
    Limit(c.limit);
    TimeLimit_Arm(&PolledClock::poll);
    const long jump = PollUntilJump(10 * c.first_beyond);
    TimeLimit_Disarm();
    ASSERT_GE(jump, c.first_beyond) << "the limit was seen before it was reached";
    EXPECT_LE(jump, c.first_beyond + 31) << "the limit was seen too late";
    if (c.every_poll_reads) {
      EXPECT_EQ(PolledClock::reads, jump);
    } else {
      EXPECT_LT(PolledClock::reads, jump / 10);
    }
  }
}

TEST_F(TimeLimitTest, ArmingReadsAtTheFirstPollAndUnarmedPollsReadNothing) {
  PolledClock::elapsed = QuickPolls;
  Limit(1000.0);
  TimeLimit_Arm(&PolledClock::poll);
  EXPECT_EQ(PollUntilJump(5000), -1);  // the reads are every 32nd poll by now
  TimeLimit_Disarm();

  // Armed anew with the limit already behind: the first poll sees it.
  Limit(0.0);
  TimeLimit_Arm(&PolledClock::poll);
  EXPECT_EQ(PollUntilJump(100), 1);
  TimeLimit_Disarm();
  EXPECT_TRUE(TimeLimit_StateAtRest());

  PolledClock::reads = 0;
  EXPECT_EQ(PollUntilJump(100), -1);
  EXPECT_FALSE(TimeLimit_Reached());
  EXPECT_FALSE(TimeLimit_ReachedWithin(1e9));
  EXPECT_EQ(TimeLimit_Elapsed(), 0.0);
  EXPECT_EQ(PolledClock::reads, 0);
}

// A step that cannot be cut short is not begun where the previous one's
// duration would carry it past the limit.
TEST_F(TimeLimitTest, ReachedWithinLooksOneStepAhead) {
  PolledClock::elapsed = SlowPolls;  // a millisecond a poll
  PolledClock::poll = 9000;          // 9 s
  Limit(10.0);
  TimeLimit_Arm(&PolledClock::poll);
  EXPECT_DOUBLE_EQ(TimeLimit_Elapsed(), 9.0);
  struct AheadCase {
    double ahead;
    bool reached;
  };
  const AheadCase cases[] = {{0.0, false}, {0.5, false}, {1.0, true}, {2.5, true}, {-5.0, false}};
  for (const AheadCase& c : cases) {
    SCOPED_TRACE(c.ahead);
    EXPECT_EQ(TimeLimit_ReachedWithin(c.ahead), c.reached);
  }
  EXPECT_FALSE(TimeLimit_Reached());
  PolledClock::poll = 10000;
  EXPECT_TRUE(TimeLimit_ReachedWithin(0.0));
  EXPECT_TRUE(TimeLimit_Reached());
}

}  // namespace
