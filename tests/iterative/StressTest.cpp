// Random systems of every class (well and badly conditioned, nonsymmetric,
// singular and inconsistent, indefinite; scaled by 2^-500 to 2^500 and
// 1e-150 to 1e150) against every solver and preconditioner at every scale,
// from a zero and from a random start: whatever the outcome, x is finite,
// the report is the true residual, and a success is a solution of the
// system itself, whatever the preconditioner (of the least-squares problem for the least-squares
// solvers, which with a left side solve the weighted one of L A x = L b);
// the well-conditioned classes are solved without a preconditioner at every
// scale; and a scaling of the matrix by a power of two changes no outcome.
// The sweeps run seeds 0 and 1, for a fast run; SARN_TEST_SEEDS sets others
// (hundreds for a long run; support/TestSettings.hpp).
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "IterativeHarness.hpp"
#include "core/Options.hpp"
#include "iterative/LSQR.hpp"
#include "support/TestSettings.hpp"

namespace ittest {
namespace {

// The seeds of the sweeps: 0 and 1, or SARN_TEST_SEEDS.
SeedRange Seeds() { return TestSettings_Seeds({0, 2}); }

// Q with orthonormal columns, by Gram-Schmidt (twice) on a random matrix.
Dense Orthogonal(int n, std::mt19937& rng) {
  std::normal_distribution<double> g;
  Dense Q(n, n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) Q(i, j) = g(rng);
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < j; ++k) {
        double d = 0.0;
        for (int i = 0; i < n; ++i) d += Q(i, j) * Q(i, k);
        for (int i = 0; i < n; ++i) Q(i, j) -= d * Q(i, k);
      }
    }
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += Q(i, j) * Q(i, j);
    for (int i = 0; i < n; ++i) Q(i, j) /= std::sqrt(s);
  }
  return Q;
}

// Q diag(lambda) Q', entries below 1e-15 dropped.
Dense WithSpectrum(const Dense& Q, const Values& lambda) {
  const int n = Q.rows;
  Dense A(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += Q(i, k) * lambda[k] * Q(j, k);
      A(i, j) = std::fabs(s) < 1e-15 ? 0.0 : s;
    }
  }
  return A;
}

enum Kind { kSPD, kIllConditioned, kNonsymmetric, kSparse, kSingular, kIndefinite, kKinds };
const char* const kKindNames[] = {"spd",    "ill-conditioned", "nonsymmetric",
                                  "sparse", "singular",        "indefinite"};

// The system of class kind for seed, of order 1 to 24, scaled by scale.
System RandomSystem(int kind, unsigned seed, double scale) {
  std::mt19937 rng(seed * 16u + static_cast<unsigned>(kind));
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int n = 1 + static_cast<int>(rng() % 24);
  System s;
  s.name = std::string(kKindNames[kind]) + " n" + std::to_string(n);
  Values lambda(n);
  const Dense Q = Orthogonal(n, rng);
  for (int i = 0; i < n; ++i) {
    switch (kind) {
      case kSPD:
        lambda[i] = 10.0 + 9.0 * u(rng);
        break;
      case kIllConditioned:  // eigenvalues from 1e-8 to 1
        lambda[i] = std::pow(10.0, -4.0 * (u(rng) + 1.0));
        break;
      case kSingular:  // b is almost surely outside the range
        lambda[i] = i < n / 2 ? 0.0 : 1.5 + u(rng);
        break;
      default:  // indefinite
        lambda[i] = (i % 2 ? -1.0 : 1.0) * (2.0 + u(rng));
        break;
    }
  }
  if (kind == kNonsymmetric || kind == kSparse) {
    s.A = Dense(n, n);
    for (int i = 0; i < n; ++i) {
      if (kind == kNonsymmetric) {
        for (int j = 0; j < n; ++j) s.A(i, j) = u(rng);
        s.A(i, i) += 2.0 * std::sqrt(n);
      } else {
        s.A(i, i) = 4.0 + u(rng);
        for (int k = 0; k < 2; ++k) s.A(i, static_cast<int>(rng() % n)) += u(rng);
      }
    }
  } else {
    s.A = WithSpectrum(Q, lambda);
  }
  s.spd = kind == kSPD || kind == kIllConditioned;
  for (double& a : s.A.a) a *= scale;
  s.b.resize(n);
  for (double& v : s.b) v = u(rng);
  return s;
}

