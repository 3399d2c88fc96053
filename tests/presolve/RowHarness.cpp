// Harness of the row presolve tests: the solutions of small box LCPs over
// the bounds a pass left, symmetric renumbering, and the run of the row pass to its fixed
// point with the postsolve of every reduced solution checked against the
// original problem.
#include "RowHarness.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <sstream>

#include "core/DenseVector.hpp"
#include "core/RecordStack.hpp"
#include "presolve/Presolve.hpp"
#include "presolve/base/PresolveOptions.hpp"
#include "presolve/base/PresolveRecord.hpp"
#include "problems/MCP.hpp"

namespace {

// A postsolved point counts as a solution of the original problem only when its complementarity
// violation is at most this.
constexpr double kOracleTolerance = 1e-7;
// Caps the calls of the row pass; if the cap stops the loop while the pass still reports a change,
// the run records "no fixed point reached".
constexpr int kMaxPassCalls = 50;

using Dense = std::vector<std::vector<double>>;

// Any value of magnitude kInf or more counts as an infinite bound.
bool Finite(double v) { return std::fabs(v) < kInf; }

// Compares the raw bits after checking the sizes, so 0.0 and -0.0 differ here although they
// compare equal as doubles.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::string Show(const std::vector<double>& v) {
  std::ostringstream s;
  s << "(";
  for (size_t k = 0; k < v.size(); ++k) s << (k ? ", " : "") << v[k];
  s << ")";
  return s.str();
}

// Values of magnitude 1e15 or more are refused, so very large values never count as integers here.
bool Integral(double v) { return std::fabs(v) < 1e15 && v == std::floor(v); }

// Each row of M with its q scaled by the least power of two (up to 2^20)
// that makes it integer; a positive row scale keeps every solution.
LinearProblem IntegerRows(const LinearProblem& p) {
  // Each row's scale starts at 1 and only doubles, first for q[i] and then for every entry of the
  // row; doubling keeps values that are already integers integral. For example, q = 0.75 gives 1.5
  // and then 3, so the scale is 4; an entry 0.125 in that row then raises it to 8. The loop stops
  // at 2^20 even if a value is still fractional.
  std::vector<double> scale(p.n, 1.0);
  for (int i = 0; i < p.n; ++i) {
    while (scale[i] < 1048576.0 && !Integral(p.q[i] * scale[i])) scale[i] *= 2.0;
  }
  // M is stored by columns: index[k] is the row of entry k.
  for (int j = 0; j < p.n; ++j) {
    for (int k = p.M.start[j]; k < p.M.start[j + 1]; ++k) {
      const int i = p.M.index[k];
      while (scale[i] < 1048576.0 && !Integral(p.M.value[k] * scale[i])) scale[i] *= 2.0;
    }
  }
  LinearProblem out = p;
  for (int j = 0; j < p.n; ++j) {
    for (int k = p.M.start[j]; k < p.M.start[j + 1]; ++k) out.M.value[k] *= scale[p.M.index[k]];
  }
  for (int i = 0; i < p.n; ++i) out.q[i] *= scale[i];
  return out;
}

// Generator of the random block problems.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : rng_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }
  // Draws from ±1..magnitude, each sign with chance one half, so the value is never zero.
  int NonZero(int magnitude) { return Chance(0.5) ? Int(1, magnitude) : -Int(1, magnitude); }
  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

// Writes only rows and columns inside [first, first + size), so the blocks stay independent of
// each other. In the dominant case the diagonal exceeds the absolute row sum of the off-diagonal
// entries by 1 or 2; for example, off-diagonal entries -2 and 3 give a diagonal of 6 or 7.
void DrawBlock(Draw* d, int first, int size, Dense* m) {
  const bool dominant = d->Chance(0.5);
  for (int i = first; i < first + size; ++i) {
    double off = 0.0;
    for (int j = first; j < first + size; ++j) {
      if (j != i && d->Chance(0.7)) (*m)[i][j] = d->NonZero(3);
      off += j == i ? 0.0 : std::fabs((*m)[i][j]);
    }
    if (dominant) {
      (*m)[i][i] = off + d->Int(1, 2);
    } else if (d->Chance(0.7)) {
      (*m)[i][i] = d->NonZero(3);
    }
  }
}

