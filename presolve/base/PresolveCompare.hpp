// Tolerant comparisons that every presolve rule uses, and the one test of an
// active Jacobian entry. The tolerances are read from the options on every
// call:
//   zerotol  presolve_zero_tolerance      two values or bounds within it are equal
//   jactol   presolve_jacobian_tolerance  a coefficient within it is zero
//   inf      the common option infinity   a value at or beyond +-inf is infinite
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Options.hpp"
#include "presolve/base/PresolveOptions.hpp"

inline double Presolve_Infinity() { return Options_CommonDouble(COMMON_INFINITY); }
// The rounding of a sum of terms whose magnitudes add up to scale: a few
// roundings (a solved value, its product, the sums), each within one unit
// in the last place of the scale.
inline double Presolve_Rounding(double scale) {
  return 16.0 * std::numeric_limits<double>::epsilon() * scale;
}

inline double Presolve_ZeroTolerance() { return Presolve_OptionDouble(PRESOLVE_ZERO_TOLERANCE); }
inline double Presolve_JacobianTolerance() {
  return Presolve_OptionDouble(PRESOLVE_JACOBIAN_TOLERANCE);
}

// The fixed tolerance with which the row-level rules compare activity
// bounds with right-hand sides (not an option).
constexpr double PRESOLVE_ROW_TOLERANCE = 1e-10;

// a and b both +infinite, or both -infinite: true; either infinite (or NaN)
// otherwise: false; else |a - b| <= t.
inline bool PRESOLVE_EQ(double a, double b, double t) {
  const double inf = Presolve_Infinity();
  if (a >= inf && b >= inf) return true;
  if (a <= -inf && b <= -inf) return true;
  if (!(std::fabs(a) < inf) || !(std::fabs(b) < inf)) return false;
  return std::fabs(a - b) <= t;
}

inline bool PRESOLVE_NE(double a, double b, double t) { return !PRESOLVE_EQ(a, b, t); }

// a > -inf, b < inf and a - b > t: -infinity is above nothing and nothing is
// above +infinity.
inline bool PRESOLVE_GT(double a, double b, double t) {
  const double inf = Presolve_Infinity();
  return a > -inf && b < inf && a - b > t;
}

inline bool PRESOLVE_LT(double a, double b, double t) { return PRESOLVE_GT(b, a, t); }

// Both +infinite or both -infinite; otherwise a > -inf, b < inf and
// a - b >= -t.
inline bool PRESOLVE_GE(double a, double b, double t) {
  const double inf = Presolve_Infinity();
  if (a >= inf && b >= inf) return true;
  if (a <= -inf && b <= -inf) return true;
  return a > -inf && b < inf && a - b >= -t;
}

// The one test of an active entry, used when the counts are built, when
// they are decremented and by every rule that skips zero coefficients: the
// entry is nonlinear (type 1), or its coefficient is not zero within
// jactol. (Whether its row and column variables are unfixed is the
// caller's test.)
inline bool Presolve_EntryCounts(std::int32_t type, double a) {
  return type != 0 || PRESOLVE_NE(a, 0.0, Presolve_JacobianTolerance());
}

// A linear coefficient that the rules treat as non-zero (type 0 entries
// only; see Presolve_EntryCounts for the nonlinear ones).
inline bool Presolve_NonZero(double a) { return PRESOLVE_NE(a, 0.0, Presolve_JacobianTolerance()); }