// The preconditioners: none, band widths (12 is clamped to 10), incomplete LU.
struct Pre {
  const char* name;
  int width;  // band width, or 0
  Preconditioner* (*ilu)(Preconditioner*);
  bool left;  // the solvers test L(b - A x)
};

// The scales of the matrix. The band kinds approximate (A'A)^-1, of the
// size of the matrix's to the power -2: from 1e-100 and 1e100 on, the
// products of the solvers that apply it and its transpose leave the range
// of a double. They are run there as well: a solve may then fail, but its
// report must hold.
const double kScales[] = {1.0,   1e-12,  1e12,  1e-40,    1e40,   1e-100,
                          1e100, 1e-150, 1e150, 0x1p-500, 0x1p500};
const Pre kPreconditioners[] = {
    {"none", 0, nullptr, false},
    {"band1", 1, nullptr, true},
    {"band2", 2, nullptr, true},
    {"band3", 3, nullptr, true},
    {"band5", 5, nullptr, true},
    {"band12", 12, nullptr, true},
    {"ilu-left", 0, Precond_CreateILULeft, true},
    {"ilu-right", 0, Precond_CreateILURight, false},
    {"ilu-both", 0, Precond_CreateILUBoth, true},
};

bool LeastSquares(const Solver& solver) {
  const std::string name = solver.name;
  return name == "CG_NR" || name == "LSQR" || name == "DLSQR";
}

// The dense form of an apply slot, as the preconditioner stands after a
// solve (the identity for an inactive side or an empty slot).
Dense SlotFactor(Precond_ApplyFunction slot, int n, bool active) {
  Dense L(n, n);
  for (int j = 0; j < n; ++j) {
    Values e(n, 0.0);
    e[j] = 1.0;
    Vector v(e);
    if (active && slot != nullptr) slot(v);
    const Values column = v.values();
    for (int i = 0; i < n; ++i) L(i, j) = column[i];
  }
  return L;
}

// M scaled by a power of two to a norm in [1, 2).
Dense NearUnitNorm(Dense M) {
  int exponent = 0;
  std::frexp(Norm(M.a), &exponent);
  for (double& v : M.a) v = std::ldexp(v, 1 - exponent);
  return M;
}

// |(L A R)' L r| and the norms it is measured against. The measure is the
// same for any multiple of L or of R: both are taken near unit norm, so that
// its products stay in the range of a double with a preconditioner far from
// unit scale.
struct WeightedNormal {
  Dense L;  // near unit norm
  double normal, LAR_norm, Lr_norm;
};
WeightedNormal NormalOf(const Dense& L, const Dense& R, const Dense& A, const Values& r) {
  WeightedNormal w{NearUnitNorm(L), 0.0, 0.0, 0.0};
  const Dense LAR = Product(Product(w.L, A), NearUnitNorm(R));
  const Values Lr = Multiply(w.L, r);
  w.normal = Norm(Multiply(Transpose(LAR), Lr));
  w.LAR_norm = Norm(LAR.a);
  w.Lr_norm = Norm(Lr);
  return w;
}

// The case's matrix scaled by scale, the start by 1 / scale.
struct Case {
  System s;
  Values start;
};
Case MakeCase(int kind, int seed, double scale) {
  Case c{RandomSystem(kind, static_cast<unsigned>(seed), scale), {}};
  std::mt19937 rng(static_cast<unsigned>(seed));
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  c.start.resize(c.s.b.size());
  for (double& v : c.start) v = u(rng) / scale;
  return c;
}

// Whether the method must solve a system of this class without a
// preconditioner, at any scale: the well-conditioned classes, with CG and CR
// on the symmetric one only, and without truncated ORTHODIR (its window of 10
// directions loses the conjugacy on larger systems).
bool MustSolve(const Solver& solver, int kind) {
  const std::string name = solver.name;
  if (name == "ORDIR" || name == "R_ORDIR") return false;
  if (kind == kSPD) return true;
  return (kind == kNonsymmetric || kind == kSparse) && name != "CG" && name != "CR";
}

