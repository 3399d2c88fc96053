// CrashInterior: Mehrotra's predictor-corrector path following on the
// crash's box LCP, and the Newton points of the memberships it finds.
#include "solver/CrashInterior.hpp"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "core/DenseVector.hpp"
#include "core/FunctionJacobian.hpp"
#include "core/IDenseVector.hpp"
#include "core/Interrupt.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "core/SparseMatrix.hpp"
#include "core/TimeLimit.hpp"
#include "problems/MCP.hpp"
#include "problems/Residual.hpp"
#include "solver/CrashRefine.hpp"
#include "solver/CrashSparse.hpp"

namespace {

// Centrality correctors per iteration at most; the trial step they aim at
// lies kAimFurther beyond the step of the direction; products are aimed
// into [kCentreLow, kCentreHigh] times their mean; a correction is kept
// when the step grows by kCorrectorGain of what was aimed for.
constexpr int kCorrectors = 2;
constexpr double kAimFurther = 0.2;
constexpr double kCentreLow = 0.1;
constexpr double kCentreHigh = 10.0;
constexpr double kCorrectorGain = 0.1;
// Path-following iterations at most.
constexpr std::int32_t kIterationLimit = 60;
// The share of the largest step that keeps the point interior.
constexpr double kBoundary = 0.995;
// A step below this share of the full one is a stall; so are kShortSteps
// steps in a row below kShortStep.
constexpr double kStalledStep = 1e-8;
constexpr double kShortStep = 0.05;
constexpr int kShortSteps = 6;
// The distance from the bounds and the multipliers of the start point, at
// least (Mehrotra's shift from the start's own products where larger).
constexpr double kStartShift = 1.0;
// Newton points are tried once mu is below this share of its start...
constexpr double kTryShare = 1e-4;
// ... and at most n / kTryChanges memberships changed in the latest
// iteration; the next try needs mu tenfold smaller and other memberships.
constexpr std::int32_t kTryChanges = 100;
constexpr double kTryFall = 0.1;
constexpr int kTryLimit = 8;
// mu below this share of its start while the natural residual has not
// fallen below its least for kPathStalls iterations: the path is followed
// to its end. (Near the end the residual may rise for a few iterations
// before the memberships settle.)
constexpr double kPathEnd = 1e-13;
constexpr int kPathStalls = 4;
// Restarts after a stall, each from a start kRestartGrowth times further
// from the bounds at least.
constexpr int kRestarts = 1;
constexpr double kRestartGrowth = 100.0;
// The regularization of the variables without finite bounds where J + D is
// singular: from kFirstRegularization times the largest |J_ij| up, a
// hundredfold at a time, at most kRegularizationGrowths times.
constexpr double kFirstRegularization = 1e-10;
constexpr int kRegularizationGrowths = 4;
// Where J + D cannot be factored within the flop limit (threshold pivoting
// of the zero diagonal of the variables without finite bounds fills the
// factors of saddle points, [H -A'; A 0]: the Maros-Meszaros CONT-201, 130
// times the flops), those variables factor with this share of the largest
// |J_ij| added to their diagonal, which lets the factors keep the diagonal
// pivots (CrashSparse_FactorDiagonal), and each solve is refined against
// J + D without it.
constexpr double kPivotRegularization = 1e-10;
// A refined solve: its backward error (normwise) at most this, after at
// most kRefineSteps further solves.
constexpr double kRefinedAccuracy = 1e-13;
constexpr int kRefineSteps = 3;
// F - v_l + v_u is linear along a direction, which the exact Newton
// direction brings to 0 at the full step: a step of length a leaves 1 - a
// of it. kSwampSteps steps in a row of at least kSwampStep on the
// regularized factors that each leave more than 1 - a / 2 of it, while it
// is above kSwampFloor times the tolerance, show the regularization
// swamping the block (the Maros-Meszaros CVXQP1_L, whose constraint
// matrix has a condition of 7e3 against a Hessian of up to 1e5: the
// multipliers' Schur complement has eigenvalues of 1e-10 to 1e-12 against
// a regularization of 1e-5, and the infeasibility of the constraint rows
// stalled at 7e-2 while the multipliers drifted). Near the tolerance
// rounding alone may leave it so for a step (CONT-300: 1.28e-6 to 1.23e-6
// at a full step, then falling). The phase then starts again with J + D
// factored by threshold pivoting, its flops up to kThresholdFlopShare
// times the flop limit (CVXQP1_L: estimated 4.8e10, about 0.6 s a
// factorization).
// The Maros-Meszaros CVXQP3_L stays on the regularized factors, its
// threshold factorization estimated beyond that share; lifting the limit
// does not solve it (about 3 s a factorization). At its solution 7 500
// equality multipliers face about 5 300 free variables: the block of the
// memberships is singular, and the multipliers' Schur complement in J + D
// has a condition growing as 1 / mu. On the exact factors, with each
// solve refined against J + D too, the solves left residuals up to 3e-4
// at mu 5e-7 and the infeasibility rose to 3 at mu 8e-9 (1.5e4 a step
// later) while the natural residual had fallen only to 2e-3; Newton
// points of the memberships from regularized factors of their singular
// block, refined or not, had residuals of 13 to 80; and the first try
// came after 37 s.
constexpr double kSwampStep = 0.5;
constexpr int kSwampSteps = 2;
constexpr double kSwampFloor = 100.0;
constexpr double kThresholdFlopShare = 10.0;
// A Newton point from the factors of J + D: at most this many further
// solves.
constexpr int kInteriorFactorSteps = 8;
// Tries of the block's own factors put off while memberships still change
// (TryOnInteriorFactors), at most.
constexpr int kTrySkips = 3;
// The phase gives up on a block whose LU factorization the analysis
// estimates above this many flops, with the pivots' regularization as well
// (kPivotRegularization): tens of such factorizations would cost more than
// the pivoting method, and one alone may overrun the time limit (the
// Maros-Meszaros CVXQP1_L: threshold pivoting estimated at 1e11, a single
// factorization of 15 s). Above it threshold pivoting takes seconds a
// factorization (CONT-101: 1.4e10 estimated, the whole solve 14 s; with
// the diagonal pivots, 1.6e8 flops a factorization, 2.3 s).
constexpr double kFlopLimit = 1e10;

enum Kind : std::int32_t { kNoBound, kLowerOnly, kUpperOnly, kBoth, kFixed };

bool HasLower(std::int32_t kind) { return kind == kLowerOnly || kind == kBoth; }
bool HasUpper(std::int32_t kind) { return kind == kUpperOnly || kind == kBoth; }

// The phase's vectors, each of n entries, released on every way out.
class Vectors {
 public:
  enum Name {
    kZ,         // the point
    kSl,        // z - l, kept apart from z (no cancellation against a large bound)
    kSu,        // u - z
    kVl,        // multipliers of the lower bounds
    kVu,        // multipliers of the upper bounds
    kF,         // F(z)
    kConstant,  // c = F - J z
    kDz,        // the direction
    kDvl,
    kDvu,
    kAffineDz,  // the affine direction
    kAffineDvl,
    kAffineDvu,
    kDiagonal,  // D
    kCl,        // complementarity targets of the lower bounds
    kCu,        // and of the upper ones
    kRhs,       // the right-hand side of a solve
    kTarget,    // a Newton point
    kFactored,  // the diagonal factored: D and the pivots' regularization
    kResidual,  // of a solve, for its refinement
    kCorrection,
    kCount
  };
  Vectors() = default;
  Vectors(const Vectors&) = delete;
  Vectors& operator=(const Vectors&) = delete;
  ~Vectors() {
    for (DenseVector* v : v_) DenseVector_Destroy(v);
    IDenseVector_Destroy(kind_);
    IDenseVector_Destroy(block_);
    IDenseVector_Destroy(previous_);
  }
  void Create(std::int32_t n) {
    for (DenseVector*& v : v_) {
      v = DenseVector_Create(n);
      DenseVector_SetLength(v, n);
    }
    for (IDenseVector** v : {&kind_, &block_, &previous_}) {
      *v = IDenseVector_Create(n);
      IDenseVector_SetLength(*v, n);
    }
  }
  DenseVector* operator[](Name name) const { return v_[name]; }
  double* At(Name name) const { return DenseVector_Array(v_[name]); }
  std::int32_t* Kinds() const { return IDenseVector_Array(kind_); }
  IDenseVector* Block() const { return block_; }
  // The kinds, the distances from the bounds and their multipliers.
  struct PairArrays {
    std::int32_t* kind;
    double* sl;
    double* su;
    double* vl;
    double* vu;
  };
  PairArrays Pairs() const { return {Kinds(), At(kSl), At(kSu), At(kVl), At(kVu)}; }
  std::int32_t* Previous() const { return IDenseVector_Array(previous_); }

