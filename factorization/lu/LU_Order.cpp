// Fill-reducing order of the LU engine: an approximate minimum degree order
// of a symmetric pattern, computed on its quotient graph.
//
// The graph's nodes are variables (not yet eliminated) and elements (the
// cliques that eliminated variables leave behind). Eliminating the variable
// of least approximate degree turns it into an element whose list L_p is
// the union of its variable neighbours and of the lists of its adjacent
// elements, which it absorbs. The degree of each variable of L_p is then
// bounded from above (the approximate external degree) by
//   |A_i| + |L_p \ i| + sum over the other elements e of i of |L_e \ L_p|,
// where A_i are i's variable neighbours not covered by L_p. Besides:
// - variables with the same elements and neighbours are merged into one
//   supervariable (found through a hash of their lists) and eliminated
//   together;
// - a variable whose only neighbour is the new element is eliminated with
//   it at once (mass elimination);
// - an element whose list lies inside L_p is absorbed into it (aggressive
//   absorption);
// - nodes of very high degree (dense rows and columns) are left out of the
//   graph and ordered last.
// Every list lives in one integer area; when it runs short the live lists
// are packed to its front.
#include <algorithm>
#include <cmath>
#include <limits>

#include "factorization/lu/LU_Library.hpp"

namespace {

constexpr std::int32_t kNone = -1;
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Marks a parent link (absorbed or merged node: -(parent + 2)).
inline std::int32_t Flip(std::int32_t node) { return -node - 2; }

// The quotient graph and the arrays of the order, all 0-based.
struct Graph {
  std::int32_t n;
  std::int32_t* iw;  // the lists
  std::int64_t iw_length;
  std::int64_t free;  // first free position of iw
  // Per node: list start (or Flip(parent) once absorbed or merged), list
  // length, elements at the list's front (kNone: an element, or a node
  // gone), supervariable size (0: merged or gone; negative: in the new
  // element), approximate degree (elements: |L_e|), element stamp.
  std::int32_t *pe, *len, *elen, *nv, *degree, *w;
  std::int32_t *head, *next, *last;  // degree lists
  std::int32_t *hhead, *hnext;       // hash buckets of supervariable detection
  std::int32_t* mark;                // comparison stamps
  std::int32_t* step;                // pivot step of each eliminated pivot (kNone otherwise)
  std::int32_t wflg, lemax, mark_stamp;
  std::int32_t mindeg;
  std::int64_t factor_entries;  // of the Cholesky factor the order predicts
};

void ListRemove(Graph& g, std::int32_t i) {
  const std::int32_t d = g.degree[i];
  if (g.last[i] != kNone) {
    g.next[g.last[i]] = g.next[i];
  } else {
    g.head[d] = g.next[i];
  }
  if (g.next[i] != kNone) g.last[g.next[i]] = g.last[i];
}

void ListInsert(Graph& g, std::int32_t i, std::int32_t d) {
  g.degree[i] = d;
  g.next[i] = g.head[d];
  g.last[i] = kNone;
  if (g.head[d] != kNone) g.last[g.head[d]] = i;
  g.head[d] = i;
  if (d < g.mindeg) g.mindeg = d;
}

// Packs the live lists (variables and elements that still have one) to the
// front of iw and sets the free position after them.
void Pack(Graph& g) {
  // The first entry of each live list is replaced by -(node + 1); its value
  // waits in pe meanwhile.
  for (std::int32_t x = 0; x < g.n; ++x) {
    if (g.pe[x] < 0 || g.len[x] == 0) continue;
    const std::int32_t p = g.pe[x];
    g.pe[x] = g.iw[p];
    g.iw[p] = -x - 1;
  }
  std::int64_t to = 0;
  for (std::int64_t p = 0; p < g.free;) {
    if (g.iw[p] >= 0) {
      ++p;
      continue;
    }
    const std::int32_t x = -g.iw[p] - 1;
    g.iw[p] = g.pe[x];
    g.pe[x] = static_cast<std::int32_t>(to);
    for (std::int32_t t = 0; t < g.len[x]; ++t) g.iw[to++] = g.iw[p++];
  }
  // Entries that shortened lists left behind are not negative: the scan
  // passes over them.
  g.free = to;
}

// Stamps of the elements: raises wflg past every stamp written so far,
// starting afresh before it would overflow.
void NextStamp(Graph& g) {
  if (g.wflg > kIntMax - g.lemax - 2) {
    for (std::int32_t x = 0; x < g.n; ++x) {
      if (g.w[x] != 0) g.w[x] = 1;
    }
    g.wflg = 2;
  }
  g.wflg += g.lemax + 1;
}

// Builds L_me of the pivot me into fresh space (or in place when me has no
// elements); removes its variables from the degree lists and flags them
// (nv negative). Returns |L_me| as the sum of supervariable sizes, or -1
// when iw cannot hold the list.
std::int32_t BuildElement(Graph& g, std::int32_t me) {
  const std::int32_t elenme = g.elen[me];
  std::int32_t degme = 0;
  auto take = [&](std::int32_t i) {
    ListRemove(g, i);
    degme += g.nv[i];
    g.nv[i] = -g.nv[i];
  };
  if (elenme == 0) {
    // In place: me's neighbours are all variables.
    std::int32_t* list = g.iw + g.pe[me];
    std::int32_t kept = 0;
    for (std::int32_t t = 0; t < g.len[me]; ++t) {
      const std::int32_t i = list[t];
      if (g.nv[i] <= 0) continue;
      take(i);
      list[kept++] = i;
    }
    g.len[me] = kept;
    return degme;
  }
  // Room for the union: at most the sum of the lengths involved.
  std::int64_t bound = g.len[me] - elenme;
  for (std::int32_t t = 0; t < elenme; ++t) bound += g.len[g.iw[g.pe[me] + t]];
  if (g.free + bound > g.iw_length) {
    Pack(g);
    if (g.free + bound > g.iw_length) return -1;
  }
  const std::int64_t start = g.free;
  const std::int32_t* list = g.iw + g.pe[me];
  for (std::int32_t t = 0; t <= elenme; ++t) {
    // The elements first, then me's own variable neighbours.
    const std::int32_t e = t < elenme ? list[t] : me;
    const std::int32_t* items = t < elenme ? g.iw + g.pe[e] : list + elenme;
    const std::int32_t count = t < elenme ? g.len[e] : g.len[me] - elenme;
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t i = items[k];
      if (g.nv[i] <= 0) continue;
      take(i);
      g.iw[g.free++] = i;
    }
    if (e != me) {
      // e is absorbed into me.
      g.pe[e] = Flip(me);
      g.w[e] = 0;
      g.len[e] = 0;
    }
  }
  g.pe[me] = static_cast<std::int32_t>(start);
  g.len[me] = static_cast<std::int32_t>(g.free - start);
  return degme;
}

