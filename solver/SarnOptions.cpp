// Algorithm option group: table, defaults, and the printers and parsers of
// its seven enumerations; the options object every host starts from.
#include "solver/SarnOptions.hpp"

#include <limits>

#include "factorization/FactorizationOptions.hpp"
#include "presolve/base/PresolveOptions.hpp"
#include "solver/LemkeOptions.hpp"

namespace {

// The two visibility values the rows below pass to the row builders, one per row.
constexpr std::int32_t LISTED = 1;
constexpr std::int32_t HIDDEN = 0;

// The keywords of each option type of the group (none for the basic ones).
struct Enumeration {
  // The keyword array of one option type and its length; a type with no keywords has nullptr and
  // 0.
  const OptionKeyword* keywords;
  std::int32_t count;
};
// Indexed by the SARN_TYPE_ code: Keyword, Display and Parse all look a type up here. So the
// entries must follow the order of those codes, with the three keyword-free types first. An entry
// out of place would give its rows the wrong code range and keywords.
constexpr Enumeration kEnumerations[SARN_TYPE_COUNT] = {
    {nullptr, 0},
    {nullptr, 0},
    {nullptr, 0},
    {Sarn_CrashMethodKeywords, CRASH_METHOD_COUNT},
    {Sarn_RecoveryMethodKeywords, RECOVERY_METHOD_COUNT},
    {Sarn_SearchTypeKeywords, SEARCH_TYPE_COUNT},
    {Sarn_MeritFunctionKeywords, MERIT_FUNCTION_COUNT},
    {Sarn_ScaleMethodKeywords, SCALE_METHOD_COUNT},
    {Sarn_LemkeStartKeywords, LEMKE_START_COUNT},
    {Sarn_LemkeStartTypeKeywords, LEMKE_START_TYPE_COUNT},
};

// Short names, so each row of the table reads as Boolean(...), Integer(...) or Double(...).
constexpr auto Boolean = Options_BooleanRow;
constexpr auto Integer = Options_IntegerRow;
constexpr auto Double = Options_DoubleRow;

// A row of an enumeration of the group: its codes are 0 to keywords - 1.
constexpr OptionRow Keyword(std::int32_t index, const char* name, std::int32_t visible,
                            std::int32_t type, std::int32_t code) {
  // The enumeration's length bounds the row's code. For example, SARN_TYPE_SEARCH_TYPE has four
  // keywords, so search-type rows take codes 0 to 3. Because this is constexpr and reads
  // kEnumerations, that table must be defined above it.
  return Options_KeywordRow(index, name, visible, type, code, kEnumerations[type].count);
}

// Limits that keep the searches and phases finite: a backtracking factor
// within [0.01, 0.99], a step minimum above 0, a frequency, ring length or
// count of at least 1, and a growth factor of the crash's proximal term
// above 1 (one at or below 1 takes 2, for the term must grow).
constexpr double kShrinkLow = 0.01;
// The lower and upper limit that the shrink factors' Within takes.
constexpr double kShrinkHigh = 0.99;
// The smallest positive normal double, so AtLeast(kSmallestStep) rejects a zero or negative step
// minimum.
constexpr double kSmallestStep = std::numeric_limits<double>::min();
// The next double above 1.0. A proximal increase factor of exactly 1 is therefore under the limit
// and Replaced(2.0) applies.
constexpr double kAboveOne = 1.0 + std::numeric_limits<double>::epsilon();

// Printers by type code, in the order of kEnumerations; the keyword-free types have none.
OptionPrinter printers[SARN_TYPE_COUNT] = {
    nullptr,
    nullptr,
    nullptr,
    Sarn_DisplayCrashMethod,
    Sarn_DisplayRecoveryMethod,
    Sarn_DisplaySearchType,
    Sarn_DisplayMeritFunction,
    Sarn_DisplayScaleMethod,
    Sarn_DisplayLemkeStart,
    Sarn_DisplayLemkeStartType,
};
// Parsers by type code, in the same order as printers and kEnumerations.
OptionParser parsers[SARN_TYPE_COUNT] = {
    nullptr,
    nullptr,
    nullptr,
    Sarn_ParseCrashMethod,
    Sarn_ParseRecoveryMethod,
    Sarn_ParseSearchType,
    Sarn_ParseMeritFunction,
    Sarn_ParseScaleMethod,
    Sarn_ParseLemkeStart,
    Sarn_ParseLemkeStartType,
};

// Prints option index as its keyword from type's list. An index outside the group's table prints
// nothing, but type itself is not checked.
void Display(int type, int mode, int index) {
  if (index < 0 || index >= SARN_OPTION_COUNT) return;
  Options_PrintKeyword(mode, Sarn_OptionTable[index], kEnumerations[type].keywords,
                       kEnumerations[type].count);
}

// Matches text against the keywords of type and passes on the result and the code written to value
// from Options_ParseKeyword.
int Parse(int type, const char* text, int* value) {
  return Options_ParseKeyword(text, kEnumerations[type].keywords, kEnumerations[type].count, value);
}

}  // namespace