 private:
  DenseVector* v_[kCount] = {};
  IDenseVector* kind_ = nullptr;      // Kind per variable
  IDenseVector* block_ = nullptr;     // the block of J + D: every variable free but fixed ones
  IDenseVector* previous_ = nullptr;  // the memberships of the previous iteration
};

// y := J x + c over rows and columns 1..n (c may be nullptr: 0).
void Product(const SparseMatrix* J, std::int32_t n, const double* x, const double* c, double* y) {
  for (std::int32_t i = 0; i < n; ++i) y[i] = c != nullptr ? c[i] : 0.0;
  SparseMatrix_AddLeadingProduct(J, n, x, 1.0, y, [](std::int32_t) { return true; });
}

double LargestEntry(const SparseMatrix* J, std::int32_t n) {
  const SparseMatrix_ColumnView jac = SparseMatrix_Columns(J);
  const std::int32_t columns = SparseMatrix_Cols(J) < n ? SparseMatrix_Cols(J) : n;
  double largest = 0.0;
  for (std::int32_t j = 0; j < columns; ++j) {
    for (std::int32_t p = jac.start[j]; p < jac.start[j] + jac.length[j]; ++p) {
      largest = std::fmax(largest, std::fabs(jac.value[p - 1]));
    }
  }
  return largest;
}

class Interior {
 public:
  Interior(MCP* mcp, CrashSparse* sparse, const FunctionJacobian* FJ, double tolerance,
           double flop_limit, int mode)
      : mcp_(mcp),
        sparse_(sparse),
        J_(FunctionJacobian_Jacobian(FJ)),
        n_(MCP_Variables(mcp)),
        l_(DenseVector_Array(MCP_Lower(mcp))),
        u_(DenseVector_Array(MCP_Upper(mcp))),
        tolerance_(tolerance),
        flop_limit_(flop_limit),
        mode_(mode) {
    v_.Create(n_);
  }

  CrashInteriorResult Run(const DenseVector* start, const DenseVector* x,
                          const FunctionJacobian* FJ, DenseVector* point, IDenseVector* status) {
    result_ = CrashInteriorResult{CrashInteriorResult::kFailed, 0, 0, 0, 0};
    if (!Start(start, x, FJ)) return result_;
    Log("\nInterior Log\n iter  chng         mu     infeas     step   residual\n");
    Log("%5d %5d %.4e %.4e\n", 0, 0, mu_, infeasibility_);
    Ending ending = Follow(status, point);
    if (ending == kSwamped) {
      // The same start, on factors that keep the constraints' rows.
      if (Interrupt_Check() || TimeLimit_Reached()) return result_;
      ResetPath();
      StartFrom(DenseVector_Array(start));
      Log("%5d %5d %.4e %.4e\n", result_.iterations, 0, mu_, infeasibility_);
      ending = Follow(status, point);
    }
    for (int restart = 0; ending == kStalled && restart < kRestarts; ++restart) {
      if (Interrupt_Check() || TimeLimit_Reached()) return result_;
      Restart(start);
      ++result_.restarts;
      Log("  restart, distances and multipliers from %.4e\n", shift_);
      Log("%5d %5d %.4e %.4e\n", result_.iterations, 0, mu_, infeasibility_);
      ending = Follow(status, point);
    }
    if (ending == kSolvedHere) {
      result_.outcome = CrashInteriorResult::kSolved;
      return result_;
    }
    if (ending != kPathDone || !(mu_ <= kTryShare * mu0_)) return result_;
    // The memberships of the latest point, for the caller's Newton steps.
    Memberships(status);
    DenseVector_CloneFull(point, v_[Vectors::kZ]);
    result_.outcome = CrashInteriorResult::kSettled;
    return result_;
  }

