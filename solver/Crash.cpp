// Crash phase: projected Newton steps on the inactive variables with an
// optional proximal term, and the perturbation-only variant.
#include "solver/Crash.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/DenseVector.hpp"
#include "core/Error.hpp"
#include "core/FunctionJacobian.hpp"
#include "core/IDenseVector.hpp"
#include "core/Interrupt.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "core/SparseMatrix.hpp"
#include "core/TimeLimit.hpp"
#include "core/Workspace.hpp"
#include "core/WorkspaceLease.hpp"
#include "factorization/Basis.hpp"
#include "problems/MCP.hpp"
#include "problems/Residual.hpp"
#include "solver/CrashFront.hpp"
#include "solver/CrashInterior.hpp"
#include "solver/CrashMatrix.hpp"
#include "solver/CrashMemory.hpp"
#include "solver/CrashSparse.hpp"
#include "solver/Information.hpp"
#include "solver/SarnOptions.hpp"
#include "solver/Search.hpp"

namespace {

// Attempts per step: the first with the current proximal term, the others
// each with a larger one.
constexpr int kAttempts = 6;
// The proximal term a failed attempt without one starts from, at least.
constexpr double kFirstProximal = 1e-8;
// Corrections of a widened free set per step.
constexpr int kCorrections = 3;

// Active-set codes: BASIS_BASIC (free), BASIS_LOWER, BASIS_UPPER.
constexpr std::int32_t kFree = BASIS_BASIC;
constexpr std::int32_t kAtLower = BASIS_LOWER;
constexpr std::int32_t kAtUpper = BASIS_UPPER;

// Problems from this many variables on factor the free blocks by
// SuiteSparse in a fixed order (solver/CrashSparse.hpp); smaller ones keep
// them in the Workspace's basis, where column replacements update them.
constexpr std::int32_t kSparseDimension = 500;
// On the sparse path the memberships count as settling once a step changes
// at most n / kSettledShare of them: the proximal term then only slows the
// steps (each of which is a factorization there, since a new term changes
// every free column, while steps with the same term can update the
// factors).
constexpr std::int32_t kSettledShare = 5;
// Once the system without the proximal term was singular, the later steps
// on the sparse path keep a proximal term until the memberships changed by
// n / kRetryShare since: each attempt without one is a factorization of its
// own, and the optimality conditions of a QP whose free bounds leave rows
// without free variables are singular step after step (AUG2DCQP of the
// Maros-Meszaros collection: 98 factorizations in 50 steps, half of them
// singular, half of its solve's time).
constexpr std::int32_t kRetryShare = 100;
// On the sparse path a linear problem whose natural residual fell less
// than kSlowFall-fold over kSlowSteps steps goes through the interior
// phase (Phase::Interior): the projected Newton steps are not settling.
// Where the steps end above the tolerance (the pivoting method takes over
// from there), the interior phase is tried when the residual fell less
// than kStopFall-fold over the latest kSlowSteps steps, or the latest step
// was shorter than kShortStep of the full step (or none was found): the
// steps stalled rather than converged. Where the latest step changed no
// membership the pivoting method starts from a basis a few pivots from the
// solution, and the interior phase is tried only on a block whose
// factorization the analysis estimates at most kSettledFlopShare times the
// steps' latest one: each of its iterations factors the whole block (on an
// unsymmetric random sparse matrix of 2 000 variables a nearly dense LU,
// 160 times the steps' free block: 2 s against 0.07 s for the steps and
// one pivot; on the LISWET problems of the Maros-Meszaros collection 1.5
// times, where the steps' end takes the pivoting method 10 000 pivots).
// The phase is tried at once where the first kNoProgressSteps steps all
// ended above the start's natural residual: the memberships the steps
// guess are far off, and each further step is a factorization of its own
// (the Maros-Meszaros CONT-300: 5 steps of 7 s each without progress
// before the phase, which then solves it; after one such step the second
// took 16 s, a search of 21 evaluations on a proximal block, to end above
// the start as well: in that collection every problem whose first step
// ends above its start goes through the phase).
constexpr std::int32_t kSlowSteps = 5;
constexpr std::int32_t kNoProgressSteps = 1;
constexpr double kSlowFall = 1.1;
constexpr double kStopFall = 10.0;
constexpr double kShortStep = 0.1;
constexpr double kSettledFlopShare = 16.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Newton steps on settled memberships of a nonlinear problem go on while
// each takes the residual down at least this many times.
constexpr double kNewtonFall = 4.0;
// Full steps: on the sparse path, once the proximal term is dropped, a step
// goes to the Newton point of its memberships (projected onto the bounds)
// without a line search, as long as its merit stays within kFullGrowth
// times the least merit met and the least merit falls at least once every
// kFullWatch full steps; a step whose memberships were those of an earlier
// full step would repeat it (on a linear problem, the very same point): a
// cycle. Either ends the full steps for the phase; the searched steps go
// on from the point of least merit.
constexpr int kFullWatch = 4;
constexpr double kFullGrowth = 1e3;
// The fingerprints of the memberships of the latest kFullMemory full steps
// are kept: a cycle longer than that goes unseen (the watch still ends it).
constexpr int kFullMemory = 64;

// What the phase holds while it runs: a Workspace reference, the trial
// pair, the SuiteSparse record and SuiteSparse's kept blocks. Released on
// every way out, an interrupt jump or a solver error included.
struct Holding {
  FunctionJacobian* trial = nullptr;
  CrashSparse* sparse = nullptr;
  Holding() {
    Workspace_Reference();
    CrashMemory_Enter();
  }
  ~Holding() {
    CrashSparse_Destroy(sparse);
    CrashMemory_Leave();
    FunctionJacobian_Destroy(trial);
    Workspace_Destroy();
  }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;
};

// Work of the latest Crash_Newton, for the caller to read.
CrashStatistics statistics = {};

void ZeroCounts(Information* record) {
  statistics = CrashStatistics{};
  record->crash_iterations = 0;
  record->function_evaluations = 0;
  record->jacobian_evaluations = 0;
  record->mstep_request = 0;
}

// The Workspace vectors the phase uses, by name.
enum ScratchVector : std::int32_t {
  kDirection = 1,         // the Newton direction d
  kRightHandSide = 2,     // the right-hand side of the Newton system
  kMeritGradient = 3,     // the merit gradient at x (differentiable merits)
  kAcceptedPoint = 4,     // the point the search accepts
  kTargetPoint = 5,       // the Newton point x + d
  kSystemSolution = 6,    // the solution of the Newton system
  kRefineWork = 7,        // refinement of a solve with kept factors
  kRefineCorrection = 8,  // its correction
  kBestPoint = 9,         // the point of least merit
  kSettledPoint = 10,     // the point where the memberships settled
  kStartPoint = 11,       // where the phase started (the interior phase's start)
  kCascadeDiagonal = 12,  // the diagonal of J in the cascade
};
// The Workspace integer vectors the phase uses, by name.
enum ScratchIVector : std::int32_t {
  kBasisColumns = 1,   // the timed basis's columns
  kMemberships = 2,    // the active set of the step
  kFrontPrevious = 3,  // the front: memberships the rule gave
  kFrontWidened = 4,   // the front: widened marks
  kFrontQueue = 5,     // the front: search queue
  // The memberships the interior phase found; between the interior
  // phase's runs, those at the Newton point of a full step.
  kInteriorMemberships = 6,
  kNewtonMemberships = 6,
  kCascadeVisits = 7,  // the cascade's moves of each variable
};

DenseVector* Scratch(std::int32_t i, std::int32_t n) {
  DenseVector* v = Workspace_Vector(i);
  if (DenseVector_Capacity(v) < n) DenseVector_Size(v, n);
  DenseVector_SetLength(v, n);
  return v;
}

IDenseVector* IScratch(std::int32_t i, std::int32_t n) {
  IDenseVector* v = Workspace_IVector(i);
  if (IDenseVector_Capacity(v) < n) IDenseVector_Size(v, n);
  IDenseVector_SetLength(v, n);
  return v;
}

double ResidualAt(MCP* mcp, int code, DenseVector* x, FunctionJacobian* FJ) {
  double value = 0.0;
  int index = 0;
  MCP_Residual(mcp, code, RESIDUAL_TWO_NORM, MCP_Lower(mcp), MCP_Upper(mcp), x, FJ, &value, &index);
  return value;
}

// Active-set membership of every variable at x with F, by the rule of the
// semismooth Newton method on x - mid(l, u, x - F): a variable with
// x - F at or below its lower bound is held at that bound, one with x - F
// at or above its upper bound at that bound, every other one is free.
// Judging by x - F rather than by x alone lets a whole region join or leave
// the active set in one step, instead of one layer of variables per step.
// Returns how many memberships differ from those stored in status (0 when
// first), and stores the new ones.
std::int32_t UpdateActiveSet(MCP* mcp, DenseVector* x, FunctionJacobian* FJ, IDenseVector* status,
                             bool first) {
  const std::int32_t n = DenseVector_Length(x);
  const double* l = DenseVector_Array(MCP_Lower(mcp));
  const double* u = DenseVector_Array(MCP_Upper(mcp));
  const double* xs = DenseVector_Array(x);
  const double* f = DenseVector_Array(FunctionJacobian_Function(FJ));
  std::int32_t* codes = IDenseVector_Array(status);
  std::int32_t changes = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const double trial = xs[i] - f[i];
    std::int32_t code = kFree;
    if (trial <= l[i] && f[i] > 0.0) {
      code = kAtLower;
    } else if (trial >= u[i] && f[i] < 0.0) {
      code = kAtUpper;
    }
    if (!first && codes[i] != code) ++changes;
    codes[i] = code;
  }
  return changes;
}

