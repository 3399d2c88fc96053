// Sarn driver: Sarn_Solve and its major iteration loop.
#include <algorithm>
#include <iterator>

#include "core/DenseVector.hpp"
#include "core/Error.hpp"
#include "core/FunctionJacobian.hpp"
#include "core/IDenseVector.hpp"
#include "core/Interrupt.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "core/TimeLimit.hpp"
#include "core/Timer.hpp"
#include "core/Workspace.hpp"
#include "factorization/Basis.hpp"
#include "factorization/WorkspaceBasis.hpp"
#include "presolve/MCP_Finish.hpp"
#include "problems/LCP.hpp"
#include "problems/MCP.hpp"
#include "problems/Residual.hpp"
#include "solver/LMCP.hpp"
#include "solver/Lemke.hpp"
#include "solver/NMS.hpp"
#include "solver/Report.hpp"
#include "solver/Sarn.hpp"
#include "solver/SarnOptions.hpp"
#include "solver/Sarn_internal.hpp"

namespace {

double Smaller(double a, double b) { return b < a ? b : a; }
double Larger(double a, double b) { return b > a ? b : a; }

void SetProximal(double value) {
  Sarn_OptionTable[SARN_PROXIMAL_PERTURBATION].double_value = value;
}

// The streams of the final summary: 2, and 1 too with output_final_summary.
int SummaryMode() {
  return OUTPUT_STATUS | (Options_CommonBool(COMMON_OUTPUT_FINAL_SUMMARY) ? OUTPUT_LOG : 0);
}

// output_major_iterations_frequency (at least 1).
int LogFrequency() { return Options_CommonInt(COMMON_OUTPUT_MAJOR_ITERATIONS_FREQUENCY); }

// Counters that live only in one run of the loop and restart from 0 after
// every restart: unsolved subproblems in a row (A drives the start controls
// of the pivoting method, B the gradient-step request) and stationary steps
// in a row (S), and major iterations in a row that did not bring the best
// residual down by a tenth (stalled).
struct RunCounters {
  int A = 0;
  int B = 0;
  int S = 0;
  int stalled = 0;
};

// Stalled iterations after which a residual at the rounding floor ends the
// solve; one is enough once the best residual is below the floor itself,
// where what an iteration gains or loses is rounding.
constexpr int kStallLimit = 5;
// An iteration that leaves the best residual above this fraction of the
// one before it has stalled.
constexpr double kStallProgress = 0.9;

constexpr const char* kRoundingFloor =
    "Residual at the rounding floor of the arithmetic: no further progress.\n";

// StopCode's answer when no test ends the solve (no TerminationCode is 0),
// and when the residual is below the tolerance but not resolved.
constexpr int kGoOn = 0;
constexpr int kUnresolved = -1;
// The loop's code for a stall at the rounding floor, reported as
// TERMINATION_NO_PROGRESS: near its point the arithmetic allows nothing
// better.
constexpr int kAtFloor = -2;

// A residual below the tolerance at a point where rounding in F exceeds
// the tolerance: ends the solve where the point lies within reach; at a
// point the iterates ran off to, the solve goes on from a solution within
// reach that Sarn_PullBack finds, or else restarts (RESTART_NOISE_FAR_OUT).
constexpr const char* kNoiseHere =
    "Residual below the tolerance within the rounding error of F: not a solution.\n";

// A solution far out whose residual is rounding error of F, carried back
// within reach along directions in which F does not change (Sarn_PullBack).
constexpr const char* kCarriedBack =
    "Residual below the tolerance within the rounding error of F far out: the solution "
    "carried back within reach.\n";

// Why the major loop restarts; RESTART_NONE: it goes on.
enum RestartReason : int {
  RESTART_NONE = 0,
  RESTART_NOISE_FAR_OUT = 1,       // solved within rounding, at a point the iterates ran off to
  RESTART_FUNCTION_UNDEFINED = 2,  // F undefined at the Newton point (no stabilisation)
  RESTART_POINT_UNDEFINED = 3,     // J undefined at the new point
  RESTART_NMS_FAILED = 4,          // the stabilisation found no step
  RESTART_GRADIENT_STEPS = 5,      // more gradient steps than gradient_step_limit
  RESTART_STATIONARY = 6,          // restart_stationary_limit steps that hardly moved
  RESTART_NO_PROGRESS = 7,         // the residual did not fall enough over residual_size
};

// The warning the log shows for a restart.
const char* RestartText(RestartReason reason) {
  switch (reason) {
    case RESTART_NOISE_FAR_OUT:
      return "Restart: Residual below the tolerance within the rounding error of F far out.\n";
    case RESTART_FUNCTION_UNDEFINED:
      return "Restart: Function evaluation undefined.\n";
    case RESTART_POINT_UNDEFINED:
      return "Current point undefined. Restarting.\n";
    case RESTART_NMS_FAILED:
      return "Restart: NMS failed.\n";
    case RESTART_GRADIENT_STEPS:
      return "Restart: Too many gradient steps.\n";
    case RESTART_STATIONARY:
      return "Restart: Stationary point found.\n";
    case RESTART_NO_PROGRESS:
      return "Not enough progress. Restarting.\n";
    case RESTART_NONE:
      break;
  }
  return "";
}

// A restart after a point where F or J is undefined; every other restart
// of a major iteration comes from a stall.
bool AtUndefinedPoint(RestartReason reason) {
  return reason == RESTART_FUNCTION_UNDEFINED || reason == RESTART_POINT_UNDEFINED;
}

// TakeStep's step code when the stabilisation is off (NMS_Step's codes are
// not negative).
constexpr int kNoNmsStep = -1;

// True when the natural residual at the current point lies below the
// tolerance too. The Fischer-Burmeister residual can be below the tolerance
// where the natural one, which decides what is a solution, is up to 1.7
// times above it: the iterations go on there.
bool NaturalBelow(DriverWorkspace* ws, double tolerance) {
  if (ws->residual_code == RESIDUAL_NORMAL_MAP) return true;  // never below the natural one
  double value = 0.0;
  int index = 0;
  MCP_Residual(ws->mcp, RESIDUAL_NATURAL, RESIDUAL_TWO_NORM, MCP_Lower(ws->mcp), MCP_Upper(ws->mcp),
               ws->x, Workspace_FunctionJacobian(), &value, &index);
  return value < tolerance;
}

// The tests at the top of a major iteration, in order. Returns the
// TerminationCode that ends the solve, kUnresolved, or kGoOn.
int StopCode(DriverWorkspace* ws, void* timer) {
  const double tolerance = Options_CommonDouble(COMMON_CONVERGENCE_TOLERANCE);
  if (ws->residual < tolerance && NaturalBelow(ws, tolerance)) {
    const SarnTermFigures here = Sarn_FiguresHere(ws);
    if (here.noise > tolerance) return kUnresolved;
    if (!(here.gap > Sarn_GapTolerance())) return TERMINATION_SOLVED;
    // Tiny violations times huge values: not yet a solution; the tests
    // below and the iterations go on.
  }
  if (ws->minor_iterations - ws->pass_minor_start >=
      Options_CommonInt(COMMON_CUMULATIVE_ITERATION_LIMIT)) {
    return TERMINATION_CUMULATIVE_ITERATION_LIMIT;
  }
  if (ws->major_iterations - ws->pass_major_start >=
      Options_CommonInt(COMMON_MAJOR_ITERATION_LIMIT)) {
    return TERMINATION_MAJOR_ITERATION_LIMIT;
  }
  ws->elapsed = Timer_Query(timer);
  if (ws->elapsed >= Options_CommonDouble(COMMON_TIME_LIMIT)) return TERMINATION_TIME_LIMIT;
  return kGoOn;
}

// Solves the linearised problem at x, with at most one second attempt: a
// warm start that failed in the first iteration is retried without the given
// basis; a singular or failed reset is retried with a proximal term. Returns
// the pivoting method's code; *pivots and *streams collect both calls.
int SolveLinearisation(DriverWorkspace* ws, int* pivots, int* streams) {
  Information& lemke = ws->lemke_info;
  int lc = Lemke_Method(ws->lcp, &lemke);
  *pivots = lemke.major_iterations;
  *streams = lemke.streams_written;
  bool again = false;
  if (ws->restarts == 0 && ws->history_count == 1 && lc != LEMKE_SOLVED &&
      lemke.factor_given_basis_used == 1) {
    lemke.factor_given_basis = 0;
    lemke.start_from_given_basis = Sarn_AdvancedStartControl();
    again = true;
  } else if (lc == LEMKE_RESET_FAILED || lc == LEMKE_SINGULAR) {
    SetProximal(Smaller(Sarn_OptionDouble(SARN_PROXIMAL_MERIT_FACTOR) * ws->residual,
                        Sarn_OptionDouble(SARN_PROXIMAL_INITIAL_MAXIMUM)));
    again = true;
  }
  if (again) {
    lc = Lemke_Method(ws->lcp, &lemke);
    *pivots += lemke.major_iterations;
    *streams |= lemke.streams_written;
  }
  ws->minor_iterations += *pivots;
  return lc;
}

// The proximal term of this iteration, shrunk and bounded by the residual.
void UpdateProximal(DriverWorkspace* ws) {
  const double merit_factor = Sarn_OptionDouble(SARN_PROXIMAL_MERIT_FACTOR);
  double p = Smaller(Sarn_OptionDouble(SARN_PROXIMAL_PERTURBATION) *
                         Sarn_OptionDouble(SARN_PROXIMAL_SHRINK_FACTOR),
                     ws->residual * merit_factor);
  if (p < Sarn_OptionDouble(SARN_PROXIMAL_MINIMUM)) p = 0.0;
  SetProximal(p);
  Sarn_OptionTable[SARN_PROXIMAL_INITIAL].double_value =
      Larger(Smaller(ws->residual * merit_factor, 1.0), 1e-10);
}

// The start controls of the next Lemke call after this iteration's result.
void NextStartControls(DriverWorkspace* ws, RunCounters* c) {
  Information& lemke = ws->lemke_info;
  // In 64 bits: the option may be any int, the smallest included.
  const std::int64_t tolerance = Sarn_OptionInt(SARN_LEMKE_START_TOLERANCE);
  const int advanced = Sarn_AdvancedStartControl();
  if (c->A == tolerance - 1) {
    lemke.factor_given_basis = 1;
    lemke.start_from_given_basis = 0;
  } else if (c->A == tolerance) {
    lemke.factor_given_basis = 0;
    lemke.start_from_given_basis = advanced;
    c->A = 0;
  } else if (Sarn_OptionInt(SARN_LEMKE_START) == LEMKE_START_ALWAYS) {
    lemke.factor_given_basis = 0;
    lemke.start_from_given_basis = advanced;
  } else {
    lemke.factor_given_basis = 1;
    lemke.start_from_given_basis = 1;
  }
}

// The step to the next point. Returns the reason to restart, or
// RESTART_NONE.
RestartReason TakeStep(MCP* mcp, DriverWorkspace* ws, int lc, RunCounters* c, Information* step,
                       int* ns) {
  if (!Sarn_OptionBool(SARN_NMS)) {
    *ns = kNoNmsStep;
    step->step_length = 1.0;
    Sarn_NewtonPoint(ws->lcp, ws->x);
    DenseVector_Mid(ws->x, ws->x, MCP_Lower(mcp), MCP_Upper(mcp));
    if (!MCP_Function(mcp, ws->x, Sarn_Pair())) return RESTART_FUNCTION_UNDEFINED;
    ws->function_evaluations += 1;
    return RESTART_NONE;
  }
  step->mstep_request = ws->mstep_request;
  step->gradient_request = 0;
  if (c->B > Sarn_OptionInt(SARN_LEMKE_START_TOLERANCE) && Is_Differentiable(ws->residual_code)) {
    step->gradient_request = 1;
    c->B = 0;
  }
  *ns = NMS_Step(mcp, ws->lcp, lc, step, ws->x, ws->y, Sarn_Pair(), &ws->history_count);
  ws->function_evaluations += step->function_evaluations;
  ws->jacobian_evaluations += step->jacobian_evaluations;
  ws->mstep_request = 0;
  if (*ns == NMS_FAILED) return RESTART_NMS_FAILED;
  if (*ns == NMS_GRADIENT_STEP) {
    ws->gradient_steps += 1;
    ws->gradient_steps_since_restart += 1;
    if (ws->gradient_steps_since_restart > Sarn_OptionInt(SARN_GRADIENT_STEP_LIMIT)) {
      return RESTART_GRADIENT_STEPS;
    }
  }
  return RESTART_NONE;
}

// The ring of residuals: restart when the residual is above
// residual_factor times the one residual_size iterations back (equal is
// progress enough); else store it in that entry.
bool EnoughProgress(DriverWorkspace* ws) {
  const std::int32_t size = Sarn_HistoryLength();
  const std::int32_t k = ws->history_count % size + 1;
  if (ws->history_count >= size && ws->residual > Sarn_OptionDouble(SARN_RESIDUAL_FACTOR) *
                                                      DenseVector_Value(ws->residual_history, k)) {
    return false;
  }
  DenseVector_SetValue(ws->residual_history, k, ws->residual);
  return true;
}

// One major iteration after the tests at its top. Returns a restart
// reason, or RESTART_NONE when the iteration completed.
RestartReason MajorIteration(MCP* mcp, DriverWorkspace* ws, RunCounters* c, Information* step) {
  Information& lemke = ws->lemke_info;
  const bool logged = (ws->major_iterations + 1) % LogFrequency() == 0;
  lemke.output_mask = logged ? OUTPUT_ALL : 0;
  UpdateProximal(ws);

  int pivots = 0;
  int streams = 0;
  const int lc = SolveLinearisation(ws, &pivots, &streams);
  if (lc == LEMKE_SOLVED) {
    c->A = 0;
    c->B = 0;
  } else {
    c->A += 1;
    c->B += 1;
  }
  DenseVector_CloneFull(ws->previous_x, ws->x);

  int ns = kNoNmsStep;
  const RestartReason restart = TakeStep(mcp, ws, lc, c, step, &ns);
  if (restart != RESTART_NONE) return restart;

  const double moved = DenseVector_Distance(ws->x, ws->previous_x);
  c->S = moved < Sarn_OptionDouble(SARN_RESTART_STATIONARY_TOLERANCE) ? c->S + 1 : 0;
  if (c->S >= Sarn_OptionInt(SARN_RESTART_STATIONARY_LIMIT)) {
    return RESTART_STATIONARY;
  }

  const int defined = MCP_Jacobian(mcp, ws->x, Sarn_Pair());
  ws->jacobian_evaluations += 1;
  if (!defined) return RESTART_POINT_UNDEFINED;
  MCP_NormalMapPoint(mcp, ws->y, ws->x, Sarn_Pair());
  NextStartControls(ws, c);
  const double best_before = ws->best_residual;
  Sarn_UpdateResidual(mcp, ws);
  c->stalled = ws->best_residual < kStallProgress * best_before ? 0 : c->stalled + 1;
  if (!EnoughProgress(ws)) return RESTART_NO_PROGRESS;

  if (logged) {
    const bool nms = ns != kNoNmsStep;
    const MajorLogEntry entry{
        ws->major_iterations + 1,
        pivots,
        ws->function_evaluations,
        ws->jacobian_evaluations,
        ws->residual,
        nms ? step->step_length : 1.0,
        Lemke_CodeLetter(lc),
        nms ? Report_StepLetter(ns, lemke.factor_given_basis_used) : REPORT_STEP_NEWTON,
        Sarn_OptionDouble(SARN_PROXIMAL_PERTURBATION)};
    Report_MajorLine(mcp, ws->x, Sarn_Pair(), ws->residual_code, entry, Report_MajorLogMode(),
                     streams);
  }
  ws->history_count += 1;
  ws->major_iterations += 1;
  IDenseVector_CloneFull(ws->basis, LCP_UserBasis(ws->lcp));
  IDenseVector_SetLength(ws->basis, ws->n);
  const bool kept = lc == LEMKE_SOLVED && (ns == kNoNmsStep || ns == NMS_DSTEP_NONMONOTONE ||
                                           ns == NMS_DSTEP_ACCEPTED || ns == NMS_MSTEP_ACCEPTED);
  if (!kept) Sarn_BasisModifications(mcp);
  return RESTART_NONE;
}

// A warning that says why no solution is claimed where one seemed near:
// wherever the major iteration log goes to the log, the log shows it after
// that log's lines even when warnings stay out of it, so that a solve that
// ends "no further progress" or restarts at a residual below the tolerance
// tells why.
void Explain(const char* why) {
  Error_Warning("%s", why);
  if ((Report_MajorLogMode() & OUTPUT_LOG) != 0 && !Options_CommonBool(COMMON_OUTPUT_WARNINGS)) {
    Output_Printf(OUTPUT_LOG, "%s", why);
  }
}

// The end of a solve at the rounding floor, with code.
int AtRoundingFloor(int code) {
  Explain(kRoundingFloor);
  return code;
}

// One turn of the loop: the tests at the top of a major iteration, then the
// iteration. Returns the TerminationCode that ends the solve (or kAtFloor),
// or kGoOn with *restart the reason to restart (RESTART_NONE when the
// iteration completed).
int Turn(MCP* mcp, DriverWorkspace* ws, void* timer, RunCounters* counters, Information* step,
         RestartReason* restart) {
  const int code = StopCode(ws, timer);
  if (code == kUnresolved) {
    if (!Sarn_WithinReach(ws, ws->x)) {
      // A point the iterates ran off to: a solution within reach on the
      // same set of solutions ends the solve at the next turn's tests;
      // without one the solve restarts.
      if (Sarn_PullBack(mcp, ws)) {
        Explain(kCarriedBack);
      } else {
        *restart = RESTART_NOISE_FAR_OUT;
      }
      return kGoOn;
    }
    Explain(kNoiseHere);
    return AtRoundingFloor(TERMINATION_NO_PROGRESS);
  }
  if (code != kGoOn) return code;
  const int limit = ws->best_residual <= ws->best_floor ? 1 : kStallLimit;
  if (counters->stalled >= limit && Sarn_AtRoundingFloor(ws)) return AtRoundingFloor(kAtFloor);
  Interrupt_Check();
  *restart = MajorIteration(mcp, ws, counters, step);
  // A stall at the rounding floor ends the solve with the best point: no
  // restart can get below it.
  if (*restart != RESTART_NONE && !AtUndefinedPoint(*restart) && Sarn_AtRoundingFloor(ws)) {
    return AtRoundingFloor(kAtFloor);
  }
  return kGoOn;
}

// Initial point, initial report, crash, the initial log line and the major
// iterations with their restarts. Returns the TerminationCode, or kAtFloor.
int Iterate(MCP* mcp, DriverWorkspace* ws, Information* info, void* timer) {
  Sarn_GenerateInitialPoint(mcp);
  int written = 0;
  Report_Initial(mcp, ws->x, Sarn_Pair(), info->output_mask, &written);
  info->streams_written |= written;
  Sarn_Crash(mcp);
  if (Sarn_OptionDouble(SARN_PROXIMAL_PERTURBATION) > 0.0) Sarn_SetProximalInUse(1);

  Sarn_ResetHistory(ws);
  const int mode = Report_MajorLogMode();
  Report_MajorHeader(mode);
  const MajorLogEntry initial{0,
                              0,
                              ws->function_evaluations,
                              ws->jacobian_evaluations,
                              ws->residual,
                              0.0,
                              ' ',
                              REPORT_STEP_INITIAL,
                              Sarn_OptionDouble(SARN_PROXIMAL_PERTURBATION)};
  Report_MajorLine(mcp, ws->x, Sarn_Pair(), ws->residual_code, initial, mode, 0);
  ws->history_count = 1;
  DenseVector_SetValue(ws->residual_history, 1, ws->residual);
  Sarn_SetLemkeStartControls(ws);

  RunCounters counters;
  Information step{};
  for (;;) {
    RestartReason restart = RESTART_NONE;
    const int code = Turn(mcp, ws, timer, &counters, &step, &restart);
    if (code != kGoOn) return code;
    if (restart == RESTART_NONE) continue;
    if (restart == RESTART_NOISE_FAR_OUT) {
      Explain(RestartText(restart));
    } else {
      Error_Warning("%s", RestartText(restart));
    }
    if (!Sarn_Restart(mcp)) return TERMINATION_NO_PROGRESS;
    ws->restarts += 1;
    counters = RunCounters{};
  }
}

// The point the solve returns (the best one with return_best_point), with F
// and J evaluated there and the residual recomputed from them, so that the
// final report and the caller's record describe the same point.
void SettleFinalPoint(MCP* mcp, DriverWorkspace* ws) {
  if (Options_CommonBool(COMMON_RETURN_BEST_POINT)) {
    DenseVector_CloneFull(ws->x, ws->best_x);
    DenseVector_CloneFull(ws->y, ws->best_y);
    IDenseVector_CloneFull(ws->basis, ws->best_basis);
    ws->residual = ws->best_residual;
  }
  (void)MCP_Jacobian(mcp, ws->x, Sarn_Pair());
  ws->residual = Sarn_ResidualAt(mcp, ws->x);
}

// The counters that the workspace keeps for the Information record; the
// restarts are not among them: those of each pass count from 0, for the
// choice of their strategies, and add up in the record.
struct Counter {
  std::int32_t DriverWorkspace::*kept;
  std::int32_t Information::*reported;
};
constexpr Counter kCounters[] = {
    {&DriverWorkspace::major_iterations, &Information::major_iterations},
    {&DriverWorkspace::minor_iterations, &Information::minor_iterations},
    {&DriverWorkspace::crash_iterations, &Information::crash_iterations},
    {&DriverWorkspace::function_evaluations, &Information::function_evaluations},
    {&DriverWorkspace::jacobian_evaluations, &Information::jacobian_evaluations},
    {&DriverWorkspace::gradient_steps, &Information::gradient_steps},
};

// The counts of earlier passes of this solve (in info) go on in the
// workspace, so that the log and the record cover the whole solve; the
// iteration limits count from where this pass begins.
void CarryCounts(const Information* info, DriverWorkspace* ws) {
  for (const Counter& c : kCounters) ws->*c.kept = info->*c.reported;
  ws->pass_major_start = ws->major_iterations;
  ws->pass_minor_start = ws->minor_iterations;
}

// info := the counts of the solve so far (the workspace carries those of
// the earlier passes) and the residual at the point returned.
void FillInformation(DriverWorkspace* ws, Information* info) {
  info->total_time = ws->elapsed;
  info->basis_time = Basis_Seconds(Workspace_Basis());
  for (const Counter& c : kCounters) info->*c.reported = ws->*c.kept;
  info->restarts += ws->restarts;
  info->residual = ws->residual;
}

void ClearCounts(Information* info) {
  info->total_time = 0.0;
  info->basis_time = 0.0;
  for (const Counter& c : kCounters) info->*c.reported = 0;
  info->restarts = 0;
}

// The streams of the driver's own lines about the whole problem.
int WholeProblemMode(const Information* info) {
  return info->output_mask & (OUTPUT_LOG | OUTPUT_STATUS);
}

// The residual of the caller's problem at the point MCP_Finish delivered.
double WholeResidual(MCP* mcp) { return MCP_FinishedResidual(mcp, Sarn_ResidualCode()); }

// How far rounding in F can move the residual of the caller's problem at
// the point MCP_Finish delivered, and its complementarity gap there
// (Sarn_TermFigures with its F and J).
SarnTermFigures FinishedFigures(MCP* mcp) {
  return Sarn_TermFigures(MCP_FullVariables(mcp), MCP_FullX(mcp), MCP_FullLower(mcp),
                          MCP_FullUpper(mcp), MCP_Evaluation(mcp));
}

// The code of a solve once its point is back in the caller's problem. A
// point taken for a solution of the reduced problem is reported as one only
// when it solves the caller's problem as well, to a residual that rounding
// in F cannot make: a presolve reduction is made within tolerances of its
// own, and a row it removed can miss the convergence tolerance where the
// rows left meet it. The residual is the natural one on the caller's own
// bounds with F evaluated at the point returned (MCP_CallerResidual),
// whatever the merit function: the record's bounds are those the start
// made, which a tolerance can join and which hold an infinite bound at the
// option infinity, and on them a point that solves nothing (the bounds 0
// and 1 joined at 0, an iterate run off to the infinity) passed as a
// solution.
int ConfirmSolution(MCP* mcp, Information* info, int code) {
  if (code != TERMINATION_SOLVED) return code;
  const double tolerance = Options_CommonDouble(COMMON_CONVERGENCE_TOLERANCE);
  const double residual = MCP_CallerResidual(mcp);
  const char* why = nullptr;
  if (!(residual < tolerance)) {
    why = "above the convergence tolerance";
  } else {
    const SarnTermFigures whole = FinishedFigures(mcp);
    if (whole.noise > tolerance) {
      why = "within the rounding error of F, not a solution";
    } else if (whole.gap > Sarn_GapTolerance()) {
      why = "complementarity products far from zero, not a solution";
    } else {
      return code;
    }
  }
  info->residual = residual;
  const int mode = WholeProblemMode(info);
  if (mode != 0) Output_Printf(mode, "\nResidual of the whole problem %5.4e: %s.\n", residual, why);
  return TERMINATION_NO_PROGRESS;
}

// A pass that ends in its start (solved or refused by the start, or
// interrupted there): no iterations, the counts of earlier passes kept.
// The residual is that of the point delivered when the presolve solved a
// problem it changed.
int EndAtStart(MCP* mcp, Information* info, int code, void* timer, bool presolved) {
  info->total_time = Timer_Query(timer);
  info->residual = code == TERMINATION_SOLVED ? 0.0 : Options_CommonDouble(COMMON_INFINITY);
  MCP_Finish(mcp, code, MCP_FullX(mcp), MCP_FullBasis(mcp));
  if (presolved && code == TERMINATION_SOLVED) info->residual = WholeResidual(mcp);
  return ConfirmSolution(mcp, info, code);
}

// The outcome of one pass of the solve.
struct Pass {
  int code = 0;
  bool interrupted = false;  // by the user, during the iterations
  bool presolved = false;    // the start's presolve changed the problem
};

// One pass of the solve, from the start that start_code reports (of
// Sarn_Start or Sarn_StartWhole): iterations, the final point and report,
// the finish and the code confirmed on the caller's problem. *started is
// true while the workspace exists.
Pass RunPass(MCP* mcp, Information* info, void* timer, bool* started, int start_code) {
  Pass pass;
  pass.presolved = MCP_PresolveReduced(mcp);
  if (start_code != MCP_CONTINUE) {
    pass.code = EndAtStart(mcp, info, start_code, timer, pass.presolved);
    return pass;
  }
  *started = true;
  DriverWorkspace* ws = Sarn_GetWorkspace();
  CarryCounts(info, ws);

  int code = 0;
  pass.interrupted = Interrupt_RunWithJumpPoint([&] {
    // The time limit reached inside a linear subproblem or a
    // factorization ends the solve at the current point, as the test at the
    // top of an iteration would.
    struct Armed {
      explicit Armed(void* t) { TimeLimit_Arm(t); }
      ~Armed() { TimeLimit_Disarm(); }
    } armed(timer);
    try {
      code = Iterate(mcp, ws, info, timer);
    } catch (const TimeLimitJump&) {
      code = TERMINATION_TIME_LIMIT;
    }
  });
  if (pass.interrupted) {
    Interrupt_IgnoreSignal();
    code = TERMINATION_USER_INTERRUPT;
  }
  if (code == kAtFloor) code = TERMINATION_NO_PROGRESS;
  SettleFinalPoint(mcp, ws);
  ws->elapsed = Timer_Query(timer);
  int written = 0;
  Report_Final(mcp, ws->x, Sarn_Pair(), info->output_mask, &written);
  info->streams_written |= written;
  FillInformation(ws, info);
  Sarn_Finish(mcp, code);
  *started = false;
  // The residual of the point delivered, not of the reduced problem's.
  if (pass.presolved) info->residual = WholeResidual(mcp);
  pass.code = ConfirmSolution(mcp, info, code);
  return pass;
}

// The option values as the solve began (a restart changes the driver's,
// and a start point where F is undefined switches nonlinear_model_use_start
// off): each pass on the whole problem runs from them.
struct OptionValues {
  Option driver[SARN_OPTION_COUNT];
  Option common[COMMON_OPTION_COUNT];
};

void SaveOptions(OptionValues* saved) {
  std::copy(std::begin(Sarn_OptionTable), std::end(Sarn_OptionTable), saved->driver);
  std::copy(std::begin(Options_CommonTable), std::end(Options_CommonTable), saved->common);
}

void RestoreOptions(const OptionValues& saved) {
  std::copy(std::begin(saved.driver), std::end(saved.driver), Sarn_OptionTable);
  std::copy(std::begin(saved.common), std::end(saved.common), Options_CommonTable);
}

// The passes on the whole problem, in turn: from the point the presolved
// pass delivered, then from the caller's start.
struct WholePass {
  int from_finish;
  const char* line;
};
constexpr WholePass kWholePasses[] = {
    {1,
     "\nThe solve goes on from the postsolved point on the whole problem, without the "
     "presolve.\n"},
    {0,
     "\nThe solve starts again from the start point on the whole problem, without the "
     "presolve.\n"},
};

// The codes of a pass that end it without a solution while another pass
// may still find one: no further progress, and the iteration limits (each
// pass has its own allowance; the time limit and an interrupt end the
// solve).
bool GoesOnWhole(int code) {
  return code == TERMINATION_NO_PROGRESS || code == TERMINATION_MAJOR_ITERATION_LIMIT ||
         code == TERMINATION_CUMULATIVE_ITERATION_LIMIT;
}

// Runs the solve proper once the timer and the interrupt service are up.
// A solve whose presolve changed the problem and that ends without a
// solution of the caller's problem goes on on the whole problem without the
// presolve: from the point it delivered, and when that fails too, from the
// caller's start, as a solve without the presolve would (also after a
// stall at the rounding floor: that floor is the one near the delivered
// point, and another solution may lie where F's terms are smaller). A
// reduction made within the presolve's tolerances can cost time, never the
// solution. Then the exit message and the statistics, which tell the code
// and the residual the caller gets.
// *started is true while the workspace exists.
int Run(MCP* mcp, Information* info, void* timer, bool* started) {
  ClearCounts(info);
  OptionValues saved;
  SaveOptions(&saved);
  Pass pass = RunPass(mcp, info, timer, started, Sarn_Start(mcp));
  const bool presolved = pass.presolved;
  for (const WholePass& whole : kWholePasses) {
    if (!presolved || !GoesOnWhole(pass.code)) break;
    const int mode = WholeProblemMode(info);
    if (mode != 0) Output_Printf(mode, "%s", whole.line);
    RestoreOptions(saved);
    pass = RunPass(mcp, info, timer, started, Sarn_StartWhole(mcp, whole.from_finish));
  }
  info->streams_written |= Report_Exit(pass.code, info->output_mask);
  Sarn_Statistics(SummaryMode(), info);
  if (pass.interrupted) Interrupt_RestoreSignal();
  return pass.code;
}

}  // namespace

int Sarn_Solve(MCP* mcp, Information* info) {
  if (mcp == nullptr || info == nullptr) Error_SolverError("Sarn: Solve: null argument.\n");
  void* timer = Timer_Create();
  bool started = false;
  int code = 0;
  try {
    Timer_Start(timer);
    Interrupt_Start();
    LCP_SetInterface(LMCP_Interface());
    info->streams_written = 0;
    Sarn_Banner();
    Sarn_SetProximalInUse(0);
    code = Run(mcp, info, timer, &started);
  } catch (...) {
    // A solver error on its way to the host: give back what this solve
    // holds so that nothing is left referenced or running.
    if (started) Sarn_DestroyWorkspace();
    Timer_Destroy(timer);
    Lemke_ClearStartVector();
    Interrupt_Restore();
    throw;
  }
  Timer_Destroy(timer);
  Lemke_ClearStartVector();
  Interrupt_Restore();
  return code;
}
