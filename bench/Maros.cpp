// The convex QPs of the Maros-Meszaros collection, each written as the
// optimality conditions of the QP (bench/MarosMeszaros.hpp: an LCP with
// bounds over x, the multipliers and one slack per ranged row) and solved
// through lcpgate's own callbacks in this process (bench/GatewaySolve.hpp),
// default options.
//
// Per problem: the LCP's size and entries, the termination code (1
// solved), the natural residual max |z - mid(l, u, z - F(z))| recomputed
// from the problem, the objective's error against the published optimum
// (relative, absolute where the optimum is below 1 in magnitude), wall
// clock and processor seconds, crash steps, pivots of the pivoting method,
// factorizations (of the crash and of the pivoting method's basis) and a
// verdict: ok (code 1, residual at most 1e-6 and the objective within 1e-6
// of the published one), WRONG (code 1 without that: a failure reported as
// success), fail (any other code), cap (the processor-time cap ended the
// solve). Then the summary: solved / wrong / failed and the total time.
//
// The residual is absolute, of the LCP as it is solved, whose constraint
// rows far from 1 are equilibrated by powers of two (bench/MarosMeszaros.hpp:
// the same QP, exactly); the objective and its error are those of the QP
// as published, at x. Written as they come, BOYD1's rows (coefficients up
// to 1.2e9, right-hand sides up to 3.75e12, where doubles are 4.9e-4
// apart) put the rounding of F alone above 1e-6: there its exact solution
// rounded to double has residual 5.6e-2, and the solve stops at the
// rounding floor (code 2). Equilibrated, the same solve ends at residual
// 5e-10. BOYD2's rows reach 2.16e11 and are equilibrated too.
//
// BOYD2 runs past the cap in the crash's sparse solves: two of its
// variables lie in 93 261 rows each, and UMFPACK's analysis of a block that
// holds them takes 22 s (0.13 s with those and 9 more dense rows and
// columns left out). Its first block (every variable free, no proximal
// term) is singular, its 186 531 multipliers' rows lying in the 93 263
// columns of x, and takes 47 s of analyses and 172 s of factorization to
// be found so.
//
// HUESTIS ends "WRONG" against a published value that does not belong to
// this data: the QP is min sum x_j^2 subject to two equality rows and
// x >= 0, whose solution x = max(0, A' y / 2) depends on the two
// multipliers y alone; Newton's method on those two equations gives the
// objective 3.4824463873e11 (residual 8e-13), 6.5e-6 below the published
// 3.4824690e11, which is where our solve and CVXOPT's end too.
//
// Usage: bench_Maros DIR [--optimal FILE] [--cap SECONDS] [--option "name value" ...]
//                        [--csv FILE] [--write OUTDIR] [--log] [NAME ...]
//   DIR: the converted problems (bench/maros/convert.m); NAME: the problems
//   to run (default: every DIR/NAME.qp);
//   --optimal: the collection's optimal.txt (without it no objective agrees);
//   --cap: each problem runs in a child process of its own with that many
//     processor seconds at most;
//   --csv: the table once more as comma-separated values (for
//     bench/maros/compare.py);
//   --write: writes each problem's LCP and objective to OUTDIR/NAME.lcp for
//     bench/maros/lcpgate_qp.m instead of solving it;
//   --log: the solver's log goes to standard error (the crash log with the
//     option output_crash_iterations yes).
// Pin it to one core (taskset -c K).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchCommon.hpp"
#include "GatewaySolve.hpp"
#include "MarosMeszaros.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "solver/SarnOptions.hpp"

