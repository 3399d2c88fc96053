// The solver's two option groups: keywords of the seven algorithm
// enumerations and the two Lemke ones, defaults and the Lemke hook. (That
// the index names read the options of their rows is checked where the rows
// are built, at compile time.)
#include <gtest/gtest.h>

#include <cmath>

#include "core/Options.hpp"
#include "solver/LemkeOptions.hpp"
#include "solver/SarnOptions.hpp"
#include "support/TestSupport.hpp"

namespace {

// Fixture for every test here except the parser test, which needs no registry. Each test starts
// from an options registry with the solver's rows added and every value reset to its default.
class SarnOptionsTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // The registry must exist before Sarn_AddOptions can add rows to it. Options_Default comes
    // last so that it also covers the added rows.
    options_ = Sarn_CreateOptions();
    Sarn_AddOptions(options_);
    Options_Default(options_);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the registry is destroyed before the base class
    // tears down.
    Options_Destroy(options_);
    LibraryTest::TearDown();
  }
  Options* options_ = nullptr;
};

using Parser = int (*)(const char*, int*);

// A plain TEST with no fixture: the parsers are called directly on strings, with no registry and
// no lower-casing in front of them.
TEST(SarnKeywordTest, ParsersCompareTheFirstThreeCharacters) {
  const struct {
    Parser parse;
    const char* text;
    // Every valid code is non-negative, so -1 can mark a case where the text must be rejected.
    int code;  // -1: no match
  } cases[] = {
      {Sarn_ParseCrashMethod, "none", CRASH_METHOD_NONE},
      {Sarn_ParseCrashMethod, "aut", CRASH_METHOD_AUTOMATIC},
      {Sarn_ParseCrashMethod, "pnewton", CRASH_METHOD_PNEWTON},
      {Sarn_ParseCrashMethod, "bdiffx", CRASH_METHOD_BDIFF},
      {Sarn_ParseCrashMethod, "smooth", CRASH_METHOD_SMOOTH},
      {Sarn_ParseCrashMethod, "newton", -1},
      {Sarn_ParseRecoveryMethod, "non", RECOVERY_METHOD_NONE},
      {Sarn_ParseRecoveryMethod, "some", -1},
      {Sarn_ParseSearchType, "arc", SEARCH_TYPE_ARC},
      {Sarn_ParseSearchType, "lin", SEARCH_TYPE_LINE},
      {Sarn_ParseSearchType, "par", SEARCH_TYPE_PARC},
      {Sarn_ParseSearchType, "pli", SEARCH_TYPE_PLINE},
      {Sarn_ParseSearchType, "pl", -1},
      {Sarn_ParseMeritFunction, "automatic", MERIT_FUNCTION_AUTOMATIC},
      {Sarn_ParseMeritFunction, "nor", MERIT_FUNCTION_NORMAL},
      {Sarn_ParseMeritFunction, "fischer-burmeister", MERIT_FUNCTION_FISCHER},
      {Sarn_ParseScaleMethod, "none", SCALE_METHOD_NONE},
      {Sarn_ParseScaleMethod, "kel", SCALE_METHOD_KELM},
      {Sarn_ParseScaleMethod, "che", SCALE_METHOD_CHEN},
      {Sarn_ParseScaleMethod, "dia", SCALE_METHOD_DIAGONAL},
      {Sarn_ParseScaleMethod, "row", SCALE_METHOD_ROW},
      {Sarn_ParseScaleMethod, "col", SCALE_METHOD_COL},
      {Sarn_ParseScaleMethod, "bot", SCALE_METHOD_BOTH},
      {Sarn_ParseScaleMethod, "sym", SCALE_METHOD_SYMMETRIC},
      {Sarn_ParseScaleMethod, "ro1", SCALE_METHOD_RO1},
      {Sarn_ParseScaleMethod, "ro2", 9},
      {Sarn_ParseScaleMethod, "ro3", SCALE_METHOD_RO3},
      {Sarn_ParseScaleMethod, "ro4", SCALE_METHOD_RO4},
      {Sarn_ParseScaleMethod, "ro5", -1},
      {Sarn_ParseLemkeStart, "fir", 1},
      {Sarn_ParseLemkeStart, "first", LEMKE_START_FIRST},
      {Sarn_ParseLemkeStart, "fi", -1},
      {Sarn_ParseLemkeStart, "always", LEMKE_START_ALWAYS},
      {Sarn_ParseLemkeStart, "automatic", LEMKE_START_AUTOMATIC},
      {Sarn_ParseLemkeStartType, "sla", LEMKE_START_TYPE_SLACK},
      {Sarn_ParseLemkeStartType, "adv", LEMKE_START_TYPE_ADVANCED},
      {Sarn_ParseLemkeStartType, "", -1},
      {Lemke_ParsePivotType, "tex", PIVOT_TYPE_TEXTBOOK},
      {Lemke_ParsePivotType, "dev", PIVOT_TYPE_DEVEX},
      {Lemke_ParsePivotType, "exp", PIVOT_TYPE_EXPAND},
      {Lemke_ParsePivotType, "ada", PIVOT_TYPE_ADAPTIVE},
      {Lemke_ParsePivotType, "Dev", -1},  // the reader lower-cases; parsers do not
      {Lemke_ParseRayType, "sta", RAY_TYPE_STANDARD},
      {Lemke_ParseRayType, "uni", RAY_TYPE_UNIFORM},
      {Lemke_ParseRayType, "dec", RAY_TYPE_DECREASING},
      {Lemke_ParseRayType, "ran", RAY_TYPE_RANDOM},
      {Lemke_ParseRayType, "rand0m", RAY_TYPE_RANDOM},
  };
  // The cases show the three-character rule. "fir" and "first" both give LEMKE_START_FIRST, and
  // "rand0m" still matches random. "fi", "pl" and "" are too short to match. "ro5" fails even
  // though its first two characters match the ro rows.
  for (const auto& c : cases) {
    // 99 is not a code in any of these enumerations. If it is still there after a rejected parse,
    // the parser did not write through the pointer.
    int code = 99;
    // A parser returns 1 when it matches and 0 when it does not.
    EXPECT_EQ(c.parse(c.text, &code), c.code >= 0 ? 1 : 0) << c.text;
    EXPECT_EQ(code, c.code >= 0 ? c.code : 99) << c.text;  // no match stores nothing
  }
}

