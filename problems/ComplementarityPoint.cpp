// ComplementarityPoint record: lifetime, projection onto the complementarity
// pattern, multipliers from F or from basis codes, distances.
#include "problems/ComplementarityPoint.hpp"

#include <algorithm>
#include <cmath>

#include "core/Error.hpp"
#include "core/Memory.hpp"
#include "problems/ProblemClasses_internal.hpp"

namespace {

// Used both when the last reference drops and as the cleanup handed to NewRecord.
void FreeRecord(ComplementarityPoint* p) {
  DenseVector_Destroy(p->z);
  DenseVector_Destroy(p->w);
  DenseVector_Destroy(p->v);
  Memory_Free(p);
}

// A vector read over the record's n values must hold them.
void RequireValues(const DenseVector* v, std::int32_t n, const char* operation) {
  // A null vector is reported as holding 0 values.
  if (v == nullptr || DenseVector_Length(v) < n) {
    Error_SolverError("ComplementarityPoint: %s: %d values needed, %d given.\n", operation, n,
                      v == nullptr ? 0 : DenseVector_Length(v));
  }
}

// Only b is checked, because the distances loop over a's n; b may be longer.
void RequirePoint(const ComplementarityPoint* p, std::int32_t n, const char* operation) {
  if (p->n < n) {
    Error_SolverError("ComplementarityPoint: %s: %d values needed, %d given.\n", operation, n,
                      p->n);
  }
}

}  // namespace

// The record starts with length 0, so Project, FromF, FromBasis and the distances do nothing until
// SetN gives it a length.
ComplementarityPoint* ComplementarityPoint_Create(std::int32_t n) {
  if (n < 0) Error_Report("ComplementarityPoint", __LINE__, "Create", "negative size");
  auto build = [n](ComplementarityPoint* p) {
    p->capacity = n;
    p->refcount = 1;
    p->z = DenseVector_Create(n);
    p->w = DenseVector_Create(n);
    p->v = DenseVector_Create(n);
  };
  return problem_classes::NewRecord<ComplementarityPoint>(build, &FreeRecord);
}

std::int32_t ComplementarityPoint_Destroy(ComplementarityPoint* p) {
  return problem_classes::DropReference(p, &FreeRecord);
}

std::int32_t ComplementarityPoint_Reference(ComplementarityPoint* p) {
  return problem_classes::AddReference(p);
}

void ComplementarityPoint_Size(ComplementarityPoint* p, std::int32_t n) {
  // Capacity never shrinks: with capacity 10, Size(4) keeps 10 and only resizes the vectors to 10.
  // n is left as it was.
  p->capacity = std::max(p->capacity, n);
  DenseVector_Size(p->z, p->capacity);
  DenseVector_Size(p->w, p->capacity);
  DenseVector_Size(p->v, p->capacity);
}

void ComplementarityPoint_SetN(ComplementarityPoint* p, std::int32_t n) {
  // Only lengths change here, never storage, so n may not exceed the capacity set by Create or
  // Size.
  if (n < 0 || n > p->capacity) {
    Error_Report("ComplementarityPoint", __LINE__, "SetN", "insufficient capacity");
  }
  p->n = n;
  DenseVector_SetLength(p->z, n);
  DenseVector_SetLength(p->w, n);
  DenseVector_SetLength(p->v, n);
}

void ComplementarityPoint_Copy(ComplementarityPoint* dst, const ComplementarityPoint* src) {
  if (dst == src) return;
  // dst grows only when src's n exceeds its capacity; otherwise its storage is reused.
  if (dst->capacity < src->n) ComplementarityPoint_Size(dst, src->n);
  dst->n = src->n;
  DenseVector_Clone(dst->z, src->z, nullptr);
  DenseVector_Clone(dst->w, src->w, nullptr);
  DenseVector_Clone(dst->v, src->v, nullptr);
}

void ComplementarityPoint_Project(ComplementarityPoint* p, MCP* mcp) {
  const DenseVector* lower = MCP_Lower(mcp);
  const DenseVector* upper = MCP_Upper(mcp);
  RequireValues(lower, p->n, "Project");
  RequireValues(upper, p->n, "Project");
  const double* l = DenseVector_Array(lower);
  const double* u = DenseVector_Array(upper);
  double* z = DenseVector_Array(p->z);
  double* w = DenseVector_Array(p->w);
  double* v = DenseVector_Array(p->v);
  for (std::int32_t i = 0; i < p->n; ++i) {
    // zi keeps z's value from before clamping, and the multiplier tests below use that value. With
    // l = 0, u = 5, z = -1 and w = 2, z becomes 0 but w stays 2; with z = 3, w becomes 0.
    double zi = z[i];
    if (l[i] > zi) {
      z[i] = l[i];
    } else if (zi > u[i]) {
      z[i] = u[i];
    }
    // A negative multiplier is always zeroed. A positive w survives only where the original z was
    // at or below l, and a positive v only where it was at or above u.
    if (w[i] < 0.0 || (zi > l[i] && w[i] > 0.0)) w[i] = 0.0;
    if (v[i] < 0.0 || (u[i] > zi && v[i] > 0.0)) v[i] = 0.0;
  }
}

