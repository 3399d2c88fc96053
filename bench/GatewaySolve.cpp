// One solve as the plug-ins hand a problem over, with its counts.
#include "GatewaySolve.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "BenchCommon.hpp"
#include "core/Options.hpp"
#include "core/Output.hpp"
#include "factorization/Basis.hpp"
#include "fixtures/ProblemAdapter.hpp"
#include "gateway/common/GatewayCommon.hpp"
#include "gateway/lcp/LCPGateway.hpp"
#include "problems/MCP.hpp"
#include "solver/Sarn.hpp"

namespace {

BasisCounts counts;
Basis_Interface counting_table;
const Basis_Interface* counted_table = nullptr;  // the back-end behind counting_table

int CountedFactor(void* handle, SparseMatrix* A, IDenseVector* cols) {
  ++counts.factorizations;
  return counted_table->factor(handle, A, cols);
}

int CountedReplace(void* handle, SparseMatrix* A, IDenseVector* cols, std::int32_t k) {
  const int status = counted_table->replace(handle, A, cols, k);
  if (status == BASIS_UPDATED) {
    ++counts.updates;
  } else {
    ++counts.factorizations;
  }
  return status;
}

// Puts the counting table in front of the current back-end (the one the
// options selected) and zeroes the counts. Bases created from now on count.
void CountBasisWork() {
  const Basis_Interface* current = Basis_GetInterface();
  if (current != &counting_table) {
    counted_table = current;
    counting_table = *current;
    if (current->factor != nullptr) counting_table.factor = CountedFactor;
    if (current->replace != nullptr) counting_table.replace = CountedReplace;
    Basis_SetInterface(&counting_table);
  }
  counts = BasisCounts{};
}

// Sarn_Solve on mcp with the default options and the caller's lines,
// every output stream allowed, timed (s.z is left for the caller).
Solve RunSolve(MCP* mcp, Options* options, const std::vector<std::string>& lines) {
  Options_Default(options);
  for (const std::string& line : lines) {
    if (Options_Set(options, line.c_str()) == OPTIONS_LINE_FAILED) {
      throw std::runtime_error("option refused: " + line);
    }
  }
  CountBasisWork();
  Solve s;
  s.info.output_mask = OUTPUT_ALL;
  s.info.factor_given_basis = 1;
  s.info.start_from_given_basis = 1;
  const double t0 = Bench_Now(), p0 = Bench_ProcessorNow();
  s.code = Sarn_Solve(mcp, &s.info);
  s.seconds = Bench_Now() - t0;
  s.processor = Bench_ProcessorNow() - p0;
  s.basis = counts;
  s.crash = Crash_GetStatistics();
  return s;
}

// A linear problem as lcpgate hands it over: the plug-in's callbacks over
// M and q in the host's form, z, lb and ub in the plug-in's state for the
// length of the record, room for M's entries, start 0, presolve on with
// constant entries (or off, as the option presolve no makes it).
class GatewayLCP {
 public:
  GatewayLCP(const LinearProblem& p, bool presolve)
      : col_start_(p.M.start.begin(), p.M.start.end()),
        row_(p.M.index.begin(), p.M.index.end()),
        col_len_(static_cast<size_t>(p.n)),
        z_(static_cast<size_t>(p.n), 0.0) {
    for (int j = 0; j < p.n; ++j) col_len_[j] = p.M.start[j + 1] - p.M.start[j];
    const int room = std::max(p.M.nnz(), 1);
    *Gateway_GetState() = Gateway_State{p.n, room, z_.data(), p.lower.data(), p.upper.data(), 0};
    *LCPGateway_GetState() = LCPGateway_State{
        0,         col_start_.data(), row_.data(), p.M.value.data(), col_len_.data(),
        p.M.nnz(), p.q.data()};
    mcp_ = MCP_Create(p.n, room);
    MCP_SetPresolve(mcp_, presolve ? 1 : 0);
    LCPGateway_SetInterfaces(mcp_);
  }
  ~GatewayLCP() {
    MCP_Destroy(mcp_);
    LCPGateway_ForgetState();
    *Gateway_GetState() = Gateway_State{0, 0, nullptr, nullptr, nullptr, 0};
  }
  GatewayLCP(const GatewayLCP&) = delete;
  GatewayLCP& operator=(const GatewayLCP&) = delete;

  MCP* mcp() { return mcp_; }
  // The point after the solve (n values).
  std::vector<double> Point() const {
    const double* x = MCP_XArray(mcp_);
    return std::vector<double>(x, x + z_.size());
  }

 private:
  std::vector<mwIndex> col_start_, row_;
  std::vector<std::int32_t> col_len_;
  std::vector<double> z_;
  MCP* mcp_ = nullptr;
};

}  // namespace

Solve GatewaySolve_Linear(const LinearProblem& p, Options* options,
                          const std::vector<std::string>& lines, bool presolve) {
  GatewayLCP record(p, presolve);
  Solve s = RunSolve(record.mcp(), options, lines);
  s.z = record.Point();
  return s;
}

Solve GatewaySolve_Nonlinear(const NonlinearProblem& p, Options* options,
                             const std::vector<std::string>& lines) {
  ProblemAdapter adapter(p);
  Solve s = RunSolve(adapter.mcp(), options, lines);
  s.z = adapter.Point();
  return s;
}