// Each printer reads the code from its table row and prints the option name, a space, the keyword
// and a newline.
TEST_F(SarnOptionsTest, PrintersWriteNameAndKeyword) {
  const struct {
    void (*print)(int, int);
    Option* table;
    int index;
    int code;
    const char* line;
  } cases[] = {
      {Sarn_DisplayCrashMethod, Sarn_OptionTable, SARN_CRASH_METHOD, CRASH_METHOD_BDIFF,
       "crash_method bdiff\n"},
      {Sarn_DisplayRecoveryMethod, Sarn_OptionTable, SARN_RECOVERY_METHOD, RECOVERY_METHOD_NONE,
       "recovery_method none\n"},
      {Sarn_DisplaySearchType, Sarn_OptionTable, SARN_NMS_SEARCHTYPE, SEARCH_TYPE_PLINE,
       "nms_searchtype pline\n"},
      {Sarn_DisplayMeritFunction, Sarn_OptionTable, SARN_CRASH_MERIT_FUNCTION,
       MERIT_FUNCTION_NORMAL, "crash_merit_function normal\n"},
      {Sarn_DisplayScaleMethod, Sarn_OptionTable, SARN_LINEAR_SCALE_METHOD, SCALE_METHOD_RO2,
       "linear_scale_method ro2\n"},
      {Sarn_DisplayLemkeStart, Sarn_OptionTable, SARN_LEMKE_START, LEMKE_START_ALWAYS,
       "lemke_start always\n"},
      {Sarn_DisplayLemkeStartType, Sarn_OptionTable, SARN_LEMKE_START_TYPE,
       LEMKE_START_TYPE_ADVANCED, "lemke_start_type advanced\n"},
      {Lemke_DisplayPivotType, Lemke_OptionTable, LEMKE_PIVOT_TYPE, PIVOT_TYPE_TEXTBOOK,
       "lemke_pivot_type textbook\n"},
      {Lemke_DisplayRayType, Lemke_OptionTable, LEMKE_RAY_TYPE, RAY_TYPE_DECREASING,
       "lemke_ray_type decreasing\n"},
      // A code that no keyword has is shown as a number, never read past the table.
      {Lemke_DisplayRayType, Lemke_OptionTable, LEMKE_RAY_TYPE, 17, "lemke_ray_type 17\n"},
  };
  for (const auto& c : cases) {
    // The code is written straight into the table row, without a parser, so only the printer is
    // being tested.
    c.table[c.index].int_value = c.code;
    // The captured output is cleared so that each case compares only its own line.
    output()->Clear();
    c.print(OUTPUT_LOG, c.index);
    EXPECT_EQ(output()->log(), c.line);
    // Printing to OUTPUT_LOG must leave the status stream empty.
    EXPECT_EQ(output()->status(), "");
  }
}