// The position of each keyword is the code that the option stores. Each array must therefore keep
// the order of its enumeration's codes, and its length is the matching _COUNT.
const OptionKeyword Sarn_CrashMethodKeywords[CRASH_METHOD_COUNT] = {"none", "automatic", "pnewton",
                                                                    "bdiff", "smooth"};
// The recovery method has a single keyword, so code 0 is its only valid value.
const OptionKeyword Sarn_RecoveryMethodKeywords[RECOVERY_METHOD_COUNT] = {"none"};
const OptionKeyword Sarn_SearchTypeKeywords[SEARCH_TYPE_COUNT] = {"arc", "line", "parc", "pline"};
const OptionKeyword Sarn_MeritFunctionKeywords[MERIT_FUNCTION_COUNT] = {"automatic", "normal",
                                                                        "fischer"};
// Twelve scale methods, codes 0 to 11 in the order written.
const OptionKeyword Sarn_ScaleMethodKeywords[SCALE_METHOD_COUNT] = {
    "none", "kelm",      "chen", "diagonal", "row", "col",
    "both", "symmetric", "ro1",  "ro2",      "ro3", "ro4"};
// The two Lemke start enumerations, with three and two keywords.
const OptionKeyword Sarn_LemkeStartKeywords[LEMKE_START_COUNT] = {"automatic", "first", "always"};
const OptionKeyword Sarn_LemkeStartTypeKeywords[LEMKE_START_TYPE_COUNT] = {"slack", "advanced"};

