// Factorization option group: table, defaults, and the printer and parser of
// factorization_method.
#include "factorization/FactorizationOptions.hpp"

#include "core/Output.hpp"

namespace {

// Visibility flag given to every row; 0 keeps each option of the group out of the default listing.
constexpr std::int32_t HIDDEN = 0;

// Indexed by option type, four entries to match the 4 in the group record; only type 3
// (FACTORIZATION_TYPE_METHOD) has its own printer and parser, so only factorization_method is
// printed and parsed as a keyword.
OptionPrinter printers[4] = {nullptr, nullptr, nullptr, Factorization_PrintMethod};
OptionParser parsers[4] = {nullptr, nullptr, nullptr, Factorization_ParseMethod};

// Short names for the row builders, so that each row of the table fits on one line.
constexpr auto Boolean = Options_BooleanRow;
constexpr auto Integer = Options_IntegerRow;
constexpr auto Double = Options_DoubleRow;
constexpr auto Power = Options_PowerRow;

}  // namespace

// Keyword order must follow the FactorizationMethod codes: index 0 is FACTORIZATION_DENSE and
// index 1 is FACTORIZATION_SPARSE.
const OptionKeyword Factorization_MethodKeywords[FACTORIZATION_METHOD_COUNT] = {"dense", "sparse"};

// One row per option. The update limit is 0 or more (0: every replacement
// rebuilds the factors).
constexpr OptionRow Factorization_OptionRows[] = {
    Double(FACTORIZATION_ELBOWROOM, "factorization_elbowroom", HIDDEN, 1.5),
    Double(FACTORIZATION_VECTORROOM, "factorization_vectorroom", HIDDEN, 5.0),
    Double(FACTORIZATION_LUROOM, "factorization_luroom", HIDDEN, 0.75),
    Integer(FACTORIZATION_UPDATE_LIMIT, "factorization_update_limit", HIDDEN, 50).AtLeast(0),
    Double(FACTORIZATION_UPDATE_RATIO, "factorization_update_ratio", HIDDEN, 1.0),
    Double(FACTORIZATION_TOLERANCE, "factorization_tolerance", HIDDEN, 0.1),
    Double(FACTORIZATION_UPDATE_TOLERANCE, "factorization_update_tolerance", HIDDEN, 0.1),
    Power(FACTORIZATION_SMALL_TOLERANCE, "factorization_small_tolerance", HIDDEN, 0.9),
    Power(FACTORIZATION_PIVOT_TOLERANCE, "factorization_pivot_tolerance", HIDDEN, 2.0 / 3.0),
    Power(FACTORIZATION_ZERO_TOLERANCE, "factorization_zero_tolerance", HIDDEN, 2.0 / 3.0),
    Integer(FACTORIZATION_PIVOT_TYPE, "factorization_pivot_type", HIDDEN, 0),
    Options_KeywordRow(FACTORIZATION_METHOD, "factorization_method", HIDDEN,
                       FACTORIZATION_TYPE_METHOD, FACTORIZATION_SPARSE, FACTORIZATION_METHOD_COUNT),
    Boolean(OUTPUT_FACTORIZATION_UPDATES, "output_factorization_updates", HIDDEN, false),
    Integer(OUTPUT_FACTORIZATION_UPDATES_FREQUENCY, "output_factorization_updates_frequency",
            HIDDEN, 20),
    Boolean(OUTPUT_FACTORIZATION_SINGULARITIES, "output_factorization_singularities", HIDDEN,
            false),
    Boolean(OUTPUT_FACTORIZATION_INFORMATION, "output_factorization_information", HIDDEN, false),
    Boolean(OUTPUT_FACTORIZATION_DEBUG_INFORMATION, "output_factorization_debug_information",
            HIDDEN, false),
};
// Built from the rows, so the rows must stay in FactorizationOptionIndex order; every t[index]
// read goes by position, and a row out of place would shift every option after it.
Option (&Factorization_OptionTable)[FACTORIZATION_OPTION_COUNT] =
    OptionTableFrom<Factorization_OptionRows, FACTORIZATION_OPTION_COUNT>::table.options;

OptionGroup Factorization_OptionGroup = {FACTORIZATION_OPTION_COUNT,
                                         4,
                                         Factorization_OptionTable,
                                         Factorization_Defaults,
                                         nullptr,
                                         printers,
                                         parsers,
                                         Factorization_OptionChanged,
                                         Factorization_CommonOptionChanged,
                                         Factorization_OptionRows};

void Factorization_AddOptions(Options* options) {
  Options_Add(options, &Factorization_OptionGroup);
}

// No hook runs here, so the back-end is made current directly. After defaults the sparse table is
// current, matching the default code FACTORIZATION_SPARSE.
void Factorization_Defaults() {
  Options_WriteDefaults(Factorization_OptionRows, Factorization_OptionTable,
                        FACTORIZATION_OPTION_COUNT);
  Factorization_Select();
}

// Only these two changes act. Switching output off clears the updates and singularities switches
// but leaves the information and debug switches as they are. Switching output back on restores
// nothing.
void Factorization_CommonOptionChanged(int index) {
  Option* t = Factorization_OptionTable;
  if (index == COMMON_OUTPUT && !Options_CommonBool(COMMON_OUTPUT)) {
    t[OUTPUT_FACTORIZATION_UPDATES].bool_value = 0;
    t[OUTPUT_FACTORIZATION_SINGULARITIES].bool_value = 0;
  } else if (index == COMMON_OUTPUT_MODEL_STATISTICS &&
             Options_CommonBool(COMMON_OUTPUT_MODEL_STATISTICS)) {
    t[OUTPUT_FACTORIZATION_SINGULARITIES].bool_value = 1;
  }
}

namespace {

// Makes the back-end of a factorization_method code current.
void SelectBackend(int code) {
  // Any code other than FACTORIZATION_DENSE selects the sparse back-end, including an out-of-range
  // code.
  if (code == FACTORIZATION_DENSE) {
    DenseBasis_Select();
  } else {
    Factorization_Select();
  }
}

}  // namespace

void Factorization_OptionChanged(int index) {
  if (index == FACTORIZATION_METHOD) {
    // Reads the code already stored in the table, so a method set by name switches back-end just
    // as a parsed option line does.
    SelectBackend(Factorization_OptionTable[FACTORIZATION_METHOD].int_value);
  }
}

int Factorization_ParseMethod(const char* text, int* value) {
  // On a failed match, code is discarded: neither *value nor the current back-end changes.
  int code = 0;
  if (!Options_ParseKeyword(text, Factorization_MethodKeywords, FACTORIZATION_METHOD_COUNT,
                            &code)) {
    return 0;
  }
  // The switch happens inside the parser, so a parsed option line takes effect whether or not the
  // change hook runs afterwards.
  SelectBackend(code);
  *value = code;
  return 1;
}

void Factorization_PrintMethod(int mode, int index) {
  // An index outside the table prints nothing instead of reading past it.
  if (index < 0 || index >= FACTORIZATION_OPTION_COUNT) return;
  Options_PrintKeyword(mode, Factorization_OptionTable[index], Factorization_MethodKeywords,
                       FACTORIZATION_METHOD_COUNT);
}