 private:
  template <class... Args>
  void Log(const char* format, Args... args) const {
    if (mode_ != 0) Output_Printf(mode_, format, args...);
  }

  // How a run along the path ended.
  enum Ending {
    kSolvedHere,  // point solves the problem
    kStalled,     // the steps stalled: the start may lie too close to the bounds
    kPathDone,    // the path's end or the iteration limit
    kStopped,     // an interrupt, the time limit or a block that could not be factored
    kSwamped,     // the regularized factors missed the infeasibility: threshold pivoting now
  };

  // Path-following iterations from the current point until one of the
  // endings; point receives a point that solves the problem.
  Ending Follow(IDenseVector* status, DenseVector* point) {
    double last_seconds = 0.0;  // what the latest iteration took
    while (result_.iterations < kIterationLimit) {
      if (Interrupt_Check() || TimeLimit_ReachedWithin(last_seconds)) return kStopped;
      const TimeLimit_Lap lap(&last_seconds);
      const double infeasibility = infeasibility_;
      const double step = Iterate();
      if (step == 0.0) return kStopped;
      const std::int32_t k = ++result_.iterations;
      if (Swamped(infeasibility, step)) return kSwamped;
      if (!(step >= kStalledStep)) return kStalled;
      short_steps_ = step < kShortStep ? short_steps_ + 1 : 0;
      if (short_steps_ >= kShortSteps) return kStalled;
      const std::int32_t changes = Memberships(status);
      const double residual = NaturalResidual(v_[Vectors::kZ]);
      Log("%5d %5d %.4e %.4e % .1e %.4e\n", k, changes, mu_, infeasibility_, step, residual);
      if (residual < tolerance_) {
        DenseVector_CloneFull(point, v_[Vectors::kZ]);
        return kSolvedHere;
      }
      if (TryNow(changes)) {
        // While memberships still change, the factors of J + D first.
        const Tried tried = changes > 0 ? TryOnInteriorFactors(status, point) : kTriedUndecided;
        if (tried == kTriedSolved) return kSolvedHere;
        if (tried == kTriedUndecided && TryNewtonPoint(status, point)) return kSolvedHere;
      }
      since_least_ = residual < least_residual_ ? 0 : since_least_ + 1;
      least_residual_ = std::fmin(least_residual_, residual);
      if (mu_ <= kPathEnd * mu0_ && since_least_ >= kPathStalls) return kPathDone;
    }
    return kPathDone;
  }

  // Whether the latest steps (the latest of length step from a point of
  // this infeasibility) on the regularized factors left far more
  // infeasibility than their share, and J + D at the current point takes
  // threshold pivoting within its limit: it does from then on. Where that
  // is refused the path goes on, on the regularized factors of the current
  // point, which the next iteration takes.
  bool Swamped(double infeasibility, double step) {
    if (pivot_regularization_ == 0.0 || threshold_ || threshold_refused_) return false;
    const bool missed = step >= kSwampStep && infeasibility_ > kSwampFloor * tolerance_ &&
                        infeasibility_ > (1.0 - 0.5 * step) * infeasibility;
    swamped_steps_ = missed ? swamped_steps_ + 1 : 0;
    if (swamped_steps_ < kSwampSteps) return false;
    Log("  infeasibility %.4e left by a step of %.2f: threshold pivoting\n", infeasibility_, step);
    threshold_ = true;
    factors_current_ = Factor();
    if (!threshold_) return false;
    Log("  the phase starts again with it\n");
    return true;
  }

  // A new start from the crash's start, its distances and multipliers at
  // least the largest the stalled point reached (the multipliers, and the
  // distances of the variables with one finite bound: a box keeps its own)
  // and kRestartGrowth times the previous start's least. The path from a
  // start that is small against the solution runs into the bounds far from
  // it (the Maros-Meszaros LISWET problems, multipliers of 1e4 to 1e5 at
  // the solution against 1 at the start: the steps fall below a tenth at a
  // point whose largest multiplier is 700, and the path from 700 reaches
  // the solution).
  void Restart(const DenseVector* start) {
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    double largest = 0.0;
    for (std::int32_t i = 0; i < n_; ++i) {
      const double distance = kind[i] == kBoth ? 0.0 : std::fmax(sl[i], su[i]);
      largest = std::fmax(largest, std::fmax(distance, std::fmax(vl[i], vu[i])));
    }
    shift_ = std::isfinite(largest) ? std::fmax(kRestartGrowth * shift_, largest)
                                    : kRestartGrowth * shift_;
    ResetPath();
    StartFrom(DenseVector_Array(start));
  }

  // What a run along the path keeps of its own, as at the phase's start.
  void ResetPath() {
    short_steps_ = 0;
    since_least_ = 0;
    least_residual_ = std::numeric_limits<double>::infinity();
    tried_mu_ = std::numeric_limits<double>::infinity();
    first_memberships_ = true;
    factors_current_ = false;
  }

  // Kinds of variable and the start point; false when no variable has a
  // finite bound (a system of equations, which the projected Newton steps
  // solve at once).
  bool Start(const DenseVector* start, const DenseVector* x, const FunctionJacobian* FJ) {
    if (!Classify()) return false;
    scale_ = LargestEntry(J_, n_);
    const double* xs = DenseVector_Array(x);
    const double* fx = DenseVector_Array(FunctionJacobian_Function(FJ));
    // c = F(x) - J x, and F at the start (in the vector of F: the rough
    // start reads it before it moves the point).
    double* c = v_.At(Vectors::kConstant);
    Product(J_, n_, xs, nullptr, c);
    for (std::int32_t i = 0; i < n_; ++i) c[i] = fx[i] - c[i];
    StartFrom(DenseVector_Array(start));
    return true;
  }

