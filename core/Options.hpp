// Options registry: the common option table, the option groups that modules
// register, and the setters, lookups and listing over them.
//
// Options are addressed by (group number, option index): group 0 is the
// common table, group k >= 1 the k-th added group; indices count from 0.
// Each option is described once, in a row (OptionRow) with its limits, and
// every setter keeps its value within them, so that the modules read values
// straight from their tables and trust them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// Option types: 0 boolean, 1 integer, 2 double, 3 and up an enumeration of
// the group (an index into its printer and parser tables).
enum OptionType : std::int32_t {
  OPTION_BOOLEAN = 0,
  OPTION_INTEGER = 1,
  OPTION_DOUBLE = 2,
  OPTION_FIRST_ENUMERATION = 3,
};

// One named option; only the value field of its type is used.
struct Option {
  char name[128];        // lower-case words joined by "_"
  std::int32_t visible;  // 1: listed; otherwise listed only with output_hidden_options
  std::int32_t type;     // OptionType
  double double_value;
  std::int32_t int_value;   // integer value, or the code of an enumeration
  std::int32_t bool_value;  // 1 yes, 0 no
};

// A table entry with its name, visibility and type and every value 0; a
// constant expression, so static tables are filled before any code runs.
constexpr Option Options_MakeOption(const char* name, std::int32_t visible, std::int32_t type) {
  Option option{};
  int k = 0;
  for (; name[k] != '\0' && k < 127; ++k) option.name[k] = name[k];
  option.name[k] = '\0';
  option.visible = visible;
  option.type = type;
  return option;
}

// ---------------------------------------------------------------------------
// Option rows: every option described once, in a row with its place, name,
// listing, type, default and limits. A group's rows build its table of
// Option records (Options_MakeTable), write its defaults
// (Options_WriteDefaults) and hold the limits that every setter applies
// (Options_Store), so that the code that reads a value may trust it.

// How a value beyond an option's limits is treated when it is set.
enum OptionBeyondLimits : std::int32_t {
  OPTION_CLAMPED = 0,   // it takes the nearer limit
  OPTION_REPLACED = 1,  // it takes the row's replacement value
  OPTION_REFUSED = 2,   // it is invalid: nothing is stored and the setter says so
};

struct OptionRow {
  std::int32_t index;    // the option's position in its table: the group's index name
  const char* name;      // lower-case words joined by "_", at most 127 characters
  std::int32_t visible;  // 1: listed; 0: listed only with output_hidden_options
  std::int32_t type;     // OptionType, or an enumeration of the group
  double default_value;  // boolean 0 or 1, integer, keyword code or double
  double default_power;  // not 0: the default is eps^default_power (eps = 2^-52, with pow)
  double lower;          // the limits, both included (an enumeration: 0 to keywords - 1)
  double upper;
  std::int32_t beyond;  // OptionBeyondLimits
  double replacement;   // OPTION_REPLACED: what a value beyond the limits becomes

  // The row with other limits, for writing tables: values below `limit`
  // (or outside [low, high]) are clamped unless Refused or Replaced says
  // otherwise.
  constexpr OptionRow AtLeast(double limit) const { return Within(limit, upper); }
  constexpr OptionRow Within(double low, double high) const {
    OptionRow row = *this;
    row.lower = low;
    row.upper = high;
    return row;
  }
  constexpr OptionRow Refused() const {
    OptionRow row = *this;
    row.beyond = OPTION_REFUSED;
    return row;
  }
  constexpr OptionRow Replaced(double value) const {
    OptionRow row = *this;
    row.beyond = OPTION_REPLACED;
    row.replacement = value;
    return row;
  }
};