// r_i += scale (J s)_i over the rows i (0-based, below n) that are free
// (free_rows) or held (!free_rows) by codes; s has n entries.
void AddProduct(const SparseMatrix* J, const double* s, double scale, const std::int32_t* codes,
                bool free_rows, double* r, std::int32_t n) {
  SparseMatrix_AddLeadingProduct(J, n, s, scale, r,
                                 [&](std::int32_t i) { return (codes[i] == kFree) == free_rows; });
}

// target := x + d with d the Newton direction of the factored system: an
// active variable moves onto its bound, d_A = bound - x_A, and the free
// ones follow from (J_II + mu I) d_I = -F_I - J_IA d_A. Returns 0 when the
// system turned out singular.
int NewtonTarget(MCP* mcp, CrashMatrix* matrix, DenseVector* x, FunctionJacobian* FJ,
                 const IDenseVector* status, DenseVector* target) {
  const std::int32_t n = DenseVector_Length(x);
  DenseVector* rhs = Scratch(kRightHandSide, n);
  DenseVector* d = Scratch(kDirection, n);
  const double* l = DenseVector_Array(MCP_Lower(mcp));
  const double* u = DenseVector_Array(MCP_Upper(mcp));
  const double* xs = DenseVector_Array(x);
  const double* f = DenseVector_Array(FunctionJacobian_Function(FJ));
  const std::int32_t* codes = IDenseVector_Array(status);
  double* r = DenseVector_Array(rhs);
  double* step = DenseVector_Array(d);
  for (std::int32_t i = 0; i < n; ++i) {
    step[i] = codes[i] == kFree ? 0.0 : (codes[i] == kAtLower ? l[i] : u[i]) - xs[i];
    r[i] = codes[i] == kFree ? -f[i] : 0.0;
  }
  AddProduct(FunctionJacobian_Jacobian(FJ), step, -1.0, codes, true, r, n);
  // The solve fills the held rows with -J_AI d_I; they keep bound - x.
  DenseVector* y = Scratch(kSystemSolution, n);
  if (!CrashMatrix_Solve(matrix, y, rhs)) return 0;
  const double* ys = DenseVector_Array(y);
  for (std::int32_t i = 0; i < n; ++i) {
    if (codes[i] == kFree) step[i] = ys[i];
  }
  DenseVector_Add(target, x, d);
  return 1;
}