// The last rows get entries in every column, with the diagonal more likely (0.7) than the other
// entries (0.3).
void DrawCoupled(Draw* d, int first, int n, Dense* m) {
  for (int i = first; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (d->Chance(j == i ? 0.7 : 0.3)) (*m)[i][j] = d->NonZero(3);
    }
  }
}

void DrawBound(Draw* d, double* l, double* u) {
  // The weights 0.5, 1.5, 3, 1 and 2 pick fixed, free, lower-only, upper-only and boxed bounds in
  // that order; lower-only therefore comes out 3 times in 8. A boxed bound has width 1 to 3, so it
  // is never fixed.
  std::discrete_distribution<int> kind({0.5, 1.5, 3.0, 1.0, 2.0});
  switch (kind(d->rng())) {
    case 0:
      *l = *u = d->Int(-1, 1);
      return;
    case 1:
      *l = -kInf;
      *u = kInf;
      return;
    case 2:
      *l = d->Int(-1, 1);
      *u = kInf;
      return;
    case 3:
      *l = -kInf;
      *u = d->Int(-1, 2);
      return;
    default:
      *l = d->Int(-2, 1);
      *u = *l + d->Int(1, 3);
      return;
  }
}

// q := w - M z around a point z with w complementary to it.
void Plant(Draw* d, const Dense& m, const std::vector<double>& l, const std::vector<double>& u,
           std::vector<double>* q) {
  // For each variable, z and w are chosen complementary: z at a finite lower bound with w >= 0, at
  // a finite upper bound with w <= 0, a fixed z with w of either sign, otherwise an interior z
  // with w = 0. Then q = w - M z makes F(z) = w, so z solves the drawn problem.
  const int n = static_cast<int>(q->size());
  std::vector<double> z(n), w(n);
  for (int j = 0; j < n; ++j) {
    // Side 2, or a side whose bound is infinite, falls through to the interior case.
    const int side = d->Int(0, 2);
    if (l[j] == u[j]) {
      z[j] = l[j];
      w[j] = d->Int(-2, 2);
    } else if (side == 0 && Finite(l[j])) {
      z[j] = l[j];
      w[j] = d->Int(0, 2);
    } else if (side == 1 && Finite(u[j])) {
      z[j] = u[j];
      w[j] = -d->Int(0, 2);
    } else {
      // An infinite side is replaced by ±3. For example, l = -inf and u = 2 give floor(-0.5) = -1,
      // which lies inside the bounds.
      const double lo = Finite(l[j]) ? l[j] : -3.0, hi = Finite(u[j]) ? u[j] : 3.0;
      z[j] = std::floor((lo + hi) / 2.0);
      w[j] = 0.0;
    }
  }
  for (int i = 0; i < n; ++i) {
    double mz = 0.0;
    for (int j = 0; j < n; ++j) mz += m[i][j] * z[j];
    (*q)[i] = w[i] - mz;
  }
}

// Row r2 := k row r1 (q too, or off by one); sometimes column r2 := k'
// column r1 as well, so that the pair can merge.
void Duplicate(Draw* d, Dense* m, std::vector<double>* q) {
  // Needs n >= 2. r2 is drawn from n - 1 values and shifted past r1, so it never equals r1.
  const int n = static_cast<int>(q->size());
  const int r1 = d->Int(0, n - 1);
  int r2 = d->Int(0, n - 2);
  if (r2 >= r1) ++r2;
  const int factors[] = {1, -1, 2};
  const int k = factors[d->Int(0, 2)];
  // The column is copied before the row, so the entry (r2, r2) ends up as k * kc * m[r1][r1].
  if (d->Chance(0.5)) {
    const int kc = factors[d->Int(0, 2)];
    for (int i = 0; i < n; ++i) (*m)[i][r2] = kc * (*m)[i][r1];
  }
  for (int j = 0; j < n; ++j) (*m)[r2][j] = k * (*m)[r1][j];
  (*q)[r2] = k * (*q)[r1] + (d->Chance(0.7) ? 0 : d->NonZero(1));
}

}  // namespace