class StressTest : public IterativeTest {
 protected:
  // Runs solver with preconditioner pc on the case.
  Outcome RunCase(const Solver& solver, const Pre& pc, const Case& c, int from_x,
                  Preconditioner* pre) {
    Precond_Clear(pre);
    Iterative_Params p = DefaultParams();
    p.iteration_limit = 300;
    p.start_from_x = from_x;
    p.use_preconditioner = 1;
    if (pc.width > 0) Precond_CreateBand(pre, pc.width);
    if (pc.ilu != nullptr) pc.ilu(pre);
    if (pc.width == 0 && pc.ilu == nullptr) p.use_preconditioner = 0;
    return Run(solver, c.s, p, pre, c.start);
  }

  // Everything wrong with one outcome, or "". L and R are the left and
  // right factors.
  std::string Faults(const Solver& solver, const Dense& L, const Dense& R, const System& s,
                     const Values& start, bool must_solve, const Outcome& out) {
    std::string faults;
    for (double v : out.x) {
      if (!std::isfinite(v)) return "x not finite";
    }
    const int code = out.params.termination;
    if (code < ITERATIVE_SOLVED || code > ITERATIVE_ERROR) faults += " unknown code;";
    if (must_solve && code != ITERATIVE_SOLVED) faults += " not solved;";
    const double r = Norm(Residual(s.A, out.x, s.b));
    const double b = Norm(s.b);
    const double A = Norm(s.A.a);
    const double rounding = 1e-12 * (b + A * Norm(out.x));
    if (std::fabs(out.params.absolute_residual - r) > 1e-8 * r + rounding) {
      faults += " reported residual " + std::to_string(out.params.absolute_residual) + " is not " +
                std::to_string(r) + ";";
    }
    if (code != ITERATIVE_SOLVED) return faults;
    const double r0 = Norm(Residual(s.A, start, s.b));
    if (LeastSquares(solver)) {
      // A solution of the system, or of the normal equations of the
      // preconditioned one, (L A R)' L (b - A x) = 0.
      const WeightedNormal w = NormalOf(L, R, s.A, Residual(s.A, out.x, s.b));
      const double Lr_norm = w.Lr_norm + Norm(Multiply(w.L, s.b));
      if (r > 1e-6 * (b + A * Norm(out.x)) + rounding && w.normal > 1e-6 * w.LAR_norm * Lr_norm) {
        faults += " solved, but |(LAR)'Lr| / |LAR| |Lr| = " +
                  std::to_string(w.normal / (w.LAR_norm * w.Lr_norm)) + ";";
      }
    } else if (r > 1e-7 * std::max(b, r0) + rounding) {
      faults += " solved, but |r| / |b| = " + std::to_string(r / b) + ";";
    }
    return faults;
  }
};