// Rows of each type (index, name, visible, default): a boolean (no limits
// to speak of), an integer (any 32-bit value until limited), a double (any
// value but a NaN until limited), a double whose default is eps^power, and
// a keyword of enumeration `type` with `count` keywords (a code outside 0 to
// count - 1 is refused).
constexpr OptionRow Options_BooleanRow(std::int32_t index, const char* name, std::int32_t visible,
                                       bool value) {
  return {index, name, visible, OPTION_BOOLEAN, value ? 1.0 : 0.0,
          0.0,   0.0,  1.0,     OPTION_CLAMPED, 0.0};
}
constexpr OptionRow Options_IntegerRow(std::int32_t index, const char* name, std::int32_t visible,
                                       std::int32_t value) {
  return {index, name,          visible,      OPTION_INTEGER, static_cast<double>(value),
          0.0,   -2147483648.0, 2147483647.0, OPTION_CLAMPED, 0.0};
}
constexpr OptionRow Options_DoubleRow(std::int32_t index, const char* name, std::int32_t visible,
                                      double value) {
  return {index, name,      visible,  OPTION_DOUBLE,  value,
          0.0,   -HUGE_VAL, HUGE_VAL, OPTION_CLAMPED, 0.0};
}
constexpr OptionRow Options_PowerRow(std::int32_t index, const char* name, std::int32_t visible,
                                     double power) {
  OptionRow row = Options_DoubleRow(index, name, visible, 0.0);
  row.default_power = power;
  return row;
}
constexpr OptionRow Options_KeywordRow(std::int32_t index, const char* name, std::int32_t visible,
                                       std::int32_t type, std::int32_t code, std::int32_t count) {
  return {index,
          name,
          visible,
          type,
          static_cast<double>(code),
          0.0,
          0.0,
          static_cast<double>(count - 1),
          OPTION_REFUSED,
          0.0};
}

// A table of Option records built from rows; a constant expression.
template <std::size_t N>
struct OptionTableOf {
  Option options[N];
};

template <std::size_t N>
constexpr OptionTableOf<N> Options_MakeTable(const OptionRow (&rows)[N]) {
  OptionTableOf<N> table{};
  for (std::size_t k = 0; k < N; ++k) {
    table.options[k] = Options_MakeOption(rows[k].name, rows[k].visible, rows[k].type);
  }
  return table;
}

// True when the rows make a sound table of count options: row k stands at
// index k, each has a name of 1 to 127 characters, its limits are ordered
// and its default (other than a power of eps) lies within them. Groups
// check their rows with static_assert, so that index names, rows and
// defaults cannot drift apart.
template <std::size_t N>
constexpr bool Options_RowsSound(const OptionRow (&rows)[N], std::size_t count) {
  if (N != count) return false;
  for (std::size_t k = 0; k < N; ++k) {
    const OptionRow& row = rows[k];
    std::size_t length = 0;
    while (row.name[length] != '\0') ++length;
    if (row.index != static_cast<std::int32_t>(k) || length < 1 || length > 127) return false;
    if (!(row.lower <= row.upper)) return false;
    if (row.default_power == 0.0 &&
        !(row.lower <= row.default_value && row.default_value <= row.upper)) {
      return false;
    }
  }
  return true;
}

// The table of Option records built from rows of count options, once for
// each array of rows (which must have static storage), after a check at
// compile time that the rows are sound. A group defines its table as a
// reference to OptionTableFrom<its rows, its count>::table.options.
template <const auto& rows, std::size_t count>
struct OptionTableFrom {
  static_assert(Options_RowsSound(rows, count),
                "option rows out of order, or with a default beyond their limits");
  static inline OptionTableOf<count> table = Options_MakeTable(rows);
};

// Stores value into option within the limits of row: within them it stays;
// beyond them it takes the nearer limit (OPTION_CLAMPED) or the row's
// replacement (OPTION_REPLACED). An integer or a keyword code is stored as
// int_value, a boolean as bool_value (1 for any value but 0), a double as
// double_value. Returns OPTIONS_STORED, or OPTIONS_INVALID_VALUE when the
// row refuses the value (OPTION_REFUSED, and a NaN for any row): nothing is
// stored then. Calls no hook.
int Options_Store(const OptionRow& row, Option* option, double value);

// Stores the default of each of the count rows into table (powers of eps
// computed with pow), in table order.
void Options_WriteDefaults(const OptionRow* rows, Option* table, int count);

// Keywords of an enumeration are kept in 32-character slots, in code order.
constexpr int OPTION_KEYWORD_SLOT = 32;
using OptionKeyword = char[OPTION_KEYWORD_SLOT];

// printer(mode, option index): writes "%s %s\n" with the name and keyword.
using OptionPrinter = void (*)(int mode, int index);
// parser(text, code): stores the index of the first keyword whose first three
// characters agree with the text and returns nonzero, or returns 0.
using OptionParser = int (*)(const char* text, int* code);

struct OptionGroup {
  std::int32_t option_count;
  std::int32_t type_count;  // 3 + number of enumerations
  Option* options;
  void (*set_defaults)();               // required
  void (*release)();                    // may be empty
  OptionPrinter* printers;              // type_count entries; 0..2 empty
  OptionParser* parsers;                // type_count entries; 0..2 empty
  void (*on_change)(int index);         // after one of the group's options was set
  void (*on_common_change)(int index);  // after a common option was set
  // option_count rows, one per option in table order: the limits every
  // setter applies (required when the group has options).
  const OptionRow* rows;
};