// Whether the problem has a solution: exact when its rows scale to integer
// data, else the enumeration in doubles.
BoxLCPVerdict VerdictOf(const LinearProblem& p) {
  // A positive row scale leaves the solution set unchanged, so the integer-scaled copy decides
  // exactly. The enumeration in doubles is used only when that copy comes back undecided; a limit
  // of 1 is enough to show that a solution exists.
  const BoxLCPEnumeration exact = EnumerateBoxLCP(IntegerRows(p));
  if (exact.verdict != BoxLCPVerdict::kUndecided) return exact.verdict;
  const EnumeratedSolutions e = EnumerateSolutions(p, p.lower, p.upper, 1);
  if (!e.decided) return BoxLCPVerdict::kUndecided;
  return e.points.empty() ? BoxLCPVerdict::kInfeasible : BoxLCPVerdict::kSolvable;
}

EnumeratedSolutions EnumerateSolutions(const LinearProblem& p, const std::vector<double>& lower,
                                       const std::vector<double>& upper, int limit,
                                       int max_unfixed) {
  EnumeratedSolutions out;
  int unfixed = 0;
  // Counts the variables with different bounds; above max_unfixed the result stays undecided and
  // empty.
  for (int j = 0; j < p.n; ++j) unfixed += lower[j] != upper[j] ? 1 : 0;
  if (unfixed > max_unfixed) return out;
  out.decided = true;
  BoxLCPSearch search;
  search.arithmetic = BoxLCPArithmetic::kFloating;
  search.lower = lower;
  search.upper = upper;
  search.limit = std::max(1, limit);
  search.face_places = true;
  out.points = EnumerateBoxLCP(p, search).points;
  return out;
}

// Entry (i, j) of p moves to (inverse[i], inverse[j]). For example, perm = {2, 0, 1} gives
// inverse[2] = 0 and inverse[0] = 1, so the entry (2, 0) becomes (0, 1).
LinearProblem PermuteProblem(const LinearProblem& p, const std::vector<int>& perm) {
  LinearProblem out;
  out.name = p.name + " permuted";
  out.n = p.n;
  std::vector<int> inverse(p.n);
  for (int k = 0; k < p.n; ++k) inverse[perm[k]] = k;
  std::vector<Triplet> entries;
  for (int j = 0; j < p.n; ++j) {
    for (int k = p.M.start[j]; k < p.M.start[j + 1]; ++k) {
      entries.push_back({inverse[p.M.index[k]], inverse[j], p.M.value[k]});
    }
  }
  out.M = ColumnMatrix::FromTriplets(p.n, p.n, entries);
  for (int k = 0; k < p.n; ++k) {
    out.q.push_back(p.q[perm[k]]);
    out.lower.push_back(p.lower[perm[k]]);
    out.upper.push_back(p.upper[perm[k]]);
    // A solution is carried over only when p has one.
    if (!p.solution.empty()) out.solution.push_back(p.solution[perm[k]]);
  }
  out.solvable = p.solvable;
  return out;
}

// The block rows fill the first n - coupled rows and the coupled rows come last. Since coupled is
// at most n - 1, at least one block row always exists, and each block is clipped to the rows that
// remain.
LinearProblem RandomRowBlockLCP(std::uint32_t seed, int max_n) {
  Draw d(seed);
  const int n = d.Int(1, max_n);
  const int coupled = std::min(n - 1, d.Int(0, 2));
  Dense m(n, std::vector<double>(n, 0.0));
  int first = 0;
  while (first < n - coupled) {
    const int size = std::min(n - coupled - first, d.Int(1, 3));
    DrawBlock(&d, first, size, &m);
    first += size;
  }
  DrawCoupled(&d, n - coupled, n, &m);
  std::vector<double> l(n), u(n), q(n);
  for (int j = 0; j < n; ++j) DrawBound(&d, &l[j], &u[j]);
  // This holds before the shuffle; only variable 0 is forced to be unfixed.
  if (l[0] == u[0]) u[0] = l[0] + 2.0;  // never all fixed: nothing would be left to solve
  if (d.Chance(0.5)) {
    Plant(&d, m, l, u, &q);
  } else {
    for (double& v : q) v = d.Int(-4, 4);
  }
  // Duplicate runs after q is set, so a planted solution may no longer solve the problem, above
  // all when q[r2] is shifted by ±1.
  if (n >= 2 && d.Chance(0.4)) Duplicate(&d, &m, &q);
  std::vector<std::vector<double>> rows(m.begin(), m.end());
  const LinearProblem blocks = Lcp(rows, q, l, u, "row blocks " + std::to_string(seed));
  std::vector<int> perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), d.rng());
  LinearProblem out = PermuteProblem(blocks, perm);
  // Drops the " permuted" suffix that PermuteProblem added, so the name keeps the seed only.
  out.name = blocks.name;
  return out;
}

