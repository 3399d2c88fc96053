// The options of the registry, for tests that sweep them: every option of a
// type in every table an options object knows, with the row that holds its
// limits.
#pragma once

#include <string>
#include <vector>

#include "core/Options.hpp"

namespace option_sweep {

// One option of the registry: its group, index, name and row.
struct TableOption {
  int group;
  int index;
  std::string name;
  const OptionRow* row;
};

// Every option of the registry: the common table, then each group in order
// of addition.
inline std::vector<TableOption> AllOptions(Options* options) {
  std::vector<TableOption> all;
  for (int k = 0; k < COMMON_OPTION_COUNT; ++k) {
    all.push_back({OPTIONS_COMMON_GROUP, k, Options_CommonTable[k].name, &Options_CommonRows[k]});
  }
  for (int g = 1; g <= options->group_count; ++g) {
    const OptionGroup* group = options->groups[g - 1];
    for (int k = 0; k < group->option_count; ++k) {
      all.push_back({g, k, group->options[k].name, &group->rows[k]});
    }
  }
  return all;
}

// The options of one basic type (boolean, integer, double), in the order of
// AllOptions.
inline std::vector<TableOption> OptionsOfType(Options* options, int type) {
  std::vector<TableOption> found;
  for (const TableOption& option : AllOptions(options)) {
    if (option.row->type == type) found.push_back(option);
  }
  return found;
}

}  // namespace option_sweep
