// The environment settings of the test programs.
#include "support/TestSettings.hpp"

#include <cerrno>
#include <cstdlib>

namespace {

// A decimal number of 32 bits without a sign that text starts with; *end
// gets the rest of the text. False when there is none.
bool ReadNumber(const char* text, std::uint32_t* value, const char** end) {
  if (*text < '0' || *text > '9') return false;
  char* rest = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &rest, 10);
  if (errno == ERANGE || parsed > UINT32_MAX) return false;
  *value = static_cast<std::uint32_t>(parsed);
  *end = rest;
  return true;
}

}  // namespace

bool TestSettings_Verbose() { return std::getenv("SARN_TEST_VERBOSE") != nullptr; }

SeedRange TestSettings_Seeds(SeedRange fallback) {
  const char* text = std::getenv("SARN_TEST_SEEDS");
  if (text == nullptr) return fallback;
  SeedRange seeds = fallback;
  const char* rest = nullptr;
  if (!ReadNumber(text, &seeds.count, &rest)) return fallback;
  if (*rest == ':') {
    seeds.first = seeds.count;
    if (!ReadNumber(rest + 1, &seeds.count, &rest)) return fallback;
  }
  return *rest == '\0' && seeds.count >= 1 ? seeds : fallback;
}