void ComplementarityPoint_FromF(ComplementarityPoint* p, MCP* mcp, const FunctionJacobian* pair) {
  const DenseVector* lower = MCP_Lower(mcp);
  const DenseVector* upper = MCP_Upper(mcp);
  const DenseVector* F = FunctionJacobian_Function(pair);
  RequireValues(lower, p->n, "FromF");
  RequireValues(upper, p->n, "FromF");
  RequireValues(F, p->n, "FromF");
  const double* l = DenseVector_Array(lower);
  const double* u = DenseVector_Array(upper);
  const double* f = DenseVector_Array(F);
  const double* z = DenseVector_Array(p->z);
  double* w = DenseVector_Array(p->w);
  double* v = DenseVector_Array(p->v);
  for (std::int32_t i = 0; i < p->n; ++i) {
    // The test is exact equality, so a z even slightly off its bound gets zero multipliers. With z
    // = l = 0 and f = 3, w = 3 and v = 0.
    w[i] = (z[i] == l[i] && f[i] > 0.0) ? f[i] : 0.0;
    v[i] = (z[i] == u[i] && f[i] < 0.0) ? 0.0 - f[i] : 0.0;
  }
}

void ComplementarityPoint_FromBasis(ComplementarityPoint* p, MCP* mcp, const FunctionJacobian* pair,
                                    const IDenseVector* basis) {
  (void)mcp;
  const DenseVector* F = FunctionJacobian_Function(pair);
  RequireValues(F, p->n, "FromBasis");
  // One code per value is needed; a null basis counts as 0 codes.
  if (basis == nullptr || IDenseVector_Length(basis) < p->n) {
    Error_SolverError("ComplementarityPoint: FromBasis: %d codes needed, %d given.\n", p->n,
                      basis == nullptr ? 0 : IDenseVector_Length(basis));
  }
  const double* f = DenseVector_Array(F);
  const std::int32_t* code = IDenseVector_Array(basis);
  double* w = DenseVector_Array(p->w);
  double* v = DenseVector_Array(p->v);
  for (std::int32_t i = 0; i < p->n; ++i) {
    // Only the codes decide here; z is not read, so a code and a point that disagree still give
    // multipliers.
    w[i] = (code[i] == BASIS_LOWER && f[i] > 0.0) ? f[i] : 0.0;
    v[i] = (code[i] == BASIS_UPPER && f[i] < 0.0) ? 0.0 - f[i] : 0.0;
  }
}

double ComplementarityPoint_Distance(const ComplementarityPoint* a, const ComplementarityPoint* b) {
  RequirePoint(b, a->n, "Distance");
  const double* az = DenseVector_Array(a->z);
  const double* aw = DenseVector_Array(a->w);
  const double* av = DenseVector_Array(a->v);
  const double* bz = DenseVector_Array(b->z);
  const double* bw = DenseVector_Array(b->w);
  const double* bv = DenseVector_Array(b->v);
  double sum = 0.0;
  for (std::int32_t i = 0; i < a->n; ++i) {
    // Compares the combined values z - w + v. A point a with z = 1 and no multipliers and a point
    // b with z = 0 and v = 1 give d = 1 - 1 = 0.
    double d = (az[i] - aw[i] + av[i]) - (bz[i] - bw[i] + bv[i]);
    sum += d * d;
  }
  // The Euclidean norm over a's n values; with n = 0 it is 0.
  return std::sqrt(sum);
}

double ComplementarityPoint_DistanceZ(const ComplementarityPoint* a,
                                      const ComplementarityPoint* b) {
  RequirePoint(b, a->n, "DistanceZ");
  const double* az = DenseVector_Array(a->z);
  const double* bz = DenseVector_Array(b->z);
  double sum = 0.0;
  for (std::int32_t i = 0; i < a->n; ++i) {
    // Only z is compared; the multipliers play no part.
    double d = az[i] - bz[i];
    sum += d * d;
  }
  return std::sqrt(sum);
}
