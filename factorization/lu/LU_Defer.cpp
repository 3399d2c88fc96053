// Dense columns of the LU factor core. A column with entries in most rows
// (the covering column of the pivoting method's bases, say) lies in the
// pivot row of nearly every pivot, and each of those updates walks all of
// its entries: the factorization then costs the order of n times its
// length. Such columns would be pivoted last anyway, so they are set aside
// (frozen) until the other columns are done, and then brought up to date at
// once with the L columns of the pivots taken meanwhile (thawed), at the
// cost of one sparse triangular solve each.
#include <algorithm>
#include <cmath>

#include "factorization/lu/LU_Library.hpp"

namespace {

// Smallest square matrix whose dense columns are set aside.
constexpr std::int32_t kDeferLeastColumns = 1000;
// A column is dense above max(kDenseLeast, kDenseFactor sqrt(n)) entries.
constexpr double kDenseLeast = 16.0;
constexpr double kDenseFactor = 10.0;
// Dense columns are set aside only when at most n / kFewShare of them are
// there: a matrix with many is dense, and the dense phase takes it.
constexpr std::int32_t kFewShare = 50;

// Adds to x (by row, x[i] for row i) the L columns of the first `done`
// pivots in pivot order: the pivots sit in count bucket 0 of the row and
// column orders in pivot order (among rows and columns without entries),
// their slots one below the other from the top of the usable storage.
void ApplyPivots(const LU_Core& s, std::int32_t done, double* x) {
  std::int32_t pr = 1, pc = 1, top = s.usable;
  for (std::int32_t k = 1; k <= done; ++k) {
    while (s.rlen[s.rperm[pr]] >= 0) ++pr;
    while (s.clen[s.cperm[pc]] >= 0) ++pc;
    const std::int32_t i = s.rperm[pr++], j = s.cperm[pc++];
    const std::int32_t llen = -s.clen[j] - 1, ulen = -s.rlen[i];
    const double t = x[i];
    if (t != 0.0) {
      for (std::int32_t q = top - llen + 1; q <= top; ++q) x[s.ri[q]] += s.val[q] * t;
    }
    top -= llen + ulen;
  }
}

// The entries of x in the pivot rows (above the drop tolerance) as U
// entries of column j, in a slot just below the factors. Returns 0 or 7.
std::int32_t KeepUEntries(LU_Core& s, std::int32_t j, const double* x) {
  std::int32_t count = 0;
  for (std::int32_t i = 1; i <= s.m; ++i) count += s.rlen[i] < 0 && std::fabs(x[i]) > s.drop;
  if (count == 0) return LU_OK;
  const std::int32_t result = LU_MakeRoom(s, count);
  if (result != LU_OK) return result;
  std::int32_t q = s.slot_low;
  for (std::int32_t i = 1; i <= s.m; ++i) {
    if (s.rlen[i] >= 0 || !(std::fabs(x[i]) > s.drop)) continue;
    s.val[q] = x[i];
    s.ri[q] = i;
    s.ci[q] = j;
    ++q;
  }
  s.fp = s.slot_low;
  s.u_length += count;
  s.extra_length += count;
  return LU_OK;
}

// Column j's entries in the file become those of x in the active rows.
// Returns 0 or 7.
std::int32_t RewriteColumn(LU_Core& s, std::int32_t j, const double* x) {
  s.cold[j] = s.clen[j];
  for (std::int32_t p = s.cstart[j], e = p + s.clen[j]; p < e; ++p) s.ri[p] = 0;
  s.clen[j] = 0;
  while (s.col_end >= 1 && s.ri[s.col_end] == 0) --s.col_end;
  std::int32_t count = 0;
  for (std::int32_t i = 1; i <= s.m; ++i) count += s.rlen[i] >= 0 && std::fabs(x[i]) > s.drop;
  const std::int32_t result = LU_PlaceColumn(s, j, count);
  if (result != LU_OK) return result;
  std::int32_t p = s.cstart[j];
  for (std::int32_t i = 1; i <= s.m; ++i) {
    if (s.rlen[i] < 0 || !(std::fabs(x[i]) > s.drop)) continue;
    s.val[p] = x[i];
    s.ri[p] = i;
    ++p;
  }
  s.clen[j] = count;
  if (p - 1 > s.col_end) s.col_end = p - 1;
  std::int32_t column[1] = {j};
  LU_ColumnMaxFirst(s, 1, LU_Array<const std::int32_t>(column));
  return LU_OK;
}

// Column j joins the pattern of each row of its entries: in place where the
// position after the row is free inside the row file or the row ends the
// file, else the row moves to the end of the file (room for all of them is
// made first).
std::int32_t AddToRows(LU_Core& s, std::int32_t j) {
  const std::int32_t first = s.cstart[j], end = first + s.clen[j];
  std::int64_t room = 0;
  for (std::int32_t p = first; p < end; ++p) room += s.rlen[s.ri[p]] + 1;
  const std::int32_t result = LU_RowFileRoom(s, room);
  if (result != LU_OK) return result;
  for (std::int32_t p = first; p < end; ++p) {
    const std::int32_t r = s.ri[p], len = s.rlen[r];
    s.rold[r] = len;
    const std::int32_t next = s.rstart[r] + len;
    if (next == s.row_end + 1) {
      s.ci[next] = j;  // the row ends the file: the room made is after it
      s.row_end = next;
    } else if (next > s.row_end || s.ci[next] != 0) {
      const std::int32_t to = s.row_end + 1;
      for (std::int32_t t = 0; t < len; ++t) {
        s.ci[to + t] = s.ci[s.rstart[r] + t];
        s.ci[s.rstart[r] + t] = 0;
      }
      s.rstart[r] = to;
      s.row_end = to + len;
      s.ci[to + len] = j;
    } else {
      s.ci[next] = j;
    }
    s.rlen[r] = len + 1;
  }
  return LU_OK;
}

// Rows without entries that gained one leave count bucket 0, where the
// pivot rows stand in pivot order: they are first gathered at the bucket's
// end, keeping the order of the others, so that their moves up (each takes
// the place of the bucket's last member) pass over no pivot row.
void GatherLeavingRows(LU_Core& s) {
  const std::int32_t end = s.rcount[1] - 1;
  std::int32_t w = 1, leaving = 0;
  for (std::int32_t pos = 1; pos <= end; ++pos) {
    const std::int32_t i = s.rperm[pos];
    if (s.rlen[i] > 0) {
      s.cold[++leaving] = i;  // the column counts' buffer is free meanwhile
      continue;
    }
    s.rperm[w] = i;
    s.rinv[i] = w++;
  }
  for (std::int32_t t = 1; t <= leaving; ++t) {
    s.rperm[w] = s.cold[t];
    s.rinv[s.cold[t]] = w++;
  }
}

// The count buckets of column j and of the rows of its entries, and the
// active count, after j was rewritten and joined its rows.
void Reorder(LU_Core& s, std::int32_t j) {
  const std::int32_t old_count = s.cold[j];
  GatherLeavingRows(s);
  s.cold[j] = old_count;
  s.active += LU_UpdateOrdering(s.clen[j], s.ri.Shifted(s.cstart[j] - 1), s.rold, s.rlen, s.rcount,
                                s.n, s.rperm, s.rinv);
  std::int32_t column[1] = {j};
  LU_UpdateOrdering(1, LU_Array<const std::int32_t>(column), s.cold, s.clen, s.ccount, s.m, s.cperm,
                    s.cinv);
}

}  // namespace

