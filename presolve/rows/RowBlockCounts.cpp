// The counted entries of each row for the row blocks, and the queue of the
// rows that may be block rows.
#include "presolve/rows/RowBlockCounts.hpp"

#include "core/IDenseVector.hpp"
#include "core/Workspace.hpp"
#include "presolve/base/PresolveQueue.hpp"
#include "presolve/base/PresolveView.hpp"
#include "presolve/rows/RowCompare.hpp"
#include "presolve/rows/RowShared.hpp"

namespace {

// A row with this many counted entries or more is never a block row.
constexpr std::int32_t kBlockRowLimit = 5;
// blockCount: Workspace integer vector 6, element r at offset r - 1.
std::int32_t* Counts() { return IDenseVector_Array(Workspace_IVector(6)); }

void QueueIfShort(std::int32_t r) {
  const std::int32_t* marks = IDenseVector_Array(Row_LinearMark());
  if (marks[r - 1] > 0 && !PresolveQueue_Queued(r) && Counts()[r - 1] < kBlockRowLimit) {
    PresolveQueue_Append(r);
  }
}

}  // namespace

const std::int32_t* Row_BlockCounts() { return Counts(); }

void Row_CountBlockEntries(MCP* mcp) {
  const PresolveView v = Presolve_View(mcp);
  const double jactol = RowTolerance_Current().jactol;
  IDenseVector_FillZero(Workspace_IVector(6), v.n);
  std::int32_t* counts = Counts();
  for (std::int32_t c = 1; c <= v.n; ++c) {
    if (v.Fixed(c)) continue;
    for (std::int32_t p = v.ColBegin(c); p < v.ColEnd(c); ++p) {
      const std::int32_t r = v.row[p];
      if (!v.Fixed(r) && Row_EntryCounts(v.entry_type[p], v.value[p], jactol)) counts[r - 1] += 1;
    }
  }
}

void Row_FillQueue(MCP* mcp) {
  const std::int32_t n = MCP_FullVariables(mcp);
  PresolveQueue_Reset(n);
  for (std::int32_t r = 1; r <= n; ++r) QueueIfShort(r);
}

void Row_BlockEntryGone(std::int32_t r) {
  Counts()[r - 1] -= 1;
  QueueIfShort(r);
}

void Row_BlockRowGone(std::int32_t r) { Counts()[r - 1] = 0; }