struct Options {
  OptionGroup** groups;
  std::int32_t capacity;  // 10 at creation, grown by 10
  std::int32_t group_count;
};

// ---------------------------------------------------------------------------
// The common option table (group 0).

// The group number of the common table.
constexpr int OPTIONS_COMMON_GROUP = 0;

enum CommonOptionIndex : int {
  COMMON_INFINITY = 0,
  COMMON_CONVERGENCE_TOLERANCE = 1,
  COMMON_MAJOR_ITERATION_LIMIT = 2,
  COMMON_MINOR_ITERATION_LIMIT = 3,
  COMMON_CRASH_ITERATION_LIMIT = 4,
  COMMON_CRASH_MINOR_ITERATION_LIMIT = 5,
  COMMON_CUMULATIVE_ITERATION_LIMIT = 6,
  COMMON_TIME_LIMIT = 7,
  COMMON_RESTART_LIMIT = 8,
  COMMON_INTERRUPT_LIMIT = 9,
  COMMON_RETURN_BEST_POINT = 10,
  COMMON_CHEN_LAMBDA = 11,
  COMMON_JACOBIAN_SMOOTHING = 12,
  COMMON_DECOMPOSITION_SIZE_LIMIT = 13,
  COMMON_GMRES_UPDATE_FREQUENCY = 14,
  COMMON_ILU_DROP_TOLERANCE = 15,
  COMMON_ILU_PERTURBATION = 16,
  COMMON_ILU_PERTURBATION_INITIAL_VALUE = 17,
  COMMON_ILU_PERTURBATION_SMALL_VALUE = 18,
  COMMON_ILU_PERTURBATION_INCREASE_FACTOR = 19,
  COMMON_ILU_PERTURBATION_DECREASE_FACTOR = 20,
  COMMON_OUTPUT = 21,
  COMMON_OUTPUT_ERRORS = 22,
  COMMON_OUTPUT_WARNINGS = 23,
  COMMON_OUTPUT_MAJOR_ITERATIONS = 24,
  COMMON_OUTPUT_MAJOR_ITERATIONS_FREQUENCY = 25,
  COMMON_OUTPUT_MINOR_ITERATIONS = 26,
  COMMON_OUTPUT_MINOR_ITERATIONS_FREQUENCY = 27,
  COMMON_OUTPUT_CRASH_ITERATIONS = 28,
  COMMON_OUTPUT_CRASH_ITERATIONS_FREQUENCY = 29,
  COMMON_OUTPUT_NMS_ITERATIONS = 30,
  COMMON_OUTPUT_NMS_ITERATIONS_FREQUENCY = 31,
  COMMON_OUTPUT_MODEL_STATISTICS = 32,
  COMMON_OUTPUT_INITIAL_POINT = 33,
  COMMON_OUTPUT_INITIAL_STATISTICS = 34,
  COMMON_OUTPUT_INITIAL_POINT_STATISTICS = 35,
  COMMON_OUTPUT_INITIAL_SCALING_STATISTICS = 36,
  COMMON_OUTPUT_FINAL_POINT = 37,
  COMMON_OUTPUT_FINAL_STATISTICS = 38,
  COMMON_OUTPUT_FINAL_POINT_STATISTICS = 39,
  COMMON_OUTPUT_FINAL_SCALING_STATISTICS = 40,
  COMMON_OUTPUT_FINAL_DEGENERACY_STATISTICS = 41,
  COMMON_OUTPUT_FINAL_SUMMARY = 42,
  COMMON_OUTPUT_MAXIMUM_ZERO_LOG = 43,
  COMMON_OUTPUT_MAXIMUM_ZERO_LISTING = 44,
  COMMON_OUTPUT_RESTART_LOG = 45,
  COMMON_OUTPUT_OPTIONS = 46,
  COMMON_OUTPUT_HIDDEN_OPTIONS = 47,
  COMMON_NONLINEAR_MODEL_USE_START = 48,
  COMMON_PROJECT_START = 49,
  COMMON_CHECK_SKEW_SYMMETRY = 50,
  COMMON_OPTION_COUNT = 51,
};

// The common table, process-wide; values persist until Options_Default.
// Built from its rows, which hold the limits of each option.
extern Option (&Options_CommonTable)[COMMON_OPTION_COUNT];
extern const OptionRow Options_CommonRows[COMMON_OPTION_COUNT];