TEST_F(SarnOptionsTest, DefaultsThatComeFromPowersOfEpsilon) {
  const struct {
    int index;
    double value;
  } cases[] = {
      {TEXTBOOK_PIVOT_TOLERANCE, 3.666852862501036e-11}, {TEXTBOOK_EPSILON, 1.8189894035458565e-12},
      {DEVEX_PIVOT_TOLERANCE, 3.666852862501036e-11},    {DEVEX_EPSILON, 1.8189894035458565e-12},
      {EXPAND_PIVOT_TOLERANCE, 3.666852862501036e-11},   {EXPAND_EPSILON, 1.8189894035458565e-12},
      {ADAPTIVE_EPSILON, 1.8189894035458565e-12},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, so these literals need only match the
  // computed defaults to rounding.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Lemke_OptionDouble(c.index), c.value) << Lemke_OptionTable[c.index].name;
  }
  // The derived defaults equal their formulas.
  EXPECT_EQ(Lemke_OptionDouble(EXPAND_DELTA_START), 0.5 * Lemke_OptionDouble(EXPAND_DELTA));
  // Both of these are exact equalities: the start default is half of EXPAND_DELTA, and the current
  // default is a copy of the start default.
  EXPECT_EQ(Lemke_OptionDouble(EXPAND_DELTA_CURRENT), Lemke_OptionDouble(EXPAND_DELTA_START));
  // The TAU defaults are compared with a small absolute tolerance. This allows for rounding in the
  // division by the iteration count.
  EXPECT_NEAR(Lemke_OptionDouble(EXPAND_TAU),
              (Lemke_OptionDouble(EXPAND_DELTA_END) - Lemke_OptionDouble(EXPAND_DELTA_START)) /
                  Lemke_OptionInt(EXPAND_MAXIMUM_ITERATIONS),
              1e-24);
  EXPECT_NEAR(Lemke_OptionDouble(ADAPTIVE_TAU_HIGH),
              (Lemke_OptionDouble(ADAPTIVE_DELTA_BREAK) - Lemke_OptionDouble(ADAPTIVE_DELTA_HIGH)) /
                  Lemke_OptionInt(ADAPTIVE_ITERATIONS_HIGH),
              1e-22);
  EXPECT_NEAR(Lemke_OptionDouble(ADAPTIVE_TAU_LOW),
              (Lemke_OptionDouble(ADAPTIVE_DELTA_LOW) - Lemke_OptionDouble(ADAPTIVE_DELTA_BREAK)) /
                  Lemke_OptionInt(ADAPTIVE_ITERATIONS_LOW),
              1e-24);
}

TEST_F(SarnOptionsTest, LemkeDefaultsTouchOnlyTheLemkeTable) {
  // The common row is set to 1.0 first, so that any reset shows up as a change.
  Options_CommonTable[COMMON_DECOMPOSITION_SIZE_LIMIT].double_value = 1.0;
  Lemke_Defaults();
  // Lemke_Defaults left the common row alone.
  EXPECT_EQ(Options_CommonDouble(COMMON_DECOMPOSITION_SIZE_LIMIT), 1.0);
  Sarn_Defaults();
  // Sarn_Defaults does reset the common row, back to 10000.0.
  EXPECT_EQ(Options_CommonDouble(COMMON_DECOMPOSITION_SIZE_LIMIT), 10000.0);
}

