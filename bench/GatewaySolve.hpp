// One solve of a linear or nonlinear problem as the plug-ins hand it over,
// timed, with the work it did: what the large-LCP and the QP-collection
// benchmarks share.
//
// A linear problem is solved as lcpgate solves it: an MCP record over
// lcpgate's own callbacks (gateway/lcp/LCPGateway.hpp) on M and q in the
// host's form (0-based 64-bit column starts and rows), so that F = M z + q
// is evaluated by the plug-in's code and M is delivered once per start;
// room for M's entries, start z = 0, presolve on with every Jacobian entry
// constant (or off), default options plus the caller's lines, every output
// stream allowed (the streams themselves are the caller's). A nonlinear one
// as mcpgate does: no presolve.
#pragma once

#include <string>
#include <vector>

#include "fixtures/Problems.hpp"
#include "solver/Crash.hpp"
#include "solver/Information.hpp"

struct Options;

// Basis work of a solve, counted between the solver and the back-end.
struct BasisCounts {
  int factorizations = 0;  // factor calls and replacements the back-end rebuilt
  int updates = 0;         // replacements done by updating the factors
};

struct Solve {
  int code = 0;
  CrashStatistics crash{};
  double seconds = 0;    // wall clock
  double processor = 0;  // processor seconds
  Information info{};
  BasisCounts basis;
  std::vector<double> z;
};

// Solves p through lcpgate's callbacks; options gets the defaults and then
// lines (each refused line throws std::runtime_error).
Solve GatewaySolve_Linear(const LinearProblem& p, Options* options,
                          const std::vector<std::string>& lines, bool presolve = true);

// Solves p through the adapter mcpgate's callbacks resemble (no presolve).
Solve GatewaySolve_Nonlinear(const NonlinearProblem& p, Options* options,
                             const std::vector<std::string>& lines);