TEST_F(StressTest, AnyOutcomeIsFiniteTrueAndHonest) {
  int failures = 0;
  const SeedRange seeds = Seeds();
  for (std::uint32_t k = 0; k < seeds.count; ++k) {
    const int seed = static_cast<int>(seeds.first + k);
    // A short restart (and then a cycle's end) for GMRES on odd seeds.
    Options_CommonTable[COMMON_GMRES_UPDATE_FREQUENCY].int_value = seed % 2 ? 4 : 100;
    for (int kind = 0; kind < kKinds; ++kind) {
      for (double scale : kScales) {
        const Case c = MakeCase(kind, seed, scale);
        const int n = static_cast<int>(c.s.b.size());
        for (const Pre& pc : kPreconditioners) {
          for (const Solver& solver : AllSolvers()) {
            for (int from_x : {0, 1}) {
              Preconditioner pre;
              const Outcome out = RunCase(solver, pc, c, from_x, &pre);
              const bool plain = pc.width == 0 && pc.ilu == nullptr;
              const std::string faults =
                  Faults(solver, SlotFactor(pre.left_apply, n, pc.left && !plain),
                         SlotFactor(pre.right_apply, n, pre.side != PRECOND_LEFT && !plain), c.s,
                         from_x ? c.start : Values(n, 0.0), plain && MustSolve(solver, kind), out);
              if (faults.empty()) continue;
              if (++failures <= 50) {
                ADD_FAILURE() << solver.name << " " << pc.name << " on " << c.s.name << " scale "
                              << scale << " seed " << seed << (from_x ? " from x" : "") << ": code "
                              << out.params.termination << " after " << out.params.iterations << ":"
                              << faults;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// Whether every quantity of the solve fits in a double with the matrix
// scaled by 2^exponent. At 2^-100 and 2^100 it does for all but CR with the
// band kinds or the incomplete LU on both sides: their products go with the
// square of the inverse scale, and CR multiplies two of them (u'w), which
// reaches the edge of the range while a stalled run of CR shrinks it. At
// 2^-500 and 2^500 CG, CR, CG_NE and CG_NR centre their vectors in the
// range, whatever the preconditioner; but the vectors of CR with a band kind
// or the incomplete LU on both sides span 2^1500, and its stalled runs on a
// badly conditioned system shrink them past the range. The band kinds,
// which approximate (A'A)^-1, of 2^-1000 or 2^1000, do not fit in the other
// solvers, nor at 2^-500 in CG_NE and CG_NR (the preconditioned residual,
// of 2^1000 times the square of the condition, leaves the range on the
// classes with a wide range of eigenvalues, and runs that stall part on the
// others); nor does the incomplete LU on both sides there on those classes,
// whose stalled runs part.
bool Fits(const Solver& solver, const Pre& pc, int kind, int exponent) {
  const std::string name = solver.name;
  const bool band = pc.width > 0;
  const bool both = std::string(pc.name) == "ilu-both";
  if (std::abs(exponent) <= 100) return !((band || both) && name == "CR");
  if (name == "CG") return true;
  const bool ill = kind == kIllConditioned;
  if (name == "CR") return !((band || both) && ill);
  if (name == "CG_NE" || name == "CG_NR") {
    return exponent > 0 || !(band || (both && (ill || kind == kSingular)));
  }
  return !band;
}

// The solvers' tests are relative and the incomplete LU factors the matrix
// brought to unit scale, so a matrix scaled by 2^k (and the start by 2^-k)
// gives the same code after the same iterations and the x of the unit scale
// times 2^-k, bit for bit, as long as the data fit in a double (Fits): at
// k = -100 and 100, and at k = -500 and 500 (about 1e-150 and 1e150).
TEST_F(StressTest, PowerOfTwoScalingChangesNoOutcome) {
  const double drop = Options_CommonTable[COMMON_ILU_DROP_TOLERANCE].double_value;
  const double perturbation = Options_CommonTable[COMMON_ILU_PERTURBATION].double_value;
  int failures = 0;
  const SeedRange seeds = Seeds();
  for (std::uint32_t k = 0; k < seeds.count; ++k) {
    const int seed = static_cast<int>(seeds.first + k);
    Options_CommonTable[COMMON_GMRES_UPDATE_FREQUENCY].int_value = seed % 2 ? 4 : 100;
    for (int kind = 0; kind < kKinds; ++kind) {
      const Case unit = MakeCase(kind, seed, 1.0);
      for (int exponent : {-500, -100, 100, 500}) {
        const Case scaled = MakeCase(kind, seed, std::ldexp(1.0, exponent));
        for (const Pre& pc : kPreconditioners) {
          for (const Solver& solver : AllSolvers()) {
            if (!Fits(solver, pc, kind, exponent)) continue;
            for (int from_x : {0, 1}) {
              Preconditioner pre;
              // The incomplete LU learns its options from solve to solve:
              // both runs start from the same ones.
              Options_CommonTable[COMMON_ILU_DROP_TOLERANCE].double_value = drop;
              Options_CommonTable[COMMON_ILU_PERTURBATION].double_value = perturbation;
              const Outcome a = RunCase(solver, pc, unit, from_x, &pre);
              Options_CommonTable[COMMON_ILU_DROP_TOLERANCE].double_value = drop;
              Options_CommonTable[COMMON_ILU_PERTURBATION].double_value = perturbation;
              const Outcome b = RunCase(solver, pc, scaled, from_x, &pre);
              bool same = a.params.termination == b.params.termination &&
                          a.params.iterations == b.params.iterations;
              for (size_t i = 0; same && i < a.x.size(); ++i) {
                same = std::ldexp(a.x[i], -exponent) == b.x[i];
              }
              if (same) continue;
              if (++failures <= 20) {
                ADD_FAILURE() << solver.name << " " << pc.name << " on " << unit.s.name
                              << " scaled by 2^" << exponent << " seed " << seed
                              << (from_x ? " from x" : "") << ": code " << a.params.termination
                              << " after " << a.params.iterations << " at unit scale, code "
                              << b.params.termination << " after " << b.params.iterations;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// Small systems at the scales where a product of two vectors, or of two
// norms, left the range of a double, or a preconditioned residual vanished
// in the products: each is solved as at unit scale (by a power of two: after
// the same steps, with the x of the unit scale times the inverse factor, bit
// for bit), and the success holds for the system.
struct ExtremeCase {
  const char* solver;
  int pre;  // index into kPreconditioners
  System (*system)();
  double scale;
};
System SpdTridiagonal() { return Tridiagonal(12, -1.0, 4.0, -1.0); }
// Its entries of 4e3 and 4e-6: the squares of its products leave the range
// at 2^500 and 2^-500.
System StiffTridiagonal() { return ScaledMatrix(SpdTridiagonal(), 1e3); }
System SoftTridiagonal() { return ScaledMatrix(SpdTridiagonal(), 1e-6); }
System StiffConvection() { return ScaledMatrix(ConvectionDiffusion(16, 0.3), 1e3); }
System SoftConvection() { return ScaledMatrix(ConvectionDiffusion(16, 0.3), 1e-6); }
System Convection() { return ConvectionDiffusion(16, 0.3); }
// A right-hand side of 2^300: with the matrix at 2^500, r'r and q'p of CG
// reached 2^1100, z'Az of CR overflowed with terms of both signs (a NaN),
// and the start residual of BiCGSTAB times its operator estimate overflowed.
System LargeRhsTridiagonal() { return ScaledRightHandSide(SpdTridiagonal(), 0x1p300); }
System LargeRhsConvection() { return ScaledRightHandSide(Convection(), 0x1p300); }
System WideSpectrum() { return Spectrum("wide", {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 1.0, 1.0}, 7); }
// b outside the range of a matrix of rank 4.
System SingularSpectrum() { return Spectrum("singular", {0.0, 0.0, 1.0, 1.5, 2.0, 2.5}, 3); }
const ExtremeCase kExtremeCases[] = {
    // The band kinds' residual L r is of 1e-300 (1e-200): alpha beta of
    // LSQR and (L A)' L r of CG_NR underflowed to 0, read as a solution.
    {"LSQR", 2, SpdTridiagonal, 1e150},
    {"LSQR", 3, SpdTridiagonal, 1e-150},
    {"CG_NR", 1, SpdTridiagonal, 1e100},
    // alpha beta of LSQR, of the operator's scale squared, underflowed to
    // 0 with the matrix at 2^-600: "solved" after one step.
    {"LSQR", 0, SpdTridiagonal, 0x1p-600},
    // u'w of CR, t't of BiCGSTAB squared the operator's scale.
    {"CR", 0, StiffTridiagonal, 0x1p500},
    {"CR", 0, SoftTridiagonal, 0x1p-500},
    {"BICGSTAB", 0, StiffConvection, 0x1p500},
    {"BICGSTAB", 0, SoftConvection, 0x1p-500},
    {"BICGSTAB", 0, StiffConvection, 1e150},
    {"CG", 0, LargeRhsTridiagonal, 0x1p500},
    {"CR", 0, LargeRhsTridiagonal, 0x1p500},
    {"BICGSTAB", 0, LargeRhsConvection, 0x1p500},
    // GMRES's reflectors squared columns of 2^-500 times the condition.
    {"GMRES", 0, WideSpectrum, 0x1p-500},
    // The vectors of CR span L A R L r to r (u of 2^-1500 r with a band
    // kind at 2^500: u'w was 0), those of CG R L r to r (2^1050 r at 2^-500
    // for an incomplete LU on both sides of a badly conditioned system):
    // both work on the residual scaled to centre them in the range.
    {"CR", 2, SpdTridiagonal, 0x1p500},
    {"CR", 4, SpdTridiagonal, 0x1p-500},
    {"CR", 8, SpdTridiagonal, 0x1p500},
    {"CR", 8, SpdTridiagonal, 0x1p-500},
    {"CG", 8, WideSpectrum, 0x1p-500},
    // CG_NE and CG_NR on a matrix at 2^-500: their vectors span L A R
    // (L A R)' r to r, 2^-1000 r (times the square of the condition in the
    // directions of the small eigenvalues), and their step length goes with
    // the inverse of that span (it left the range: code 3).
    {"CG_NE", 0, WideSpectrum, 0x1p-500},
    {"CG_NR", 0, WideSpectrum, 0x1p-500},
    // The incomplete LU on both sides: L r of 2^500.
    {"ORMIN", 8, StiffTridiagonal, 0x1p500},
    {"R_ORMIN", 8, StiffTridiagonal, 0x1p500},
    {"BCG", 8, Convection, 0x1p-500},
    // A least-squares solution with a band preconditioner of 1e-300: its
    // normal-equations residual, confirmed on the true residual, must be
    // formed at the method's scale (1e-8 of its start value, unscaled,
    // underflowed to 0, and the solution was reported as no progress).
    {"CG_NR", 3, RankDeficient, 1e150},
    {"DLSQR", 3, RankDeficient, 1e150},
    {"CG_NR", 3, SingularSpectrum, 1e150},
    {"DLSQR", 3, SingularSpectrum, 1e150},
};

TEST_F(StressTest, ExtremeScalesAreSolvedAsAtUnitScale) {
  for (const ExtremeCase& e : kExtremeCases) {
    const Solver& solver = SolverNamed(e.solver);
    const Pre& pc = kPreconditioners[e.pre];
    Case unit{e.system(), {}};
    Case scaled{ScaledMatrix(unit.s, e.scale), {}};
    Preconditioner pre;
    const Outcome a = RunCase(solver, pc, unit, 0, &pre);
    const Outcome b = RunCase(solver, pc, scaled, 0, &pre);
    const int n = static_cast<int>(unit.s.b.size());
    const std::string label =
        std::string(e.solver) + " " + pc.name + " at scale " + std::to_string(std::log10(e.scale));
    EXPECT_EQ(a.params.termination, ITERATIVE_SOLVED) << label;
    EXPECT_EQ(b.params.termination, ITERATIVE_SOLVED) << label;
    const bool right = pre.side != PRECOND_LEFT && pc.ilu != nullptr;
    EXPECT_EQ(Faults(solver, SlotFactor(pre.left_apply, n, pc.left),
                     SlotFactor(pre.right_apply, n, right), scaled.s, Values(n, 0.0), false, b),
              "")
        << label;
    int exponent = 0;
    if (std::frexp(e.scale, &exponent) != 0.5) continue;  // decimal
    EXPECT_EQ(a.params.iterations, b.params.iterations) << label;
    for (int i = 0; i < n; ++i) EXPECT_EQ(std::ldexp(a.x[i], 1 - exponent), b.x[i]) << label;
  }
}

// LSQR's compatible test reads the residual from a recurrence: the true
// residual is to confirm it. A band preconditioner near singular (a
// singular system, its pivots rounding noise) led LSQR to "solved" at
// |b - A x| = 1e14 |b|; it is code 2 now.
TEST_F(StressTest, LsqrCompatibleTestNeedsTheTrueResidual) {
  const Case c = MakeCase(kSingular, 132, 1e-40);
  const Pre& pc = kPreconditioners[5];
  const int n = static_cast<int>(c.s.b.size());
  Preconditioner pre;
  const Outcome out = RunCase(SolverNamed("LSQR"), pc, c, 0, &pre);
  EXPECT_EQ(out.params.termination, ITERATIVE_NO_PROGRESS);
  EXPECT_EQ(Faults(SolverNamed("LSQR"), SlotFactor(pre.left_apply, n, true),
                   SlotFactor(nullptr, n, false), c.s, Values(n, 0.0), false, out),
            "");
}

// Starts far from the solution (1e3 to 1e8 times its size), with b at unit
// scale and at 2^-300. The least-squares solvers reported successes there
// at points that solved neither the system nor its normal equations: CG_NR
// and DLSQR took |(L A R)' r| below 1e-8 of its start value for a solution
// (after a far start, that is no least-squares solution: 5e-5 of the start
// residual left on a consistent system, 5e-2 on an inconsistent one);
// LSQR's condition exit took its residual estimate of L r for the residual
// (b - A x at 5e-5 of the start's with a band preconditioner); DLSQR's
// estimate of (L A R)' r parted from the truth by a factor of 100 with a
// band preconditioner near singular, and so did LSQR's for its
// incompatible test. A success now holds for the system or for its normal
// equations.
struct FarStartCase {
  const char* solver;
  int pre;  // index into kPreconditioners
  int kind;
  int seed;
  double factor;   // the start's size over the solution's
  double b_scale;  // of the right-hand side
};
const FarStartCase kFarStartCases[] = {
    // |(L A R)' r| below 1e-8 of its start value.
    {"CG_NR", 0, kIllConditioned, 0, 1e3, 1.0},
    {"DLSQR", 0, kIllConditioned, 0, 1e3, 0x1p-300},
    {"CG_NR", 5, kSingular, 1, 1e5, 1.0},
    {"DLSQR", 5, kSingular, 6, 1e5, 0x1p-300},
    // LSQR's condition exit on the estimate of |L r|.
    {"LSQR", 4, kIllConditioned, 2, 1e5, 1.0},
    {"LSQR", 2, kIllConditioned, 2, 1e8, 0x1p-300},
    // An estimate of |(L A R)' r| far below the true one: DLSQR's after
    // the test above, LSQR's incompatible test.
    {"DLSQR", 5, kIllConditioned, 8, 1e3, 1.0},
    {"LSQR", 5, kSingular, 6, 1e5, 0x1p-300},
};

// The case's system with b scaled, and a random start of factor times the
// size of the (minimum-norm least-squares) solution or of b, the larger.
Case FarStart(const FarStartCase& e) {
  Case c = MakeCase(e.kind, e.seed, 1.0);
  for (double& v : c.s.b) v *= e.b_scale;
  const int n = static_cast<int>(c.s.b.size());
  const double size =
      std::max(Norm(MinimumNorm(c.s.A, c.s.b)), Norm(c.s.b)) / std::sqrt(static_cast<double>(n));
  std::mt19937 rng(static_cast<unsigned>(e.seed * 7 + 1));
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  c.start.resize(n);
  for (double& v : c.start) v = e.factor * size * u(rng);
  return c;
}

TEST_F(StressTest, FarStartSuccessesSolveTheSystemOrItsNormalEquations) {
  for (const FarStartCase& e : kFarStartCases) {
    const Solver& solver = SolverNamed(e.solver);
    const Pre& pc = kPreconditioners[e.pre];
    const Case c = FarStart(e);
    const int n = static_cast<int>(c.s.b.size());
    Preconditioner pre;
    const Outcome out = RunCase(solver, pc, c, 1, &pre);
    const std::string label = std::string(e.solver) + " " + pc.name + " on " + c.s.name + " seed " +
                              std::to_string(e.seed);
    for (double v : out.x) ASSERT_TRUE(std::isfinite(v)) << label;
    if (out.params.termination != ITERATIVE_SOLVED) continue;
    const Values r = Residual(c.s.A, out.x, c.s.b);
    const double rounding = 1e-12 * (Norm(c.s.b) + Norm(c.s.A.a) * Norm(out.x));
    const double target =
        1e-7 * std::max(Norm(c.s.b), Norm(Residual(c.s.A, c.start, c.s.b))) + rounding;
    const bool plain = pc.width == 0 && pc.ilu == nullptr;
    const WeightedNormal w =
        NormalOf(SlotFactor(pre.left_apply, n, pc.left && !plain),
                 SlotFactor(pre.right_apply, n, pre.side != PRECOND_LEFT && !plain), c.s.A, r);
    const double normal = w.normal / (w.LAR_norm * w.Lr_norm);
    EXPECT_TRUE(Norm(r) <= target || normal <= 1e-6)
        << label << ": solved after " << out.params.iterations
        << " steps at |r| / |r0| = " << Norm(r) / Norm(Residual(c.s.A, c.start, c.s.b))
        << ", |(LAR)'Lr| / |LAR| |Lr| = " << normal;
  }
}

// Damped least squares: DLSQR minimises |L A R y - L r0|^2 + damp^2 |y|^2
// over the correction x - x0 = R y. Its successes claimed on estimates of
// the damped problem's normal-equations residual, (L A R)' L r - damp^2 y,
// were taken on the word of the estimate: with an incomplete LU near
// singular (on a singular or badly conditioned system) it said 1e-8 of the
// start value where the truth was 1e-5 to 1e-1 of it. A success now
// satisfies the damped normal equations, or leaves a damped residual below
// the target; and on a well-conditioned system the damped solution is
// found.
double dlsqr_damp = 0.0;
void DampedDLSQR(Iterative_Params* params, Preconditioner* preconditioner, SparseMatrix* A,
                 DenseVector* b, DenseVector* x) {
  Iterative_DLSQR(params, preconditioner, dlsqr_damp, A, b, x);
}

struct DampedCase {
  int pre;  // index into kPreconditioners
  int kind;
  int seed;
  double factor;  // the start's size over the solution's (0: x = 0)
  double damp;
  bool must_solve;
};
const DampedCase kDampedCases[] = {
    // Claimed at 1e-6 to 1e-4 of the start value.
    {8, kIllConditioned, 1, 1.0, 1e-3, false},
    {8, kIllConditioned, 1, 1.0, 1.0, false},
    {8, kIllConditioned, 1, 1e5, 10.0, false},
    {8, kIllConditioned, 2, 1e3, 0.1, false},
    // Well conditioned: solved, from x = 0 and from a far start.
    {0, kSPD, 0, 0.0, 0.1, true},
    {0, kSPD, 1, 1e3, 1.0, true},
    {2, kSPD, 0, 0.0, 1.0, true},
    {0, kNonsymmetric, 2, 0.0, 3.0, true},
};

TEST_F(StressTest, DampedSuccessesSolveTheDampedNormalEquations) {
  const Solver solver = {"DLSQR", DampedDLSQR, false};
  const double drop = Options_CommonTable[COMMON_ILU_DROP_TOLERANCE].double_value;
  const double perturbation = Options_CommonTable[COMMON_ILU_PERTURBATION].double_value;
  for (const DampedCase& e : kDampedCases) {
    dlsqr_damp = e.damp;
    // The incomplete LU learns its options from solve to solve: each case
    // starts from the same ones.
    Options_CommonTable[COMMON_ILU_DROP_TOLERANCE].double_value = drop;
    Options_CommonTable[COMMON_ILU_PERTURBATION].double_value = perturbation;
    const Pre& pc = kPreconditioners[e.pre];
    const Case c = FarStart({"DLSQR", e.pre, e.kind, e.seed, e.factor, 1.0});
    const int n = static_cast<int>(c.s.b.size());
    Preconditioner pre;
    const Outcome out = RunCase(solver, pc, c, 1, &pre);
    const std::string label = std::string(pc.name) + " on " + c.s.name + " seed " +
                              std::to_string(e.seed) + " damp " + std::to_string(e.damp);
    for (double v : out.x) {
      ASSERT_TRUE(std::isfinite(v)) << label;
    }
    if (e.must_solve) {
      EXPECT_EQ(out.params.termination, ITERATIVE_SOLVED) << label;
    }
    if (out.params.termination != ITERATIVE_SOLVED) continue;
    const bool plain = pc.width == 0 && pc.ilu == nullptr;
    const Dense L = SlotFactor(pre.left_apply, n, pc.left && !plain);
    const Dense R = SlotFactor(pre.right_apply, n, pre.side != PRECOND_LEFT && !plain);
    const Dense LAR = Product(Product(L, c.s.A), R);
    Values step(n);
    for (int i = 0; i < n; ++i) step[i] = out.x[i] - c.start[i];
    const Values y = SolveGeneral(R, step);
    const Values Lr = Multiply(L, Residual(c.s.A, out.x, c.s.b));
    const Values Lr0 = Multiply(L, Residual(c.s.A, c.start, c.s.b));
    Values normal = Multiply(Transpose(LAR), Lr);
    for (int i = 0; i < n; ++i) normal[i] -= e.damp * e.damp * y[i];
    const double normal0 = Norm(Multiply(Transpose(LAR), Lr0));
    const double damped = std::hypot(Norm(Lr), e.damp * Norm(y));
    EXPECT_TRUE(Norm(normal) <= 1e-6 * normal0 || damped <= 1e-7 * Norm(Lr0))
        << label << ": solved after " << out.params.iterations
        << " steps at |(LAR)'Lr - damp^2 y| / start value " << Norm(normal) / normal0;
    if (!e.must_solve) continue;
    // The damped solution itself: (A'A + damp^2 I) y = A' r0 (no
    // preconditioner on the right in these cases).
    Dense N = Product(Transpose(LAR), LAR);
    for (int i = 0; i < n; ++i) N(i, i) += e.damp * e.damp;
    const Values exact = SolveGeneral(N, Multiply(Transpose(LAR), Lr0));
    EXPECT_LE(Distance(y, exact), 1e-6 * Norm(exact)) << label;
  }
}

}  // namespace
}  // namespace ittest