// The merits of the latest points: a step is accepted against the largest
// of them (a nonmonotone line search). The merit of an active-set step need
// not fall at every step even where the steps make progress: while a
// region of held variables shrinks one layer at a time, the merit can grow
// at the full step and fall only at a shortened one, which stops the
// widening of the free set (a widened set is kept only with a full step).
struct MeritHistory {
  static constexpr int kLength = 5;
  double values[kLength] = {};
  int count = 0;
  void Add(double f) { values[count++ % kLength] = f; }
  double Reference(double f) const {
    double largest = f;
    const int stored = count < kLength ? count : kLength;
    for (int k = 0; k < stored; ++k) largest = values[k] > largest ? values[k] : largest;
    return largest;
  }
};

// The next proximal term after a failed attempt; returns mu itself when it
// cannot grow.
double IncreaseProximal(double mu, double residual) {
  const double maximum = Sarn_OptionDouble(SARN_CRASH_PROXIMAL_MAXIMUM);
  double next;
  if (mu > 0.0) {
    next = mu * Sarn_OptionDouble(SARN_CRASH_PROXIMAL_INCREASE_FACTOR);
  } else {
    next = Sarn_OptionDouble(SARN_CRASH_PROXIMAL_MERIT_FACTOR) * residual;
    if (!(next >= kFirstProximal)) next = kFirstProximal;
  }
  if (next > maximum) next = maximum;
  return next > mu ? next : mu;
}

// The point of least merit so far.
struct BestPoint {
  DenseVector* x;  // n entries of scratch
  double merit = std::numeric_limits<double>::infinity();
  void Offer(double f, const DenseVector* point) {
    if (!(f < merit)) return;
    merit = f;
    DenseVector_CloneFull(x, point);
  }
  // Whether the best point has a smaller merit than f.
  bool Improves(double f) const { return merit < f; }
};

// What a crash step reads and the scratch it writes.
struct StepContext {
  MCP* mcp;
  const SearchParameters* p;
  CrashMatrix* matrix;
  CrashFront* front;
  IDenseVector* status;   // memberships of the step (n entries)
  DenseVector* g;         // merit gradient at x (differentiable merits only)
  DenseVector* target;    // the Newton point x + d
  DenseVector* accepted;  // the point the search accepts
  FunctionJacobian* trial;
  Information* record;
  bool singular_unperturbed;  // an attempt without a proximal term met a singular system
};

// Searches from x (merit f, reference merit reference) toward the Newton
// point of the step's memberships with the proximal term *mu, and with
// larger ones while the system is singular or the search fails. A widened
// free set first gives back to the active set the widened variables that
// the direction takes beyond a bound (CrashFront_Overshoot), and is kept
// only with a full step:
// a widened set that fails returns false at once, for the caller to retract
// it. Returns whether a point was accepted (into c->accepted).
bool FindStep(StepContext* c, DenseVector* x, FunctionJacobian* FJ, double f, double reference,
              double residual, double* mu, SearchResult* result) {
  int corrections = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    ++statistics.systems;
    const bool solved = CrashMatrix_Prepare(c->matrix, FJ, c->status, *mu) &&
                        NewtonTarget(c->mcp, c->matrix, x, FJ, c->status, c->target);
    if (!solved && *mu == 0.0) c->singular_unperturbed = true;
    if (solved && c->front->count > 0 && corrections < kCorrections &&
        CrashFront_Overshoot(c->front, c->target, MCP_Lower(c->mcp), MCP_Upper(c->mcp), c->status) >
            0) {
      ++corrections;
      --attempt;
      continue;
    }
    bool found = false;
    if (solved) {
      found = Search_Between(c->mcp, c->p, x, x, c->target, c->g, f, reference, c->trial,
                             c->accepted, result) != 0;
      c->record->function_evaluations += result->function_evaluations;
    }
    if (c->front->count > 0) return found && result->step >= 1.0;
    if (found) return true;
    const double larger = IncreaseProximal(*mu, residual);
    if (!(larger > *mu)) return false;
    *mu = larger;
  }
  return false;
}

// The memberships the rule gives at the Newton point t = x + d of the
// factored system, with F there predicted by its linearization: a free
// variable whose t_i reached a bound is held there, a held one whose
// predicted F_i + (J d)_i pulls it off its bound is freed, the others keep
// theirs (the rule on t - F at t, where F_I = 0 by the Newton equations).
// On a linear problem the prediction is exact: these are the memberships
// of the next step of the semismooth Newton method without projection, and
// unchanged memberships mean that t solves the problem. On a Z-matrix J
// the variables the rule freed go on with the cascade of the model
// (CrashFront_Cascade), which frees the held ones their moves pull off a
// bound: a held region shrinks by many layers of a grid a step instead of
// one (only where the rule freed some, so settled memberships stay so).
void NewtonPointMemberships(MCP* mcp, FunctionJacobian* FJ, const IDenseVector* status,
                            const DenseVector* target, IDenseVector* next) {
  const std::int32_t n = IDenseVector_Length(status);
  const double* l = DenseVector_Array(MCP_Lower(mcp));
  const double* u = DenseVector_Array(MCP_Upper(mcp));
  const double* t = DenseVector_Array(target);
  const double* d = DenseVector_Array(Workspace_Vector(kDirection));
  const std::int32_t* codes = IDenseVector_Array(status);
  // The predicted F of the held rows, in the right-hand side's scratch.
  double* predicted = DenseVector_Array(Scratch(kRightHandSide, n));
  const double* f = DenseVector_Array(FunctionJacobian_Function(FJ));
  for (std::int32_t i = 0; i < n; ++i) predicted[i] = codes[i] == kFree ? 0.0 : f[i];
  AddProduct(FunctionJacobian_Jacobian(FJ), d, 1.0, codes, false, predicted, n);
  std::int32_t* out = IDenseVector_Array(next);
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t code = codes[i];
    if (code == kFree) {
      code = t[i] <= l[i] ? kAtLower : (t[i] >= u[i] ? kAtUpper : kFree);
    } else if ((code == kAtLower && predicted[i] < 0.0) ||
               (code == kAtUpper && predicted[i] > 0.0)) {
      code = kFree;
    }
    out[i] = code;
  }
  const SparseMatrix* J = FunctionJacobian_Jacobian(FJ);
  if (CrashFront_ZMatrix(J, n)) {
    CrashFront_Cascade(J, status, next, predicted, IScratch(kFrontQueue, n),
                       IScratch(kCascadeVisits, n), Scratch(kCascadeDiagonal, n));
  }
}

