// Lemke option group: table, defaults, printers, parsers and the hook that
// follows changes of the common options.
#include "solver/LemkeOptions.hpp"

namespace {

// Visibility flags for the rows below: only lemke_rank_deficiency_iterations and
// output_linear_model are marked LISTED, and every other option is HIDDEN.
constexpr std::int32_t LISTED = 1;
constexpr std::int32_t HIDDEN = 0;

// Printers are indexed by option type. Slots 3 and 4 match LEMKE_TYPE_PIVOT and LEMKE_TYPE_RAY,
// the types that Keyword rows carry. Slots 0 to 2 are left null. The group record gives the length
// 5 for both this array and parsers.
OptionPrinter printers[5] = {nullptr, nullptr, nullptr, Lemke_DisplayPivotType,
                             Lemke_DisplayRayType};
OptionParser parsers[5] = {nullptr, nullptr, nullptr, Lemke_ParsePivotType, Lemke_ParseRayType};

// Shared by both printers. An index outside the group's table prints nothing and returns quietly
// rather than reading past Lemke_OptionTable.
void Display(int mode, int index, const OptionKeyword* keywords, int count) {
  if (index < 0 || index >= LEMKE_OPTION_COUNT) return;
  Options_PrintKeyword(mode, Lemke_OptionTable[index], keywords, count);
}

// Short aliases that keep each row of Lemke_OptionRows on one line. They add no behaviour of their
// own.
constexpr auto Boolean = Options_BooleanRow;
constexpr auto Integer = Options_IntegerRow;
constexpr auto Double = Options_DoubleRow;
constexpr auto Power = Options_PowerRow;

// A row of one of the group's two enumerations.
constexpr OptionRow Keyword(std::int32_t index, const char* name, std::int32_t visible,
                            std::int32_t type, std::int32_t code) {
  // The keyword count comes from the type, so a row can only name codes of its own enumeration.
  // For example, LEMKE_RAY_TYPE with LEMKE_TYPE_RAY gets RAY_TYPE_COUNT, which is 4.
  const std::int32_t count =
      type == LEMKE_TYPE_PIVOT ? std::int32_t{PIVOT_TYPE_COUNT} : std::int32_t{RAY_TYPE_COUNT};
  return Options_KeywordRow(index, name, visible, type, code, count);
}

}  // namespace

// Position i holds the keyword for code i. For example, "expand" sits at 2, which is
// PIVOT_TYPE_EXPAND, the default in the rows. Reordering these strings changes which code each
// name parses to.
const OptionKeyword Lemke_PivotTypeKeywords[PIVOT_TYPE_COUNT] = {"textbook", "devex", "expand",
                                                                 "adaptive"};
const OptionKeyword Lemke_RayTypeKeywords[RAY_TYPE_COUNT] = {"standard", "uniform", "decreasing",
                                                             "random"};

// One row per option. The limits: the iteration limits of a ray start are 0
// or more; tolerances, tie widths and the fixed deltas of the rules are 0 or
// more (below 0 they would accept every entry or tie); the lengths of the
// expand and adaptive cycles are at least 1 pivot. The rules' working values
// (expand_delta_start to expand_tau, adaptive_delta_current, adaptive_tau_*,
// the iteration counts) are computed by the pivoting method at its start.
constexpr OptionRow Lemke_OptionRows[] = {
    Integer(LEMKE_MAXIMUM_ITERATION_LIMIT, "lemke_maximum_iteration_limit", HIDDEN, 10000)
        .AtLeast(0),
    Integer(LEMKE_SIZE_FACTOR, "lemke_size_factor", HIDDEN, 10).AtLeast(0),
    Boolean(LEMKE_RETURN_BEST_POINT, "lemke_return_best_point", HIDDEN, true),
    Keyword(LEMKE_PIVOT_TYPE, "lemke_pivot_type", HIDDEN, LEMKE_TYPE_PIVOT, PIVOT_TYPE_EXPAND),
    Keyword(LEMKE_RAY_TYPE, "lemke_ray_type", HIDDEN, LEMKE_TYPE_RAY, RAY_TYPE_STANDARD),
    Double(LEMKE_RAYTERM_MINIMUM, "lemke_rayterm_minimum", HIDDEN, 0.5),
    Double(LEMKE_ARTIFICIAL_MINIMUM, "lemke_artificial_minimum", HIDDEN, 0.0),
    Double(LEMKE_ARTIFICIAL_MAXIMUM, "lemke_artificial_maximum", HIDDEN, 0.0),
    Integer(LEMKE_RANK_DEFICIENCY_ITERATIONS, "lemke_rank_deficiency_iterations", LISTED, 10),
    Integer(LEMKE_CYCLE_LIMIT, "lemke_cycle_limit", HIDDEN, 4),
    Boolean(LEMKE_SCALE_RESIDUAL, "lemke_scale_residual", HIDDEN, true),
    Power(TEXTBOOK_PIVOT_TOLERANCE, "textbook_pivot_tolerance", HIDDEN, 2.0 / 3.0).AtLeast(0.0),
    Double(TEXTBOOK_DELTA, "textbook_delta", HIDDEN, 0.0).AtLeast(0.0),
    Power(TEXTBOOK_EPSILON, "textbook_epsilon", HIDDEN, 0.75).AtLeast(0.0),
    Power(DEVEX_PIVOT_TOLERANCE, "devex_pivot_tolerance", HIDDEN, 2.0 / 3.0).AtLeast(0.0),
    Double(DEVEX_DELTA, "devex_delta", HIDDEN, 1e-6).AtLeast(0.0),
    Power(DEVEX_EPSILON, "devex_epsilon", HIDDEN, 0.75).AtLeast(0.0),
    Power(EXPAND_PIVOT_TOLERANCE, "expand_pivot_tolerance", HIDDEN, 2.0 / 3.0).AtLeast(0.0),
    Double(EXPAND_DELTA, "expand_delta", HIDDEN, 1e-6).AtLeast(0.0),
    Double(EXPAND_DELTA_START, "expand_delta_start", HIDDEN, 5e-7),
    Double(EXPAND_DELTA_END, "expand_delta_end", HIDDEN, 9.9e-7),
    Double(EXPAND_DELTA_CURRENT, "expand_delta_current", HIDDEN, 5e-7),
    Double(EXPAND_TAU, "expand_tau", HIDDEN, 4.9e-11),
    Power(EXPAND_EPSILON, "expand_epsilon", HIDDEN, 0.75).AtLeast(0.0),
    Integer(EXPAND_MAXIMUM_ITERATIONS, "expand_maximum_iterations", HIDDEN, 10000).AtLeast(1),
    Integer(EXPAND_ITERATION, "expand_iteration", HIDDEN, 0),
    Double(ADAPTIVE_PIVOT_TOLERANCE, "adaptive_pivot_tolerance", HIDDEN, 1e-11).AtLeast(0.0),
    Double(ADAPTIVE_DELTA_HIGH, "adaptive_delta_high", HIDDEN, 1e-8),
    Double(ADAPTIVE_DELTA_LOW, "adaptive_delta_low", HIDDEN, 1e-6),
    Double(ADAPTIVE_DELTA_BREAK, "adaptive_delta_break", HIDDEN, 5e-7),
    Double(ADAPTIVE_DELTA_CURRENT, "adaptive_delta_current", HIDDEN, 1e-8),
    Integer(ADAPTIVE_ITERATIONS_HIGH, "adaptive_iterations_high", HIDDEN, 50).AtLeast(1),
    Integer(ADAPTIVE_ITERATIONS_LOW, "adaptive_iterations_low", HIDDEN, 10000).AtLeast(1),
    Double(ADAPTIVE_TAU_HIGH, "adaptive_tau_high", HIDDEN, 9.8e-9),
    Double(ADAPTIVE_TAU_LOW, "adaptive_tau_low", HIDDEN, 5e-11),
    Power(ADAPTIVE_EPSILON, "adaptive_epsilon", HIDDEN, 0.75).AtLeast(0.0),
    Integer(ADAPTIVE_ITERATION, "adaptive_iteration", HIDDEN, 0),
    Boolean(OUTPUT_LINEAR_MODEL, "output_linear_model", LISTED, false),
};
// The table is built at compile time from the rows. Both it and the rows are indexed by
// LemkeOptionIndex, so each row must sit at its enum position (38 rows, 0 to 37).
// Lemke_StoreOption pairs rows[index] with table[index].
Option (&Lemke_OptionTable)[LEMKE_OPTION_COUNT] =
    OptionTableFrom<Lemke_OptionRows, LEMKE_OPTION_COUNT>::table.options;

