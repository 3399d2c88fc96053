// Counts what the presolve loses on the scaled-row families of the
// differential test (tests/fixtures/PresolveLoss.hpp), at counts too large
// for the test run:
//
//   bench_PresolveLoss [count] [first_seed]
//   bench_PresolveLoss show <family> <seed> ["option value"...]
//
// (defaults 20000 and 1.) Each problem is solved with the presolve on and
// off; per family the program prints the problems run, those solved with
// the presolve (on) and without (off), the problems the presolve lost, its
// false "infeasible" claims (infs), the points reported solved that fail
// the check with the presolve (w.on) and without (w.off), the solver
// errors, the problems with a solution within reach solved neither way
// (unsolv), the seconds, and then the first seeds of each kind
// (tests/fixtures/PresolveLoss.hpp says what each count holds). "show"
// prints one problem of a family (numbered from 0 in the order of the
// table) with its two solves, their logs and the check of each point;
// option lines after the seed apply to both solves (for instance
// "output_presolve_level 2").
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "BenchCommon.hpp"
#include "core/Error.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "fixtures/PresolveLoss.hpp"
#include "presolve/base/PresolveOptions.hpp"
#include "solver/Information.hpp"
#include "solver/Sarn.hpp"
#include "solver/SarnOptions.hpp"

namespace {

LossSolve Solve(Options* options, const LossProblem& p, bool presolve, int output_mask = 0,
                const std::vector<std::string>& lines = {}) {
  Options_Default(options);
  for (const std::string& line : lines) {
    if (Options_Set(options, line.c_str()) != OPTIONS_APPLIED) {
      std::fprintf(stderr, "option not applied: %s\n", line.c_str());
    }
  }
  Presolve_OptionTable[PRESOLVE].bool_value = presolve ? 1 : 0;
  Presolve_OptionTable[PRESOLVE_IMPLIED].bool_value = p.implied ? 1 : 0;
  Presolve_OptionTable[PRESOLVE_RECURSIVE].bool_value = p.recursive ? 1 : 0;
  Presolve_OptionTable[PRESOLVE_TIGHTEN].bool_value = p.tighten ? 1 : 0;
  LossRecord record(p);
  Information info{};
  info.output_mask = output_mask;
  LossSolve out;
  try {
    out.code = Sarn_Solve(record.adapter().mcp(), &info);
    out.z = record.adapter().Point();
  } catch (const SolverErrorException&) {
    out.error = true;
  }
  return out;
}

void PrintVector(const char* name, const std::vector<double>& v) {
  std::printf("%s", name);
  for (const double x : v) std::printf(" %.17g", x);
  std::printf("\n");
}

void PrintProblem(const LossProblem& p) {
  const LinearProblem& lp = p.linear;
  std::printf("%s: n %d, truth %d (0 solvable, 1 infeasible, 2 unknown), known solution %s\n",
              p.name.c_str(), lp.n, static_cast<int>(p.truth),
              p.known.empty() ? "none" : (p.resolvable ? "within reach" : "beyond reach"));
  for (int i = 0; i < lp.n; ++i) {
    std::printf("row %d:", i + 1);
    for (int j = 0; j < lp.n; ++j) {
      double a = 0.0;
      for (int k = lp.M.start[j]; k < lp.M.start[j + 1]; ++k) {
        if (lp.M.index[k] == i) a = lp.M.value[k];
      }
      std::printf(" %.17g", a);
    }
    std::printf(" | q %.17g cube %g class %d | [%g, %g]\n", lp.q[i], p.cube[i],
                p.row_types.empty() ? 0 : p.row_types[i], lp.lower[i], lp.upper[i]);
  }
  PrintVector("known", p.known);
  std::printf("switches: implied %d recursive %d tighten %d\n", p.implied, p.recursive, p.tighten);
}

// One problem, its two solves with their logs on stdout, and the check of
// each point.
void Show(Options* options, LossFamily family, std::uint32_t seed,
          const std::vector<std::string>& lines) {
  const LossProblem p = DrawLossProblem(family, seed);
  PrintProblem(p);
  Output_SetLogFile(stdout);
  for (const bool presolve : {true, false}) {
    std::printf("\n==== presolve %s\n", presolve ? "on" : "off");
    const LossSolve s = Solve(options, p, presolve, OUTPUT_LOG, lines);
    std::printf("code %d%s, violation %.3e\n", s.code, s.error ? " (solver error)" : "",
                s.z.empty() ? 0.0 : LossViolation(p, s.z));
    PrintVector("z", s.z);
  }
  Output_SetLogFile(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  Bench_QuietLibrary();
  Options* options = Sarn_CreateOptions();
  Sarn_AddOptions(options);
  if (argc >= 4 && std::string(argv[1]) == "show") {
    const size_t family = static_cast<size_t>(std::atoi(argv[2])) % std::size(kLossFamilies);
    Show(options, kLossFamilies[family], static_cast<std::uint32_t>(std::atol(argv[3])),
         std::vector<std::string>(argv + 4, argv + argc));
    Options_Destroy(options);
    return 0;
  }
  const long count = argc > 1 ? std::atol(argv[1]) : 20000;
  const long first = argc > 2 ? std::atol(argv[2]) : 1;
  std::printf("%-22s %6s %6s %6s %5s %5s %5s %5s %5s %6s %7s\n", "family", "run", "on", "off",
              "lost", "infs", "w.on", "w.off", "error", "unsolv", "seconds");
  for (const LossFamily family : kLossFamilies) {
    LossTally tally;
    const double start = Bench_Now();
    for (long k = 0; k < count; ++k) {
      const auto seed = static_cast<std::uint32_t>(first + k);
      const LossProblem p = DrawLossProblem(family, seed);
      const LossSolve on = Solve(options, p, true);
      const LossSolve off = Solve(options, p, false);
      tally.Add(seed, p, on, off);
    }
    std::printf("%-22s %6d %6d %6d %5d %5d %5d %5d %5d %6d %7.1f\n", LossFamilyName(family),
                tally.run, tally.solved_on, tally.solved_off, tally.lost, tally.false_infeasible,
                tally.wrong_on, tally.wrong_off, tally.errors, tally.unsolved, Bench_Now() - start);
    std::printf("    %s\n", DescribeLosses(tally).c_str());
    std::fflush(stdout);
  }
  Options_Destroy(options);
  return 0;
}