// The step to the Newton point of the step's memberships without a
// proximal term, projected onto the bounds: c->accepted := that point,
// c->trial holds F there, *merit its merit and next the memberships at the
// Newton point (NewtonPointMemberships). Returns false, for the caller to
// search instead, when the system is singular (with
// c->singular_unperturbed set) or F is undefined there.
bool FullStep(StepContext* c, DenseVector* x, FunctionJacobian* FJ, IDenseVector* next,
              double* merit) {
  ++statistics.systems;
  if (!CrashMatrix_Prepare(c->matrix, FJ, c->status, 0.0) ||
      !NewtonTarget(c->mcp, c->matrix, x, FJ, c->status, c->target)) {
    c->singular_unperturbed = true;
    return false;
  }
  NewtonPointMemberships(c->mcp, FJ, c->status, c->target, next);
  DenseVector_Mid(c->accepted, c->target, MCP_Lower(c->mcp), MCP_Upper(c->mcp));
  c->record->function_evaluations += 1;
  if (MCP_Function(c->mcp, c->accepted, c->trial) == 0) return false;
  *merit = Search_Merit(c->mcp, c->p->merit_code, c->accepted, c->trial);
  return std::isfinite(*merit);
}

// status := next; returns how many memberships differ.
std::int32_t TakeMemberships(const IDenseVector* next, IDenseVector* status) {
  const std::int32_t* from = IDenseVector_Array(next);
  std::int32_t* to = IDenseVector_Array(status);
  std::int32_t changes = 0;
  for (std::int32_t i = 0; i < IDenseVector_Length(status); ++i) {
    if (to[i] != from[i]) ++changes;
    to[i] = from[i];
  }
  return changes;
}