OptionGroup Lemke_OptionGroup = {LEMKE_OPTION_COUNT,
                                 5,
                                 Lemke_OptionTable,
                                 Lemke_Defaults,
                                 nullptr,
                                 printers,
                                 parsers,
                                 nullptr,
                                 Lemke_CommonOptionChanged,
                                 Lemke_OptionRows};

// Registers the group record, which carries the table, the defaults, the printers, the parsers and
// the change hook.
void Lemke_AddOptions(Options* options) { Options_Add(options, &Lemke_OptionGroup); }

void Lemke_Defaults() {
  Options_WriteDefaults(Lemke_OptionRows, Lemke_OptionTable, LEMKE_OPTION_COUNT);
}

// The row at the same index supplies the type and limits for the store. Integer values also arrive
// as double; the hook below passes an int here.
int Lemke_StoreOption(int index, double value) {
  return Options_Store(Lemke_OptionRows[index], &Lemke_OptionTable[index], value);
}

void Lemke_DisplayPivotType(int mode, int index) {
  Display(mode, index, Lemke_PivotTypeKeywords, PIVOT_TYPE_COUNT);
}

void Lemke_DisplayRayType(int mode, int index) {
  Display(mode, index, Lemke_RayTypeKeywords, RAY_TYPE_COUNT);
}

int Lemke_ParsePivotType(const char* text, int* value) {
  return Options_ParseKeyword(text, Lemke_PivotTypeKeywords, PIVOT_TYPE_COUNT, value);
}

int Lemke_ParseRayType(const char* text, int* value) {
  return Options_ParseKeyword(text, Lemke_RayTypeKeywords, RAY_TYPE_COUNT, value);
}

// The hook changes at most one option per call, and only in one direction.
void Lemke_CommonOptionChanged(int index) {
  Option* t = Lemke_OptionTable;
  if (index == COMMON_OUTPUT) {
    // Switching output off forces output_linear_model off by writing bool_value directly.
    // Switching output back on leaves output_linear_model as it is.
    if (!Options_CommonBool(COMMON_OUTPUT)) t[OUTPUT_LINEAR_MODEL].bool_value = 0;
  } else if (index == COMMON_CUMULATIVE_ITERATION_LIMIT) {
    const int cumulative = Options_CommonInt(COMMON_CUMULATIVE_ITERATION_LIMIT);
    // The limit is only ever lowered. With cumulative 5000 and a limit of 10000, 5000 is stored.
    // With cumulative 20000 the limit stays at 10000.
    if (cumulative < t[LEMKE_MAXIMUM_ITERATION_LIMIT].int_value) {
      // The value goes through Lemke_StoreOption, so the row's AtLeast(0) limit applies to the
      // lowered value.
      Lemke_StoreOption(LEMKE_MAXIMUM_ITERATION_LIMIT, cumulative);
    }
  }
}
