// The common option table: limits and tolerances of the whole solve, the
// output switches and settings shared by several modules.
#include <limits>

#include "core/Options.hpp"

namespace {

constexpr std::int32_t LISTED = 1;
constexpr std::int32_t HIDDEN = 0;

constexpr auto Boolean = Options_BooleanRow;
constexpr auto Integer = Options_IntegerRow;
constexpr auto Double = Options_DoubleRow;
constexpr auto Power = Options_PowerRow;

// An infinity of zero or less would make every bound infinite, 0 included.
constexpr double kSmallestPositive = std::numeric_limits<double>::denorm_min();

// The loosest convergence tolerance: a residual of 1 or 10 below the
// tolerance would let a point that solves nothing pass as a solution.
constexpr double kLoosestConvergence = 1e-3;

}  // namespace

// One row per option. The limits: an iteration limit below 0 means 0 (the
// crash searches make at least one trial whatever crash_minor_iteration_limit
// says); a log frequency below 1 would divide by zero; a convergence
// tolerance above 1e-3 is taken as 1e-3.
constexpr OptionRow Options_CommonRows[] = {
    Double(COMMON_INFINITY, "infinity", HIDDEN, 1e20).AtLeast(kSmallestPositive).Refused(),
    Double(COMMON_CONVERGENCE_TOLERANCE, "convergence_tolerance", LISTED, 1e-6)
        .Within(-HUGE_VAL, kLoosestConvergence),
    Integer(COMMON_MAJOR_ITERATION_LIMIT, "major_iteration_limit", LISTED, 500).AtLeast(0),
    Integer(COMMON_MINOR_ITERATION_LIMIT, "minor_iteration_limit", LISTED, 1000),
    Integer(COMMON_CRASH_ITERATION_LIMIT, "crash_iteration_limit", LISTED, 50),
    Integer(COMMON_CRASH_MINOR_ITERATION_LIMIT, "crash_minor_iteration_limit", HIDDEN, 10)
        .AtLeast(0),
    Integer(COMMON_CUMULATIVE_ITERATION_LIMIT, "cumulative_iteration_limit", LISTED, 10000),
    Double(COMMON_TIME_LIMIT, "time_limit", LISTED, 3600.0),
    Integer(COMMON_RESTART_LIMIT, "restart_limit", HIDDEN, 10),
    Integer(COMMON_INTERRUPT_LIMIT, "interrupt_limit", LISTED, 5),
    Boolean(COMMON_RETURN_BEST_POINT, "return_best_point", HIDDEN, true),
    Double(COMMON_CHEN_LAMBDA, "chen_lambda", LISTED, 0.8),
    Double(COMMON_JACOBIAN_SMOOTHING, "jacobian_smoothing", HIDDEN, 0.01),
    Double(COMMON_DECOMPOSITION_SIZE_LIMIT, "decomposition_size_limit", HIDDEN, 12.0),
    Integer(COMMON_GMRES_UPDATE_FREQUENCY, "gmres_update_frequency", HIDDEN, 100),
    Power(COMMON_ILU_DROP_TOLERANCE, "ilu_drop_tolerance", HIDDEN, 0.9),
    Double(COMMON_ILU_PERTURBATION, "ilu_perturbation", HIDDEN, 0.0),
    Double(COMMON_ILU_PERTURBATION_INITIAL_VALUE, "ilu_perturbation_initial_value", HIDDEN, 1.0),
    Double(COMMON_ILU_PERTURBATION_SMALL_VALUE, "ilu_perturbation_small_value", HIDDEN, 1e-8),
    Double(COMMON_ILU_PERTURBATION_INCREASE_FACTOR, "ilu_perturbation_increase_factor", HIDDEN,
           10.0),
    Double(COMMON_ILU_PERTURBATION_DECREASE_FACTOR, "ilu_perturbation_decrease_factor", HIDDEN,
           0.1),
    Boolean(COMMON_OUTPUT, "output", LISTED, true),
    Boolean(COMMON_OUTPUT_ERRORS, "output_errors", LISTED, true),
    Boolean(COMMON_OUTPUT_WARNINGS, "output_warnings", LISTED, false),
    Boolean(COMMON_OUTPUT_MAJOR_ITERATIONS, "output_major_iterations", LISTED, true),
    Integer(COMMON_OUTPUT_MAJOR_ITERATIONS_FREQUENCY, "output_major_iterations_frequency", LISTED,
            1)
        .AtLeast(1),
    Boolean(COMMON_OUTPUT_MINOR_ITERATIONS, "output_minor_iterations", LISTED, true),
    Integer(COMMON_OUTPUT_MINOR_ITERATIONS_FREQUENCY, "output_minor_iterations_frequency", LISTED,
            500)
        .AtLeast(1),
    Boolean(COMMON_OUTPUT_CRASH_ITERATIONS, "output_crash_iterations", LISTED, true),
    Integer(COMMON_OUTPUT_CRASH_ITERATIONS_FREQUENCY, "output_crash_iterations_frequency", LISTED,
            1)
        .AtLeast(1),
    Boolean(COMMON_OUTPUT_NMS_ITERATIONS, "output_nms_iterations", HIDDEN, true),
    Integer(COMMON_OUTPUT_NMS_ITERATIONS_FREQUENCY, "output_nms_iterations_frequency", HIDDEN, 500),
    Boolean(COMMON_OUTPUT_MODEL_STATISTICS, "output_model_statistics", HIDDEN, true),
    Boolean(COMMON_OUTPUT_INITIAL_POINT, "output_initial_point", LISTED, false),
    Boolean(COMMON_OUTPUT_INITIAL_STATISTICS, "output_initial_statistics", LISTED, false),
    Boolean(COMMON_OUTPUT_INITIAL_POINT_STATISTICS, "output_initial_point_statistics", LISTED,
            true),
    Boolean(COMMON_OUTPUT_INITIAL_SCALING_STATISTICS, "output_initial_scaling_statistics", LISTED,
            true),
    Boolean(COMMON_OUTPUT_FINAL_POINT, "output_final_point", LISTED, false),
    Boolean(COMMON_OUTPUT_FINAL_STATISTICS, "output_final_statistics", LISTED, true),
    Boolean(COMMON_OUTPUT_FINAL_POINT_STATISTICS, "output_final_point_statistics", LISTED, true),
    Boolean(COMMON_OUTPUT_FINAL_SCALING_STATISTICS, "output_final_scaling_statistics", LISTED,
            false),
    Boolean(COMMON_OUTPUT_FINAL_DEGENERACY_STATISTICS, "output_final_degeneracy_statistics", LISTED,
            false),
    Boolean(COMMON_OUTPUT_FINAL_SUMMARY, "output_final_summary", LISTED, true),
    Integer(COMMON_OUTPUT_MAXIMUM_ZERO_LOG, "output_maximum_zero_log", LISTED, 10),
    Integer(COMMON_OUTPUT_MAXIMUM_ZERO_LISTING, "output_maximum_zero_listing", LISTED, 1000),
    Boolean(COMMON_OUTPUT_RESTART_LOG, "output_restart_log", LISTED, true),
    Boolean(COMMON_OUTPUT_OPTIONS, "output_options", LISTED, false),
    Boolean(COMMON_OUTPUT_HIDDEN_OPTIONS, "output_hidden_options", HIDDEN, false),
    Boolean(COMMON_NONLINEAR_MODEL_USE_START, "nonlinear_model_use_start", HIDDEN, true),
    Boolean(COMMON_PROJECT_START, "project_start", HIDDEN, true),
    Boolean(COMMON_CHECK_SKEW_SYMMETRY, "check_skew_symmetry", HIDDEN, false),
};
Option (&Options_CommonTable)[COMMON_OPTION_COUNT] =
    OptionTableFrom<Options_CommonRows, COMMON_OPTION_COUNT>::table.options;

void Options_CommonDefaults() {
  Options_WriteDefaults(Options_CommonRows, Options_CommonTable, COMMON_OPTION_COUNT);
}

int Options_StoreCommon(int index, double value) {
  return Options_Store(Options_CommonRows[index], &Options_CommonTable[index], value);
}

namespace {
// The table holds its defaults from the moment the library is loaded, so
// services that read it (error modes, interrupt limit) work before any
// Options object exists.
struct CommonDefaultsAtLoad {
  CommonDefaultsAtLoad() { Options_CommonDefaults(); }
} common_defaults_at_load;
}  // namespace