// A fingerprint of memberships (FNV-1a over the codes): full steps whose
// memberships share one repeat a step.
std::uint64_t Fingerprint(const IDenseVector* status) {
  const std::int32_t* codes = IDenseVector_Array(status);
  std::uint64_t hash = 14695981039346656037ULL;
  for (std::int32_t i = 0; i < IDenseVector_Length(status); ++i) {
    hash ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(codes[i]));
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The proximal term of the first step: a share of the residual, at most
// the initial maximum; 0 without crash_perturb.
double StartingProximal(double residual) {
  if (!Sarn_OptionBool(SARN_CRASH_PERTURB)) return 0.0;
  double mu = Sarn_OptionDouble(SARN_CRASH_PROXIMAL_MERIT_FACTOR) * residual;
  const double initial = Sarn_OptionDouble(SARN_CRASH_PROXIMAL_INITIAL_MAXIMUM);
  if (mu > initial) mu = initial;
  return mu > 0.0 ? mu : 0.0;
}

// trial := F and J at point (one evaluation of each); false when J is not
// defined there. Where the Jacobian is constant (MCP_ConstantJacobian, a
// linear problem that lcpgate hands over), F alone: the J of the pair
// that receives trial holds already (TakeEvaluation). Evaluating J again
// took a fifth of the crash's work outside its factorizations on the
// obstacle problem (delivery, its check, the copy into trial, the
// comparison with the J before and the copy into the driver's pair).
bool EvaluateAt(MCP* mcp, DenseVector* point, FunctionJacobian* trial, Information* record) {
  record->function_evaluations += 1;
  if (MCP_ConstantJacobian(mcp)) return MCP_Function(mcp, point, trial) != 0;
  record->jacobian_evaluations += 1;
  return MCP_Jacobian(mcp, point, trial) != 0;
}

// FJ := what EvaluateAt left in trial: F alone where the Jacobian is constant.
void TakeEvaluation(MCP* mcp, FunctionJacobian* FJ, const FunctionJacobian* trial) {
  if (MCP_ConstantJacobian(mcp)) {
    DenseVector_CloneFull(FunctionJacobian_Function(FJ), FunctionJacobian_Function(trial));
  } else {
    FunctionJacobian_Copy(FJ, trial);
  }
}

// Moves x to the accepted point together with its F and J (the factors go
// with a Jacobian that moved; *same_jacobian says whether it stayed the
// same). Returns false, leaving x as it was, when J is not defined there.
bool CommitStep(StepContext* c, DenseVector* x, FunctionJacobian* FJ, bool* same_jacobian) {
  if (!EvaluateAt(c->mcp, c->accepted, c->trial, c->record)) return false;
  *same_jacobian = MCP_ConstantJacobian(c->mcp) ||
                   CrashMatrix_NextJacobian(c->matrix, FunctionJacobian_Jacobian(FJ),
                                            FunctionJacobian_Jacobian(c->trial));
  DenseVector_CloneFull(x, c->accepted);
  TakeEvaluation(c->mcp, FJ, c->trial);
  c->record->crash_iterations += 1;
  statistics.steps = c->record->crash_iterations;
  return true;
}

// x (with F and J) := point, unless J is not defined there.
void MoveTo(MCP* mcp, DenseVector* point, DenseVector* x, FunctionJacobian* FJ,
            FunctionJacobian* trial, Information* record) {
  if (!EvaluateAt(mcp, point, trial, record)) return;
  DenseVector_CloneFull(x, point);
  TakeEvaluation(mcp, FJ, trial);
}

// A nonmonotone search may end above a merit it passed: x (with F and J)
// becomes the best point seen when that one is better.
void HandOnBest(MCP* mcp, int code, const BestPoint& best, DenseVector* x, FunctionJacobian* FJ,
                FunctionJacobian* trial, Information* record) {
  if (best.Improves(Search_Merit(mcp, code, x, FJ))) MoveTo(mcp, best.x, x, FJ, trial, record);
}

void LogHeader(int mode) {
  if (mode == 0) return;
  Output_Printf(mode, "\nCrash Log\n");
  Output_Printf(mode, " iter  chng  func  grad   residual     step    prox\n");
}

void LogLine(int mode, std::int32_t iteration, std::int32_t changes, const Information* record,
             double residual, double step, double mu) {
  if (mode == 0) return;
  Output_Printf(mode, "%5d %5d %5d %5d %.4e % .1e %.1e\n", iteration, changes,
                record->function_evaluations, record->jacobian_evaluations, residual, step, mu);
}

// One run of the phase: its settings, its state from step to step and the
// scratch it works in, with each of its phases as a function of its own.
class Phase {
 private:
  // What a step asks of the loop: the next step, this step again (with
  // other memberships), or the end of the phase.
  enum Outcome { kNext, kAgain, kStop };
  // The final step without the proximal term: not yet tried, under way in
  // this iteration, or done.
  enum class Final { kNotTried, kUnderWay, kDone };

  MCP* mcp_;
  Information* record_;
  DenseVector* x_;
  FunctionJacobian* FJ_;
  const std::int32_t n_;

 public:
  const int code;  // the crash merit's residual code

 private:
  const bool differentiable_;
  const std::int32_t limit_;
  const double tolerance_;
  const std::int32_t change_limit_;
  const double shrink_;
  const double smallest_;
  const std::int32_t frequency_;
  const int mode_;
  Holding* holding_;

 public:
  CrashMatrix matrix;
  BestPoint best;

 private:
  CrashFront front_;
  IDenseVector* status_;  // memberships of the step
  DenseVector* settled_;  // the point where the memberships settled
  DenseVector* start_;    // where the phase started
  SearchParameters p_{};
  StepContext step_{};
  MeritHistory history_;
  double residual_ = 0.0;
  double mu_ = 0.0;
  double initial_mu_ = 0.0;
  bool all_free_ = true;
  Final final_ = Final::kNotTried;
  // The natural residuals of the latest kSlowSteps + 1 steps, by
  // iteration modulo kSlowSteps + 1.
  double recent_[kSlowSteps + 1] = {};
  bool interior_tried_ = false;
  double last_step_ = 0.0;          // the length of the latest step (0: none yet)
  std::int32_t last_changes_ = -1;  // memberships the latest step changed (-1: none yet)
  // The steps ended where the latest one changed no membership.
  bool ended_settled_ = false;
  // Memberships changed since a system without the proximal term was
  // singular (-1: none was).
  std::int32_t changes_since_singular_ = -1;
  // Full steps: taken while full_steps_ holds; the fingerprints of their
  // memberships; full steps since the least merit last fell.
  bool full_steps_ = false;
  std::uint64_t full_seen_[kFullMemory] = {};
  int full_count_ = 0;  // full steps taken (their fingerprints: the latest kFullMemory)
  int full_watch_ = 0;
  IDenseVector* next_;       // the memberships at the latest full step's Newton point
  bool full_taken_ = false;  // the latest step was a full step
  // The residual where the memberships last held through a step of a
  // changed Jacobian (NewtonGoesOn).
  double settled_residual_ = kInfinity;

 public:
  Phase(MCP* mcp, Information* record, DenseVector* x, FunctionJacobian* FJ, Holding* holding)
      : mcp_(mcp),
        record_(record),
        x_(x),
        FJ_(FJ),
        n_(MCP_Variables(mcp)),
        code(Search_MeritCode(Sarn_OptionInt(SARN_CRASH_MERIT_FUNCTION))),
        differentiable_(Is_Differentiable(code) != 0),
        limit_(Options_CommonInt(COMMON_CRASH_ITERATION_LIMIT)),
        tolerance_(Sarn_OptionDouble(SARN_CRASH_CONVERGENCE_TOLERANCE)),
        change_limit_(Sarn_OptionInt(SARN_CRASH_NBCHANGE_LIMIT)),
        shrink_(Sarn_OptionDouble(SARN_CRASH_PROXIMAL_SHRINK_FACTOR)),
        smallest_(Sarn_OptionDouble(SARN_CRASH_PROXIMAL_MINIMUM)),
        frequency_(Options_CommonInt(COMMON_OUTPUT_CRASH_ITERATIONS_FREQUENCY)),
        mode_((Options_CommonBool(COMMON_OUTPUT_CRASH_ITERATIONS) ? OUTPUT_LOG | OUTPUT_STATUS
                                                                  : OUTPUT_STATUS) &
              record->output_mask),
        holding_(holding),
        matrix(CrashMatrix_Start(IScratch(kBasisColumns, n_), Scratch(kRefineWork, n_),
                                 Scratch(kRefineCorrection, n_))),
        best{Scratch(kBestPoint, n_)},
        front_(CrashFront_Start(IScratch(kFrontPrevious, n_), IScratch(kFrontWidened, n_),
                                IScratch(kFrontQueue, n_))),
        status_(IScratch(kMemberships, n_)),
        settled_(Scratch(kSettledPoint, n_)),
        start_(Scratch(kStartPoint, n_)),
        next_(IScratch(kNewtonMemberships, n_)) {
    DenseVector_CloneFull(start_, x_);
    p_ = Search_CrashParameters();
    p_.merit_code = code;
    residual_ = ResidualAt(mcp_, code, x_, FJ_);
    mu_ = StartingProximal(residual_);
    initial_mu_ = mu_;
    step_ = StepContext{mcp_,
                        &p_,
                        &matrix,
                        &front_,
                        status_,
                        differentiable_ ? Scratch(kMeritGradient, n_) : nullptr,
                        Scratch(kTargetPoint, n_),
                        Scratch(kAcceptedPoint, n_),
                        holding_->trial,
                        record_,
                        false};
    StartAllFree();
  }
  Phase(const Phase&) = delete;
  Phase& operator=(const Phase&) = delete;

  // The steps, until a limit, the tolerance, settled memberships, a step
  // that cannot be found, an interrupt or the time limit ends them.
  void Run() {
    LogHeader(mode_);
    LogLine(mode_, 0, 0, record_, residual_, 0.0, mu_);
    recent_[0] = residual_;
    double last_seconds = 0.0;  // what the latest step took
    for (std::int32_t iteration = 1; iteration <= limit_; ++iteration) {
      if (Interrupt_Check() || TimeLimit_ReachedWithin(last_seconds)) return;
      if (residual_ < tolerance_) return;
      const TimeLimit_Lap lap(&last_seconds);
      switch (Step(iteration)) {
        case kNext:
          break;
        case kAgain:
          --iteration;
          continue;
        case kStop:
          if (residual_ >= tolerance_ && (Slow(iteration, kStopFall) || last_step_ < kShortStep)) {
            Interior();
          }
          return;
      }
      if (residual_ >= tolerance_ && (Slow(iteration, kSlowFall) || NoProgress(iteration)) &&
          Interior()) {
        return;
      }
    }
    if (residual_ >= tolerance_ && !Interrupt_Check() && !TimeLimit_Reached()) Interior();
  }

  // The first step treats every variable as free: a full Newton step that
  // the projection then cuts back to the bounds. Starting from the active
  // set of the start point instead would let the active set change only by
  // the variables next to the free ones in each step (one layer of a grid
  // at a time on obstacle problems). When that first step fails, the
  // active set of the start point is tried (RuleSetAfterAllFree). On the
  // SuiteSparse path, an unsymmetric Jacobian's full LU costs many times
  // its blocks' (the fill of threshold pivoting): the first step takes the
  // rule's own set there, and the full steps start with it.
  void StartAllFree() {
    IDenseVector_Fill(status_, n_, kFree);
    all_free_ = true;
    if (n_ < kSparseDimension) return;
    holding_->sparse = CrashSparse_Create(FunctionJacobian_Jacobian(FJ_), n_);
    CrashMatrix_UseSparse(&matrix, holding_->sparse);
    full_steps_ = holding_->sparse != nullptr;
    if (holding_->sparse != nullptr &&
        !CrashSparse_Symmetric(holding_->sparse, FunctionJacobian_Jacobian(FJ_))) {
      all_free_ = false;
      UpdateActiveSet(mcp_, x_, FJ_, status_, true);
      // The full steps start at once from there (a singular system still
      // takes a proximal term): the term would only bias the steps of the
      // semismooth Newton method, whose first memberships these are.
      if (full_steps_) mu_ = 0.0;
    }
  }

  // Whether the first kNoProgressSteps steps (iteration the latest) all
  // ended above the start's natural residual.
  // Reads the residuals Slow recorded.
  bool NoProgress(std::int32_t iteration) const {
    if (iteration != kNoProgressSteps) return false;
    for (std::int32_t k = 1; k <= kNoProgressSteps; ++k) {
      if (recent_[k] < recent_[0]) return false;
    }
    return true;
  }

  // Whether the steps are slow enough to call the interior phase: the
  // natural residual fell less than fall-fold over the latest kSlowSteps
  // steps.
  bool Slow(std::int32_t iteration, double fall) {
    recent_[iteration % (kSlowSteps + 1)] = residual_;
    if (iteration < kSlowSteps) return false;
    return residual_ * fall > recent_[(iteration - kSlowSteps) % (kSlowSteps + 1)];
  }

  // On the SuiteSparse path a linear problem whose steps are slow goes
  // through the interior phase once (solver/CrashInterior.hpp): path
  // following finds the active set of a degenerate problem in a few tens
  // of factorizations, where the projected Newton steps shrink to nothing.
  // It starts from the crash's own start (the steps' latest point lies
  // close to bounds it should not hold, a poor centre for the path). A
  // point it finds that solves the problem becomes x; otherwise the
  // steps go on from x as without it (the phase leaves x, the memberships
  // and the steps' own factors alone: the next step factors afresh).
  // Returns whether x solves the problem now.
  bool Interior() {
    if (interior_tried_ || holding_->sparse == nullptr || !MCP_ConstantJacobian(mcp_)) {
      return false;
    }
    interior_tried_ = true;
    DenseVector* point = Scratch(kTargetPoint, n_);
    const double tolerance =
        std::fmin(tolerance_, Options_CommonDouble(COMMON_CONVERGENCE_TOLERANCE));
    const double latest = CrashSparse_LatestFlops(holding_->sparse);
    const double flop_limit = ended_settled_ && latest > 0.0 ? kSettledFlopShare * latest : 0.0;
    const CrashInteriorResult interior =
        CrashInterior_Run(mcp_, holding_->sparse, start_, x_, FJ_, tolerance, point,
                          IScratch(kInteriorMemberships, n_), flop_limit, mode_);
    statistics.interior = interior.iterations;
    interior_factorizations_ = interior.factorizations;
    if (interior.outcome != CrashInteriorResult::kSolved) return false;
    best.Offer(Search_Merit(mcp_, code, x_, FJ_), x_);
    MoveTo(mcp_, point, x_, FJ_, holding_->trial, record_);
    record_->crash_iterations += 1;
    residual_ = ResidualAt(mcp_, code, x_, FJ_);
    LogLine(mode_, record_->crash_iterations, 0, record_, residual_, 1.0, 0.0);
    return residual_ < tolerance_;
  }

  // Factorizations of the interior phase.
  std::int32_t interior_factorizations_ = 0;

  // One step from x: the search, the fallbacks when it finds nothing, and
  // what the new point says of the memberships.
  Outcome Step(std::int32_t iteration) {
    const double f = MeritAtX();
    history_.Add(f);
    best.Offer(f, x_);
    SearchResult result{};
    const double step_mu = mu_;
    const bool final_under_way = final_ == Final::kUnderWay;
    bool found = false;
    full_taken_ = false;
    switch (TryFullStep(&result)) {
      case kFullTaken:
        found = full_taken_ = true;
        break;
      case kFullRetreat:
        return kAgain;
      case kFullSearch:
        if (differentiable_) Search_MeritGradient(mcp_, code, x_, FJ_, step_.g);
        found = FindStep(&step_, x_, FJ_, f, front_.moving ? history_.Reference(f) : f, residual_,
                         &mu_, &result);
        break;
    }
    if (!found) return NotFound(final_under_way, step_mu);
    all_free_ = false;
    bool same_jacobian = false;
    if (!CommitStep(&step_, x_, FJ_, &same_jacobian)) return kStop;
    last_step_ = result.step;
    residual_ = ResidualAt(mcp_, code, x_, FJ_);
    const std::int32_t changes = full_taken_ ? TakeMemberships(next_, status_)
                                             : UpdateActiveSet(mcp_, x_, FJ_, status_, false);
    last_changes_ = changes;
    NoteSingular(changes);
    if (changes >= change_limit_ && !final_under_way && !Cascades()) {
      CrashFront_Widen(&front_, FunctionJacobian_Jacobian(FJ_), status_, result.step >= 1.0,
                       CrashMatrix_UpdateRoom(&matrix, n_));
    }
    if (iteration % frequency_ == 0) {
      LogLine(mode_, iteration, changes, record_, residual_, result.step, mu_);
    }
    if (final_under_way) return EndFinalStep(changes);
    if (changes < change_limit_) return Settled(same_jacobian);
    NextProximal(changes);
    return kNext;
  }

  // The merit at x, the value the search's gradient comes with (which only
  // a searched step needs, FindStep: a full step or a step taken again
  // skips its pass over the Jacobian).
  double MeritAtX() {
    if (!differentiable_) return Search_Merit(mcp_, code, x_, FJ_);
    double merit = 0.0;
    MCP_DMerit_Value(mcp_, code, MCP_Lower(mcp_), MCP_Upper(mcp_), x_, FJ_, &merit);
    return merit;
  }

  // Whether the full steps' memberships take the cascade of the freed
  // variables (a Z-matrix Jacobian, NewtonPointMemberships): the widening
  // along the front then waits for the full steps to end. Its guess frees
  // whole layers at once, each a factorization of the step and another of
  // its correction where it overshot; the cascade's memberships come from
  // the model at the Newton point and cost no factorization (on the
  // obstacle-Bratu problem at m = 200: 30 factorizations in 22 steps with
  // the widening, 10 in 10 with the cascade).
  bool Cascades() const {
    return full_steps_ && CrashFront_ZMatrix(FunctionJacobian_Jacobian(FJ_), n_);
  }

  enum FullOutcome { kFullTaken, kFullSearch, kFullRetreat };

  // The full step of this step's memberships, where full steps are on,
  // the proximal term is dropped and no widened set is tried: taken
  // (kFullTaken, in c->accepted) when its merit passes the watch; a
  // singular system or an undefined F leaves the step to the search
  // (kFullSearch). Memberships of an earlier full step (a cycle) or a
  // watch that runs out end the full steps: the search takes this step
  // (kFullSearch), or, where x is not the point of least merit, the step
  // starts again from there (kFullRetreat).
  FullOutcome TryFullStep(SearchResult* result) {
    if (!full_steps_ || mu_ != 0.0 || front_.count > 0 || final_ != Final::kNotTried) {
      return kFullSearch;
    }
    const std::uint64_t print = Fingerprint(status_);
    const std::uint64_t* seen = full_seen_;
    const std::uint64_t* seen_end = seen + std::min(full_count_, kFullMemory);
    // Memberships that held through the latest step of a nonlinear
    // problem's Newton steps (NewtonGoesOn) repeat at a new point: no cycle.
    const bool newton = last_changes_ == 0 && settled_residual_ < kInfinity;
    const bool cycle = !newton && std::find(seen, seen_end, print) != seen_end;
    double merit = 0.0;
    if (!cycle) {
      if (!FullStep(&step_, x_, FJ_, next_, &merit)) {
        if (step_.singular_unperturbed) mu_ = IncreaseProximal(0.0, residual_);
        return kFullSearch;
      }
      full_seen_[full_count_++ % kFullMemory] = print;
      full_watch_ = merit < best.merit ? 0 : full_watch_ + 1;
      if (merit <= kFullGrowth * best.merit && full_watch_ <= kFullWatch) {
        *result = SearchResult{SEARCH_ACCEPTED, 1.0, merit, 1};
        return kFullTaken;
      }
    }
    // The searched steps take the proximal term of the start again (the
    // full steps may have begun without it).
    full_steps_ = false;
    mu_ = initial_mu_;
    if (!best.Improves(Search_Merit(mcp_, code, x_, FJ_))) return kFullSearch;
    MoveTo(mcp_, best.x, x_, FJ_, holding_->trial, record_);
    if (!MCP_ConstantJacobian(mcp_)) CrashMatrix_NewJacobian(&matrix);
    residual_ = ResidualAt(mcp_, code, x_, FJ_);
    UpdateActiveSet(mcp_, x_, FJ_, status_, true);
    return kFullRetreat;
  }

  // No step was found: the all-free first step falls back to the rule's
  // set of the start point, a widened set to the rule's own; otherwise the
  // phase ends (x is still where the memberships settled when the final
  // step was under way).
  Outcome NotFound(bool final_under_way, double step_mu) {
    if (final_under_way) return kStop;
    if (all_free_) return RuleSetAfterAllFree();
    if (front_.count > 0) return RuleSetAfterWidened(step_mu);
    return kStop;
  }

  Outcome RuleSetAfterAllFree() {
    all_free_ = false;
    mu_ = initial_mu_;
    UpdateActiveSet(mcp_, x_, FJ_, status_, true);
    CrashFront_Widen(&front_, FunctionJacobian_Jacobian(FJ_), status_, false, 0);
    return kAgain;
  }

  // The widened set led nowhere: the step again with the rule's own.
  Outcome RuleSetAfterWidened(double step_mu) {
    CrashFront_Retract(&front_, status_);
    mu_ = step_mu;
    return kAgain;
  }

  // The memberships settled. On a Jacobian that stayed the same (the
  // problem is linear where the crash is) the proximal term only biases
  // the step: one more step without it lands on the Newton point of the
  // settled memberships, the solution when they are right.
  Outcome Settled(bool same_jacobian) {
    if (final_ == Final::kNotTried && mu_ > 0.0 && residual_ >= tolerance_ && same_jacobian) {
      final_ = Final::kUnderWay;
      DenseVector_CloneFull(settled_, x_);
      mu_ = 0.0;
      return kNext;
    }
    if (NewtonGoesOn(same_jacobian)) return kNext;
    ended_settled_ = last_changes_ == 0;
    return kStop;
  }

  // On the sparse path, memberships that held through a step of a
  // Jacobian that changed (a nonlinear problem): full Newton steps go on
  // from there, on the crash's own factorizations, while each step takes
  // the residual down at least kNewtonFall-fold. The basis's factorization
  // would otherwise take these steps, one major iteration each, at several
  // times the cost of a factorization of the block.
  bool NewtonGoesOn(bool same_jacobian) {
    if (same_jacobian || holding_->sparse == nullptr || last_changes_ != 0 ||
        residual_ >= settled_residual_ / kNewtonFall) {
      return false;
    }
    settled_residual_ = residual_;
    mu_ = UnperturbedOr();
    return true;
  }

  // Where the system without the proximal term is singular the final step
  // took one after all; such a step is kept only when it confirms the
  // settled memberships, else the phase ends where they settled.
  Outcome EndFinalStep(std::int32_t changes) {
    final_ = Final::kDone;
    if (mu_ > 0.0 && changes >= change_limit_) {
      MoveTo(mcp_, settled_, x_, FJ_, holding_->trial, record_);
      return kStop;
    }
    if (changes < change_limit_) return Settled(false);
    NextProximal(changes);
    return kNext;
  }

  // The proximal term of the next step: shrunk, dropped below its
  // minimum, and on the sparse path dropped once the memberships settle
  // (at most n / kSettledShare changes): full Newton steps from there on,
  // also while a front still moves (a free set widened along it is kept
  // only with a full step anyway); a step that fails takes a proximal term
  // again (FindStep).
  void NextProximal(std::int32_t changes) {
    mu_ *= shrink_;
    if (mu_ < smallest_) mu_ = 0.0;
    if (holding_->sparse != nullptr && changes <= n_ / kSettledShare) mu_ = UnperturbedOr();
  }

  // 0, unless a system without the proximal term was singular a few
  // changed memberships ago: then the term such an attempt would move on
  // to (FindStep), without the attempt.
  double UnperturbedOr() {
    if (changes_since_singular_ < 0 || changes_since_singular_ >= n_ / kRetryShare) {
      changes_since_singular_ = -1;
      return 0.0;
    }
    return IncreaseProximal(0.0, residual_);
  }

  // Counts the changes since a singular system without the proximal term.
  void NoteSingular(std::int32_t changes) {
    if (step_.singular_unperturbed) {
      changes_since_singular_ = 0;
      step_.singular_unperturbed = false;
    } else if (changes_since_singular_ >= 0) {
      changes_since_singular_ += changes;
    }
  }
};

}  // namespace