  // The start point from ss, its distances and multipliers at least shift_.
  void StartFrom(const double* ss) {
    Product(J_, n_, ss, v_.At(Vectors::kConstant), v_.At(Vectors::kF));
    RoughStart(ss, v_.At(Vectors::kF));
    NewtonStart();
    mu0_ = mu_;
    infeasibility0_ = std::fmax(infeasibility_, std::numeric_limits<double>::min());
  }

  // The kind of every variable and the block of J + D; false without a
  // finite bound.
  bool Classify() {
    const double infinity = Options_CommonDouble(COMMON_INFINITY);
    std::int32_t* kind = v_.Kinds();
    std::int32_t* block = IDenseVector_Array(v_.Block());
    pairs_ = 0;
    for (std::int32_t i = 0; i < n_; ++i) {
      const bool lower = l_[i] > -infinity, upper = u_[i] < infinity;
      kind[i] = lower ? (upper ? (u_[i] > l_[i] ? kBoth : kFixed) : kLowerOnly)
                      : (upper ? kUpperOnly : kNoBound);
      block[i] = kind[i] == kFixed ? BASIS_LOWER : BASIS_BASIC;
      pairs_ += (HasLower(kind[i]) ? 1 : 0) + (HasUpper(kind[i]) ? 1 : 0);
      unbounded_ = unbounded_ || kind[i] == kNoBound;
    }
    return pairs_ > 0;
  }

  // A first start: x with its distances from the bounds and the multipliers
  // F gives there (the positive part on each side), shifted by Mehrotra's
  // rule, at least shift_ each.
  void RoughStart(const double* xs, const double* fx) {
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    for (std::int32_t i = 0; i < n_; ++i) {
      sl[i] = HasLower(kind[i]) ? xs[i] - l_[i] : 0.0;
      su[i] = HasUpper(kind[i]) ? u_[i] - xs[i] : 0.0;
      vl[i] = HasLower(kind[i]) ? std::fmax(fx[i], 0.0) : 0.0;
      vu[i] = HasUpper(kind[i]) ? std::fmax(-fx[i], 0.0) : 0.0;
    }
    Shift shift = MehrotraShift();
    shift.primal = std::fmax(shift.primal, shift_);
    shift.dual = std::fmax(shift.dual, shift_);
    Place(xs, shift);
  }

  // Mehrotra's start from the rough one: the point of the full affine step
  // there (which takes the scale of the solution, where the rough start
  // knows only that of x), shifted inside. Kept as it is when the step
  // cannot be had.
  void NewtonStart() {
    if (!AffineDirection(Vectors::kDz, Vectors::kDvl, Vectors::kDvu)) return;
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    const double* dz = v_.At(Vectors::kDz);
    const double* dvl = v_.At(Vectors::kDvl);
    const double* dvu = v_.At(Vectors::kDvu);
    double* z = v_.At(Vectors::kAffineDz);  // the full step's point
    for (std::int32_t i = 0; i < n_; ++i) {
      z[i] = v_.At(Vectors::kZ)[i] + dz[i];
      if (HasLower(kind[i])) {
        sl[i] += dz[i];
        vl[i] += dvl[i];
      }
      if (HasUpper(kind[i])) {
        su[i] -= dz[i];
        vu[i] += dvu[i];
      }
    }
    Shift shift = MehrotraShift();
    if (!(shift.primal > 0.0 && shift.dual > 0.0 && std::isfinite(shift.primal) &&
          std::isfinite(shift.dual))) {
      return;
    }
    Place(z, shift);
  }

  struct Shift {
    double primal;
    double dual;
  };

  // Mehrotra's shift of the distances sl, su and multipliers vl, vu as they
  // stand: 1.5 times their most negative entry, then half the products of
  // the shifted pairs over the sum of the multipliers (for the distances)
  // and of the distances (for the multipliers), so that the products of the
  // start are of one size.
  Shift MehrotraShift() const {
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    double low_s = 0.0, low_v = 0.0;
    const auto each_pair = [&](auto&& visit) {
      for (std::int32_t i = 0; i < n_; ++i) {
        if (HasLower(kind[i])) visit(sl[i], vl[i]);
        if (HasUpper(kind[i])) visit(su[i], vu[i]);
      }
    };
    each_pair([&](double s, double v) {
      low_s = std::fmin(low_s, s);
      low_v = std::fmin(low_v, v);
    });
    Shift shift{-1.5 * low_s, -1.5 * low_v};
    double products = 0.0, distances = 0.0, multipliers = 0.0;
    each_pair([&](double s, double v) {
      products += (s + shift.primal) * (v + shift.dual);
      distances += s + shift.primal;
      multipliers += v + shift.dual;
    });
    if (multipliers > 0.0) shift.primal += 0.5 * products / multipliers;
    if (distances > 0.0) shift.dual += 0.5 * products / distances;
    return shift;
  }

  // z := from (a point outside the bounds, perhaps) moved inside them by the
  // shift (a variable with two bounds by the shift, at most half the way
  // between them), the multipliers vl, vu shifted as well; then the
  // distances, F, mu and the infeasibility there.
  void Place(const double* from, Shift shift) {
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    double* z = v_.At(Vectors::kZ);
    for (std::int32_t i = 0; i < n_; ++i) {
      double zi = from[i];
      if (kind[i] == kFixed) {
        zi = l_[i];
      } else if (kind[i] == kBoth) {
        const double margin = std::fmin(shift.primal, 0.5 * (u_[i] - l_[i]));
        zi = std::fmin(std::fmax(zi, l_[i] + margin), u_[i] - margin);
      } else if (kind[i] == kLowerOnly) {
        zi = l_[i] + std::fmax(sl[i], 0.0) + shift.primal;
      } else if (kind[i] == kUpperOnly) {
        zi = u_[i] - std::fmax(su[i], 0.0) - shift.primal;
      }
      z[i] = zi;
      sl[i] = HasLower(kind[i]) ? zi - l_[i] : 0.0;
      su[i] = HasUpper(kind[i]) ? u_[i] - zi : 0.0;
      vl[i] = HasLower(kind[i]) ? std::fmax(vl[i], 0.0) + shift.dual : 0.0;
      vu[i] = HasUpper(kind[i]) ? std::fmax(vu[i], 0.0) + shift.dual : 0.0;
    }
    Evaluate();
    Measure();
  }

