// CrashRefine: the iterative refinement of a solve that the crash's two
// linear algebras share (kept factors updated by column replacements,
// solver/CrashMatrix.hpp, and kept factors with a low-rank update,
// solver/CrashSparse.hpp).
#pragma once

#include <limits>

// Refines a solution until error() (its backward error; NaN fails) is at
// most accuracy: each step applies correct() (one more solve with the same
// factors; false when that solve failed). Stops after steps corrections,
// or when one did not halve the error. Returns whether the accuracy was
// reached.
template <class Error, class Correct>
bool Crash_Refine(double accuracy, int steps, Error&& error, Correct&& correct) {
  double previous = std::numeric_limits<double>::infinity();
  for (int step = 0;; ++step) {
    const double e = error();
    if (e <= accuracy) return true;
    if (!(e <= 0.5 * previous) || step == steps) return false;
    previous = e;
    if (!correct()) return false;
  }
}