// w(e) - wflg := |L_e \ L_me| for every element e next to a variable of L_me.
void ExternalSizes(Graph& g, std::int32_t me) {
  const std::int32_t* lme = g.iw + g.pe[me];
  for (std::int32_t t = 0; t < g.len[me]; ++t) {
    const std::int32_t i = lme[t];
    const std::int32_t nvi = -g.nv[i];
    const std::int32_t* list = g.iw + g.pe[i];
    for (std::int32_t k = 0; k < g.elen[i]; ++k) {
      const std::int32_t e = list[k];
      std::int32_t we = g.w[e];
      if (we == 0) continue;
      we = we >= g.wflg ? we - nvi : g.degree[e] + g.wflg - nvi;
      g.w[e] = we;
    }
  }
}

// For variable i of L_me: drops absorbed elements and covered neighbours
// (me itself among them) from its list, absorbs the elements that lie
// inside L_me, adds me, and returns the partial degree (the neighbours left
// plus the parts of the other elements outside L_me); the hash of the new
// list goes to *hash. The list loses at least one entry before me is added
// (me as a neighbour, or an element that me absorbed), so it stays within
// its space.
std::int32_t PruneVariable(Graph& g, std::int32_t me, std::int32_t i, std::uint32_t* hash) {
  std::int32_t* list = g.iw + g.pe[i];
  const std::int32_t elen = g.elen[i], len = g.len[i];
  std::int32_t deg = 0, kept = 0;
  std::uint32_t h = static_cast<std::uint32_t>(me);
  for (std::int32_t k = 0; k < elen; ++k) {
    const std::int32_t e = list[k];
    if (g.w[e] == 0) continue;
    const std::int32_t dext = g.w[e] - g.wflg;
    if (dext > 0) {
      deg += dext;
      list[kept++] = e;
      h += static_cast<std::uint32_t>(e);
    } else {
      g.pe[e] = Flip(me);
      g.w[e] = 0;
      g.len[e] = 0;
    }
  }
  const std::int32_t elements = kept;
  for (std::int32_t k = elen; k < len; ++k) {
    const std::int32_t j = list[k];
    if (g.nv[j] <= 0 || j == me) continue;
    deg += g.nv[j];
    list[kept++] = j;
    h += static_cast<std::uint32_t>(j);
  }
  // me joins the elements: the first neighbour moves to the end.
  if (kept > elements) list[kept] = list[elements];
  list[elements] = me;
  g.elen[i] = elements + 1;
  g.len[i] = kept + 1;
  *hash = h;
  return deg;
}