  // F := J z + c.
  void Evaluate() {
    Product(J_, n_, v_.At(Vectors::kZ), v_.At(Vectors::kConstant), v_.At(Vectors::kF));
  }

  // mu and the infeasibility (largest |F - v_l + v_u| over the variables
  // that are not fixed).
  void Measure() {
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    const double* f = v_.At(Vectors::kF);
    double products = 0.0, largest = 0.0;
    for (std::int32_t i = 0; i < n_; ++i) {
      if (kind[i] == kFixed) continue;
      products += sl[i] * vl[i] + su[i] * vu[i];
      largest = std::fmax(largest, std::fabs(f[i] - vl[i] + vu[i]));
    }
    mu_ = products / pairs_;
    infeasibility_ = largest;
  }

  // The largest step along (dz, dvl, dvu) that keeps the distances and
  // multipliers non-negative (infinity where none blocks).
  double LargestStep(const double* dz, const double* dvl, const double* dvu) const {
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    double step = std::numeric_limits<double>::infinity();
    for (std::int32_t i = 0; i < n_; ++i) {
      if (HasLower(kind[i])) {
        if (dz[i] < 0.0) step = std::fmin(step, -sl[i] / dz[i]);
        if (dvl[i] < 0.0) step = std::fmin(step, -vl[i] / dvl[i]);
      }
      if (HasUpper(kind[i])) {
        if (dz[i] > 0.0) step = std::fmin(step, su[i] / dz[i]);
        if (dvu[i] < 0.0) step = std::fmin(step, -vu[i] / dvu[i]);
      }
    }
    return step;
  }

  // Factors J + D (D with the regularization of the unbounded variables,
  // and the pivots' on them once the block without it failed); false when
  // that stays singular, SuiteSparse fails or the time limit is reached
  // (polled before each factorization).
  bool Factor() {
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    double* d = v_.At(Vectors::kDiagonal);
    double* factored_d = v_.At(Vectors::kFactored);
    for (int growth = 0; growth <= kRegularizationGrowths; ++growth) {
      if (TimeLimit_Reached()) return false;
      for (std::int32_t i = 0; i < n_; ++i) {
        d[i] = 0.0;
        if (HasLower(kind[i])) d[i] += vl[i] / sl[i];
        if (HasUpper(kind[i])) d[i] += vu[i] / su[i];
        if (kind[i] == kNoBound) d[i] = regularization_;
        factored_d[i] = d[i] + (kind[i] == kNoBound && !threshold_ ? pivot_regularization_ : 0.0);
      }
      ++result_.factorizations;
      const int factored = FactorBlock(factored_d);
      if (factored == CRASH_SPARSE_FACTORED) return true;
      if (factored == CRASH_SPARSE_FAILED && threshold_) {
        // Beyond the flop limit: the regularized factors after all.
        threshold_ = false;
        threshold_refused_ = true;
        Log("  threshold pivoting refused\n");
        --growth;
        continue;
      }
      if (factored == CRASH_SPARSE_FAILED) {
        if (pivot_regularization_ > 0.0 || !unbounded_) return false;
        pivot_regularization_ = kPivotRegularization * std::fmax(scale_, 1.0);
        Log("  rows without bounds regularized by %.1e: diagonal pivots\n", pivot_regularization_);
        continue;
      }
      regularization_ = regularization_ > 0.0 ? 100.0 * regularization_
                                              : kFirstRegularization * std::fmax(scale_, 1.0);
    }
    return false;
  }

  // The factorization of J + D with the diagonal d: threshold pivoting
  // under the unsymmetric strategy once the regularized factors were found
  // swamped (within kThresholdFlopShare times the flop limit), else the
  // symmetric strategy. A CrashSparseStatus.
  int FactorBlock(const double* d) {
    if (threshold_) {
      return CrashSparse_FactorThreshold(sparse_, J_, v_.Block(), d,
                                         kThresholdFlopShare * flop_limit_);
    }
    return CrashSparse_FactorDiagonal(sparse_, J_, v_.Block(), d, flop_limit_);
  }

  // x := (J + D)^-1 rhs (the vector kRhs) on the block (0 on fixed
  // variables) with the latest factors; where those carry the pivots'
  // regularization, refined against J + D itself (a solve that stays short
  // of kRefinedAccuracy is kept as it is: the regularized block's
  // solution). False when SuiteSparse failed.
  bool Solve(DenseVector* x) {
    if (!CrashSparse_Solve(sparse_, x, v_[Vectors::kRhs])) return false;
    const std::int32_t* kind = v_.Kinds();
    const auto in_block = [kind](std::int32_t i) { return kind[i] != kFixed; };
    return pivot_regularization_ == 0.0 || threshold_ ||
           Refine(x, v_.At(Vectors::kDiagonal), in_block);
  }

  // Refines x, the latest factors' solve of the right-hand side kRhs,
  // against J + D (d: D, nullptr for none) itself on the rows and columns
  // that in_block admits (x is set to 0 on the others), by steps further
  // solves at most; a refinement that stays short of kRefinedAccuracy is
  // kept as it is (*stalled, where given: whether it stopped short on a
  // step that did not halve the error). False when SuiteSparse failed.
  template <class InBlock>
  bool Refine(DenseVector* x, const double* d, InBlock&& in_block, int steps = kRefineSteps,
              bool* stalled = nullptr) {
    double* xs = DenseVector_Array(x);
    for (std::int32_t i = 0; i < n_; ++i) {
      if (!in_block(i)) xs[i] = 0.0;
    }
    const double* rhs = v_.At(Vectors::kRhs);
    double* residual = v_.At(Vectors::kResidual);
    const double* correction = v_.At(Vectors::kCorrection);
    bool solved = true;
    int corrections = 0;
    const bool reached = Crash_Refine(
        kRefinedAccuracy, steps,
        [&] {
          // residual := rhs - (J + D) x on the block; the error against
          // the sizes of J x, D x and rhs.
          Product(J_, n_, xs, nullptr, residual);
          double error = 0.0, size = 0.0;
          for (std::int32_t i = 0; i < n_; ++i) {
            const double dx = d != nullptr ? d[i] * xs[i] : 0.0;
            residual[i] = in_block(i) ? rhs[i] - residual[i] - dx : 0.0;
            error = std::fmax(error, std::fabs(residual[i]));
            size = std::fmax(size, std::fmax(scale_ * std::fabs(xs[i]),
                                             std::fmax(std::fabs(dx), std::fabs(rhs[i]))));
          }
          return size > 0.0 ? error / size : error;
        },
        [&] {
          if (!CrashSparse_Solve(sparse_, v_[Vectors::kCorrection], v_[Vectors::kResidual])) {
            return solved = false;
          }
          for (std::int32_t i = 0; i < n_; ++i) {
            if (in_block(i)) xs[i] += correction[i];
          }
          ++corrections;
          return true;
        });
    if (stalled != nullptr) *stalled = !reached && corrections < steps;
    return solved;
  }