// One row per option, giving index, name, visibility, default and any limits. Sarn_StoreOption
// reads the row at position index, so each row must sit at the position of its own index, and
// there must be SARN_OPTION_COUNT rows in all.
constexpr OptionRow Sarn_OptionRows[] = {
    Integer(SARN_RESTART_STATIONARY_LIMIT, "restart_stationary_limit", HIDDEN, 10),
    Double(SARN_RESTART_STATIONARY_TOLERANCE, "restart_stationary_tolerance", HIDDEN, 1e-10),
    Integer(SARN_GRADIENT_STEP_LIMIT, "gradient_step_limit", LISTED, 5),
    Keyword(SARN_GRADIENT_SEARCHTYPE, "gradient_searchtype", LISTED, SARN_TYPE_SEARCH_TYPE,
            SEARCH_TYPE_ARC),
    Double(SARN_GRADIENT_SIGMA, "gradient_sigma", HIDDEN, 0.0001),
    Double(SARN_GRADIENT_SHRINK_FACTOR, "gradient_shrink_factor", HIDDEN, 0.8)
        .Within(kShrinkLow, kShrinkHigh),
    Integer(SARN_GRADIENT_REFINE_FREQUENCY, "gradient_refine_frequency", HIDDEN, 3).AtLeast(1),
    Double(SARN_GRADIENT_STEPSIZE_MINIMUM, "gradient_stepsize_minimum", HIDDEN, 1e-15)
        .AtLeast(kSmallestStep),
    Integer(SARN_RESIDUAL_SIZE, "residual_size", HIDDEN, 100).AtLeast(1),
    Double(SARN_RESIDUAL_FACTOR, "residual_factor", HIDDEN, 0.5),
    Keyword(SARN_CRASH_METHOD, "crash_method", LISTED, SARN_TYPE_CRASH_METHOD,
            CRASH_METHOD_PNEWTON),
    Boolean(SARN_CRASH_PERTURB, "crash_perturb", LISTED, true),
    Keyword(SARN_CRASH_SEARCHTYPE, "crash_searchtype", LISTED, SARN_TYPE_SEARCH_TYPE,
            SEARCH_TYPE_LINE),
    Integer(SARN_CRASH_MINIMUM_DIMENSION, "crash_minimum_dimension", LISTED, 1),
    Double(SARN_CRASH_SIGMA, "crash_sigma", HIDDEN, 0.0001),
    Double(SARN_CRASH_SHRINK_FACTOR, "crash_shrink_factor", HIDDEN, 0.8)
        .Within(kShrinkLow, kShrinkHigh),
    Integer(SARN_CRASH_REFINE_FREQUENCY, "crash_refine_frequency", HIDDEN, 3).AtLeast(1),
    Double(SARN_CRASH_STEPSIZE_MINIMUM, "crash_stepsize_minimum", HIDDEN, 1e-5)
        .AtLeast(kSmallestStep),
    Double(SARN_CRASH_CONVERGENCE_TOLERANCE, "crash_convergence_tolerance", HIDDEN, 1e-6),
    Integer(SARN_CRASH_NBCHANGE_LIMIT, "crash_nbchange_limit", LISTED, 1),
    Double(SARN_CRASH_PROXIMAL_SHRINK_FACTOR, "crash_proximal_shrink_factor", HIDDEN, 0.9)
        .Within(kShrinkLow, kShrinkHigh),
    Double(SARN_CRASH_PROXIMAL_INCREASE_FACTOR, "crash_proximal_increase_factor", HIDDEN, 10.0)
        .AtLeast(kAboveOne)
        .Replaced(2.0),
    Double(SARN_CRASH_PROXIMAL_MERIT_FACTOR, "crash_proximal_merit_factor", HIDDEN, 0.01),
    Double(SARN_CRASH_PROXIMAL_MINIMUM, "crash_proximal_minimum", HIDDEN, 1e-15),
    Double(SARN_CRASH_PROXIMAL_MAXIMUM, "crash_proximal_maximum", HIDDEN, 1000000.0),
    Double(SARN_CRASH_PROXIMAL_INITIAL_MAXIMUM, "crash_proximal_initial_maximum", HIDDEN, 10.0),
    Keyword(SARN_RECOVERY_METHOD, "recovery_method", HIDDEN, SARN_TYPE_RECOVERY_METHOD,
            RECOVERY_METHOD_NONE),
    Boolean(SARN_NMS, "nms", LISTED, true),
    Integer(SARN_NMS_INITIAL_MONOTONE_STEPS, "nms_initial_monotone_steps", HIDDEN, 0),
    Integer(SARN_NMS_MEMORY_SIZE, "nms_memory_size", LISTED, 10).AtLeast(1),
    Double(SARN_NMS_SIGMA, "nms_sigma", HIDDEN, 0.0001),
    Integer(SARN_NMS_MSTEP_FREQUENCY, "nms_mstep_frequency", LISTED, 10),
    Double(SARN_NMS_INITIAL_STEPSIZE_MINIMUM, "nms_initial_stepsize_minimum", HIDDEN, 20.0),
    Double(SARN_NMS_INITIAL_STEPSIZE_FACTOR, "nms_initial_stepsize_factor", HIDDEN, 20.0),
    Double(SARN_NMS_INITIAL_REFERENCE_MINIMUM, "nms_initial_reference_minimum", HIDDEN, 0.0),
    Double(SARN_NMS_INITIAL_REFERENCE_FACTOR, "nms_initial_reference_factor", LISTED, 20.0),
    Double(SARN_NMS_LARGE_REFERENCE_FACTOR, "nms_large_reference_factor", HIDDEN, 100.0),
    Keyword(SARN_NMS_SEARCHTYPE, "nms_searchtype", LISTED, SARN_TYPE_SEARCH_TYPE, SEARCH_TYPE_LINE),
    Boolean(SARN_NMS_SARNSEARCH_INTERPOLATE, "nms_sarnsearch_interpolate", HIDDEN, true),
    Double(SARN_NMS_SHRINK_FACTOR, "nms_shrink_factor", HIDDEN, 0.8)
        .Within(kShrinkLow, kShrinkHigh),
    Integer(SARN_NMS_REFINE_FREQUENCY, "nms_refine_frequency", HIDDEN, 3).AtLeast(1),
    Double(SARN_NMS_STEPSIZE_MINIMUM, "nms_stepsize_minimum", HIDDEN, 1e-8).AtLeast(kSmallestStep),
    Double(SARN_NMS_DELTA_SHRINK_FACTOR, "nms_delta_shrink_factor", HIDDEN, 0.9)
        .Within(kShrinkLow, kShrinkHigh),
    Double(SARN_NMS_DELTA_MIN, "nms_delta_min", HIDDEN, 1e-15),
    Integer(SARN_NMS_MAXIMUM_WATCHDOGS, "nms_maximum_watchdogs", LISTED, 5).AtLeast(1),
    Double(SARN_PROXIMAL_PERTURBATION, "proximal_perturbation", LISTED, 0.0),
    Double(SARN_PROXIMAL_INITIAL, "proximal_initial", HIDDEN, 0.0),
    Double(SARN_PROXIMAL_SHRINK_FACTOR, "proximal_shrink_factor", HIDDEN, 0.4),
    Double(SARN_PROXIMAL_INCREASE_FACTOR, "proximal_increase_factor", HIDDEN, 10.0),
    Double(SARN_PROXIMAL_MERIT_FACTOR, "proximal_merit_factor", HIDDEN, 0.1),
    Double(SARN_PROXIMAL_MINIMUM, "proximal_minimum", HIDDEN, 1e-15),
    Boolean(SARN_PROXIMAL_PRIMAL, "proximal_primal", HIDDEN, false),
    Boolean(SARN_PROXIMAL_DUAL, "proximal_dual", HIDDEN, false),
    Double(SARN_PROXIMAL_INITIAL_MAXIMUM, "proximal_initial_maximum", HIDDEN, 10.0),
    Keyword(SARN_MERIT_FUNCTION, "merit_function", LISTED, SARN_TYPE_MERIT_FUNCTION,
            MERIT_FUNCTION_FISCHER),
    Keyword(SARN_CRASH_MERIT_FUNCTION, "crash_merit_function", LISTED, SARN_TYPE_MERIT_FUNCTION,
            MERIT_FUNCTION_FISCHER),
    Boolean(SARN_NONLINEAR_MODEL_PRESOLVE, "nonlinear_model_presolve", HIDDEN, false),
    Boolean(SARN_NONLINEAR_MODEL_SCALE, "nonlinear_model_scale", HIDDEN, false),
    Boolean(SARN_NONLINEAR_MODEL_PERTURB, "nonlinear_model_perturb", HIDDEN, false),
    Boolean(SARN_LINEAR_MODEL_PRESOLVE, "linear_model_presolve", HIDDEN, false),
    Boolean(SARN_LINEAR_MODEL_SCALE, "linear_model_scale", HIDDEN, true),
    Boolean(SARN_LINEAR_MODEL_PERTURB, "linear_model_perturb", HIDDEN, true),
    Keyword(SARN_LINEAR_SCALE_METHOD, "linear_scale_method", HIDDEN, SARN_TYPE_SCALE_METHOD,
            SCALE_METHOD_DIAGONAL),
    Keyword(SARN_LEMKE_START, "lemke_start", LISTED, SARN_TYPE_LEMKE_START, LEMKE_START_AUTOMATIC),
    Keyword(SARN_LEMKE_START_TYPE, "lemke_start_type", LISTED, SARN_TYPE_LEMKE_START_TYPE,
            LEMKE_START_TYPE_SLACK),
    Integer(SARN_LEMKE_START_TOLERANCE, "lemke_start_tolerance", HIDDEN, 5),
};
// A reference to the options array that OptionTableFrom builds from the rows, with one Option per
// row.
Option (&Sarn_OptionTable)[SARN_OPTION_COUNT] =
    OptionTableFrom<Sarn_OptionRows, SARN_OPTION_COUNT>::table.options;

