// Presolve option group: table and defaults.
#include "presolve/base/PresolveOptions.hpp"

namespace {

constexpr std::int32_t LISTED = 1;
constexpr std::int32_t HIDDEN = 0;

constexpr auto Boolean = Options_BooleanRow;
constexpr auto Integer = Options_IntegerRow;
constexpr auto Double = Options_DoubleRow;

// The presolve's tolerances lie within [0, 1e-6]: the presolve fixes
// variables and drops coefficients within them, and a larger one (a zero
// tolerance of 1 joins the bounds 0 and 1) reduces the problem to another
// one; below 0 they mean 0.
constexpr double kLargestPresolveTolerance = 1e-6;

// The group record wants a default function without a result.
void WriteDefaults() { Presolve_Defaults(); }

OptionPrinter printers[3] = {nullptr, nullptr, nullptr};
OptionParser parsers[3] = {nullptr, nullptr, nullptr};

}  // namespace

constexpr OptionRow Presolve_OptionRows[] = {
    Boolean(PRESOLVE, "presolve", LISTED, true),
    Boolean(PRESOLVE_IMPLIED, "presolve_implied", HIDDEN, false),
    Boolean(PRESOLVE_PROJECT_IMPLIED, "presolve_project_implied", HIDDEN, true),
    Boolean(PRESOLVE_TIGHTEN, "presolve_tighten", HIDDEN, false),
    Boolean(PRESOLVE_RECURSIVE, "presolve_recursive", HIDDEN, true),
    Double(PRESOLVE_JACOBIAN_TOLERANCE, "presolve_jacobian_tolerance", HIDDEN, 1e-12)
        .Within(0.0, kLargestPresolveTolerance),
    Double(PRESOLVE_ZERO_TOLERANCE, "presolve_zero_tolerance", HIDDEN, 1e-12)
        .Within(0.0, kLargestPresolveTolerance),
    Integer(OUTPUT_PRESOLVE_LEVEL, "output_presolve_level", LISTED, 1),
};
Option (&Presolve_OptionTable)[PRESOLVE_OPTION_COUNT] =
    OptionTableFrom<Presolve_OptionRows, PRESOLVE_OPTION_COUNT>::table.options;

OptionGroup Presolve_OptionGroup = {PRESOLVE_OPTION_COUNT,
                                    3,
                                    Presolve_OptionTable,
                                    WriteDefaults,
                                    nullptr,
                                    printers,
                                    parsers,
                                    nullptr,
                                    Presolve_CommonOptionChanged,
                                    Presolve_OptionRows};

void Presolve_AddOptions(Options* options) { Options_Add(options, &Presolve_OptionGroup); }

int Presolve_Defaults() {
  Options_WriteDefaults(Presolve_OptionRows, Presolve_OptionTable, PRESOLVE_OPTION_COUNT);
  return 1;
}

void Presolve_CommonOptionChanged(int index) {
  Option* t = Presolve_OptionTable;
  if (index == COMMON_OUTPUT && !Options_CommonBool(COMMON_OUTPUT) &&
      Options_CommonChangeFromLine()) {
    t[OUTPUT_PRESOLVE_LEVEL].int_value = 0;
  } else if (index == COMMON_CUMULATIVE_ITERATION_LIMIT &&
             Options_CommonInt(COMMON_CUMULATIVE_ITERATION_LIMIT) == 0) {
    t[PRESOLVE].bool_value = 0;
  }
}
