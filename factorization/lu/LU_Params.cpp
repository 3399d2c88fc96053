// Default parameters of the sparse LU engine, from named constants.
#include <cmath>

#include "factorization/lu/LU_Engine.hpp"

namespace {

constexpr std::int32_t kNoMessages = -1;
constexpr std::int32_t kSearchLimit = 5;
constexpr std::int32_t kOrderLimit = 1000;
constexpr std::int32_t kKeepFactors = 1;
constexpr double kMultiplierLimit = 10.0;     // for the factorization and for updates
constexpr double kDropExponent = 0.9;         // drop_tolerance = eps^0.9
constexpr double kPivotExponent = 2.0 / 3.0;  // pivot tolerances = eps^(2/3)
constexpr double kSpaceFactor = 3.0;
// The dense phase begins at density2 (or earlier, by the merit switch in
// LU_FactorCore.cpp). On the 200 x 200 grid bases it begins with 1459
// columns left; the last sparse pivots before it cost about 60 us each,
// while one more column of the dense block costs about 80 us (its time
// grows like the cube of its order, half-empty blocks included). Moving
// the switch from 1247 to 2251 columns left (density2 from 0.7 down to
// 0.2, density1 no higher) kept those pivots plus the dense phase at
// 0.07-0.08 s of the 0.24 s, and the factorization within the noise; at
// 0.1 (3048 columns) it took a third longer. Most of the sparse time lies
// between 10 000 and 2000 columns left, where the remainder is far from
// dense.
constexpr double kDensity1 = 0.3;
constexpr double kDensity2 = 0.5;

}  // namespace

void LU_DefaultParams(LU_IntParams& ip, LU_RealParams& rp) {
  for (auto& x : ip.value) x = 0;
  for (auto& x : rp.value) x = 0.0;
  ip[LU_Int::message_unit] = kNoMessages;
  ip[LU_Int::search_limit] = kSearchLimit;
  ip[LU_Int::order_limit] = kOrderLimit;
  ip[LU_Int::pivot_rule] = LU_RULE_PARTIAL;
  ip[LU_Int::keep_factors] = kKeepFactors;
  const double eps = std::pow(2.0, -52.0);
  rp[LU_Real::l_factor_limit] = kMultiplierLimit;
  rp[LU_Real::l_update_limit] = kMultiplierLimit;
  rp[LU_Real::drop_tolerance] = std::pow(eps, kDropExponent);
  rp[LU_Real::u_abs_tolerance] = std::pow(eps, kPivotExponent);
  rp[LU_Real::u_rel_tolerance] = std::pow(eps, kPivotExponent);
  rp[LU_Real::space_factor] = kSpaceFactor;
  rp[LU_Real::density_1] = kDensity1;
  rp[LU_Real::density_2] = kDensity2;
}
