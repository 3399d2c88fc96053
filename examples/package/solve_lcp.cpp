// Solves a small linear complementarity problem through the installed
// library: 0 <= z perp F(z) = M z + q >= 0 with M the tridiagonal matrix of
// a discretised obstacle (2 on the diagonal, -1 beside it) and q pulling
// the middle down, so that some variables rest at their bound and the
// others solve their rows. The answer is checked against the problem, F
// recomputed here; the program prints the solution and exits with 0 only
// when the solver reports it solved and the check holds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Options.hpp"
#include "core/Output.hpp"
#include "problems/MCP.hpp"
#include "solver/Information.hpp"
#include "solver/ProcessState.hpp"
#include "solver/Sarn.hpp"
#include "solver/SarnOptions.hpp"

namespace {

constexpr int kN = 8;
constexpr double kInfinity = 1e20;

struct Problem {
  double q[kN];
};

// F(z) = M z + q.
void Evaluate(const Problem& p, const double* z, double* f) {
  for (int i = 0; i < kN; ++i) {
    f[i] = 2.0 * z[i] + p.q[i];
    if (i > 0) f[i] -= z[i - 1];
    if (i + 1 < kN) f[i] -= z[i + 1];
  }
}

void Size(void*, int* n, int* nnz) {
  *n = kN;
  *nnz = 3 * kN - 2;
}

void Bounds(void*, int n, double* x, double* lower, double* upper) {
  std::fill(x, x + n, 0.0);
  std::fill(lower, lower + n, 0.0);
  std::fill(upper, upper + n, kInfinity);
}

int Function(void* data, int, const double* x, double* f) {
  Evaluate(*static_cast<const Problem*>(data), x, f);
  return 0;
}

// F and the constant Jacobian M in compressed columns (1-based).
int Jacobian(void* data, int n, const double* x, int, double* f, int* nnz, int* col_start,
             int* col_len, int* row, double* value) {
  Evaluate(*static_cast<const Problem*>(data), x, f);
  int k = 0;
  for (int j = 0; j < n; ++j) {
    col_start[j] = k + 1;
    for (int i = std::max(0, j - 1); i <= std::min(n - 1, j + 1); ++i) {
      row[k] = i + 1;
      value[k] = i == j ? 2.0 : -1.0;
      ++k;
    }
    col_len[j] = k + 1 - col_start[j];
  }
  *nnz = k;
  return 0;
}

// The largest violation of 0 <= z and |z - max(0, z - F(z))| over the
// variables (the bounds' mid with an infinite upper bound).
double Violation(const Problem& p, const double* z) {
  double f[kN];
  Evaluate(p, z, f);
  double worst = 0.0;
  for (int i = 0; i < kN; ++i) {
    worst = std::max(worst, -z[i]);
    worst = std::max(worst, std::fabs(z[i] - std::max(0.0, z[i] - f[i])));
  }
  return worst;
}

}  // namespace

int main() {
  Problem problem;
  // The outer two variables on each side are pushed up (q > 0), the middle
  // four pulled down.
  for (int i = 0; i < kN; ++i) problem.q[i] = i < 2 || i >= kN - 2 ? 1.0 : -1.0;

  Options* options = Sarn_CreateOptions();
  Sarn_AddOptions(options);
  Options_Default(options);

  MCP* mcp = MCP_Create(kN, 3 * kN - 2);
  MCP_Interface callbacks{};
  callbacks.data = &problem;
  callbacks.problem_size = Size;
  callbacks.bounds = Bounds;
  callbacks.function_evaluation = Function;
  callbacks.jacobian_evaluation = Jacobian;
  MCP_SetInterface(mcp, &callbacks);

  Information info{};
  info.output_mask = OUTPUT_STATUS;
  const int code = Sarn_Solve(mcp, &info);
  std::vector<double> z(MCP_XArray(mcp), MCP_XArray(mcp) + kN);
  MCP_Destroy(mcp);
  Options_Destroy(options);
  ProcessState_Forget();

  const double violation = Violation(problem, z.data());
  std::printf("%s: code %d, residual %.3e, violation %.3e\nz =", Sarn_Version(), code,
              info.residual, violation);
  for (double value : z) std::printf(" %.6f", value);
  std::printf("\n");
  return code == TERMINATION_SOLVED && violation <= 1e-8 ? 0 : 1;
}