// Lemke_CommonOptionChanged is given the index of the common row that changed. It updates the
// Lemke rows that depend on that row.
TEST_F(SarnOptionsTest, LemkeHookFollowsOutputAndTheCumulativeLimit) {
  const struct {
    int index;
    bool output;
    int cumulative;
    int lemke_maximum;  // before the call
    int expected_maximum;
    bool expected_linear_model;
  } cases[] = {
      {COMMON_OUTPUT, false, 10000, 10000, 10000, false},
      {COMMON_OUTPUT, true, 10000, 10000, 10000, true},
      {COMMON_CUMULATIVE_ITERATION_LIMIT, true, 500, 10000, 500, true},
      {COMMON_CUMULATIVE_ITERATION_LIMIT, true, 20000, 10000, 10000, true},
      {COMMON_CUMULATIVE_ITERATION_LIMIT, true, 0, 10000, 0, true},
      {COMMON_CUMULATIVE_ITERATION_LIMIT, false, 500, 10000, 500, true},
      {COMMON_MINOR_ITERATION_LIMIT, false, 5, 10000, 10000, true},
      {COMMON_OUTPUT_ERRORS, false, 5, 10000, 10000, true},
  };
  // The cases show how the hook reacts. A change to COMMON_OUTPUT copies output into
  // OUTPUT_LINEAR_MODEL: false clears it and true keeps it. A change to the cumulative limit takes
  // the smaller of that limit and the Lemke maximum: 500 gives 500, 20000 keeps 10000, and 0 gives
  // 0. With output false, that change still leaves the linear-model flag true. The minor limit and
  // the output-errors row change neither value.
  for (const auto& c : cases) {
    Options_CommonTable[COMMON_OUTPUT].bool_value = c.output;
    Options_CommonTable[COMMON_CUMULATIVE_ITERATION_LIMIT].int_value = c.cumulative;
    // Both Lemke rows are reset before every case, so nothing a case writes carries over into the
    // next one.
    Lemke_OptionTable[LEMKE_MAXIMUM_ITERATION_LIMIT].int_value = c.lemke_maximum;
    Lemke_OptionTable[OUTPUT_LINEAR_MODEL].bool_value = 1;
    Lemke_CommonOptionChanged(c.index);
    EXPECT_EQ(Lemke_OptionInt(LEMKE_MAXIMUM_ITERATION_LIMIT), c.expected_maximum) << c.index;
    EXPECT_EQ(Lemke_OptionBool(OUTPUT_LINEAR_MODEL), c.expected_linear_model) << c.index;
  }
}

TEST_F(SarnOptionsTest, EnumeratedOptionsHaveTheirGroupTypes) {
  const struct {
    int index;
    int type;
  } cases[] = {{SARN_GRADIENT_SEARCHTYPE, SARN_TYPE_SEARCH_TYPE},
               {SARN_CRASH_METHOD, SARN_TYPE_CRASH_METHOD},
               {SARN_CRASH_SEARCHTYPE, SARN_TYPE_SEARCH_TYPE},
               {SARN_RECOVERY_METHOD, SARN_TYPE_RECOVERY_METHOD},
               {SARN_NMS_SEARCHTYPE, SARN_TYPE_SEARCH_TYPE},
               {SARN_MERIT_FUNCTION, SARN_TYPE_MERIT_FUNCTION},
               {SARN_CRASH_MERIT_FUNCTION, SARN_TYPE_MERIT_FUNCTION},
               {SARN_LINEAR_SCALE_METHOD, SARN_TYPE_SCALE_METHOD},
               {SARN_LEMKE_START, SARN_TYPE_LEMKE_START},
               {SARN_LEMKE_START_TYPE, SARN_TYPE_LEMKE_START_TYPE}};
  int enumerated = 0;
  // The count treats every row whose type code is 3 or more as enumerated. The table must hold
  // exactly the ten rows listed in cases.
  for (const Option& option : Sarn_OptionTable) enumerated += option.type >= 3;
  EXPECT_EQ(enumerated, 10);
  for (const auto& c : cases) EXPECT_EQ(Sarn_OptionTable[c.index].type, c.type);
  EXPECT_EQ(Lemke_OptionTable[LEMKE_PIVOT_TYPE].type, LEMKE_TYPE_PIVOT);
  EXPECT_EQ(Lemke_OptionTable[LEMKE_RAY_TYPE].type, LEMKE_TYPE_RAY);
  // Through option lines, with the registry's lower-casing in front.
  ASSERT_EQ(Options_Set(options_, "crash_searchtype PLI"), OPTIONS_APPLIED);
  // Options_Set returns OPTIONS_APPLIED once the line has been parsed and stored.
  ASSERT_EQ(Options_Set(options_, "lemke_ray_type ran"), OPTIONS_APPLIED);
  ASSERT_EQ(Options_Set(options_, "linear_scale_method ro2"), OPTIONS_APPLIED);
  // "PLI" was accepted because the registry lower-cases the line before the parser sees it. A bare
  // parser rejects "Dev".
  EXPECT_EQ(Sarn_OptionInt(SARN_CRASH_SEARCHTYPE), SEARCH_TYPE_PLINE);
  EXPECT_EQ(Lemke_OptionInt(LEMKE_RAY_TYPE), RAY_TYPE_RANDOM);
  // 9 is the code that the "ro2" row of the parser cases expects.
  EXPECT_EQ(Sarn_OptionInt(SARN_LINEAR_SCALE_METHOD), 9);
}

}  // namespace