// Gathers the group into one record: the option and type counts, the table, the defaults routine,
// the printers, the parsers and the rows. The slots left nullptr are not filled by this group.
OptionGroup Sarn_OptionGroup = {SARN_OPTION_COUNT, SARN_TYPE_COUNT, Sarn_OptionTable, Sarn_Defaults,
                                nullptr,           printers,        parsers,          nullptr,
                                nullptr,           Sarn_OptionRows};

// The base options object, holding the factorization and presolve groups; Sarn_AddOptions adds
// this group and Lemke's.
Options* Sarn_CreateOptions() {
  Options* options = Options_Create();
  Factorization_AddOptions(options);
  Presolve_AddOptions(options);
  return options;
}

// This group is added first, then the Lemke group.
void Sarn_AddOptions(Options* options) {
  Options_Add(options, &Sarn_OptionGroup);
  Lemke_AddOptions(options);
}

namespace {

// size (at least 1), at most major_iteration_limit (at least 0) + 2, in 64
// bits.
std::int32_t FitToIterations(std::int32_t size) {
  // The sum is taken in 64 bits, so a limit near the int32 maximum cannot overflow. The result is
  // min(size, limit + 2), which never exceeds size and so fits back into 32 bits. For example,
  // size 100 with limit 50 gives 52, and with limit 1000 gives 100.
  const std::int64_t most = std::int64_t{Options_CommonInt(COMMON_MAJOR_ITERATION_LIMIT)} + 2;
  return static_cast<std::int32_t>(size < most ? size : most);
}

}  // namespace