LinearProblem ScaleRows(const LinearProblem& p, const std::vector<double>& factor) {
  LinearProblem out = p;
  for (int j = 0; j < p.n; ++j) {
    for (int k = p.M.start[j]; k < p.M.start[j + 1]; ++k) out.M.value[k] *= factor[p.M.index[k]];
  }
  for (int i = 0; i < p.n; ++i) out.q[i] *= factor[i];
  return out;
}

std::string Describe(const RowRun& run) {
  std::ostringstream s;
  s << "status " << run.status << ", " << run.calls << " calls, " << run.levels << " levels, "
    << run.unfixed << " unfixed, " << run.reduced_solutions << " reduced solutions";
  for (const std::string& f : run.faults) s << "\n  fault: " << f;
  s << "\n--- log ---\n" << run.log;
  return s.str();
}

// The options are global and are set before the record is prepared. The pass raises *level through
// its pointer and it starts at 1, so levels = level - 1 counts how far it rose.
MCP* RowHarness::PassToFixedPoint(const LinearProblem& p, const RowSettings& settings,
                                  RowRun* run) {
  Presolve_OptionTable[OUTPUT_PRESOLVE_LEVEL].int_value = settings.trace_level;
  Presolve_OptionTable[PRESOLVE_PROJECT_IMPLIED].bool_value = settings.project_implied ? 1 : 0;
  MCP* mcp = PrepareFrom(p, settings.start);
  std::int32_t level = 1;
  std::int32_t changed = 1;
  run->status = MCP_CONTINUE;
  run->calls = 0;
  try {
    while (changed != 0 && run->status == MCP_CONTINUE && run->calls < kMaxPassCalls) {
      run->status = settings.pass(mcp, &level, &changed);
      run->calls += 1;
    }
  } catch (const SolverErrorException& error) {
    run->faults.push_back(std::string("solver error in the row pass: ") + error.what());
    // -1 is the harness's own status for a thrown solver error; RunRows stops on it without
    // postsolving.
    run->status = -1;
  }
  // Both conditions hold only when the call cap ended the loop.
  if (changed != 0 && run->status == MCP_CONTINUE) run->faults.push_back("no fixed point reached");
  run->levels = level - 1;
  run->log = Log();
  run->lower = Lower(mcp);
  run->upper = Upper(mcp);
  run->unfixed = 0;
  for (int j = 0; j < p.n; ++j) run->unfixed += run->lower[j] != run->upper[j] ? 1 : 0;
  return mcp;
}

void RowHarness::PostsolveAndCheck(MCP* mcp, const LinearProblem& p, const std::vector<double>& z,
                                   bool check_point, RowRun* run) {
  // Writes z into the full x of the record before the postsolve; z is expected to have the
  // record's full length.
  std::copy(z.begin(), z.end(), DenseVector_Array(MCP_FullX(mcp)));
  try {
    MCP_Postsolve(mcp);
  } catch (const SolverErrorException& error) {
    run->faults.push_back(std::string("solver error in the postsolve: ") + error.what());
    return;
  }
  if (!SameBits(Lower(mcp), p.lower) || !SameBits(Upper(mcp), p.upper)) {
    run->faults.push_back("bounds not restored: " + Show(Lower(mcp)) + " " + Show(Upper(mcp)));
  }
  if (Records(mcp) != 0) run->faults.push_back("records left on the stack");
  const std::vector<double> x = X(mcp);
  if (!check_point) return;
  run->postsolved.push_back(x);
  // Written as a negated <= so that a NaN violation is also reported as a fault.
  if (!(ComplementarityViolation(p, x) <= kOracleTolerance)) {
    run->faults.push_back("reduced solution " + Show(z) + " postsolves to " + Show(x) +
                          ", which does not solve the problem (violation " +
                          std::to_string(ComplementarityViolation(p, x)) + ")");
  }
}