namespace {

struct Settings {
  std::string dir;
  std::string optimal;
  double cap = 0;  // processor seconds per problem (0: no child process)
  std::vector<std::string> options;
  std::string csv;
  std::string write;
  bool log = false;
  std::vector<std::string> names;
};

// What one solve gives the table (plain data: it crosses a pipe).
struct Row {
  int n = 0;
  int nnz = 0;
  int code = 0;
  double residual = NAN;
  double error = NAN;  // objective error against the published value
  double seconds = 0;
  double processor = 0;
  int crash = 0;
  int pivots = 0;
  int factorizations = 0;
  int major = 0;
  bool capped = false;
};

enum Verdict { kOk, kWrong, kFail, kCapped };
const char* const kVerdictText[] = {"ok", "WRONG", "fail", "cap"};

Verdict Judge(const Row& r) {
  if (r.capped) return kCapped;
  if (r.code != 1) return kFail;
  return r.residual <= 1e-6 && r.error <= 1e-6 ? kOk : kWrong;
}

// Objective error: relative to the published value, absolute below 1.
double ObjectiveError(const MarosQP& qp, double objective) {
  if (!std::isfinite(qp.published) || !std::isfinite(objective)) return INFINITY;
  return std::fabs(objective - qp.published) / std::max(1.0, std::fabs(qp.published));
}

Row SolveOne(const MarosQP& qp, Options* options, const Settings& settings) {
  const LinearProblem p = Maros_KKT(qp);
  Row r;
  r.n = p.n;
  r.nnz = p.M.nnz();
  const Solve s = GatewaySolve_Linear(p, options, settings.options);
  r.code = s.code;
  r.residual = ComplementarityViolation(p, s.z);
  r.error = ObjectiveError(qp, Maros_Objective(qp, s.z));
  r.seconds = s.seconds;
  r.processor = s.processor;
  r.crash = s.info.crash_iterations;
  r.pivots = s.info.minor_iterations;
  r.factorizations = s.crash.factorizations + s.basis.factorizations;
  r.major = s.info.major_iterations;
  return r;
}

// The solve in a child process with at most cap processor seconds; a child
// that the limit (or anything else) ends gives a capped row.
Row SolveCapped(const MarosQP& qp, Options* options, const Settings& settings) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  const double t0 = Bench_Now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(channel[0]);
    const auto seconds = static_cast<rlim_t>(std::ceil(settings.cap));
    const rlimit limit{seconds, seconds + 2};
    setrlimit(RLIMIT_CPU, &limit);
    Row r;
    try {
      r = SolveOne(qp, options, settings);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", qp.name.c_str(), e.what());
      r.code = -1;
    }
    const ssize_t written = write(channel[1], &r, sizeof r);
    _exit(written == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(channel[1]);
  Row r;
  const ssize_t got = read(channel[0], &r, sizeof r);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof r)) {
    r = Row{};
    r.capped = true;
    r.seconds = Bench_Now() - t0;
    r.processor = settings.cap;
  }
  return r;
}

void PrintHeader() {
  std::printf("%-10s %7s %8s %4s %8s %8s %9s %9s %5s %6s %6s %5s %5s\n", "problem", "n", "nnz",
              "code", "residual", "obj err", "seconds", "cpu s", "crash", "pivots", "factor",
              "major", "");
}

void PrintRow(const std::string& name, const Row& r) {
  std::printf("%-10s %7d %8d %4d %8.1e %8.1e %9.3f %9.3f %5d %6d %6d %5d %5s\n", name.c_str(), r.n,
              r.nnz, r.code, r.residual, r.error, r.seconds, r.processor, r.crash, r.pivots,
              r.factorizations, r.major, kVerdictText[Judge(r)]);
  std::fflush(stdout);
}

void CsvRow(std::FILE* csv, const std::string& name, const Row& r) {
  if (csv == nullptr) return;
  std::fprintf(csv, "%s,%d,%d,%d,%.3e,%.3e,%.4f,%.4f,%d,%d,%d,%d,%s\n", name.c_str(), r.n, r.nnz,
               r.code, r.residual, r.error, r.seconds, r.processor, r.crash, r.pivots,
               r.factorizations, r.major, kVerdictText[Judge(r)]);
  std::fflush(csv);
}

template <typename T>
void Put(std::ofstream& out, const T* data, std::size_t count) {
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count * sizeof(T)));
}

void PutColumns(std::ofstream& out, const ColumnMatrix& a) {
  Put(out, a.start.data(), a.start.size());
  Put(out, a.index.data(), a.index.size());
  Put(out, a.value.data(), a.value.size());
}

