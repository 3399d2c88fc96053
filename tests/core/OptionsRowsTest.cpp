// The option rows of every table the host registers: each row's limits, as
// every way of setting a value applies them (an option line, the by-name
// setters, Options_Store), and its default.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Options.hpp"
#include "core/OptionsFixture.hpp"

namespace {

// One option of the registry, its row and its record.
struct RowOption {
  int group;
  int index;
  const OptionRow* row;
  Option* option;
};

std::vector<RowOption> AllRows(Options* options) {
  std::vector<RowOption> all;
  for (int k = 0; k < COMMON_OPTION_COUNT; ++k) {
    all.push_back({OPTIONS_COMMON_GROUP, k, &Options_CommonRows[k], &Options_CommonTable[k]});
  }
  for (int g = 1; g <= options->group_count; ++g) {
    const OptionGroup* group = options->groups[g - 1];
    for (int k = 0; k < group->option_count; ++k) {
      all.push_back({g, k, &group->rows[k], &group->options[k]});
    }
  }
  return all;
}

double Value(const Option& option) {
  switch (option.type) {
    case OPTION_BOOLEAN:
      return option.bool_value;
    case OPTION_DOUBLE:
      return option.double_value;
    default:
      return option.int_value;
  }
}

// Values beyond the row's limits: just beyond each limit and far beyond it,
// where the type has room beyond the limit.
std::vector<double> Beyond(const OptionRow& row) {
  const bool real = row.type == OPTION_DOUBLE;
  const double lowest = real ? -HUGE_VAL : INT_MIN;
  const double highest = real ? HUGE_VAL : INT_MAX;
  std::vector<double> values;
  if (row.lower > lowest) {
    values.push_back(real ? std::nextafter(row.lower, -HUGE_VAL) : row.lower - 1.0);
    values.push_back(lowest);
  }
  if (row.upper < highest) {
    values.push_back(real ? std::nextafter(row.upper, HUGE_VAL) : row.upper + 1.0);
    values.push_back(highest);
  }
  return values;
}

// What the row makes of a value beyond its limits; NaN: refused.
double Treated(const OptionRow& row, double value) {
  switch (row.beyond) {
    case OPTION_CLAMPED:
      return value < row.lower ? row.lower : row.upper;
    case OPTION_REPLACED:
      return row.replacement;
    default:
      return NAN;
  }
}

std::string Text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

class OptionsRowsTest : public HostOptionsTest {
 protected:
  // Sets the option to value by name with the setter of its type.
  int SetByName(const RowOption& o, double value) {
    const char* name = o.row->name;
    switch (o.row->type) {
      case OPTION_INTEGER:
        return Options_SetInt(options_, name, static_cast<int>(value));
      case OPTION_DOUBLE:
        return Options_SetDouble(options_, name, value);
      default:
        return Options_SetOther(options_, name, static_cast<int>(value));
    }
  }

  // Sets value in each way the type allows, each from the defaults, and
  // checks what is stored: the row's treatment, or nothing when refused.
  void ExpectTreated(const RowOption& o, double value) {
    const double expected = Treated(*o.row, value);
    const bool refused = std::isnan(expected);
    const std::string line = std::string(o.row->name) + " " + Text(value);
    for (int way = 0; way < 3; ++way) {
      // Enumerations have no line for a code; their parsers give valid ones.
      if (way == 0 && o.row->type >= OPTION_FIRST_ENUMERATION) continue;
      SCOPED_TRACE(line + (way == 0 ? " (option line)" : way == 1 ? " (by name)" : " (store)"));
      Options_Default(options_);
      const double before = Value(*o.option);
      int result = 0;
      if (way == 0) {
        result = Options_Set(options_, line.c_str()) == OPTIONS_APPLIED ? OPTIONS_STORED : -1;
      } else if (way == 1) {
        result = SetByName(o, value);
      } else {
        result = Options_Store(*o.row, o.option, value);
      }
      EXPECT_EQ(result == OPTIONS_STORED, !refused);
      EXPECT_EQ(Value(*o.option), refused ? before : expected);
    }
  }
};

TEST_F(OptionsRowsTest, ValuesBeyondTheLimitsAreTreatedAsTheRowsSay) {
  int limited = 0;
  for (const RowOption& o : AllRows(options_)) {
    if (o.row->type == OPTION_BOOLEAN) continue;
    const std::vector<double> beyond = Beyond(*o.row);
    limited += beyond.empty() ? 0 : 1;
    for (double value : beyond) ExpectTreated(o, value);
  }
  // Each enumeration, and the options the solver would misread beyond their
  // limits (frequencies, ring lengths, shrink factors, tolerances...).
  EXPECT_GE(limited, 50);
  Options_Default(options_);
}

TEST_F(OptionsRowsTest, LimitsAndDefaultsStayAsTheyAre) {
  for (const RowOption& o : AllRows(options_)) {
    if (o.row->type == OPTION_BOOLEAN) continue;
    SCOPED_TRACE(o.row->name);
    Options_Default(options_);
    const double initial = Value(*o.option);
    EXPECT_TRUE(o.row->lower <= initial && initial <= o.row->upper);
    for (double limit : {o.row->lower, o.row->upper}) {
      if (!std::isfinite(limit) || std::fabs(limit) > INT_MAX) continue;
      EXPECT_EQ(Options_Store(*o.row, o.option, limit), OPTIONS_STORED);
      EXPECT_EQ(Value(*o.option), limit);
    }
  }
  Options_Default(options_);
}

// A NaN has no meaning for any option: refused by every row, even one
// without limits.
TEST_F(OptionsRowsTest, NaNIsRefusedEverywhere) {
  for (const RowOption& o : AllRows(options_)) {
    const double before = Value(*o.option);
    EXPECT_EQ(Options_Store(*o.row, o.option, NAN), OPTIONS_INVALID_VALUE) << o.row->name;
    EXPECT_EQ(Value(*o.option), before) << o.row->name;
  }
}

// The restarts and the Lemke group's hook store through the rows too.
TEST_F(OptionsRowsTest, CodeThatChangesOptionsKeepsToTheLimits) {
  EXPECT_EQ(Options_Set(options_, "cumulative_iteration_limit -5"), OPTIONS_APPLIED);
  EXPECT_EQ(Lemke_OptionInt(LEMKE_MAXIMUM_ITERATION_LIMIT), 0);
  EXPECT_EQ(Sarn_StoreOption(SARN_NMS_MEMORY_SIZE, 0), OPTIONS_STORED);
  EXPECT_EQ(Sarn_OptionInt(SARN_NMS_MEMORY_SIZE), 1);
  EXPECT_EQ(Sarn_StoreOption(SARN_CRASH_METHOD, CRASH_METHOD_COUNT), OPTIONS_INVALID_VALUE);
  EXPECT_EQ(Sarn_OptionInt(SARN_CRASH_METHOD), CRASH_METHOD_PNEWTON);
  EXPECT_EQ(Lemke_StoreOption(EXPAND_MAXIMUM_ITERATIONS, -7), OPTIONS_STORED);
  EXPECT_EQ(Lemke_OptionInt(EXPAND_MAXIMUM_ITERATIONS), 1);
}

}  // namespace
