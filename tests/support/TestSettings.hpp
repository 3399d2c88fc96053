// Settings a person may give the test programs through the environment,
// read here and nowhere else. A ctest run sets neither, and the tests then
// run as they are written.
//
//   SARN_TEST_VERBOSE   set (to anything): the sweep tests print what helps
//                       to debug them: every step of a basis sequence and the
//                       matrices of a failing solve (BasisDifferentialTest),
//                       the problems the presolve loses and a failing problem
//                       whole (PresolvePropertyTest, RowPlantedRulesTest);
//                       and the presolve property sweep goes on after a
//                       failing problem instead of stopping there.
//   SARN_TEST_SEEDS     "count" or "first:count" (decimal, count at least 1):
//                       the seeds the sweep tests draw their problems from
//                       (BasisDifferentialTest, StressTest,
//                       PresolvePropertyTest, RowPlantedRulesTest) instead
//                       of their own; run one test with --gtest_filter.
#pragma once

#include <cstdint>

// Whether SARN_TEST_VERBOSE is set.
bool TestSettings_Verbose();

// A range of seeds: first, first + 1, ..., first + count - 1.
struct SeedRange {
  std::uint32_t first;
  std::uint32_t count;
};

// The seeds of SARN_TEST_SEEDS (a count alone keeps fallback.first), or
// fallback when it is not set or not of that form.
SeedRange TestSettings_Seeds(SeedRange fallback);