void RowHarness::CheckInfeasible(const LinearProblem& p, RowRun* run) {
  if (VerdictOf(p) == BoxLCPVerdict::kSolvable) {
    run->faults.push_back("a solvable problem was called infeasible");
  }
}

// With row_scale given, down maps a factor s to 1/max(1, s) and back maps it to 1/s. For s = 1e6
// both are 1e-6; for s = 0.01, down is 1 and back is 100. So checked only undoes the scaling above
// unit, while unscaled undoes all of it.
RowRun RowHarness::RunRows(const LinearProblem& p, const RowSettings& settings) {
  RowRun run;
  LinearProblem checked = p, unscaled = p;
  if (!settings.row_scale.empty()) {
    std::vector<double> down(p.n), back(p.n);
    for (int i = 0; i < p.n; ++i) {
      down[i] = 1.0 / std::fmax(1.0, settings.row_scale[i]);
      back[i] = 1.0 / settings.row_scale[i];
    }
    checked = ScaleRows(p, down);
    unscaled = ScaleRows(p, back);
  }
  MCP* mcp = PassToFixedPoint(p, settings, &run);
  if (run.status == -1) return run;
  if (run.status == MCP_OTHER_FAILURE) run.faults.push_back("status 10 (cannot handle)");
  if (run.status == MCP_INFEASIBLE) CheckInfeasible(unscaled, &run);
  // Postsolves the current x without checking it, only to see that the bounds and the record stack
  // come back.
  if (run.status != MCP_CONTINUE) {
    // The bounds still come back whole, whatever ended the pass.
    PostsolveAndCheck(mcp, p, X(mcp), false, &run);
    return run;
  }
  // F stays M x + q at the point the pass leaves, inside the new bounds.
  const std::vector<double> x = X(mcp), f = F(mcp), expected = p.F(x);
  for (int i = 0; i < p.n; ++i) {
    // The tolerance is relative: 1e-9 * (1 + |expected|).
    if (std::fabs(f[i] - expected[i]) > 1e-9 * (1.0 + std::fabs(expected[i]))) {
      run.faults.push_back("F not current in row " + std::to_string(i + 1));
    }
    if (x[i] < run.lower[i] - 1e-9 || x[i] > run.upper[i] + 1e-9) {
      run.faults.push_back("x outside the new bounds at " + std::to_string(i + 1));
    }
  }
  const EnumeratedSolutions reduced =
      EnumerateSolutions(checked, run.lower, run.upper, std::max(1, settings.solutions));
  // Undecided means too many variables were left unfixed; the run returns without a postsolve.
  if (!reduced.decided) return run;
  run.reduced_solutions = static_cast<int>(reduced.points.size());
  if (reduced.points.empty()) {
    if (VerdictOf(unscaled) == BoxLCPVerdict::kSolvable) {
      run.faults.push_back("the reduced problem lost every solution: bounds " + Show(run.lower) +
                           " " + Show(run.upper));
    }
    // Bounds and stack are still checked even when no reduced solution exists.
    PostsolveAndCheck(mcp, p, x, false, &run);
    return run;
  }
  // Each postsolve consumes the record, so every later solution needs a fresh record from a quiet
  // rerun. The rerun must reproduce the status and the bounds bit for bit; otherwise the harness
  // stops there.
  for (size_t k = 0; k < reduced.points.size(); ++k) {
    if (k > 0) {
      // Each further solution on a record reduced afresh, quietly.
      RowRun again;
      RowSettings quiet = settings;
      quiet.trace_level = -1;
      mcp = PassToFixedPoint(p, quiet, &again);
      if (again.status != run.status || !SameBits(again.lower, run.lower) ||
          !SameBits(again.upper, run.upper)) {
        run.faults.push_back("a second run of the pass reduced differently");
        return run;
      }
    }
    // Each point is judged on checked, the problem with its above-unit row scaling undone, and not
    // on p.
    PostsolveAndCheck(mcp, checked, reduced.points[k], true, &run);
  }
  return run;
}