// Merges the variables of L_me that have the same list into
// supervariables; bucket holds the variables of one hash value.
void MergeBucket(Graph& g, std::int32_t bucket) {
  for (std::int32_t i = bucket; i != kNone; i = g.hnext[i]) {
    if (g.nv[i] == 0) continue;
    if (g.mark_stamp == kIntMax) {
      for (std::int32_t x = 0; x < g.n; ++x) g.mark[x] = 0;
      g.mark_stamp = 0;
    }
    ++g.mark_stamp;
    const std::int32_t* li = g.iw + g.pe[i];
    for (std::int32_t k = 0; k < g.len[i]; ++k) g.mark[li[k]] = g.mark_stamp;
    std::int32_t prev = i;
    for (std::int32_t j = g.hnext[i]; j != kNone; j = g.hnext[j]) {
      bool same = g.nv[j] != 0 && g.len[j] == g.len[i] && g.elen[j] == g.elen[i];
      const std::int32_t* lj = g.iw + g.pe[j];
      for (std::int32_t k = 0; same && k < g.len[j]; ++k) same = g.mark[lj[k]] == g.mark_stamp;
      if (!same) {
        prev = j;
        continue;
      }
      // j joins i (both flagged, so their sizes add as negatives).
      g.nv[i] += g.nv[j];
      g.nv[j] = 0;
      g.elen[j] = kNone;
      g.pe[j] = Flip(i);
      g.len[j] = 0;
      g.hnext[prev] = g.hnext[j];
    }
  }
}

// One pivot: eliminates me and updates the graph. Returns false when iw
// ran short.
bool Eliminate(Graph& g, std::int32_t me, std::int32_t& eliminated, std::int32_t step) {
  ListRemove(g, me);
  const std::int32_t nvpiv = g.nv[me];
  eliminated += nvpiv;
  g.nv[me] = -nvpiv;  // not a member of its own element
  std::int32_t degme = BuildElement(g, me);
  if (degme < 0) return false;
  g.nv[me] = nvpiv;
  g.elen[me] = kNone;
  g.step[me] = step;
  g.degree[me] = degme;
  if (degme > g.lemax) g.lemax = degme;

  ExternalSizes(g, me);
  std::int32_t* lme = g.iw + g.pe[me];
  const std::int32_t count = g.len[me];
  std::int32_t mass = 0;
  for (std::int32_t t = 0; t < count; ++t) {
    const std::int32_t i = lme[t];
    std::uint32_t hash = 0;
    const std::int32_t deg = PruneVariable(g, me, i, &hash);
    if (g.elen[i] == 1 && g.len[i] == 1) {
      // Only me is left next to i: i is eliminated with me.
      const std::int32_t nvi = -g.nv[i];
      mass += nvi;
      degme -= nvi;
      eliminated += nvi;
      g.nv[i] = 0;
      g.elen[i] = kNone;
      g.pe[i] = Flip(me);
      g.len[i] = 0;
      continue;
    }
    if (deg < g.degree[i]) g.degree[i] = deg;
    const std::int32_t h = static_cast<std::int32_t>(hash % static_cast<std::uint32_t>(g.n));
    g.hnext[i] = g.hhead[h];
    g.hhead[h] = i;
    g.last[i] = h;  // its bucket, until the degree list takes last back
  }
  g.degree[me] = degme;
  const std::int64_t pivots = nvpiv + mass;
  g.factor_entries += pivots * degme + pivots * (pivots + 1) / 2;
  for (std::int32_t t = 0; t < count; ++t) {
    const std::int32_t i = lme[t];
    if (g.nv[i] == 0) continue;
    const std::int32_t h = g.last[i];
    if (g.hhead[h] == kNone) continue;
    const std::int32_t bucket = g.hhead[h];
    g.hhead[h] = kNone;
    MergeBucket(g, bucket);
  }
  // Degrees of the remaining variables; the element keeps its principal ones.
  const std::int32_t left = g.n - eliminated;
  std::int32_t kept = 0;
  for (std::int32_t t = 0; t < count; ++t) {
    const std::int32_t i = lme[t];
    if (g.nv[i] == 0) continue;
    const std::int32_t nvi = -g.nv[i];
    g.nv[i] = nvi;
    const std::int64_t bound = static_cast<std::int64_t>(g.degree[i]) + degme - nvi;
    const std::int32_t deg = static_cast<std::int32_t>(std::min<std::int64_t>(bound, left - nvi));
    ListInsert(g, i, deg < 0 ? 0 : deg);
    lme[kept++] = i;
  }
  g.len[me] = kept;
  g.nv[me] = nvpiv + mass;
  if (kept == 0) {
    g.pe[me] = kNone;
    g.w[me] = 0;
  }
  NextStamp(g);
  return true;
}

}  // namespace