inline bool Options_CommonBool(int index) { return Options_CommonTable[index].bool_value != 0; }
inline int Options_CommonInt(int index) { return Options_CommonTable[index].int_value; }
inline double Options_CommonDouble(int index) { return Options_CommonTable[index].double_value; }

// Writes the defaults of the common table, in table order.
void Options_CommonDefaults();

// Stores value into common option index within its limits
// (Options_Store); no cascade, no hook.
int Options_StoreCommon(int index, double value);

// ---------------------------------------------------------------------------
// The registry.

// Allocates the object with room for 10 groups and no group yet. The layers
// that own groups add them (Sarn_CreateOptions adds the factorization group,
// then the presolve group; hosts add the solver's groups afterwards with
// Sarn_AddOptions). A failed allocation is the solver error of Memory.
Options* Options_Create();
// Calls every group's release (in order of addition, where set) and frees
// the object; the static group records and tables are not touched, so the
// values stay until the next Options_Default. nullptr is ignored.
void Options_Destroy(Options* options);
// Appends group and returns the new group count; the room grows by 10 when
// full (order kept). Absent object or group: fatal "null argument"; group
// without set_defaults, or with options but no table or rows: fatal "null
// element".
int Options_Add(Options* options, OptionGroup* group);
// Writes the common defaults, then calls every group's set_defaults in order
// of addition. Calls no hook. Absent object: fatal "null argument".
void Options_Default(Options* options);
// Prints the current values in table order, the common table first, then
// each group: mode 2, plus 1 when output_options is yes; options with
// visible 1 only, unless output_hidden_options is yes. A group option of a
// type without a printer is the solver error "invalid type" (report form).
void Options_Display(Options* options);
// 1 when the typed text names the stored option: the same number of
// "_"-separated words, each typed word agreeing with the first three letters
// of its stored word (the whole stored word when shorter). The typed name
// ends at white space, so a value may follow it. Case-sensitive.
int Options_MatchName(const char* stored, const char* typed);
// Finds an option by typed name. The text is prepared in place (leading
// white space skipped, lower-cased, ended at its newline). Stores (group,
// index) and returns 1; group 0 is the common table, then the groups from 1
// in order of addition; the first match wins. An empty text, a comment or
// no match prints "Options: Find: invalid options: %s\n" (mode 7) and
// returns 0. options may be null: only the common table is searched.
int Options_Find(Options* options, char* text, int* group, int* index);

// The option (group, index), or nullptr when either is out of range.
// Group 0 is the common table.
Option* Options_Lookup(Options* options, int group, int index);

// Results of the setters (by value text and by name).
enum OptionsSetResult : int {
  OPTIONS_STORED = 0,         // the value was stored and its side effects ran
  OPTIONS_INVALID_VALUE = 1,  // value setters: invalid text, no such option, or another type
  OPTIONS_NOT_FOUND = 2,      // by name: no option has that name
  OPTIONS_WRONG_TYPE = 3,     // by name: another type (SetOther: also a code out of range)
};

// Results of the option-line and option-file readers (Options_Set,
// Options_Read).
enum OptionsReadResult : int {
  OPTIONS_APPLIED = 0,      // every line applied, or ignored (blank, comment)
  OPTIONS_NO_FILE = 1,      // Options_Read: the file could not be opened
  OPTIONS_LINE_FAILED = 2,  // at least one line failed
  OPTIONS_STOPPED = 3,      // Options_Read: the file is longer than an option file may be
};

// Most of an option file that Options_Read takes: lines (chunks) and bytes.
constexpr int OPTIONS_FILE_LINE_LIMIT = 10000;
constexpr long OPTIONS_FILE_BYTE_LIMIT = 1L << 20;

// Convert the value text for option (group, index) and store it within the
// limits of its row (Options_Store), then run the side effects: for a common
// option its cascades within the common table (output,
// output_model_statistics, cumulative_iteration_limit) and every group's
// on_common_change hook in order of addition, through which the groups
// apply those cascades to their own options; for a group option that
// group's on_change hook. Return OPTIONS_STORED, or OPTIONS_INVALID_VALUE
// when the text is invalid, its value is one the row refuses (an infinity
// of zero or less), the option does not exist or is not of the setter's
// type (nothing stored, no hook called).
//   Boolean: first character 1/y/Y yes, 0/n/N no.
//   Integer: a decimal number at the start (trailing text ignored) within
//            the 32-bit range.
//   Double:  a number at the start in any standard form (trailing text
//            ignored); an overflow or a NaN is invalid.
//   Other:   a group enumeration; the group's parser for the option's type
//            decides (and may act, e.g. select a back-end).
int Options_SetBooleanValue(Options* options, int group, const char* value, int index);
int Options_SetIntValue(Options* options, int group, const char* value, int index);
int Options_SetDoubleValue(Options* options, int group, const char* value, int index);
int Options_SetOtherValue(Options* options, int group, const char* value, int index);

