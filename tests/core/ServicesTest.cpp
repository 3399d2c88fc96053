// Error, Output, Memory, Timer and Interrupt services.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>

#include "core/Error.hpp"
#include "core/Interrupt.hpp"
#include "core/Memory.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "core/Timer.hpp"
#include "support/TestSupport.hpp"

namespace {

// Tests the library's error, output, memory, timer and interrupt services through their C-style
// calls, mostly under the LibraryTest fixture, whose output() capture keeps the log, status and
// listing text apart. Each service takes a host record of a context pointer plus callbacks. Tests
// install a recording record, call the service, then put back Error_ThrowingInterface or call the
// matching Reset, so that later checks see the default again. Death tests run without the fixture
// and expect exit code 255 with a banner naming the service. The interrupt tests start counting in
// SetUp and restore signal handling in TearDown, so each test begins with a fresh count.
class ServicesTest : public LibraryTest {};

// --- Error ----------------------------------------------------------------

struct ErrorModeCase {
  // Values written to COMMON_OUTPUT_ERRORS and COMMON_OUTPUT_WARNINGS before the call.
  bool output_errors;
  bool output_warnings;
  bool error;  // solver error (true) or warning (false)
  // Which captured streams must then hold the banner followed by the formatted text; a false flag
  // means that stream stays empty.
  bool expect_log;
  bool expect_status;
  bool expect_listing;
};

TEST_F(ServicesTest, SolverErrorsAndWarningsReachTheirStreams) {
  // As the rows read, a solver error reaches status and listing, and reaches log only when
  // output_errors is set. A warning reaches status alone, and also log when output_warnings is
  // set.
  const ErrorModeCase cases[] = {
      {false, false, true, false, true, true},
      {true, false, true, true, true, true},
      {false, false, false, false, true, false},
      {false, true, false, true, true, false},
  };
  std::string warned;
  // Host error record whose third member appends each warning text to the string given as its
  // context; the second member is left null.
  Error_Interface record = {&warned, nullptr, [](void* context, const char* text) {
                              *static_cast<std::string*>(context) += text;
                            }};
  for (const auto& c : cases) {
    // Both captures are cleared each round so that one case's text cannot satisfy the next case's
    // expectations.
    output()->Clear();
    warned.clear();
    Options_CommonTable[COMMON_OUTPUT_ERRORS].bool_value = c.output_errors;
    Options_CommonTable[COMMON_OUTPUT_WARNINGS].bool_value = c.output_warnings;
    const char* banner;
    if (c.error) {
      banner = "  ** SOLVER ERROR **\n";
      // The macro checks the formatted text passed on by the error path: %d with 7 gives "bad
      // 7\n".
      EXPECT_SOLVER_ERROR(Error_SolverError("bad %d\n", 7), "bad 7\n");
    } else {
      banner = "  ** WARNING **\n";
      // The recording record is current only around the warning; Error_ThrowingInterface goes back
      // in before any other check runs.
      Error_SetInterface(&record);
      Error_Warning("bad %d\n", 7);
      Error_SetInterface(Error_ThrowingInterface());
      EXPECT_EQ(warned, "bad 7\n");
    }
    // Every stream that hears the message gets the banner line first and then the text, e.g. "  **
    // WARNING **\n" followed by "bad 7\n".
    const std::string expected = std::string(banner) + "bad 7\n";
    EXPECT_EQ(output()->log(), c.expect_log ? expected : "");
    EXPECT_EQ(output()->status(), c.expect_status ? expected : "");
    EXPECT_EQ(output()->listing(), c.expect_listing ? expected : "");
  }
}

// With the default output and no stream set (a plug-in's status stream), the
// warning callback still gets the whole text.
TEST_F(ServicesTest, WarningReachesItsCallbackWhenNoStreamHearsIt) {
  std::string warned;
  Error_Interface record = {&warned, nullptr, [](void* context, const char* text) {
                              *static_cast<std::string*>(context) += text;
                            }};
  // Output_Reset returns to the default output with no stream set, so nothing is captured and only
  // the callback receives the text.
  Output_Reset();
  Error_SetInterface(&record);
  Error_Warning("Basis modifications: %d\n", 12);
  Error_SetInterface(Error_ThrowingInterface());
  EXPECT_EQ(warned, "Basis modifications: 12\n");
}

TEST_F(ServicesTest, AbsentFormatGivesTheBannerAndAnEmptyText) {
  // The null is passed through a named pointer to make the call with an absent format. The message
  // comes out empty, while the banner still reaches status.
  const char* no_format = nullptr;
  EXPECT_SOLVER_ERROR(Error_SolverError(no_format), "");
  EXPECT_EQ(output()->status(), "  ** SOLVER ERROR **\n");
}

TEST_F(ServicesTest, LongMessagesAreNeverCut) {
  // The 3000 characters check that both the error path and Output_Printf pass on the whole text
  // and not just a prefix.
  std::string long_text(3000, 'x');
  EXPECT_SOLVER_ERROR(Error_SolverError("%s\n", long_text.c_str()), long_text);
  output()->Clear();
  Output_Printf(OUTPUT_LOG, "%s", long_text.c_str());
  EXPECT_EQ(output()->log(), long_text);
}

TEST(ErrorDeathTest, SolverErrorWithoutCallbackEndsTheProcess) {
  // No fixture runs here, so the error path has no callback to return through and the process
  // exits with code 255.
  EXPECT_EXIT(Error_SolverError("boom\n"), ::testing::ExitedWithCode(255), "");
}

TEST(ErrorDeathTest, SetInterfaceChecksItsRecord) {
  // Each regex accepts any number in the parentheses after the service name. Error refuses a null
  // record, and the other four services refuse a record whose callbacks are all null.
  EXPECT_EXIT(Error_SetInterface(nullptr), ::testing::ExitedWithCode(255),
              "  \\*\\* FATAL ERROR \\*\\*\nError\\([0-9]+\\): SetInterface: null argument");
  Memory_Interface memory = {nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EXIT(Memory_SetInterface(&memory), ::testing::ExitedWithCode(255),
              "Memory\\([0-9]+\\): SetInterface: null element");
  Output_Interface output = {nullptr, nullptr, nullptr};
  EXPECT_EXIT(Output_SetInterface(&output), ::testing::ExitedWithCode(255),
              "Output\\([0-9]+\\): SetInterface: null element");
  Timer_Interface timer = {nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EXIT(Timer_SetInterface(&timer), ::testing::ExitedWithCode(255),
              "Timer\\([0-9]+\\): SetInterface: null element");
  Interrupt_Interface interrupt = {nullptr, nullptr, nullptr, nullptr};
  EXPECT_EXIT(Interrupt_SetInterface(&interrupt), ::testing::ExitedWithCode(255),
              "Interrupt\\([0-9]+\\): SetInterface: null element");
}

// --- Output ---------------------------------------------------------------

TEST(OutputTest, DefaultRecordWritesToTheSelectedFiles) {
  // Temporary files serve as the log and status streams and are read back at the end.
  std::FILE* log = std::tmpfile();
  std::FILE* status = std::tmpfile();
  ASSERT_TRUE(log && status);
  Output_SetLogFile(log);
  Output_Printf(OUTPUT_ALL, "100%% %s\n", "done");  // only the log is set
  // Mode 0 selects no stream, so nothing is written anywhere.
  Output_Printf(0, "nothing\n");
  Output_SetStatusFile(status);
  // Here the text arrives as an argument, so its % is written unchanged; in the earlier format it
  // had to be written as %%.
  Output_Printf(OUTPUT_STATUS, "%s", "50% literal\n");
  // Once a file is unset, later text for that stream is dropped, so "dropped" must not appear in
  // the log.
  Output_SetLogFile(nullptr);
  Output_Printf(OUTPUT_LOG, "dropped\n");
  Output_SetStatusFile(nullptr);
  // Reads a file from its start to EOF and then closes it, so each file is closed once.
  auto read = [](std::FILE* f) {
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
    return s;
  };
  EXPECT_EQ(read(log), "100% done\n");
  EXPECT_EQ(read(status), "50% literal\n");
}

// A text reaches somewhere when one of its mode's streams is set, or
// whenever a host's record is current (it decides itself).
TEST(OutputTest, HeardWhenAStreamOfTheModeIsSetOrAHostRecordIsCurrent) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  struct Case {
    void (*set)(std::FILE*);
    int mode;
    bool heard;
  } cases[] = {
      {nullptr, OUTPUT_ALL, false},
      {Output_SetLogFile, OUTPUT_LOG, true},
      {Output_SetLogFile, OUTPUT_STATUS | OUTPUT_LISTING, false},
      {Output_SetStatusFile, OUTPUT_STATUS, true},
      {Output_SetStatusFile, OUTPUT_LOG, false},
      {Output_SetListingFile, OUTPUT_ALL, true},
      {Output_SetListingFile, 0, false},
  };
  for (const Case& c : cases) {
    // Each case attaches the file and unsets it afterwards, so the next case starts with every
    // stream unset.
    if (c.set != nullptr) c.set(file);
    EXPECT_EQ(Output_Heard(c.mode), c.heard) << "mode " << c.mode;
    if (c.set != nullptr) c.set(nullptr);
  }
  // Host record with only a print callback. While it is current, Output_Heard answers true with no
  // file set, and Output_Reset removes it.
  Output_Interface record = {nullptr, [](void*, int, const char*) {}, nullptr};
  Output_SetInterface(&record);
  EXPECT_TRUE(Output_Heard(OUTPUT_STATUS));
  Output_Reset();
  EXPECT_FALSE(Output_Heard(OUTPUT_STATUS));
  std::fclose(file);
}

TEST(OutputTest, AbsentFormatDoesNotCallPrintAndResetFlushesTheHost) {
  // Counts calls to print and records the mode the flush callback receives; -1 means flush was
  // never called.
  int calls = 0, flushed_mode = -1;
  struct Context {
    int* calls;
    int* flushed_mode;
  } context{&calls, &flushed_mode};
  Output_Interface record = {
      &context, [](void* c, int, const char*) { ++*static_cast<Context*>(c)->calls; },
      [](void* c, int mode) { *static_cast<Context*>(c)->flushed_mode = mode; }};
  Output_SetInterface(&record);
  const char* no_format = nullptr;
  // A null format skips the host's print callback entirely, so the count stays at zero.
  Output_Printf(OUTPUT_ALL, no_format);
  EXPECT_EQ(calls, 0);
  Output_Printf(OUTPUT_ALL, "x");
  EXPECT_EQ(calls, 1);
  // Output_Reset hands OUTPUT_ALL to the host's flush callback.
  Output_Reset();
  EXPECT_EQ(flushed_mode, OUTPUT_ALL);
}

// --- Memory ---------------------------------------------------------------

TEST_F(ServicesTest, MemoryAllocatesThroughTheHostAndReportsFailure) {
  // Shared by both allocation callbacks: it counts requests, and once fail is set it makes them
  // return null.
  struct Counts {
    int allocations = 0;
    bool fail = false;
  } counts;
  // Context first, then two allocation callbacks and two release callbacks, each pairing malloc
  // with free.
  Memory_Interface record = {&counts,
                             [](void* c, std::size_t size) -> void* {
                               auto* k = static_cast<Counts*>(c);
                               ++k->allocations;
                               return k->fail ? nullptr : std::malloc(size);
                             },
                             [](void* c, std::size_t size) -> void* {
                               auto* k = static_cast<Counts*>(c);
                               ++k->allocations;
                               return k->fail ? nullptr : std::malloc(size);
                             },
                             [](void*, void* block) { std::free(block); },
                             [](void*, void* block) { std::free(block); }};
  Memory_SetInterface(&record);
  // A zero-byte request returns null without reaching the host, as the unchanged count shows.
  EXPECT_EQ(Memory_Allocate(0), nullptr);
  EXPECT_EQ(counts.allocations, 0);
  void* block = Memory_Allocate(16);
  EXPECT_NE(block, nullptr);
  Memory_Free(block);
  // Freeing null is accepted.
  Memory_Free(nullptr);
  counts.fail = true;
  // When the host returns null, both allocation paths raise a solver error whose text ends with
  // the call's name and "allocation failed".
  EXPECT_SOLVER_ERROR(Memory_Allocate(8), "): Allocate: allocation failed\n");
  EXPECT_SOLVER_ERROR(Memory_AllocateFactors(8), "): AllocateFactors: allocation failed\n");
  // After Memory_Reset the status capture still holds the failure text. It is matched by regex so
  // that any number in the parentheses is accepted.
  Memory_Reset();
  EXPECT_TRUE(std::regex_search(output()->status(),
                                std::regex("Memory\\([0-9]+\\): Allocate: allocation failed")));
}

TEST_F(ServicesTest, CountedAllocationsRejectSizesBeyondThirtyTwoBits) {
  // A negative count is refused, and so is 2^31, one past the largest signed 32-bit value.
  EXPECT_SOLVER_ERROR(Memory_AllocateArray<double>(-1), "allocation failed");
  EXPECT_SOLVER_ERROR(Memory_AllocateArray<double>(std::int64_t{1} << 31), "allocation failed");
  // A count of zero returns null, just as a zero-byte request does.
  EXPECT_EQ(Memory_AllocateArray<double>(0), nullptr);
  double* block = Memory_AllocateArray<double>(4);
  // Writing the fourth element checks that the block really holds 4 doubles.
  block[3] = 1.0;
  Memory_Free(block);
}

// A block no machine can back is refused before the allocator sees it: an
// allocator that overcommits would hand it out, and filling it would have
// the system end the process.
TEST_F(ServicesTest, BlocksBeyondTheMachinesMemoryNeverReachTheAllocator) {
  struct Case {
    const char* name;
    std::function<void*()> allocate;
  };
  // At 2^31 - 1 elements the count passes the 32-bit check, but 2^20 bytes each comes to about
  // 2^51 bytes; the byte cases ask for 2^60.
  constexpr std::int64_t kMostElements = (std::int64_t{1} << 31) - 1;
  const Case cases[] = {
      {"counted", [] { return Memory_AllocateCount(kMostElements, std::size_t{1} << 20); }},
      {"counted factors",
       [] { return Memory_AllocateFactorsCount(kMostElements, std::size_t{1} << 20); }},
      {"bytes", [] { return Memory_Allocate(std::size_t{1} << 60); }},
      {"factor bytes", [] { return Memory_AllocateFactors(std::size_t{1} << 60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh counter per case; its requests must stay at zero, which shows the size was refused
    // before any allocator call.
    CountingAllocator counter;
    EXPECT_SOLVER_ERROR(c.allocate(), "allocation failed");
    EXPECT_EQ(counter.requests, 0);
  }
}

// --- Timer ----------------------------------------------------------------

TEST(TimerTest, DefaultTimerReportsWholeMillisecondsOfElapsedTime) {
  // Query reports seconds since Start.
  void* timer = Timer_Create();
  Timer_Start(timer);
  double first = Timer_Query(timer);
  EXPECT_GE(first, 0.0);
  EXPECT_LT(first, 0.5);
  // Busy for about 30 ms of wall-clock time.
  while (Timer_Query(timer) < 0.03) {
  }
  double t = Timer_Query(timer);
  EXPECT_GE(t, 0.03);
  EXPECT_LT(t, 1.0);
  // Rounding t * 1000 to the nearest integer must give t * 1000 back, so the elapsed time is a
  // whole number of milliseconds; e.g. 0.031 gives 31.
  EXPECT_DOUBLE_EQ(t * 1000.0, static_cast<double>(static_cast<long long>(t * 1000.0 + 0.5)));
  Timer_Destroy(timer);
}

// --- Interrupt ------------------------------------------------------------

class InterruptTest : public LibraryTest {
 protected:
  // Every test begins with counting started, and TearDown restores signal handling even after a
  // failed assertion.
  void SetUp() override {
    LibraryTest::SetUp();
    Interrupt_Start();
  }
  void TearDown() override {
    Interrupt_Restore();
    LibraryTest::TearDown();
  }
};

TEST_F(InterruptTest, AnInterruptStaysReportedUntilTheNextStart) {
  EXPECT_EQ(Interrupt_Check(), 0);
  // The handler installed by Interrupt_Start counts the raised SIGINT; Check then reports 1 until
  // the next Start clears the count.
  std::raise(SIGINT);
  EXPECT_EQ(Interrupt_Check(), 1);
  int flag = 0;
  // CheckFlag writes the same report into the given int.
  Interrupt_CheckFlag(flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(Interrupt_Count(), 1);
  Interrupt_Start();
  EXPECT_EQ(Interrupt_Check(), 0);
}

TEST_F(InterruptTest, APollJumpsBackToTheRegisteredPointWhichIsThenRestored) {
  // An outer buffer is registered first. RunWithJumpPoint installs its own buffer for the body and
  // must put the outer one back.
  Interrupt_JumpPoint outer{0};
  Interrupt_SetJumpBuffer(&outer);
  bool reached_after_poll = false;
  // The poll after SIGINT jumps out of the body, so the assignment after it never runs and the
  // call returns true.
  bool interrupted = Interrupt_RunWithJumpPoint([&] {
    EXPECT_NE(Interrupt_GetJumpBuffer(), &outer);
    std::raise(SIGINT);
    Interrupt_Check();
    reached_after_poll = true;
  });
  EXPECT_TRUE(interrupted);
  EXPECT_FALSE(reached_after_poll);
  EXPECT_EQ(Interrupt_GetJumpBuffer(), &outer);
  Interrupt_SetJumpBuffer(nullptr);
  // Without an interrupt the body returns normally, the result is false, and the null buffer is
  // restored.
  EXPECT_FALSE(Interrupt_RunWithJumpPoint([] {}));
  EXPECT_EQ(Interrupt_GetJumpBuffer(), nullptr);
}

TEST_F(InterruptTest, TheLimitEndsTheSolveAtTheNextPoll) {
  // With a limit of 3, Check only reports the first two signals; the third makes the next poll
  // raise a solver error.
  Options_CommonTable[COMMON_INTERRUPT_LIMIT].int_value = 3;
  std::raise(SIGINT);
  std::raise(SIGINT);
  EXPECT_EQ(Interrupt_Check(), 1);
  std::raise(SIGINT);
  EXPECT_SOLVER_ERROR(Interrupt_Check(), "User termination.\n");
  // The solver error also passes through a registered jump point.
  for (int k = 0; k < 3; ++k) std::raise(SIGINT);
  EXPECT_SOLVER_ERROR(Interrupt_RunWithJumpPoint([] { Interrupt_Check(); }), "User termination.");
  // The error leaves through the jump point, yet the registered buffer is still reset to null.
  EXPECT_EQ(Interrupt_GetJumpBuffer(), nullptr);
}

TEST(InterruptSignalTest, IgnoreTwiceThenRestoreLeavesSigintIgnored) {
  // SIGINT is set to default first so that Start saves SIG_DFL; the disposition the test found is
  // kept in previous.
  auto previous = std::signal(SIGINT, SIG_DFL);
  Interrupt_Start();  // installs the counting handler; SIG_DFL is kept
  // Ignore is called twice and restore once. The handler returned by std::signal is still SIG_IGN,
  // so one restore does not undo two ignores.
  Interrupt_IgnoreSignal();
  Interrupt_IgnoreSignal();
  Interrupt_RestoreSignal();
  auto now = std::signal(SIGINT, SIG_IGN);
  EXPECT_EQ(now, SIG_IGN);
  // Interrupt_Restore puts back the SIG_DFL that Start saved; std::signal returns it while
  // reinstalling the test's original handler.
  Interrupt_Restore();
  EXPECT_EQ(std::signal(SIGINT, previous), SIG_DFL);
}

}  // namespace