  // dz := (J + D)^-1 rhs (0 on fixed variables) and the multipliers' steps
  // for the complementarity targets cl (lower) and cu (upper) per variable:
  // dvl = (cl - vl dz) / sl, dvu = (cu + vu dz) / su.
  bool Direction(const double* cl, const double* cu, Vectors::Name dz_name, Vectors::Name dvl_name,
                 Vectors::Name dvu_name, bool infeasible = true) {
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    const double* f = v_.At(Vectors::kF);
    double* rhs = v_.At(Vectors::kRhs);
    for (std::int32_t i = 0; i < n_; ++i) {
      rhs[i] = 0.0;
      if (kind[i] == kFixed) continue;
      rhs[i] = infeasible ? -(f[i] - vl[i] + vu[i]) : 0.0;
      if (HasLower(kind[i])) rhs[i] += cl[i] / sl[i];
      if (HasUpper(kind[i])) rhs[i] -= cu[i] / su[i];
    }
    if (!Solve(v_[dz_name])) return false;
    double* dz = v_.At(dz_name);
    double* dvl = v_.At(dvl_name);
    double* dvu = v_.At(dvu_name);
    for (std::int32_t i = 0; i < n_; ++i) {
      if (kind[i] == kFixed) dz[i] = 0.0;
      dvl[i] = HasLower(kind[i]) ? (cl[i] - vl[i] * dz[i]) / sl[i] : 0.0;
      dvu[i] = HasUpper(kind[i]) ? (cu[i] + vu[i] * dz[i]) / su[i] : 0.0;
    }
    return std::isfinite(DenseVector_TwoNorm(v_[dz_name]));
  }

  // The affine direction at the current point (complementarity targets
  // -s v) into the vectors named, after a factorization of the block there;
  // false when the block could not be factored or solved.
  bool AffineDirection(Vectors::Name dz_name, Vectors::Name dvl_name, Vectors::Name dvu_name) {
    const bool current = factors_current_;
    factors_current_ = false;
    if (!current && !Factor()) return false;
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    double* cl = v_.At(Vectors::kCl);
    double* cu = v_.At(Vectors::kCu);
    for (std::int32_t i = 0; i < n_; ++i) {
      cl[i] = -sl[i] * vl[i];
      cu[i] = -su[i] * vu[i];
    }
    return Direction(cl, cu, dz_name, dvl_name, dvu_name);
  }

  // One predictor-corrector iteration; returns the step taken (0 when the
  // block could not be factored or solved).
  double Iterate() {
    if (!AffineDirection(Vectors::kAffineDz, Vectors::kAffineDvl, Vectors::kAffineDvu)) {
      return 0.0;
    }
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    double* cl = v_.At(Vectors::kCl);
    double* cu = v_.At(Vectors::kCu);
    const double* adz = v_.At(Vectors::kAffineDz);
    const double* advl = v_.At(Vectors::kAffineDvl);
    const double* advu = v_.At(Vectors::kAffineDvu);
    const double affine = std::fmin(1.0, LargestStep(adz, advl, advu));
    double products = 0.0;
    for (std::int32_t i = 0; i < n_; ++i) {
      if (HasLower(kind[i])) products += (sl[i] + affine * adz[i]) * (vl[i] + affine * advl[i]);
      if (HasUpper(kind[i])) products += (su[i] - affine * adz[i]) * (vu[i] + affine * advu[i]);
    }
    const double ratio = std::fmin(1.0, std::fmax(0.0, products / pairs_) / mu_);
    const double target = ratio * ratio * ratio * mu_;
    // The centred and corrected direction.
    for (std::int32_t i = 0; i < n_; ++i) {
      cl[i] = HasLower(kind[i]) ? target - sl[i] * vl[i] - adz[i] * advl[i] : 0.0;
      cu[i] = HasUpper(kind[i]) ? target - su[i] * vu[i] + adz[i] * advu[i] : 0.0;
    }
    if (!Direction(cl, cu, Vectors::kDz, Vectors::kDvl, Vectors::kDvu)) return 0.0;
    double step = std::fmin(1.0, kBoundary * LargestStep(v_.At(Vectors::kDz), v_.At(Vectors::kDvl),
                                                         v_.At(Vectors::kDvu)));
    for (int k = 0; k < kCorrectors && step < 1.0; ++k) {
      if (!Correct(&step)) break;
    }
    const double* dz = v_.At(Vectors::kDz);
    const double* dvl = v_.At(Vectors::kDvl);
    const double* dvu = v_.At(Vectors::kDvu);
    double* z = v_.At(Vectors::kZ);
    for (std::int32_t i = 0; i < n_; ++i) {
      z[i] += step * dz[i];
      if (HasLower(kind[i])) {
        sl[i] += step * dz[i];
        vl[i] += step * dvl[i];
      }
      if (HasUpper(kind[i])) {
        su[i] -= step * dz[i];
        vu[i] += step * dvu[i];
      }
    }
    Evaluate();
    Measure();
    return step;
  }