// By name (taken up to 1023 characters, looked up with Options_Find) and
// typed value, stored within the limits of the option's row, with the same
// side effects as the value setters, except that SetBoolean of output to no
// leaves output_restart_log and (through its group's hook, see
// Options_CommonChangeFromLine) output_presolve_level alone. A boolean is
// stored as 0 or 1. Return OPTIONS_STORED, OPTIONS_NOT_FOUND or
// OPTIONS_WRONG_TYPE ("Options: Set...: invalid type.\n", mode 7). A value
// the row refuses (a NaN, an infinity of zero or less, a code outside the
// enumeration) returns OPTIONS_WRONG_TYPE too ("Options: Set...: invalid
// value.\n") and stores nothing. SetOther does not run the parser's action
// (a group that acts on a code does so in its on_change hook).
int Options_SetBoolean(Options* options, const char* name, int value);
int Options_SetInt(Options* options, const char* name, int value);
int Options_SetDouble(Options* options, const char* name, double value);
int Options_SetOther(Options* options, const char* name, int code);

// By name: the field asked for (bool_value, int_value, double_value,
// int_value); 0 when not found; a type mismatch prints
// "Options: Get...: invalid type.\n" (mode 7) and still returns the field.
int Options_GetBoolean(Options* options, const char* name);
int Options_GetInt(Options* options, const char* name);
double Options_GetDouble(Options* options, const char* name);
int Options_GetOther(Options* options, const char* name);

// Option lines.
// SetLine applies one prepared line (lower-case, no leading white space, no
// newline; the text begins at the name, the value follows white space). The
// first option the name matches takes the value; when it refuses it no other
// option is tried. Stored: echoes " > %s\n" (mode 7) while output is yes and
// returns 1. Otherwise prints "Options: Set: option invalid: %s\n" (line
// number below 1) or "Options: Read: Line %d invalid: %s\n" (mode 7) and
// returns 0.
int Options_SetLine(Options* options, const char* text, int line_number);
// Copies text (at most 1023 characters), prepares it and applies it unless
// it is empty or a comment. OPTIONS_APPLIED (applied or ignored) or
// OPTIONS_LINE_FAILED.
int Options_Set(Options* options, const char* text);
// Applies every line of the named file, read in chunks of at most 1023
// characters (a longer line goes on as the next line); blank and comment
// lines count as lines. OPTIONS_APPLIED (every line applied or ignored),
// OPTIONS_NO_FILE ("Could not open options file: %s\nUsing defaults.\n") or
// OPTIONS_LINE_FAILED (at least one line failed; a failure does not stop
// it). The reading never waits for data (a pipe without a writer reads as
// empty) and stops after OPTIONS_FILE_LINE_LIMIT lines or
// OPTIONS_FILE_BYTE_LIMIT bytes, so that a link to an endless device ends:
// "Read of options file stopped early: more than %d lines or %ld bytes.\n",
// and OPTIONS_STOPPED (the lines before the limit stay applied).
int Options_Read(Options* options, const char* file_name);

// While the on_common_change hooks run: 1 when the common option was set
// from value text (the value setters, so option lines and the option file),
// 0 when it was set by name. A group whose cascade differs between the two
// forms reads it; outside the hooks it is 0.
int Options_CommonChangeFromLine();

// Clears the note of the setting in progress (process-state reset after an
// abandoned call).
void Options_ForgetState();
// True while no setting is in progress.
bool Options_StateAtRest();

// ---------------------------------------------------------------------------
// Keyword helpers shared by the groups' printers and parsers.

// Compares the first three characters of text with each of the count
// keywords in order (a shorter text must end where the keyword does). On the
// first agreement stores its index in *code and returns 1; otherwise returns
// 0 and leaves *code alone.
int Options_ParseKeyword(const char* text, const OptionKeyword* keywords, int count, int* code);
// Prints "%s %s\n" with the option's name and the keyword of its int_value
// in mode; a code outside 0..count-1 is printed as a number ("%s %d\n").
void Options_PrintKeyword(int mode, const Option& option, const OptionKeyword* keywords, int count);