// OUTDIR/NAME.lcp, little-endian: int32 n, nnz(M), QP variables nx,
// nnz(Q); M by compressed columns (int32 starts from 0, int32 rows from 0,
// double values); q, lower, upper (n doubles, infinite bounds as +-Inf);
// Q as M (nx columns); c (nx doubles); the objective constant and the
// published optimum (NaN where unknown).
void WriteLCP(const MarosQP& qp, const std::string& outdir) {
  LinearProblem p = Maros_KKT(qp);
  for (std::vector<double>* bound : {&p.lower, &p.upper}) {
    for (double& v : *bound) {
      if (std::fabs(v) >= kInf) v = v > 0 ? INFINITY : -INFINITY;
    }
  }
  std::ofstream out(outdir + "/" + qp.name + ".lcp", std::ios::binary);
  if (!out) throw std::runtime_error("cannot write in " + outdir);
  const std::int32_t head[4] = {p.n, p.M.nnz(), qp.n, qp.Q.nnz()};
  Put(out, head, 4);
  PutColumns(out, p.M);
  Put(out, p.q.data(), p.q.size());
  Put(out, p.lower.data(), p.lower.size());
  Put(out, p.upper.data(), p.upper.size());
  PutColumns(out, qp.Q);
  Put(out, qp.c.data(), qp.c.size());
  const double tail[2] = {qp.constant, qp.published};
  Put(out, tail, 2);
}

Settings Parse(int argc, char** argv) {
  Settings s;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const bool more = k + 1 < argc;
    if (arg == "--optimal" && more) {
      s.optimal = argv[++k];
    } else if (arg == "--cap" && more) {
      s.cap = std::atof(argv[++k]);
    } else if (arg == "--option" && more) {
      s.options.push_back(argv[++k]);
    } else if (arg == "--csv" && more) {
      s.csv = argv[++k];
    } else if (arg == "--write" && more) {
      s.write = argv[++k];
    } else if (arg == "--log") {
      s.log = true;
    } else if (arg.compare(0, 2, "--") == 0) {
      throw std::runtime_error("unknown argument " + arg);
    } else if (s.dir.empty()) {
      s.dir = arg;
    } else {
      s.names.push_back(arg);
    }
  }
  if (s.dir.empty()) {
    throw std::runtime_error(
        "usage: bench_Maros DIR [--optimal FILE] [--cap SECONDS] [--option \"name value\"] "
        "[--csv FILE] [--write OUTDIR] [--log] [NAME ...]");
  }
  if (s.names.empty()) s.names = Maros_List(s.dir);
  return s;
}

struct Summary {
  int counts[4] = {};
  double seconds = 0;
  double processor = 0;
  void Add(const Row& r) {
    ++counts[Judge(r)];
    seconds += r.seconds;
    processor += r.processor;
  }
  void Print() const {
    std::printf(
        "\nsolved %d / wrong %d / failed %d / capped %d of %d; total %.1f s (processor "
        "%.1f s)\n",
        counts[kOk], counts[kWrong], counts[kFail], counts[kCapped],
        counts[kOk] + counts[kWrong] + counts[kFail] + counts[kCapped], seconds, processor);
  }
};

}  // namespace

int main(int argc, char** argv) {
  try {
    const Settings settings = Parse(argc, argv);
    if (!settings.write.empty()) {
      for (const std::string& name : settings.names) {
        WriteLCP(Maros_Read(settings.dir, name, settings.optimal), settings.write);
      }
      return 0;
    }
    Bench_QuietLibrary();
    if (settings.log) Output_SetLogFile(stderr);
    Options* options = Sarn_CreateOptions();
    Sarn_AddOptions(options);
    std::FILE* csv = settings.csv.empty() ? nullptr : std::fopen(settings.csv.c_str(), "w");
    if (!settings.csv.empty() && csv == nullptr) throw std::runtime_error("cannot write csv");
    if (csv != nullptr) {
      std::fprintf(csv,
                   "problem,n,nnz,code,residual,error,seconds,cpu,crash,pivots,factor,"
                   "major,verdict\n");
    }
    PrintHeader();
    Summary summary;
    for (const std::string& name : settings.names) {
      const MarosQP qp = Maros_Read(settings.dir, name, settings.optimal);
      const Row r =
          settings.cap > 0 ? SolveCapped(qp, options, settings) : SolveOne(qp, options, settings);
      PrintRow(name, r);
      CsvRow(csv, name, r);
      summary.Add(r);
    }
    summary.Print();
    if (csv != nullptr) std::fclose(csv);
    Options_Destroy(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_Maros: %s\n", e.what());
    return 1;
  }
  return 0;
}