std::int64_t LU_OrderWorkLength(std::int32_t n, std::int64_t entries) {
  // 13 arrays of n, the adjacency lists and elbow room of n + entries / 5.
  return 13 * static_cast<std::int64_t>(n) + entries + entries / 5 + n + 1;
}

bool LU_MinimumDegree(std::int32_t n, const std::int32_t* start, const std::int32_t* adjacency,
                      std::int32_t* order, std::int32_t* work, std::int64_t work_length,
                      std::int64_t* factor_entries) {
  if (factor_entries != nullptr) *factor_entries = 0;
  if (n <= 0) return true;
  const std::int64_t entries = start[n];
  if (work_length < LU_OrderWorkLength(n, entries)) return false;
  Graph g;
  g.n = n;
  std::int32_t* next_array = work;
  auto take = [&]() {
    std::int32_t* a = next_array;
    next_array += n;
    return a;
  };
  g.pe = take();
  g.len = take();
  g.elen = take();
  g.nv = take();
  g.degree = take();
  g.w = take();
  g.head = take();
  g.next = take();
  g.last = take();
  g.hhead = take();
  g.hnext = take();
  g.mark = take();
  g.step = take();
  g.iw = next_array;
  g.iw_length = work_length - 13 * static_cast<std::int64_t>(n);
  g.wflg = 2;
  g.lemax = 0;
  g.mark_stamp = 0;
  g.mindeg = 0;
  g.factor_entries = 0;

  // Nodes of degree above the dense limit stay out of the graph.
  const double limit = std::max(16.0, 10.0 * std::sqrt(static_cast<double>(n)));
  std::int32_t dense = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t d = start[i + 1] - start[i];
    g.nv[i] = d > limit ? 0 : 1;
    if (g.nv[i] == 0) ++dense;
  }
  g.free = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    g.pe[i] = static_cast<std::int32_t>(g.free);
    if (g.nv[i] != 0) {
      for (std::int32_t p = start[i]; p < start[i + 1]; ++p) {
        if (g.nv[adjacency[p]] != 0) g.iw[g.free++] = adjacency[p];
      }
    }
    g.len[i] = static_cast<std::int32_t>(g.free - g.pe[i]);
  }
  for (std::int32_t i = 0; i < n; ++i) {
    g.head[i] = g.hhead[i] = kNone;
    g.elen[i] = 0;
    g.w[i] = 1;
    g.step[i] = kNone;
    g.mark[i] = 0;
  }
  for (std::int32_t i = n - 1; i >= 0; --i) {
    if (g.nv[i] != 0) ListInsert(g, i, g.len[i]);
  }
  g.mindeg = 0;

  std::int32_t eliminated = dense, step = 0;
  while (eliminated < n) {
    while (g.mindeg < n && g.head[g.mindeg] == kNone) ++g.mindeg;
    if (g.mindeg >= n) break;
    if (!Eliminate(g, g.head[g.mindeg], eliminated, step++)) return false;
  }
  if (factor_entries != nullptr) {
    // The dense nodes, last, form a full block.
    const std::int64_t d = dense;
    *factor_entries = g.factor_entries + d * (d + 1) / 2;
  }

  // The order: pivots by step, each followed by the variables merged into
  // it or eliminated with it, then the dense nodes. A merged variable's
  // pivot is the first node with a step on its chain of parents.
  std::int32_t* root = g.hhead;  // per node: its pivot (kNone: dense)
  std::int32_t* count = g.head;  // per step: variables ordered with it
  for (std::int32_t s = 0; s < n; ++s) count[s] = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t x = i;
    while (g.step[x] == kNone && g.pe[x] <= -2) x = -g.pe[x] - 2;
    root[i] = g.step[x] == kNone ? kNone : x;
    if (root[i] != kNone) ++count[g.step[root[i]]];
    // The chain now leads straight to x.
    for (std::int32_t y = i; y != x && g.step[y] == kNone;) {
      const std::int32_t parent = -g.pe[y] - 2;
      g.pe[y] = Flip(x);
      y = parent;
    }
  }
  std::int32_t position = 0;
  for (std::int32_t s = 0; s < step; ++s) {
    const std::int32_t c = count[s];
    count[s] = position;
    position += c;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    if (root[i] != kNone) order[count[g.step[root[i]]]++] = i;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    if (root[i] == kNone) order[position++] = i;
  }
  return position == n;
}

