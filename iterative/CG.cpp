// Conjugate gradient family: CG, CR, CG_NE (Craig) and CG_NR (CGLS).
//
// CG and CR precondition the residual (z = R(L(r))) and test the recurrence
// residual against ||b|| before each step; CG_NE and CG_NR iterate on the
// preconditioned operator with the guarded start and the standard tests.
#include "iterative/CG.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "core/DenseVector.hpp"
#include "core/Interrupt.hpp"
#include "core/Output.hpp"
#include "core/SparseMatrix.hpp"
#include "core/Workspace.hpp"
#include "iterative/Iterative_internal.hpp"

using namespace iterative_frame;

namespace {

// A positive, finite denominator: the curvature conditions of CG and CR.
bool Positive(double d) { return d > 0.0 && std::isfinite(d); }

// ---------------------------------------------------------------------------
// The span of a method's vectors. Each method keeps vectors that are fixed
// linear images of its residual (z = R L r and A z in CG, L A z in CR,
// (L A R)' r and L A R (L A R)' r in CG_NE and CG_NR), so their sizes stand
// in fixed ratios to the residual's: the gains of the maps. Far from unit
// scale (a matrix at 2^500 with a preconditioner of 2^-1000) those ratios
// alone may span more than the range of a double, wherever the residual
// lies; the method then works on its residual scaled by the power of two
// that centres its vectors in the range. Near unit scale nothing changes.

// Every vector of a method lies within 2^-kSpanLimit to 2^kSpanLimit of
// unit scale: room for the convergence to shrink them, and for the squares
// that the Squares keep.
constexpr int kSpanLimit = 600;

// The exponent e of a positive finite norm, with the norm in [2^(e-1), 2^e).
int ExponentOf(double norm) {
  int exponent = 0;
  std::frexp(norm, &exponent);
  return exponent;
}

// in holds a vector of norm in [0.5, 1): out := map(in) brought to a norm in
// [0.5, 1), and *gain := the exponent of ||map(in)||. The map is applied to
// in as it is and, when its image leaves the range of a double there, to in
// scaled by 2^-kSpanLimit and by 2^kSpanLimit. False (out undefined) when
// no image is finite and non-zero.
// A linear map applied in place.
using Map = std::function<void(DenseVector*)>;

bool Gain(const DenseVector* in, DenseVector* out, const Map& map, int* gain) {
  for (int shift : {0, -kSpanLimit, kSpanLimit}) {
    Copy(out, in);
    ScaleByPowerOfTwo(out, shift);
    map(out);
    const double norm = Norm(out);
    if (norm > 0.0 && std::isfinite(norm)) {
      const int exponent = ExponentOf(norm);
      ScaleByPowerOfTwo(out, -exponent);
      *gain = exponent - shift;
      return true;
    }
  }
  return false;
}

// start (norm in [0.5, 1)) copied to the first of two scratch vectors.
void UnitCopy(DenseVector* out, const DenseVector* start) {
  Copy(out, start);
  ScaleByPowerOfTwo(out, -ExponentOf(Norm(start)));
}

// The power of two by which to scale a residual of exponent base whose
// method's vectors lie at base + offsets: 0 when all of them lie within
// 2^-kSpanLimit to 2^kSpanLimit; otherwise the one that centres them in the
// range.
int CentringShift(int base, std::initializer_list<int> offsets) {
  int low = base;
  int high = base;
  for (int offset : offsets) {
    low = std::min(low, base + offset);
    high = std::max(high, base + offset);
  }
  if (low >= -kSpanLimit && high <= kSpanLimit) return 0;
  return -(low + high) / 2;
}

// True when every norm is positive, finite and within 2^-kSpanLimit to
// 2^kSpanLimit.
bool WithinSpan(std::initializer_list<double> norms) {
  for (double norm : norms) {
    if (!(norm > 0.0) || !std::isfinite(norm)) return false;
    const int exponent = ExponentOf(norm);
    if (exponent < -kSpanLimit || exponent > kSpanLimit) return false;
  }
  return true;
}

// The exponents of a method's vectors over its residual's: the gain of the
// first map, and the least and the greatest offset (0, the residual's own,
// included).
struct Span {
  int first = 0;
  int low = 0;
  int high = 0;
};

// The span of the images of r (not 0, finite) under first, then under
// second after first, and (when given) under each of thirds after second;
// false when a gain could not be measured. a and b are scratch.
bool MeasureSpan(const DenseVector* r, DenseVector* a, DenseVector* b, const Map& first,
                 const Map& second, std::initializer_list<Map> thirds, Span* span) {
  int g2 = 0;
  UnitCopy(a, r);
  if (!Gain(a, b, first, &span->first) || !Gain(b, a, second, &g2)) return false;
  const int g1 = span->first;
  span->low = std::min({0, g1, g1 + g2});
  span->high = std::max({0, g1, g1 + g2});
  for (const Map& third : thirds) {
    int g3 = 0;
    if (!Gain(a, b, third, &g3)) return false;
    span->low = std::min(span->low, g1 + g2 + g3);
    span->high = std::max(span->high, g1 + g2 + g3);
  }
  return true;
}

// The centring shift of r for a span measured as MeasureSpan does (0 when
// it could not be measured).
int MeasuredShift(const DenseVector* r, DenseVector* a, DenseVector* b, const Map& first,
                  const Map& second, std::initializer_list<Map> thirds = {}) {
  Span span;
  if (!MeasureSpan(r, a, b, first, second, thirds, &span)) return 0;
  return CentringShift(ExponentOf(Norm(r)), {span.low, span.high});
}

// The tests CG and CR make before each step, against ||b||: a non-finite
// residual is an error, a zero residual or a ratio below target solved (a
// claim of the recurrence that b - A x is to confirm), then the limit.
// Otherwise polls the interrupt service, writes the log line when due and
// returns false.
bool TestBeforeStep(Frame& f, const char* format, double r_norm, double b_norm, double target) {
  if (!std::isfinite(r_norm)) {
    Stop(f, ITERATIVE_ERROR);
  } else if (r_norm == 0.0 || r_norm / b_norm < target) {
    Claim(f, target * b_norm, false);
  } else if (f.k >= f.params->iteration_limit) {
    Stop(f, ITERATIVE_ITERATION_LIMIT);
  } else {
    Interrupt_Check();
    if (LogDue(f.k)) Output_Printf(OUTPUT_LOG, format, f.k, r_norm / b_norm);
    return false;
  }
  return true;
}

// With r = b - A x and z = R(L(r)): when r, z or A z lie far from unit
// scale, scales r by the centring shift of r, z and A z and forms z again
// (p and q serve as scratch); returns the shift (0 near unit scale, where
// nothing is touched).
int CentreCG(const Frame& f, DenseVector* r, DenseVector* p, DenseVector* z, DenseVector* q) {
  const double r_norm = Norm(r);
  const double z_norm = Norm(z);
  if (!(r_norm > 0.0) || !std::isfinite(r_norm) ||
      (WithinSpan({r_norm, z_norm}) &&
       WithinSpan({std::ldexp(z_norm, ExponentOf(SparseMatrix_MaxAbsNonzero(f.A)))}))) {
    return 0;
  }
  const Map precondition = [&f](DenseVector* v) { ApplyBoth(f, v); };
  const Map multiply = [&f, q](DenseVector* v) {
    SparseMatrix_Mult(q, f.A, v, nullptr);
    Copy(v, q);
  };
  const int shift = MeasuredShift(r, p, z, precondition, multiply);
  ScaleByPowerOfTwo(r, shift);
  Copy(z, r);
  ApplyBoth(f, z);
  return shift;
}

void RunCG(Frame& f, DenseVector* r, DenseVector* p, DenseVector* z, DenseVector* q) {
  const double b_norm = Norm(f.b);
  if (ZeroRightHandSide(f, b_norm)) return;
  TrueResidual(f, r);
  Copy(z, r);
  ApplyBoth(f, z);
  // The method works on r scaled by 2^shift (see CentringShift); x is
  // updated with the steps scaled back.
  const int shift = CentreCG(f, r, p, z, q);
  Copy(p, z);
  // r'z and q'p go with the square of the residual's scale over the
  // operator's, and with the operator's: kept as Squares.
  Squares rho = SumOfProducts(r, z);
  double r_norm = Norm(r);
  while (!TestBeforeStep(f, "CG %d: %5.4e\n", std::ldexp(r_norm, -shift), b_norm,
                         f.params->tolerance)) {
    // A residual that the preconditioner maps to r'z <= 0 (it is not
    // positive definite), or a direction of non-positive curvature (A is
    // not): the method cannot go on.
    if (!Positive(rho.value)) return Stop(f, ITERATIVE_ERROR);
    SparseMatrix_Mult(q, f.A, p, nullptr);
    const Squares curvature = SumOfProducts(q, p);
    if (!Positive(curvature.value)) return Stop(f, ITERATIVE_ERROR);
    const double alpha = Quotient(rho, curvature);
    if (!std::isfinite(alpha)) return Stop(f, ITERATIVE_ERROR);
    Axpy(f.x, std::ldexp(alpha, -shift), p);
    AxpyCopy(r, -alpha, q, z);
    ApplyBoth(f, z);
    const Squares rho_next = ProductAndNorm(r, z, &r_norm);
    Xpay(p, z, Quotient(rho_next, rho));
    rho = rho_next;
    f.k += 1;
  }
}

// The vectors of CR.
struct CRVectors {
  DenseVector *r, *z, *p, *Az, *Ap, *u, *w, *t;
};

// u := L(Az) + beta u and w := R(Az) + beta w, through t.
void UpdateCRProducts(const Frame& f, const CRVectors& v, double beta) {
  Copy(v.t, v.Az);
  ApplyLeft(f, v.t);
  Xpay(v.u, v.t, beta);
  Copy(v.t, v.Az);
  ApplyRight(f, v.t);
  Xpay(v.w, v.t, beta);
}

// The start of CR from its residual r: z := R(L(r)), p := z, A z, A p :=
// A z, u := L(A z), w := R(A z).
void StartCR(const Frame& f, const CRVectors& v) {
  Copy(v.z, v.r);
  ApplyBoth(f, v.z);
  Copy(v.p, v.z);
  SparseMatrix_Mult(v.Az, f.A, v.z, nullptr);
  Copy(v.Ap, v.Az);
  DenseVector_FillZero(v.u, f.n);
  DenseVector_FillZero(v.w, f.n);
  UpdateCRProducts(f, v, 0.0);
}

// After StartCR: when its vectors lie far from unit scale, scales r by the
// centring shift of r, z, A z, u, w and R(u) (R(L(A z)), the step of z) and
// starts again (p, A p and t serve as scratch); returns the shift (0 near
// unit scale, where nothing is touched).
int CentreCR(const Frame& f, const CRVectors& v) {
  const double r_norm = Norm(v.r);
  if (!(r_norm > 0.0) || !std::isfinite(r_norm) ||
      WithinSpan({r_norm, Norm(v.z), Norm(v.Az), Norm(v.u), Norm(v.w)})) {
    return 0;
  }
  const Map precondition = [&f](DenseVector* w) { ApplyBoth(f, w); };
  const Map multiply = [&f, &v](DenseVector* w) {
    SparseMatrix_Mult(v.t, f.A, w, nullptr);
    Copy(w, v.t);
  };
  const Map left = [&f](DenseVector* w) { ApplyLeft(f, w); };
  const Map right = [&f](DenseVector* w) { ApplyRight(f, w); };
  const int shift =
      MeasuredShift(v.r, v.p, v.Ap, precondition, multiply, {left, right, precondition});
  ScaleByPowerOfTwo(v.r, shift);
  StartCR(f, v);
  return shift;
}

void RunCR(Frame& f, const CRVectors& v) {
  const double b_norm = Norm(f.b);
  if (ZeroRightHandSide(f, b_norm)) return;
  TrueResidual(f, v.r);
  StartCR(f, v);
  // The method works on r scaled by 2^shift (see CentringShift); x is
  // updated with the steps scaled back.
  const int shift = CentreCR(f, v);
  // z'Az and u'w go with the square of the operator's scale (u'w with that
  // of the preconditioned one as well): kept as Squares.
  Squares rho = SumOfProducts(v.z, v.Az);
  double r_norm = Norm(v.r);
  while (
      !TestBeforeStep(f, "CR %d: %5.4e\n", std::ldexp(r_norm, -shift), b_norm, kRelativeTarget)) {
    // u'w = (A p)' L' R (A p) is positive for a positive definite
    // preconditioner; z'Az may have either sign (A definite) but not 0.
    const Squares denominator = SumOfProducts(v.u, v.w);
    if (!Positive(denominator.value) || rho.value == 0.0 || !std::isfinite(rho.value)) {
      return Stop(f, ITERATIVE_ERROR);
    }
    const double alpha = Quotient(rho, denominator);
    if (!std::isfinite(alpha)) return Stop(f, ITERATIVE_ERROR);
    Axpy(f.x, std::ldexp(alpha, -shift), v.p);
    Axpy(v.r, -alpha, v.Ap);
    Copy(v.t, v.u);
    ApplyRight(f, v.t);
    Axpy(v.z, -alpha, v.t);
    SparseMatrix_Mult(v.Az, f.A, v.z, nullptr);
    const Squares rho_next = SumOfProducts(v.z, v.Az);
    const double beta = Quotient(rho_next, rho);
    rho = rho_next;
    Xpay(v.p, v.z, beta);
    Xpay(v.Ap, v.Az, beta);
    UpdateCRProducts(f, v, beta);
    r_norm = Norm(v.r);
    f.k += 1;
  }
}

// CG_NE and CG_NR keep their squared norms as Squares: they square vectors
// whose size is that of the operator times the residual (and CG_NR that of
// the operator squared), which leaves the range of a double for systems far
// from unit scale while the vectors themselves are well inside it. They work
// on the start residual brought near unit scale (ScaleStart): a residual
// preconditioned far from it would otherwise vanish (or overflow) in the
// products with the operator and its transpose, and a vanished one reads as
// a solution.

// a / b as Squares, divided on the mantissas: neither overflows nor
// underflows for finite, non-zero a and b.
Squares Ratio(const Squares& a, const Squares& b) {
  int ea = 0, eb = 0;
  const double m = std::frexp(a.value, &ea) / std::frexp(b.value, &eb);
  return {m, ea - eb + a.exponent - b.exponent};
}

// y := y + 2^e m x, elementwise (2^e itself may lie beyond the range of a
// double); false, with y as it was, when a term is not finite.
bool AxpyByPowerOfTwo(DenseVector* y, double m, int e, const DenseVector* x) {
  if (!std::isfinite(std::ldexp(m * DenseVector_InfNorm(x), e))) return false;
  double* v = DenseVector_Array(y);
  const double* w = DenseVector_Array(x);
  for (std::int32_t i = 0, n = DenseVector_Length(y); i < n; ++i) v[i] += std::ldexp(m * w[i], e);
  return true;
}

// The step alpha = a / b: y := y + alpha p, r := r - alpha q. For an
// operator far below unit scale and badly conditioned, alpha (of the
// inverse square of the operator's scale) may be longer than a double holds
// while the steps alpha p and alpha q lie well inside the range; it is then
// applied as a mantissa and a power of two. False (and code 3) when a step
// is not finite itself: the iterate stays as it is.
bool Step(Frame& f, const Squares& a, const Squares& b, DenseVector* y, const DenseVector* p,
          DenseVector* r, const DenseVector* q) {
  const double alpha = Quotient(a, b);
  if (std::isfinite(alpha)) {
    Axpy(y, alpha, p);
    Axpy(r, -alpha, q);
    return true;
  }
  const Squares step = Ratio(a, b);
  const double m = step.value;
  const int e = step.exponent;
  if (std::isfinite(m) && std::isfinite(std::ldexp(m * DenseVector_InfNorm(q), e)) &&
      AxpyByPowerOfTwo(y, m, e, p)) {
    AxpyByPowerOfTwo(r, -m, e, q);
    return true;
  }
  Stop(f, ITERATIVE_ERROR);
  return false;
}

// After ScaleStart and image := (L A R)' r: when r, the image, or (by their
// estimates) L A R of the image or the correction lie far from unit scale,
// scales r further by the centring shift of r, (L A R)' r, L A R (L A R)' r
// and the correction (the norms of the scaled residual follow, see
// ScaleStart) and forms the image again; the correction y (zero) and a, b
// serve as scratch and y is zeroed again. Near unit scale nothing is
// touched.
void CentreNormal(Frame& f, DenseVector* r, DenseVector* image, DenseVector* y, DenseVector* a,
                  DenseVector* b) {
  const double r_norm = Norm(r);
  const double image_norm = Norm(image);
  if (image_norm > 0.0 && std::isfinite(image_norm) && r_norm > 0.0 && std::isfinite(r_norm)) {
    const int e_r = ExponentOf(r_norm);
    const int gain = ExponentOf(image_norm) - e_r;
    if (CentringShift(e_r, {gain, 2 * gain, -gain}) == 0) return;
  }
  const Map transposed = [&f, y](DenseVector* v) {
    TransProduct(f, y, v);
    Copy(v, y);
  };
  const Map product = [&f, y](DenseVector* v) {
    Product(f, y, v);
    Copy(v, y);
  };
  // The correction y, the image of r under the inverse of L A R, goes with
  // the inverse of the first gain.
  Span span;
  const int shift = MeasureSpan(r, a, b, transposed, product, {}, &span)
                        ? CentringShift(ExponentOf(Norm(r)), {span.low, span.high, -span.first})
                        : 0;
  DenseVector_FillZero(y, f.n);
  ScaleByPowerOfTwo(r, shift);
  f.exponent -= shift;
  f.r0 = std::ldexp(f.r0, shift);
  f.previous = f.r0;
  TransProduct(f, image, r);
}

void RunCG_NE(Frame& f, DenseVector* y, DenseVector* r, DenseVector* p, DenseVector* q,
              DenseVector* s) {
  GuardedStart(f, r, y);
  if (f.finished) return;
  ScaleStart(f, r);
  TransProduct(f, p, r);
  CentreNormal(f, r, p, y, q, s);
  Squares rho = SumOfSquares(r);
  Squares pi = SumOfSquares(p);
  // The scales of the breakdown tests: the start values of pi and rho.
  const Squares pi_scale = pi;
  const Squares rho_scale = rho;
  while (!f.finished) {
    Interrupt_Check();
    if (NegligibleSquares(pi, pi_scale)) return Stop(f, ITERATIVE_ERROR);
    Product(f, q, p);
    if (!Step(f, rho, pi, y, p, r, q)) return;
    f.k += 1;
    const Squares rho_next = SumOfSquares(r);
    if (Test(f, Root(rho_next))) return;
    if (NegligibleSquares(rho, rho_scale)) return Stop(f, ITERATIVE_ERROR);
    TransProduct(f, s, r);
    Xpay(p, s, Quotient(rho_next, rho));
    pi = SumOfSquares(p);
    rho = rho_next;
  }
}

void RunCG_NR(Frame& f, DenseVector* y, DenseVector* r, DenseVector* p, DenseVector* q,
              DenseVector* s) {
  GuardedStart(f, r, y);
  if (f.finished) return;
  ScaleStart(f, r);
  TransProduct(f, s, r);
  CentreNormal(f, r, s, y, p, q);
  Squares gamma = SumOfSquares(s);
  const double normal0 = Root(gamma);
  // The start already solves the normal equations: it is a least-squares
  // solution.
  if (gamma.value == 0.0) return Stop(f, ITERATIVE_SOLVED);
  if (!std::isfinite(gamma.value)) return Stop(f, ITERATIVE_ERROR);
  // The scales of the breakdown tests: gamma's start value, and for
  // delta = |L A R p|^2 that value times |L A R|^2 estimated by gamma / r0^2
  // (compared as delta / gamma against gamma / r0^2, with gamma's start
  // value: both are of the size of |L A R|^2 times, for delta, the square
  // of the condition, and kept as Squares).
  const Squares gamma_scale = gamma;
  const Squares r0_squares = SumOfSquares(r);
  const Squares operator_squares = Ratio(gamma, r0_squares);
  Copy(p, s);
  while (!f.finished) {
    Interrupt_Check();
    Product(f, q, p);
    const Squares delta = SumOfSquares(q);
    if (NegligibleSquares(Ratio(delta, gamma_scale), operator_squares)) {
      return Stop(f, ITERATIVE_ERROR);
    }
    if (!Step(f, gamma, delta, y, p, r, q)) return;
    f.k += 1;
    // The normal-equations residual decides for systems without an exact
    // solution, where ||r|| levels off above 0.
    TransProduct(f, s, r);
    const Squares gamma_next = SumOfSquares(s);
    const NormalResidual normal = {Root(gamma_next), normal0, q};
    if (Test(f, Norm(r), &normal)) return;
    if (NegligibleSquares(gamma, gamma_scale)) return Stop(f, ITERATIVE_ERROR);
    Xpay(p, s, Quotient(gamma_next, gamma));
    gamma = gamma_next;
  }
}

}  // namespace