void LU_FreezeDenseColumns(LU_Core& s) {
  s.frozen_count = 0;
  s.extra_after = s.extra_length = s.extra_offset = 0;
  for (std::int32_t j = 1; j <= s.n; ++j) s.frozen[j] = 0;
  if (s.rule != LU_RULE_PARTIAL || !s.keep || s.m != s.n || s.n < kDeferLeastColumns) return;
  const double limit = std::max(kDenseLeast, kDenseFactor * std::sqrt(static_cast<double>(s.n)));
  std::int32_t dense = 0;
  for (std::int32_t j = 1; j <= s.n; ++j) dense += s.clen[j] > limit;
  if (dense == 0 || dense > s.n / kFewShare) return;
  for (std::int32_t j = 1; j <= s.n; ++j) {
    if (!(s.clen[j] > limit)) continue;
    s.frozen[j] = 1;
    s.active -= s.clen[j];
  }
  s.frozen_count = dense;
  // The rows lose the frozen columns; their buckets are made afresh (no
  // pivot has been taken), with free storage after the column file as the
  // buffer of the count.
  for (std::int32_t i = 1; i <= s.m; ++i) {
    const std::int32_t first = s.rstart[i], end = first + s.rlen[i];
    std::int32_t w = first;
    for (std::int32_t q = first; q < end; ++q) {
      if (!s.frozen[s.ci[q]]) s.ci[w++] = s.ci[q];
    }
    for (std::int32_t q = w; q < end; ++q) s.ci[q] = 0;
    s.rlen[i] = w - first;
  }
  while (s.row_end >= 1 && s.ci[s.row_end] == 0) --s.row_end;
  LU_OrderByCount(s.m, s.n, s.rlen, s.rperm, s.rinv, s.rcount, s.ri.Shifted(s.col_end));
}

std::int32_t LU_ThawColumns(LU_Core& s, std::int32_t done) {
  LU_Poll();
  // The block of U entries starts just below the factors; growth moves both.
  s.extra_offset = s.usable - (s.fp - 1);
  s.extra_length = 0;
  s.extra_after = done;
  double* x = s.mult;  // by row: the L column's arrays are free between pivots
  for (std::int32_t j = 1; j <= s.n && s.frozen_count > 0; ++j) {
    if (!s.frozen[j]) continue;
    for (std::int32_t i = 1; i <= s.m; ++i) x[i] = 0.0;
    for (std::int32_t p = s.cstart[j], e = p + s.clen[j]; p < e; ++p) x[s.ri[p]] = s.val[p];
    ApplyPivots(s, done, x);
    std::int32_t result = KeepUEntries(s, j, x);
    if (result == LU_OK) result = RewriteColumn(s, j, x);
    if (result == LU_OK) result = AddToRows(s, j);
    if (result != LU_OK) return result;
    Reorder(s, j);
    s.frozen[j] = 0;
    --s.frozen_count;
  }
  s.slot_low = s.fp;
  return LU_OK;
}