namespace {

// Least share of the off-diagonal entries whose mirror entry is there too
// for the pattern to count as nearly symmetric. The order comes from the
// pattern made symmetric, which on an unsymmetric pattern holds far more
// than the matrix: there the Markowitz search, which sees rows and columns
// apart, fills in less.
constexpr double kLeastSymmetry = 0.5;

// Least share of the nodes whose column holds its paired row. The order
// is that of a symmetric elimination, which the diagonal pivots follow;
// where many diagonal entries are missing (the zero block of the
// optimality conditions of a QP, say) the pivots leave it and the fill
// departs from its prediction (twice the Markowitz search's on the KKT
// basis of CVXQP1_L): there the columns' graph gives the order, or the
// Markowitz search goes on.
constexpr double kLeastDiagonal = 0.9;

}  // namespace

namespace {

// Rows with more active columns than this are left out of the column
// graph (each would make its columns a clique); the order is then that of
// the rest.
std::int32_t DenseRowLimit(std::int32_t nodes) {
  return static_cast<std::int32_t>(std::max(16.0, 10.0 * std::sqrt(static_cast<double>(nodes))));
}

// Largest column graph, in adjacency entries per active entry, that is
// built: a bound on its storage and on the time to build and order it.
constexpr std::int64_t kMostGraphPerEntry = 64;

// Least column graph, in adjacency entries per active entry, worth
// ordering: on sparser graphs (short rows: the KKT basis of AUG2DQP, 2.4)
// the Markowitz search does well and the order would not be used (below).
constexpr std::int64_t kLeastGraphPerEntry = 4;

// Least size of the factor the column order predicts, per active entry,
// for the order to seed the search. Below it the Markowitz search, whose
// local choices fill in less, does better (on the KKT bases of AUG2DQP,
// 15 times, and of CVXQP1_M, 30 times: fill 0.6 and 0.4 times the
// order's); above it the sparse phase of that search runs long before the
// remainder counts as dense (CVXQP1_L, 170 times: a factorization took
// minutes, 9 s with the order).
constexpr std::int64_t kLeastFactorPerEntry = 64;

// Least active columns, in multiples of the order limit, for the column
// graph to be built: building and ordering it costs a noticeable share of
// a factorization of moderate size that ends up declining the order (13 %
// on the KKT basis of CVXQP1_M, 1 115 columns), where the Markowitz search
// is fast anyway.
constexpr std::int64_t kColumnGraphScale = 4;

// Scratch of `need` entries: the column file's index array between its end
// and the factors, grown (as the elimination would grow it) when short.
// Null when it stays short.
std::int32_t* OrderScratch(LU_Core& s, std::int64_t need) {
  auto room = [&]() { return static_cast<std::int64_t>(s.slot_low) - 1 - s.col_end; };
  if (room() < need) LU_GrowCore(s, need - room());
  if (room() < need) return nullptr;
  return &s.ri[s.col_end + 1];
}

bool Active(const LU_Core& s, std::int32_t j) { return s.clen[j] > 0 && !s.frozen[j]; }

// Every column's mark of the visits (s.pair) back to 0.
void ClearPairs(LU_Core& s) {
  for (std::int32_t j = 1; j <= s.n; ++j) s.pair[j] = 0;
}

// Visits the active columns other than j that share a row (short rows
// only) with column j, each once; s.pair marks the columns visited for j.
template <class Visit>
void ColumnNeighbours(LU_Core& s, std::int32_t j, std::int32_t dense_row, Visit visit) {
  s.pair[j] = j;
  for (std::int32_t p = s.cstart[j], e = p + s.clen[j]; p < e; ++p) {
    const std::int32_t i = s.ri[p];
    if (s.rlen[i] > dense_row) continue;
    for (std::int32_t q = s.rstart[i], f = q + s.rlen[i]; q < f; ++q) {
      const std::int32_t c = s.ci[q];
      if (s.pair[c] == j || !Active(s, c)) continue;
      s.pair[c] = j;
      visit(c);
    }
  }
}

// Adjacency entries of the column graph (short rows only), counted up to
// kMostGraphPerEntry per active entry: -1 beyond. Leaves s.pair 0.
std::int64_t ColumnGraphEntries(LU_Core& s, std::int32_t dense_row, std::int64_t active_entries) {
  const std::int64_t most = std::min<std::int64_t>(kMostGraphPerEntry * active_entries,
                                                   std::numeric_limits<std::int32_t>::max() / 2);
  ClearPairs(s);
  std::int64_t entries = 0;
  for (std::int32_t j = 1; j <= s.n && entries <= most; ++j) {
    if (Active(s, j)) ColumnNeighbours(s, j, dense_row, [&](std::int32_t) { ++entries; });
  }
  ClearPairs(s);
  return entries <= most ? entries : -1;
}

// Orders the active columns by the approximate minimum degree order of the
// pattern of B'B (columns meet where they share a row), the order that
// bounds the fill of any row choice within each column: for bases whose
// diagonal is largely missing (the zero block of the optimality conditions
// of a QP), where the pattern made symmetric predicts a symmetric
// elimination that the pivots cannot follow. No column has a preferred
// row (s.pair 0).
bool OrderColumnGraph(LU_Core& s, std::int32_t nodes, std::int64_t active_entries) {
  const std::int32_t n = s.n, dense_row = DenseRowLimit(nodes);
  const std::int64_t entries = ColumnGraphEntries(s, dense_row, active_entries);
  if (entries < kLeastGraphPerEntry * active_entries) return false;
  const std::int64_t need =
      n + nodes + nodes + 1 + entries + nodes + LU_OrderWorkLength(nodes, entries);
  std::int32_t* scratch = OrderScratch(s, need);
  if (scratch == nullptr) return false;
  std::int32_t* node = scratch;                 // column j -> node (j - 1)
  std::int32_t* column = scratch + n;           // node -> column
  std::int32_t* start = column + nodes;         // nodes + 1
  std::int32_t* adjacency = start + nodes + 1;  // entries
  std::int32_t* order = adjacency + entries;    // nodes
  std::int32_t* work = order + nodes;
  std::int32_t t = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    node[j - 1] = Active(s, j) ? t : -1;
    if (node[j - 1] >= 0) column[t++] = j;
  }
  start[0] = 0;
  for (t = 0; t < nodes; ++t) {
    std::int32_t to = start[t];
    ColumnNeighbours(s, column[t], dense_row,
                     [&](std::int32_t c) { adjacency[to++] = node[c - 1]; });
    start[t + 1] = to;
  }
  ClearPairs(s);
  std::int64_t factor = 0;
  if (!LU_MinimumDegree(nodes, start, adjacency, order, work, need - (work - scratch), &factor)) {
    return false;
  }
  if (factor < kLeastFactorPerEntry * active_entries) return false;
  for (t = 0; t < nodes; ++t) s.order[t + 1] = column[order[t]];
  s.order_count = nodes;
  return true;
}

}  // namespace