void Iterative_CG(Iterative_Params* params, Preconditioner* preconditioner, SparseMatrix* A,
                  DenseVector* b, DenseVector* x) {
  DenseVector* r = Workspace_KrylovVector4();
  DenseVector* p = Workspace_KrylovVector5();
  DenseVector* z = Workspace_KrylovVector6();
  DenseVector* q = Workspace_KrylovVector11();
  Frame f;
  if (!Begin(f, "CG", "", params, preconditioner, A, b, x, {q, r, p, z})) return;
  RunCG(f, r, p, z, q);
  End(f, q);
}

void Iterative_CR(Iterative_Params* params, Preconditioner* preconditioner, SparseMatrix* A,
                  DenseVector* b, DenseVector* x) {
  const CRVectors v = {Workspace_KrylovVector3(),  Workspace_KrylovVector4(),
                       Workspace_KrylovVector5(),  Workspace_KrylovVector6(),
                       Workspace_KrylovVector9(),  Workspace_KrylovVector10(),
                       Workspace_KrylovVector11(), Workspace_KrylovVector12()};
  Frame f;
  if (!Begin(f, "CR", "", params, preconditioner, A, b, x,
             {v.t, v.r, v.z, v.p, v.Az, v.Ap, v.u, v.w})) {
    return;
  }
  RunCR(f, v);
  End(f, v.t);
}