// The length of the residual history ring: residual_size, cut to what the major iteration limit
// can fill.
std::int32_t Sarn_HistoryLength() { return FitToIterations(Sarn_OptionInt(SARN_RESIDUAL_SIZE)); }

// The NMS memory length: nms_memory_size, cut in the same way.
std::int32_t Sarn_MemoryLength() { return FitToIterations(Sarn_OptionInt(SARN_NMS_MEMORY_SIZE)); }

void Sarn_Defaults() {
  // The row defaults are written first. The common decomposition_size_limit is then set to
  // 10000.0, replacing the common default whenever this group's defaults are applied.
  Options_WriteDefaults(Sarn_OptionRows, Sarn_OptionTable, SARN_OPTION_COUNT);
  // The common default of decomposition_size_limit is 12.0; with the solver's
  // groups registered it is 10000.0.
  Options_StoreCommon(COMMON_DECOMPOSITION_SIZE_LIMIT, 10000.0);
}

// Checks value against the limits of the row at position index and stores it in that table entry,
// passing back the result of Options_Store. index is not range-checked here.
int Sarn_StoreOption(int index, double value) {
  return Options_Store(Sarn_OptionRows[index], &Sarn_OptionTable[index], value);
}

// Each printer fixes its own type code and hands the rest to Display.
void Sarn_DisplayCrashMethod(int mode, int index) { Display(SARN_TYPE_CRASH_METHOD, mode, index); }
void Sarn_DisplayRecoveryMethod(int mode, int index) {
  Display(SARN_TYPE_RECOVERY_METHOD, mode, index);
}
void Sarn_DisplaySearchType(int mode, int index) { Display(SARN_TYPE_SEARCH_TYPE, mode, index); }
void Sarn_DisplayMeritFunction(int mode, int index) {
  Display(SARN_TYPE_MERIT_FUNCTION, mode, index);
}
void Sarn_DisplayScaleMethod(int mode, int index) { Display(SARN_TYPE_SCALE_METHOD, mode, index); }
void Sarn_DisplayLemkeStart(int mode, int index) { Display(SARN_TYPE_LEMKE_START, mode, index); }
void Sarn_DisplayLemkeStartType(int mode, int index) {
  Display(SARN_TYPE_LEMKE_START_TYPE, mode, index);
}

// Each parser fixes its own type code and hands the rest to Parse.
int Sarn_ParseCrashMethod(const char* text, int* value) {
  return Parse(SARN_TYPE_CRASH_METHOD, text, value);
}
int Sarn_ParseRecoveryMethod(const char* text, int* value) {
  return Parse(SARN_TYPE_RECOVERY_METHOD, text, value);
}
int Sarn_ParseSearchType(const char* text, int* value) {
  return Parse(SARN_TYPE_SEARCH_TYPE, text, value);
}
int Sarn_ParseMeritFunction(const char* text, int* value) {
  return Parse(SARN_TYPE_MERIT_FUNCTION, text, value);
}
int Sarn_ParseScaleMethod(const char* text, int* value) {
  return Parse(SARN_TYPE_SCALE_METHOD, text, value);
}
int Sarn_ParseLemkeStart(const char* text, int* value) {
  return Parse(SARN_TYPE_LEMKE_START, text, value);
}
int Sarn_ParseLemkeStartType(const char* text, int* value) {
  return Parse(SARN_TYPE_LEMKE_START_TYPE, text, value);
}