bool LU_OrderActive(LU_Core& s) {
  s.order_count = 0;
  s.order_next = 1;
  const std::int32_t m = s.m, n = s.n;
  // Nodes are the active columns with entries (frozen ones aside); the
  // pattern made symmetric lists each entry twice at most.
  std::int32_t nodes = 0;
  std::int64_t entries = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    if (s.clen[j] <= 0 || s.frozen[j]) continue;
    ++nodes;
    entries += 2 * static_cast<std::int64_t>(s.clen[j]);
  }
  if (entries > std::numeric_limits<std::int32_t>::max()) return false;
  const std::int64_t need = 2 * static_cast<std::int64_t>(n) + m + 1 + nodes + 1 + entries + nodes +
                            LU_OrderWorkLength(nodes, entries);
  std::int32_t* scratch = OrderScratch(s, need);
  if (scratch == nullptr) return false;
  std::int64_t used = 0;
  auto take = [&](std::int64_t count) {
    std::int32_t* block = scratch + used;
    used += count;
    return block;
  };
  // Rows pair with the node of the same number where there is one, the
  // others in increasing order.
  std::int32_t* node = take(n);      // column j -> node (-1: none)
  std::int32_t* column = take(n);    // node -> column
  std::int32_t* row_node = take(m);  // row i -> node (-1: none)
  nodes = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    node[j - 1] = -1;
    if (s.clen[j] > 0 && !s.frozen[j]) {
      node[j - 1] = nodes;
      column[nodes++] = j;
    }
  }
  std::int32_t unpaired = 0;  // next node without a row of its number
  for (std::int32_t i = 1; i <= m; ++i) {
    row_node[i - 1] = -1;
    if (s.rlen[i] <= 0) continue;
    if (i <= n && node[i - 1] >= 0) {
      row_node[i - 1] = node[i - 1];
      continue;
    }
    while (unpaired < nodes && column[unpaired] <= m && s.rlen[column[unpaired]] > 0) ++unpaired;
    if (unpaired < nodes) row_node[i - 1] = unpaired++;
  }
  for (std::int32_t t = 0; t < nodes; ++t) s.pair[column[t]] = 0;
  for (std::int32_t i = 1; i <= m; ++i) {
    if (row_node[i - 1] >= 0) s.pair[column[row_node[i - 1]]] = i;
  }

  // The pattern made symmetric: node u (column j) meets the node of every
  // row of column j, and that node meets u; each neighbour once.
  std::int32_t* start = take(nodes + 1);
  std::int32_t* adjacency = take(entries);
  std::int32_t* order = take(nodes);
  std::int32_t* work = scratch + used;
  // Counts (work as the counters), starts, then the lists.
  for (std::int32_t t = 0; t <= nodes; ++t) work[t] = 0;
  std::int32_t diagonals = 0;
  for (std::int32_t t = 0; t < nodes; ++t) {
    const std::int32_t j = column[t];
    for (std::int32_t p = s.cstart[j], e = p + s.clen[j]; p < e; ++p) {
      const std::int32_t v = row_node[s.ri[p] - 1];
      diagonals += v == t;
      if (v < 0 || v == t) continue;
      ++work[t];
      ++work[v];
    }
  }
  if (diagonals < kLeastDiagonal * nodes) {
    return nodes >= kColumnGraphScale * static_cast<std::int64_t>(s.order_limit) &&
           OrderColumnGraph(s, nodes, entries / 2);
  }
  start[0] = 0;
  for (std::int32_t t = 0; t < nodes; ++t) {
    start[t + 1] = start[t] + work[t];
    work[t] = start[t];
  }
  for (std::int32_t t = 0; t < nodes; ++t) {
    const std::int32_t j = column[t];
    for (std::int32_t p = s.cstart[j], e = p + s.clen[j]; p < e; ++p) {
      const std::int32_t v = row_node[s.ri[p] - 1];
      if (v < 0 || v == t) continue;
      adjacency[work[t]++] = v;
      adjacency[work[v]++] = t;
    }
  }
  // Each neighbour once: the lists are closed up over repeats. An entry
  // whose mirror is there too gave its pair of nodes twice, so the repeats
  // count the entries with a mirror.
  std::int32_t* seen = work;
  for (std::int32_t t = 0; t < nodes; ++t) seen[t] = -1;
  const std::int64_t listed = start[nodes];
  std::int32_t to = 0;
  for (std::int32_t t = 0; t < nodes; ++t) {
    const std::int32_t from = start[t], end = start[t + 1];
    start[t] = to;
    for (std::int32_t p = from; p < end; ++p) {
      const std::int32_t v = adjacency[p];
      if (seen[v] == t) continue;
      seen[v] = t;
      adjacency[to++] = v;
    }
  }
  start[nodes] = to;
  // listed / 2 off-diagonal entries, listed - to of them with a mirror.
  const std::int64_t mirrored = listed - to;
  if (static_cast<double>(mirrored) < kLeastSymmetry * static_cast<double>(listed / 2)) {
    return false;
  }
  if (!LU_MinimumDegree(nodes, start, adjacency, order, work, need - used)) return false;
  for (std::int32_t t = 0; t < nodes; ++t) s.order[t + 1] = column[order[t]];
  s.order_count = nodes;
  return true;
}