namespace {

// The common body of CG_NE and CG_NR.
using NormalRun = void (*)(Frame&, DenseVector*, DenseVector*, DenseVector*, DenseVector*,
                           DenseVector*);

void SolveNormal(const char* name, const char* format, NormalRun run, Iterative_Params* params,
                 Preconditioner* preconditioner, SparseMatrix* A, DenseVector* b, DenseVector* x) {
  DenseVector* y = Workspace_KrylovVector3();
  DenseVector* r = Workspace_KrylovVector4();
  DenseVector* p = Workspace_KrylovVector5();
  DenseVector* work = Workspace_KrylovVector6();
  DenseVector* q = Workspace_KrylovVector10();
  DenseVector* s = Workspace_KrylovVector11();
  Frame f;
  if (!Begin(f, name, format, params, preconditioner, A, b, x, {work, y, r, p, q, s})) return;
  run(f, y, r, p, q, s);
  Correct(f, y);
  End(f, work);
}

}  // namespace

void Iterative_CG_NE(Iterative_Params* params, Preconditioner* preconditioner, SparseMatrix* A,
                     DenseVector* b, DenseVector* x) {
  SolveNormal("CG_NE", "CG_NE %d: %5.4e(%5.4e)\n", RunCG_NE, params, preconditioner, A, b, x);
}

void Iterative_CG_NR(Iterative_Params* params, Preconditioner* preconditioner, SparseMatrix* A,
                     DenseVector* b, DenseVector* x) {
  SolveNormal("CG_NR", "CG_NR %d: %5.4e(%5.4e)\n", RunCG_NR, params, preconditioner, A, b, x);
}