  // Gondzio's centrality corrector of the direction (dz, dvl, dvu) whose
  // step is *step: at a longer trial step the products that fall outside
  // [kCentreLow, kCentreHigh] times their mean there are aimed back inside
  // by one more solve with the same factors (no infeasibility in its
  // right-hand side); the corrected direction is kept when its step grows
  // by a tenth of what was aimed for, and *step becomes its step.
  bool Correct(double* step) {
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    double* dz = v_.At(Vectors::kDz);
    double* dvl = v_.At(Vectors::kDvl);
    double* dvu = v_.At(Vectors::kDvu);
    const double aim = std::fmin(1.0, *step + kAimFurther);
    double* cl = v_.At(Vectors::kCl);
    double* cu = v_.At(Vectors::kCu);
    double sum = 0.0;
    for (std::int32_t i = 0; i < n_; ++i) {
      cl[i] = HasLower(kind[i]) ? (sl[i] + aim * dz[i]) * (vl[i] + aim * dvl[i]) : 0.0;
      cu[i] = HasUpper(kind[i]) ? (su[i] - aim * dz[i]) * (vu[i] + aim * dvu[i]) : 0.0;
      sum += cl[i] + cu[i];
    }
    const double mean = sum / pairs_;
    const auto towards = [mean](double product) {
      if (product < kCentreLow * mean) return kCentreLow * mean - product;
      if (product > kCentreHigh * mean)
        return std::fmax(kCentreHigh * mean - product, -kCentreHigh * mean);
      return 0.0;
    };
    for (std::int32_t i = 0; i < n_; ++i) {
      cl[i] = HasLower(kind[i]) ? towards(cl[i]) : 0.0;
      cu[i] = HasUpper(kind[i]) ? towards(cu[i]) : 0.0;
    }
    if (!Direction(cl, cu, Vectors::kAffineDz, Vectors::kAffineDvl, Vectors::kAffineDvu, false)) {
      return false;
    }
    const double* cz = v_.At(Vectors::kAffineDz);
    double* cvl = v_.At(Vectors::kAffineDvl);
    double* cvu = v_.At(Vectors::kAffineDvu);
    // The corrected direction, in the correction's vectors.
    double* tz = v_.At(Vectors::kCl);
    for (std::int32_t i = 0; i < n_; ++i) {
      tz[i] = dz[i] + cz[i];
      cvl[i] += dvl[i];
      cvu[i] += dvu[i];
    }
    const double corrected = std::fmin(1.0, kBoundary * LargestStep(tz, cvl, cvu));
    if (!(corrected >= *step + kCorrectorGain * (aim - *step))) return false;
    for (std::int32_t i = 0; i < n_; ++i) {
      dz[i] = tz[i];
      dvl[i] = cvl[i];
      dvu[i] = cvu[i];
    }
    *step = corrected;
    return true;
  }

  // status := the memberships of the point (held where the multiplier
  // exceeds the distance to its bound); returns how many differ from those
  // of the previous call (all of them at the first).
  std::int32_t Memberships(IDenseVector* status) {
    const auto [kind, sl, su, vl, vu] = v_.Pairs();
    std::int32_t* codes = IDenseVector_Array(status);
    std::int32_t* previous = v_.Previous();
    std::int32_t changes = 0;
    for (std::int32_t i = 0; i < n_; ++i) {
      std::int32_t code = BASIS_BASIC;
      if (kind[i] == kFixed) {
        code = BASIS_LOWER;
      } else if (HasLower(kind[i]) && vl[i] > sl[i] && vl[i] >= vu[i]) {
        code = BASIS_LOWER;
      } else if (HasUpper(kind[i]) && vu[i] > su[i]) {
        code = BASIS_UPPER;
      }
      if (!first_memberships_ && previous[i] != code) ++changes;
      previous[i] = code;
      codes[i] = code;
    }
    if (first_memberships_) changes = n_;
    first_memberships_ = false;
    return changes;
  }

  bool TryNow(std::int32_t changes) const {
    if (result_.tries >= kTryLimit) return false;
    if (!(mu_ <= kTryShare * mu0_)) return false;
    if (changes > n_ / kTryChanges) return false;
    return !(mu_ > kTryFall * tried_mu_);
  }

  // How a try on the interior factors ended.
  enum Tried {
    kTriedSolved,     // point solves the problem
    kTriedFailed,     // no Newton point to be had from these memberships yet
    kTriedUndecided,  // the block of the memberships must be factored to tell
  };

  // The Newton point of the memberships in status, which changed in the
  // latest iteration, from the factors of J + D at the current point,
  // which the next iteration takes on: once mu is small, D on the held
  // variables is far above the entries of J and far below them on the free
  // ones, so those factors, refined against the block of the free
  // variables itself, give the Newton point without a factorization of
  // that block. Failed (no try counted) where that refinement stalls, at
  // most kTrySkips times: the factors then disagree with the block in
  // directions the memberships have not settled, and the block's own
  // factors gave points far off (the Maros-Meszaros CONT-300 and CONT-201:
  // residuals of 1e3 after factorizations of 2.5 s). Undecided where the
  // point does not solve the problem otherwise, and where J + D could not
  // be factored.
  Tried TryOnInteriorFactors(const IDenseVector* status, DenseVector* point) {
    if (!Factor()) return kTriedUndecided;
    factors_current_ = true;
    const std::int32_t* codes = IDenseVector_Array(status);
    const auto free = [codes](std::int32_t i) { return codes[i] == BASIS_BASIC; };
    NewtonRightHandSide(codes);
    bool stalled = false;
    if (!CrashSparse_Solve(sparse_, point, v_[Vectors::kRhs]) ||
        !Refine(point, nullptr, free, kInteriorFactorSteps, &stalled)) {
      return kTriedUndecided;
    }
    const double residual = NewtonPoint(codes, point);
    Log("  Newton point of the memberships (interior factors): residual %.4e\n", residual);
    if (residual < tolerance_) {
      ++result_.tries;
      return kTriedSolved;
    }
    if (stalled && skips_ < kTrySkips) {
      ++skips_;
      return kTriedFailed;
    }
    return kTriedUndecided;
  }