void Crash_Newton(MCP* mcp, Information* record, DenseVector* x, FunctionJacobian* FJ) {
  ZeroCounts(record);
  const int method = Sarn_OptionInt(SARN_CRASH_METHOD);
  if (method == CRASH_METHOD_BDIFF || method == CRASH_METHOD_SMOOTH) {
    Error_Warning("Crash: %s method not available; using pnewton.\n",
                  Sarn_CrashMethodKeywords[method]);
  }
  const std::int32_t n = MCP_Variables(mcp);
  if (n < 1 || n < Sarn_OptionInt(SARN_CRASH_MINIMUM_DIMENSION)) return;
  if (Options_CommonInt(COMMON_CRASH_ITERATION_LIMIT) <= 0) return;

  Holding holding;
  WorkspaceLease lease(WORKSPACE_HOLDER_CRASH);
  holding.trial = FunctionJacobian_Create(n, MCP_Nonzeros(mcp) > n ? MCP_Nonzeros(mcp) : n);
  Phase phase(mcp, record, x, FJ, &holding);
  struct Tally {
    CrashMatrix* matrix;
    const Phase* phase;
    ~Tally() {
      statistics.factorizations = matrix->factorizations + phase->interior_factorizations_;
      statistics.updates = matrix->total_updates;
      statistics.refinements = matrix->refinements;
    }
  } tally{&phase.matrix, &phase};
  // An interrupt ends the steps as their limits do, at the best point met
  // (with F and J there); its jump goes on from there.
  bool jumped = false;
  InterruptJump jump{};
  try {
    phase.Run();
  } catch (const InterruptJump& caught) {
    jumped = true;
    jump = caught;
  }
  record->mstep_request = record->crash_iterations > 0 ? 1 : 0;
  HandOnBest(mcp, phase.code, phase.best, x, FJ, holding.trial, record);
  if (jumped) throw jump;
}

CrashStatistics Crash_GetStatistics() { return statistics; }

void Crash_Perturb(MCP* mcp, Information* record, DenseVector* x, FunctionJacobian* FJ) {
  ZeroCounts(record);
  if (!Sarn_OptionBool(SARN_CRASH_PERTURB)) return;
  Option& proximal = Sarn_OptionTable[SARN_PROXIMAL_PERTURBATION];
  if (proximal.double_value != 0.0) return;
  if (MCP_Variables(mcp) < 1) return;

  const int code = Search_MeritCode(Sarn_OptionInt(SARN_CRASH_MERIT_FUNCTION));
  double mu = Sarn_OptionDouble(SARN_CRASH_PROXIMAL_MERIT_FACTOR) * ResidualAt(mcp, code, x, FJ);
  const double minimum = Sarn_OptionDouble(SARN_CRASH_PROXIMAL_MINIMUM);
  const double maximum = Sarn_OptionDouble(SARN_CRASH_PROXIMAL_INITIAL_MAXIMUM);
  if (!(mu >= minimum)) mu = minimum;
  if (mu > maximum) mu = maximum;
  proximal.double_value = mu;
}
