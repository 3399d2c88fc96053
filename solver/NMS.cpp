// Non-monotone stabilisation: the state and its checkpoints, the reference
// memory, and the D, M, watchdog, search and gradient steps.
#include "solver/NMS.hpp"

#include <limits>

#include "core/DenseVector.hpp"
#include "core/Error.hpp"
#include "core/FunctionJacobian.hpp"
#include "core/Memory.hpp"
#include "core/Workspace.hpp"
#include "problems/MCP.hpp"
#include "problems/Residual.hpp"
#include "solver/Information.hpp"
#include "solver/SarnOptions.hpp"
#include "solver/Search.hpp"

namespace {

// The process-wide state and the module's settings.
NMS_State* state = nullptr;
// The module holds this default value when it is loaded. NMS_ForgetState sets it back to this
// value, and NMS_StateAtRest checks for it. NMS_StepWithNewtonPoint overwrites it from the
// merit-function option at the start of every step.
int merit_code = RESIDUAL_FISCHER_BURMEISTER;
// Counts the returns to the current checkpoint made by NMS_WatchdogStep. NMS_Initialize resets it
// to 0, so the limit nms_maximum_watchdogs applies per initialisation, not per run.
std::int32_t watchdog_count = 0;
// Holds the user's nms_initial_reference_factor while the first steps run with the factor forced
// to 1.0. It is written back into the option table at step k == monotone + 1.
double saved_reference_factor = 0.0;
// Merit at x of the step in progress; the gradient at x is scratch vector 3.
double merit_at_x = 0.0;

// Every operation that needs the state calls this first. A missing state is reported under the
// caller's operation name and line.
NMS_State* Require(const char* operation, int line) {
  if (state == nullptr) Error_Report("NMS", line, operation, "no stabilisation state");
  return state;
}

// Scratch vector i with room for n entries.
DenseVector* Scratch(std::int32_t i, std::int32_t n) {
  DenseVector* v = Workspace_Vector(i);
  // Storage only ever grows here, and a vector that is already large enough is left alone. The
  // same scratch vectors can therefore serve problems of different sizes.
  if (DenseVector_Capacity(v) < n) DenseVector_Size(v, n);
  return v;
}

// These are the fixed scratch slots: 1 holds z, 2 holds zn, 3 the gradient and 4 the candidate.
// Every step reaches the slots only through these helpers, so a producer and its consumer always
// agree on the slot.
DenseVector* NewtonPoint(std::int32_t n) { return Scratch(1, n); }
DenseVector* NewtonNormalPoint(std::int32_t n) { return Scratch(2, n); }
DenseVector* Gradient(std::int32_t n) { return Scratch(3, n); }
DenseVector* Candidate(std::int32_t n) { return Scratch(4, n); }

// dst := src for a dst with room (the checkpoints and the driver's vectors).
void Copy(DenseVector* dst, const DenseVector* src) {
  // The check compares dst's capacity with src's in-use length, not with dst's current length.
  if (DenseVector_Capacity(dst) < DenseVector_Length(src)) {
    Error_Report("NMS", __LINE__, "Copy", "vector too short");
  }
  DenseVector_CloneFull(dst, src);
}

// Each checkpoint records this option's value. A return to a checkpoint writes it back through
// SetProximal.
double Proximal() { return Sarn_OptionDouble(SARN_PROXIMAL_PERTURBATION); }
void SetProximal(double value) {
  Sarn_OptionTable[SARN_PROXIMAL_PERTURBATION].double_value = value;
}

bool Differentiable() { return Is_Differentiable(merit_code) != 0; }

// Merit at x, with the gradient into scratch 3 when the code has one.
void MeritAtX(MCP* mcp, DenseVector* x, FunctionJacobian* FJ) {
  // The gradient in scratch 3 and merit_at_x must belong to the same x that Accepts and NMS_Search
  // later use. Every path that moves x to a checkpoint therefore calls this again.
  if (Differentiable()) {
    merit_at_x = Search_MeritGradient(mcp, merit_code, x, FJ, Gradient(DenseVector_Length(x)));
  } else {
    merit_at_x = Search_Merit(mcp, merit_code, x, FJ);
  }
}

// The sufficient-decrease test of the M and D steps: with a gradient, the
// slope s = g'(z - x) (replaced by -R when it points uphill) and
// R + sigma s > f_z; without one, (1 - sigma) R > f_z.
bool Accepts(DenseVector* x, DenseVector* z, double f_z) {
  const double R = state->current->R;
  const double sigma = Sarn_OptionDouble(SARN_NMS_SIGMA);
  if (Differentiable()) {
    const std::int32_t n = DenseVector_Length(x);
    const double* g = DenseVector_Array(Gradient(n));
    const double* xs = DenseVector_Array(x);
    const double* zs = DenseVector_Array(z);
    double s = 0.0;
    for (std::int32_t i = 0; i < n; ++i) s += g[i] * (zs[i] - xs[i]);
    // An uphill slope is replaced by -R, which makes the test R(1 - sigma) > f_z, the same as the
    // test without a gradient. For example, R = 2 and sigma = 0.1 need f_z < 1.8. A slope of -5
    // instead needs f_z < 2 - 0.5 = 1.5.
    if (s > 0.0) s = -R;
    return R + sigma * s > f_z;
  }
  return (1.0 - sigma) * R > f_z;
}

// x, y := the Newton point and its normal-map form.
void MoveToNewtonPoint(DenseVector* x, DenseVector* y) {
  const std::int32_t n = DenseVector_Length(x);
  // The Newton point and its normal-map form are already computed, so this move costs no
  // evaluation.
  Copy(x, NewtonPoint(n));
  Copy(y, NewtonNormalPoint(n));
}

// x := the accepted candidate, y := its normal-map point from F there.
void MoveToCandidate(MCP* mcp, DenseVector* x, DenseVector* y, FunctionJacobian* FJ) {
  Copy(x, Candidate(DenseVector_Length(x)));
  // y is derived from the F held in FJ, so FJ must hold F at the candidate when this runs.
  MCP_NormalMapPoint(mcp, y, x, FJ);
}

// Counts one evaluation of F and J in the step record.
int EvaluateJacobian(MCP* mcp, Information* record, DenseVector* x, FunctionJacobian* FJ) {
  // One function and one Jacobian evaluation are counted whether or not F and J turn out to be
  // defined at x.
  int ok = MCP_Jacobian(mcp, x, FJ);
  record->function_evaluations += 1;
  record->jacobian_evaluations += 1;
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Checkpoints

NMS_Checkpoint* NMS_CreateCheckpoint(std::int32_t n, std::int32_t m) {
  // Capacities are clamped to at least 1, so no vector is created with zero room.
  if (n < 1) n = 1;
  if (m < 1) m = 1;
  // The record is zeroed before any vector is created. The catch path then sees null for each
  // vector not yet created.
  NMS_Checkpoint* c = Memory_AllocateArray<NMS_Checkpoint>(1);
  *c = NMS_Checkpoint{};
  try {
    c->x = DenseVector_Create(n);
    c->y = DenseVector_Create(n);
    c->z = DenseVector_Create(n);
    c->zn = DenseVector_Create(n);
    c->reference = DenseVector_Create(m);
  } catch (...) {
    NMS_DestroyCheckpoint(c);
    throw;
  }
  c->max_n = n;
  c->max_m = m;
  return c;
}

void NMS_DestroyCheckpoint(NMS_Checkpoint* c) {
  if (c == nullptr) return;
  DenseVector_Destroy(c->x);
  DenseVector_Destroy(c->y);
  DenseVector_Destroy(c->z);
  DenseVector_Destroy(c->zn);
  DenseVector_Destroy(c->reference);
  Memory_Free(c);
}

void NMS_ResizeCheckpoint(NMS_Checkpoint* c, std::int32_t n, std::int32_t m) {
  if (n > c->max_n) c->max_n = n;
  if (m > c->max_m) c->max_m = m;
  // Every vector is sized to the stored maxima. When both checkpoints of the state are resized
  // with the same values, their capacities match, which NMS_CopyCheckpoint requires.
  for (DenseVector* v : {c->x, c->y, c->z, c->zn}) DenseVector_Size(v, c->max_n);
  DenseVector_Size(c->reference, c->max_m);
}

void NMS_CopyCheckpoint(NMS_Checkpoint* dst, const NMS_Checkpoint* src) {
  if (dst == src) return;
  // Only capacities are compared; dst's in-use sizes are taken from src through the copies below.
  if (dst->max_n < src->max_n || dst->max_m < src->max_m) {
    Error_Report("NMS", __LINE__, "CopyCheckpoint", "checkpoint too small");
  }
  Copy(dst->x, src->x);
  Copy(dst->y, src->y);
  Copy(dst->z, src->z);
  Copy(dst->zn, src->zn);
  Copy(dst->reference, src->reference);
  dst->R = src->R;
  dst->delta = src->delta;
  dst->merit = src->merit;
  dst->proximal = src->proximal;
  dst->iteration = src->iteration;
  dst->count = src->count;
  dst->n = src->n;
  dst->m = src->m;
}

// ---------------------------------------------------------------------------
// State lifecycle

void NMS_Create(std::int32_t n, std::int32_t m) {
  if (n < 1) n = 1;
  if (m < 1) m = 1;
  // A second create does not build a new state. It grows the existing one and counts one more
  // holder, so each create needs a matching NMS_Destroy.
  if (state != nullptr) {
    NMS_Resize(n, m);
    NMS_Reference();
    return;
  }
  NMS_State* s = Memory_AllocateArray<NMS_State>(1);
  *s = NMS_State{};
  try {
    s->current = NMS_CreateCheckpoint(n, m);
    s->best = NMS_CreateCheckpoint(n, m);
  } catch (...) {
    // When the second checkpoint fails, only the first one exists to destroy. The zeroed record
    // leaves current null if that one failed too.
    NMS_DestroyCheckpoint(s->current);
    Memory_Free(s);
    throw;
  }
  s->max_n = n;
  s->max_m = m;
  s->refcount = 1;
  state = s;
}

void NMS_Reference() {
  if (state != nullptr) state->refcount += 1;
}

void NMS_Destroy() {
  if (state == nullptr) return;
  state->refcount -= 1;
  // The state is freed only when the last holder releases it.
  if (state->refcount >= 1) return;
  NMS_DestroyCheckpoint(state->current);
  NMS_DestroyCheckpoint(state->best);
  Memory_Free(state);
  state = nullptr;
}

void NMS_Resize(std::int32_t n, std::int32_t m) {
  if (state == nullptr) return;
  if (m < 1) m = 1;
  if (n > state->max_n) state->max_n = n;
  if (m > state->max_m) state->max_m = m;
  NMS_ResizeCheckpoint(state->current, state->max_n, state->max_m);
  NMS_ResizeCheckpoint(state->best, state->max_n, state->max_m);
}

NMS_State* NMS_GetState() { return state; }

// Only the pointer is dropped and the settings reset. The memory is left to whoever reclaimed it.
void NMS_ForgetState() {
  state = nullptr;
  merit_code = RESIDUAL_FISCHER_BURMEISTER;
  watchdog_count = 0;
  saved_reference_factor = 0.0;
  merit_at_x = 0.0;
}

bool NMS_StateAtRest() {
  return state == nullptr && merit_code == RESIDUAL_FISCHER_BURMEISTER && watchdog_count == 0 &&
         saved_reference_factor == 0.0 && merit_at_x == 0.0;
}

int NMS_MeritCode() { return merit_code; }
void NMS_SetMeritCode(int code) { merit_code = code; }
std::int32_t NMS_WatchdogCount() { return watchdog_count; }

// ---------------------------------------------------------------------------
// Reference memory and checkpoints

void NMS_Initialize(MCP* mcp, DenseVector* x, DenseVector* y, FunctionJacobian* FJ,
                    std::int32_t k) {
  NMS_State* s = Require("Initialize", __LINE__);
  const std::int32_t n = MCP_Variables(mcp);
  // The memory length m and the problem size n are fixed here for both checkpoints until the next
  // initialisation.
  const std::int32_t m = Sarn_MemoryLength();
  NMS_Resize(n, m);
  NMS_Checkpoint* current = s->current;
  s->n = n;
  s->m = m;
  current->n = n;
  current->m = m;
  DenseVector_FillZero(current->reference, m);

  // Setting iteration to k - 1 makes the current k count as the iteration right after the
  // checkpoint. NMS_WatchdogStep then searches from x instead of returning, and
  // NMS_StepWithNewtonPoint stores this iteration's z into the checkpoint.
  current->iteration = k - 1;
  Copy(current->x, x);
  Copy(current->y, y);

  const double f = Search_Merit(mcp, merit_code, x, FJ);
  const double scaled = f * Sarn_OptionDouble(SARN_NMS_INITIAL_REFERENCE_FACTOR);
  const double minimum = Sarn_OptionDouble(SARN_NMS_INITIAL_REFERENCE_MINIMUM);
  // For example, merit 4, factor 10 and minimum 1 give R = 40. Merit 0.01 gives a scaled value of
  // 0.1, which is raised to 1.
  const double R = scaled > minimum ? scaled : minimum;
  current->R = R;
  current->merit = f;
  current->proximal = Proximal();
  DenseVector_SetValue(current->reference, 1, R);
  current->count = 1;

  // This reads scratch 1, which is why NMS_StepWithNewtonPoint copies z in before calling this.
  const double distance = DenseVector_Distance(x, NewtonPoint(n));
  const double stretched = distance * Sarn_OptionDouble(SARN_NMS_INITIAL_STEPSIZE_FACTOR);
  const double floor = Sarn_OptionDouble(SARN_NMS_INITIAL_STEPSIZE_MINIMUM);
  const double delta = stretched > floor ? stretched : floor;
  current->delta = delta;
  s->delta = delta;

  // Best starts as an exact copy of current, including the iteration, R and delta.
  NMS_CopyCheckpoint(s->best, current);
  watchdog_count = 0;
}

void NMS_UpdateReference(DenseVector* x, DenseVector* y, double f, std::int32_t k) {
  NMS_State* s = Require("UpdateReference", __LINE__);
  NMS_Checkpoint* current = s->current;
  current->iteration = k;
  Copy(current->x, x);
  Copy(current->y, y);

  // Treats a zero m as 1, so that a full memory still has a slot to replace.
  const std::int32_t m = current->m < 1 ? 1 : current->m;
  double* values = DenseVector_Array(current->reference);
  // Example with m = 3 and stored values {5, 7, 7}, adding f = 4. The memory is full, so the first
  // 7 (index 1) is replaced, giving {5, 4, 7} and R = 7. After a gradient step empties the memory
  // (count 0), f becomes the only value and R = f.
  if (current->count < m) {
    current->count += 1;
    values[current->count - 1] = f;
    if (DenseVector_Length(current->reference) < current->count) {
      DenseVector_SetLength(current->reference, current->count);
    }
  } else {
    std::int32_t largest = 0;
    for (std::int32_t i = 1; i < current->count; ++i) {
      if (values[i] > values[largest]) largest = i;
    }
    values[largest] = f;
  }
  // R starts at 0, so it is never negative, and it is 0 for an empty memory.
  double R = 0.0;
  for (std::int32_t i = 0; i < current->count; ++i) {
    if (values[i] > R) R = values[i];
  }
  current->R = R;
  current->delta = s->delta;
  current->merit = f;
  current->proximal = Proximal();
  // The comparison is strict, so an equal merit keeps the older best checkpoint.
  if (s->best->merit > f) NMS_CopyCheckpoint(s->best, current);
}

int NMS_RestoreBest(MCP* mcp, Information* record, DenseVector* x, DenseVector* y,
                    FunctionJacobian* FJ, std::int32_t* k) {
  NMS_State* s = Require("RestoreBest", __LINE__);
  NMS_Checkpoint* best = s->best;
  // When best is already the previous iteration, x and y are assumed to be its point and are not
  // copied again.
  if (*k != best->iteration + 1) {
    s->delta = best->delta;
    *k = best->iteration + 1;
    SetProximal(best->proximal);
    Copy(x, best->x);
    Copy(y, best->y);
  }
  return EvaluateJacobian(mcp, record, x, FJ);
}

// ---------------------------------------------------------------------------
// Steps

int NMS_GradientStep(MCP* mcp, Information* record, DenseVector* x, DenseVector* y,
                     FunctionJacobian* FJ, std::int32_t* k) {
  NMS_State* s = Require("GradientStep", __LINE__);
  // RestoreBest may rewind *k and x. Its evaluation result decides whether a gradient is available
  // at the restored point.
  const bool defined = NMS_RestoreBest(mcp, record, x, y, FJ, k) != 0;
  SearchParameters p = Search_GradientParameters();
  // A merit without gradient has no gradient step; neither has a point
  // where F or J is undefined.
  if (!defined || !Differentiable()) return NMS_FAILED;
  p.merit_code = merit_code;
  MeritAtX(mcp, x, FJ);
  const std::int32_t n = DenseVector_Length(x);
  SearchResult result{};
  int found = Search_Bounded(mcp, &p, x, Gradient(n), merit_at_x, FJ, Candidate(n), &result);
  record->function_evaluations += result.function_evaluations;
  if (!found) return NMS_FAILED;

  record->step_length = result.step;
  // A gradient step the driver did not request empties the memory. The update below then leaves
  // the new merit as the only reference value.
  if (!record->gradient_request) s->current->count = 0;
  MoveToCandidate(mcp, x, y, FJ);
  NMS_UpdateReference(x, y, result.merit, *k);
  return NMS_GRADIENT_STEP;
}

int NMS_Search(MCP* mcp, Information* record, DenseVector* x, DenseVector* y, FunctionJacobian* FJ,
               std::int32_t* k) {
  NMS_State* s = Require("Search", __LINE__);
  SearchParameters p = Search_NMSParameters();
  p.merit_code = merit_code;
  const std::int32_t n = DenseVector_Length(x);
  // Search_Between receives null when the merit code has no gradient.
  DenseVector* g = Differentiable() ? Gradient(n) : nullptr;
  SearchResult result{};
  // The candidate is measured against the current checkpoint's R. It starts from the merit at x
  // computed earlier in this step or after the return in the watchdog step.
  int found = Search_Between(mcp, &p, x, y, NewtonNormalPoint(n), g, merit_at_x, s->current->R, FJ,
                             Candidate(n), &result);
  record->function_evaluations += result.function_evaluations;
  if (found) {
    record->step_length = result.step;
    MoveToCandidate(mcp, x, y, FJ);
    NMS_UpdateReference(x, y, result.merit, *k);
    return NMS_WATCHDOG_ACCEPTED;
  }
  // With no gradient there is no fallback, so the search failure is final.
  if (!Differentiable()) return NMS_FAILED;
  return NMS_GradientStep(mcp, record, x, y, FJ, k);
}

int NMS_WatchdogStep(MCP* mcp, Information* record, DenseVector* x, DenseVector* y,
                     FunctionJacobian* FJ, std::int32_t* k) {
  NMS_State* s = Require("WatchdogStep", __LINE__);
  NMS_Checkpoint* current = s->current;
  // The checkpoint is the previous iteration, so there is nothing to return to and the search runs
  // from the driver's x. Its success code 4 is reported as 3 to tell the two cases apart.
  if (*k == current->iteration + 1) {
    int r = NMS_Search(mcp, record, x, y, FJ, k);
    return r == NMS_WATCHDOG_ACCEPTED ? NMS_SEARCH_ACCEPTED : r;
  }

  // The return is counted before the limit check. With a limit of 2, the third return fails.
  watchdog_count += 1;
  if (watchdog_count > Sarn_OptionInt(SARN_NMS_MAXIMUM_WATCHDOGS)) {
    return NMS_FAILED;
  }
  const std::int32_t n = DenseVector_Length(x);
  // The checkpoint's Newton point is stored one iteration after the
  // checkpoint; without it there is nothing to search towards.
  if (DenseVector_Length(current->z) != n || DenseVector_Length(current->zn) != n) {
    // The checkpoint's z and zn are copied in only at the iteration after it, so a checkpoint
    // without them has no search target.
    return NMS_FAILED;
  }
  // The step bound, the iteration counter and the proximal perturbation all go back to their
  // values at the checkpoint.
  s->delta = current->delta;
  *k = current->iteration + 1;
  SetProximal(current->proximal);
  Copy(x, current->x);
  Copy(y, current->y);
  if (!EvaluateJacobian(mcp, record, x, FJ)) return NMS_FAILED;
  if (Differentiable()) MeritAtX(mcp, x, FJ);
  // The search reads the Newton point from scratch 1 and 2, so the checkpoint's stored z and zn
  // replace this iteration's values there.
  Copy(NewtonPoint(n), current->z);
  Copy(NewtonNormalPoint(n), current->zn);
  return NMS_Search(mcp, record, x, y, FJ, k);
}

int NMS_MStep(MCP* mcp, Information* record, DenseVector* x, DenseVector* y, FunctionJacobian* FJ,
              std::int32_t* k, int ok, double f_z) {
  Require("MStep", __LINE__);
  // With F undefined at z, the merit f_z (NaN) is never tested.
  if (!ok) {
    Error_Warning("NMS: MStep: domain error.\n");
    return NMS_WatchdogStep(mcp, record, x, y, FJ, k);
  }
  // On acceptance the current checkpoint and R move to z. On failure the checkpoint stays where it
  // was, ready for the watchdog step.
  if (Accepts(x, NewtonPoint(DenseVector_Length(x)), f_z)) {
    MoveToNewtonPoint(x, y);
    NMS_UpdateReference(x, y, f_z, *k);
    return NMS_MSTEP_ACCEPTED;
  }
  return NMS_WatchdogStep(mcp, record, x, y, FJ, k);
}

int NMS_DStep(MCP* mcp, Information* record, DenseVector* x, DenseVector* y, FunctionJacobian* FJ,
              std::int32_t* k, int ok, double f_z) {
  NMS_State* s = Require("DStep", __LINE__);
  if (!ok) {
    Error_Warning("NMS: DStep: domain error.\n");
    return NMS_WatchdogStep(mcp, record, x, y, FJ, k);
  }
  DenseVector* z = NewtonPoint(DenseVector_Length(x));
  // A step longer than delta goes to the M step, and delta is left unchanged.
  if (DenseVector_Distance(x, z) > s->delta) return NMS_MStep(mcp, record, x, y, FJ, k, ok, f_z);

  s->delta *= Sarn_OptionDouble(SARN_NMS_DELTA_SHRINK_FACTOR);
  // Once delta falls below nms_delta_min it becomes 0. After that, every z at a positive distance
  // from x goes to the M step.
  if (Sarn_OptionDouble(SARN_NMS_DELTA_MIN) > s->delta) s->delta = 0.0;

  if (Accepts(x, z, f_z)) {
    MoveToNewtonPoint(x, y);
    NMS_UpdateReference(x, y, f_z, *k);
    return NMS_DSTEP_ACCEPTED;
  }
  // x moves to z, but the current checkpoint and R stay at the old point. A later watchdog step
  // can still return there.
  if (f_z <= Sarn_OptionDouble(SARN_NMS_LARGE_REFERENCE_FACTOR) * s->current->R) {
    MoveToNewtonPoint(x, y);
    return NMS_DSTEP_NONMONOTONE;
  }
  Error_Warning("Large Step.\n");
  return NMS_WatchdogStep(mcp, record, x, y, FJ, k);
}

int NMS_StepWithNewtonPoint(MCP* mcp, Information* record, DenseVector* x, DenseVector* y,
                            FunctionJacobian* FJ, std::int32_t* k, DenseVector* z,
                            DenseVector* zn) {
  NMS_State* s = Require("Step", __LINE__);
  record->step_length = 1.0;
  record->function_evaluations = 0;
  record->jacobian_evaluations = 0;
  // The merit code is refreshed from the option at the start of each step.
  merit_code = Search_MeritCode(Sarn_OptionInt(SARN_MERIT_FUNCTION));

  // The Newton point comes first: the initialisation measures the step
  // bound from it.
  const std::int32_t n = MCP_Variables(mcp);
  DenseVector* zs = NewtonPoint(n);
  DenseVector* zns = NewtonNormalPoint(n);
  // NMS_Step passes the scratch vectors themselves, so the copy is skipped when they are the same
  // objects.
  if (z != zs) Copy(zs, z);
  if (zn != zns) Copy(zns, zn);

  // The first steps run with the reference factor 1.0 (monotone); the
  // option's own value comes back after nms_initial_monotone_steps steps.
  // The step counts are compared in 64 bits: the option may be any int.
  const std::int64_t monotone = Sarn_OptionInt(SARN_NMS_INITIAL_MONOTONE_STEPS);
  Option& factor = Sarn_OptionTable[SARN_NMS_INITIAL_REFERENCE_FACTOR];
  // Example with monotone = 2. At k = 1 the factor is saved and set to 1.0, then the step
  // initialises. At k = 2 it initialises again with 1.0. At k = 3 the saved factor is restored
  // before initialising. From k = 4 on, it re-initialises only when n changes.
  if (*k <= monotone + 1) {
    if (*k == 1) {
      saved_reference_factor = factor.double_value;
      factor.double_value = 1.0;
    }
    if (*k == monotone + 1) factor.double_value = saved_reference_factor;
    NMS_Initialize(mcp, x, y, FJ, *k);
  } else if (s->n != n) {
    // Checkpoints that belong to another problem size cannot be returned to.
    NMS_Initialize(mcp, x, y, FJ, *k);
  }

  // z is stored only in a checkpoint taken at the previous iteration. This gives each checkpoint
  // the Newton point computed at its own x.
  if (*k == s->current->iteration + 1) {
    Copy(s->current->z, zs);
    Copy(s->current->zn, zns);
  }
  if (*k == s->best->iteration + 1) {
    Copy(s->best->z, zs);
    Copy(s->best->zn, zns);
  }

  if (Differentiable()) MeritAtX(mcp, x, FJ);

  // F at z is counted as one function evaluation. When F is undefined there, f_z is NaN, and every
  // path then takes the !ok branch before f_z is used.
  const int ok = MCP_Function(mcp, zs, FJ);
  record->function_evaluations += 1;
  const double f_z =
      ok ? Search_Merit(mcp, merit_code, zs, FJ) : std::numeric_limits<double>::quiet_NaN();

  // A requested M step comes before everything else, including a requested gradient step.
  if (record->mstep_request) return NMS_MStep(mcp, record, x, y, FJ, k, ok, f_z);
  if (record->gradient_request && Differentiable()) {
    return NMS_GradientStep(mcp, record, x, y, FJ, k);
  }
  // A gradient request is dropped here once it has gone unserved because the merit has no
  // gradient.
  record->gradient_request = 0;
  // During the monotone steps, the checkpoint is always the previous iteration. This path is
  // therefore a search from x.
  if (!ok || *k <= monotone) return NMS_WatchdogStep(mcp, record, x, y, FJ, k);
  // The sum is formed in 64 bits, so a large frequency option cannot overflow the 32-bit
  // iteration.
  const std::int64_t mstep_due =
      static_cast<std::int64_t>(s->current->iteration) + Sarn_OptionInt(SARN_NMS_MSTEP_FREQUENCY);
  if (*k >= mstep_due) {
    return NMS_MStep(mcp, record, x, y, FJ, k, ok, f_z);
  }
  // Every other case is bounded by delta, and a step beyond delta still reaches the M step through
  // NMS_DStep.
  return NMS_DStep(mcp, record, x, y, FJ, k, ok, f_z);
}