  // The Newton point of the memberships in status: point := it; true when
  // its natural residual is below the tolerance.
  bool TryNewtonPoint(const IDenseVector* status, DenseVector* point) {
    ++result_.tries;
    tried_mu_ = mu_;
    ++result_.factorizations;
    const int factored = FactorNewtonBlock(status);
    if (factored != CRASH_SPARSE_FACTORED) {
      Log("  Newton point of the memberships: singular\n");
      return false;
    }
    const std::int32_t* codes = IDenseVector_Array(status);
    NewtonRightHandSide(codes);
    if (!CrashSparse_Solve(sparse_, point, v_[Vectors::kRhs])) return false;
    const auto free = [codes](std::int32_t i) { return codes[i] == BASIS_BASIC; };
    if (newton_regularized_ && !Refine(point, nullptr, free)) return false;
    const double residual = NewtonPoint(codes, point);
    Log("  Newton point of the memberships: residual %.4e\n", residual);
    return residual < tolerance_;
  }

  // The right-hand side (kRhs) of the step from z to the Newton point of
  // the memberships codes: d_A = bound - z_A (kept in kTarget), J_II d_I =
  // -F_I - J_IA d_A. (The Newton point itself, J_II t_I = -c_I - J_IA t_A,
  // loses the digits of t to the block's condition where the step loses
  // those of d only: on degenerate problems the block is nearly singular.)
  void NewtonRightHandSide(const std::int32_t* codes) {
    const double* z = v_.At(Vectors::kZ);
    double* d = v_.At(Vectors::kTarget);
    for (std::int32_t i = 0; i < n_; ++i) {
      d[i] = codes[i] == BASIS_BASIC ? 0.0 : (codes[i] == BASIS_LOWER ? l_[i] : u_[i]) - z[i];
    }
    double* rhs = v_.At(Vectors::kRhs);
    Product(J_, n_, d, v_.At(Vectors::kF), rhs);
    for (std::int32_t i = 0; i < n_; ++i) rhs[i] = codes[i] == BASIS_BASIC ? -rhs[i] : 0.0;
  }

  // point := z plus the step (its free entries in point, d on the held
  // ones); returns its natural residual.
  double NewtonPoint(const std::int32_t* codes, DenseVector* point) {
    const double* z = v_.At(Vectors::kZ);
    const double* d = v_.At(Vectors::kTarget);
    double* t = DenseVector_Array(point);
    for (std::int32_t i = 0; i < n_; ++i) t[i] = z[i] + (codes[i] == BASIS_BASIC ? t[i] : d[i]);
    return NaturalResidual(point);
  }

  // Factors the block of the free variables of status for a Newton point:
  // where the phase's own blocks take the pivots' regularization, with it
  // on every free variable (a zero diagonal entry of a bounded variable
  // would refuse the diagonal pivots) and the solve refined against the
  // block itself: a fraction of the cost of threshold pivoting on such
  // blocks (the Maros-Meszaros CONT-300: 2 s against 5 s a try). The exact
  // block where that is refused. A CrashSparseStatus.
  int FactorNewtonBlock(const IDenseVector* status) {
    newton_regularized_ = false;
    factors_current_ = false;
    if (pivot_regularization_ > 0.0 && !threshold_) {
      double* d = v_.At(Vectors::kFactored);
      for (std::int32_t i = 0; i < n_; ++i) d[i] = pivot_regularization_;
      const int factored = CrashSparse_FactorDiagonal(sparse_, J_, status, d, flop_limit_);
      if (factored != CRASH_SPARSE_FAILED) {
        newton_regularized_ = factored == CRASH_SPARSE_FACTORED;
        return factored;
      }
    }
    return CrashSparse_Factor(sparse_, J_, status, 0.0);
  }

  // The natural residual (two-norm) at t.
  double NaturalResidual(const DenseVector* t) {
    DenseVector* f = v_[Vectors::kRhs];
    Product(J_, n_, DenseVector_Array(t), v_.At(Vectors::kConstant), DenseVector_Array(f));
    double residual = 0.0;
    int index = 0;
    MCP_Residual_FFunction(mcp_, RESIDUAL_NATURAL, RESIDUAL_TWO_NORM, MCP_Lower(mcp_),
                           MCP_Upper(mcp_), t, f, &residual, &index);
    return residual;
  }

  MCP* mcp_;
  CrashSparse* sparse_;
  const SparseMatrix* J_;
  const std::int32_t n_;
  const double* l_;
  const double* u_;
  const double tolerance_;
  const double flop_limit_;  // the most flops a factorization may be estimated at
  const int mode_;
  Vectors v_;
  CrashInteriorResult result_{};
  std::int32_t pairs_ = 0;
  double scale_ = 0.0;
  double regularization_ = 0.0;
  double pivot_regularization_ = 0.0;  // the pivots' (0 until the block without it failed)
  bool unbounded_ = false;             // some variable has no finite bound
  // The latest Newton point's block took the pivots' regularization.
  bool newton_regularized_ = false;
  // The factors held are of J + D at the current point.
  bool factors_current_ = false;
  double mu_ = 0.0;
  double mu0_ = 0.0;
  double infeasibility_ = 0.0;
  double infeasibility0_ = 0.0;
  double tried_mu_ = std::numeric_limits<double>::infinity();
  double least_residual_ = std::numeric_limits<double>::infinity();
  int since_least_ = 0;  // iterations since the least natural residual
  int short_steps_ = 0;
  double shift_ = kStartShift;  // the least distance and multiplier of the start
  int skips_ = 0;               // factorizations of Newton points' blocks put off
  bool first_memberships_ = true;
  // J + D takes threshold pivoting (the regularized solves were swamped),
  // or was refused that beyond the flop limit.
  bool threshold_ = false;
  bool threshold_refused_ = false;
  int swamped_steps_ = 0;  // steps in a row that left far more infeasibility than their share
};

}  // namespace

CrashInteriorResult CrashInterior_Run(MCP* mcp, CrashSparse* sparse, const DenseVector* start,
                                      const DenseVector* x, const FunctionJacobian* FJ,
                                      double tolerance, DenseVector* point, IDenseVector* status,
                                      double flop_limit, int log_mode) {
  Interior interior(mcp, sparse, FJ, tolerance,
                    flop_limit > 0.0 ? std::fmin(flop_limit, kFlopLimit) : kFlopLimit, log_mode);
  return interior.Run(start, x, FJ, point, status);
}
