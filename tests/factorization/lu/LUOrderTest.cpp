// The LU engine's fill-reducing order: the minimum degree order of a
// symmetric pattern, and the factorization whose search it seeds (large
// square matrices of nearly symmetric pattern under rule 0).
#include <map>
#include <set>

#include "LUHarnessTest.hpp"
#include "factorization/lu/LU_Library.hpp"

namespace {

using lutest::CheckFactors;
using lutest::Engine;
using lutest::Triple;

// A symmetric pattern as adjacency lists (0-based, no self loops).
using Graph = std::vector<std::set<std::int32_t>>;

void Connect(Graph& g, std::int32_t a, std::int32_t b) {
  if (a == b) return;
  g[a].insert(b);
  g[b].insert(a);
}

// Grid graph of k x k nodes (five-point neighbours).
Graph Grid(std::int32_t k) {
  Graph g(static_cast<size_t>(k) * k);
  for (std::int32_t y = 0; y < k; ++y) {
    for (std::int32_t x = 0; x < k; ++x) {
      if (x + 1 < k) Connect(g, y * k + x, y * k + x + 1);
      if (y + 1 < k) Connect(g, y * k + x, (y + 1) * k + x);
    }
  }
  return g;
}

// The order of LU_MinimumDegree on g; empty when it fails.
std::vector<std::int32_t> MinimumDegree(const Graph& g, std::int64_t work_length = -1) {
  const std::int32_t n = static_cast<std::int32_t>(g.size());
  std::vector<std::int32_t> start(n + 1, 0), adjacency;
  for (std::int32_t i = 0; i < n; ++i) {
    adjacency.insert(adjacency.end(), g[i].begin(), g[i].end());
    start[i + 1] = static_cast<std::int32_t>(adjacency.size());
  }
  if (work_length < 0) work_length = LU_OrderWorkLength(n, start[n]);
  std::vector<std::int32_t> work(static_cast<size_t>(std::max<std::int64_t>(work_length, 1)));
  std::vector<std::int32_t> order(std::max(n, 1));
  if (!LU_MinimumDegree(n, start.data(), adjacency.data(), order.data(), work.data(),
                        work_length)) {
    return {};
  }
  order.resize(n);
  return order;
}

bool IsPermutation(const std::vector<std::int32_t>& order, std::int32_t n) {
  std::vector<char> seen(n, 0);
  for (std::int32_t x : order) {
    if (x < 0 || x >= n || seen[x]++) return false;
  }
  return static_cast<std::int32_t>(order.size()) == n;
}

// Fill-in of eliminating g's nodes in the given order (entries of the
// Cholesky factor beyond those of g's lower triangle), by elimination on
// the graph itself.
std::int64_t Fill(Graph g, const std::vector<std::int32_t>& order) {
  std::int64_t fill = 0;
  std::vector<char> gone(g.size(), 0);
  for (std::int32_t v : order) {
    std::vector<std::int32_t> live;
    for (std::int32_t u : g[v]) {
      if (!gone[u]) live.push_back(u);
    }
    for (size_t a = 0; a < live.size(); ++a) {
      for (size_t b = a + 1; b < live.size(); ++b) {
        if (g[live[a]].insert(live[b]).second) {
          g[live[b]].insert(live[a]);
          ++fill;
        }
      }
    }
    gone[v] = 1;
  }
  return fill;
}

TEST(LUOrderTest, MinimumDegreeOrders) {
  std::mt19937 rng(31);
  struct Case {
    const char* name;
    Graph g;
    std::int64_t most_fill;  // -1: at most half the fill of the natural order
  };
  Graph path(60), star(40), tree(200), cliques(90), isolated(12);
  for (std::int32_t i = 0; i + 1 < 60; ++i) Connect(path, i, i + 1);
  for (std::int32_t i = 1; i < 40; ++i) Connect(star, 0, i);
  for (std::int32_t i = 1; i < 200; ++i) Connect(tree, i, static_cast<std::int32_t>(rng() % i));
  // Three cliques of 30 joined by one edge each: their nodes are alike
  // within a clique (supervariables), and any order of a clique is exact.
  for (std::int32_t c = 0; c < 3; ++c) {
    for (std::int32_t a = 0; a < 30; ++a) {
      for (std::int32_t b = a + 1; b < 30; ++b) Connect(cliques, 30 * c + a, 30 * c + b);
    }
  }
  Connect(cliques, 0, 30);
  Connect(cliques, 31, 60);
  const Case cases[] = {
      {"path", path, 0},         {"star", star, 0},
      {"random tree", tree, 0},  {"joined cliques", cliques, 0},
      {"no edges", isolated, 0}, {"grid 30 x 30", Grid(30), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = static_cast<std::int32_t>(c.g.size());
    const std::vector<std::int32_t> order = MinimumDegree(c.g);
    ASSERT_TRUE(IsPermutation(order, n));
    if (c.most_fill >= 0) {
      EXPECT_LE(Fill(c.g, order), c.most_fill);
    } else {
      std::vector<std::int32_t> natural(n);
      for (std::int32_t i = 0; i < n; ++i) natural[i] = i;
      EXPECT_LE(2 * Fill(c.g, order), Fill(c.g, natural));
    }
  }
}

TEST(LUOrderTest, DenseNodesComeLastAndShortWorkFails) {
  // An arrow: node 0 meets every other node of a path, far beyond the
  // dense limit max(16, 10 sqrt(n)).
  const std::int32_t n = 600;
  Graph arrow(n);
  for (std::int32_t i = 1; i < n; ++i) {
    Connect(arrow, 0, i);
    if (i + 1 < n) Connect(arrow, i, i + 1);
  }
  const std::vector<std::int32_t> order = MinimumDegree(arrow);
  ASSERT_TRUE(IsPermutation(order, n));
  EXPECT_EQ(order.back(), 0);
  EXPECT_EQ(Fill(arrow, order), 0);
  // The adjacency lists alone do not fit: no order.
  Graph g = Grid(10);
  EXPECT_TRUE(MinimumDegree(g, LU_OrderWorkLength(100, 360) - 1).empty());
}

// Five-point grid of k x k with a dominant diagonal (plus a little of
// everything, so that the values differ).
std::vector<Triple> GridMatrix(std::int32_t k) {
  std::vector<Triple> t;
  std::mt19937 rng(static_cast<std::uint32_t>(k));
  std::uniform_real_distribution<double> jitter(0.0, 0.1);
  for (std::int32_t y = 0; y < k; ++y) {
    for (std::int32_t x = 0; x < k; ++x) {
      const std::int32_t j = y * k + x + 1;
      t.push_back({j, j, 4.0 + jitter(rng)});
      if (x > 0) t.push_back({j - 1, j, -1.0});
      if (x + 1 < k) t.push_back({j + 1, j, -1.0 - jitter(rng)});
      if (y > 0) t.push_back({j - k, j, -1.0});
      if (y + 1 < k) t.push_back({j + k, j, -1.0 + jitter(rng)});
    }
  }
  return t;
}

// The optimality conditions of an equality-constrained QP on a grid: [Q A';
// A 0] with Q the grid matrix of k x k and A one row per pair of grid
// rows (nearly symmetric pattern, zero diagonal block).
std::vector<Triple> SaddleMatrix(std::int32_t k, std::int32_t* n) {
  std::vector<Triple> t = GridMatrix(k);
  const std::int32_t q = k * k, rows = k / 2;
  for (std::int32_t r = 1; r <= rows; ++r) {
    for (std::int32_t x = 1; x <= k; ++x) {
      const std::int32_t j = (2 * r - 2) * k + x;
      t.push_back({q + r, j, 1.0});
      t.push_back({j, q + r, 1.0});
    }
  }
  *n = q + rows;
  return t;
}

// The same with `rows` constraint rows of three random grid columns each:
// a zero diagonal block of that size.
std::vector<Triple> ManyConstraints(std::int32_t k, std::int32_t rows, std::int32_t* n) {
  std::vector<Triple> t = GridMatrix(k);
  const std::int32_t q = k * k;
  std::mt19937 rng(static_cast<std::uint32_t>(rows));
  std::uniform_int_distribution<std::int32_t> pick(1, q);
  for (std::int32_t r = 1; r <= rows; ++r) {
    std::vector<std::int32_t> cols = {pick(rng), pick(rng), pick(rng)};
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    for (std::int32_t j : cols) {
      t.push_back({q + r, j, 1.0});
      t.push_back({j, q + r, 1.0});
    }
  }
  *n = q + rows;
  return t;
}

TEST(LUOrderTest, OrderedSearchFactorsNearlySymmetricMatrices) {
  struct Case {
    const char* name;
    std::vector<Triple> t;
    std::int32_t n;
    bool diagonal;  // every pivot expected on the diagonal
  };
  std::int32_t saddle_n = 0;
  std::vector<Triple> saddle = SaddleMatrix(36, &saddle_n);
  const Case cases[] = {
      {"grid 40 x 40", GridMatrix(40), 1600, true},
      {"saddle point on a grid 36 x 36", saddle, saddle_n, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lutest::Dense a = lutest::ToDense(c.n, c.n, c.t);
    const std::int64_t storage = 60 * lutest::EntryStorage(c.n, c.n, c.t.size());
    Engine ordered(c.n, c.n, storage), markowitz(c.n, c.n, storage);
    ASSERT_GE(c.n, ordered.I(LU_Int::order_limit));
    markowitz.ip[LU_Int::order_limit] = 0;
    ASSERT_EQ(ordered.Factor(c.t), LU_OK);
    EXPECT_EQ(CheckFactors(ordered, a, 1e-9), "");
    EXPECT_LE(ordered.R(LU_Real::l_max), 10.0 * (1 + 1e-12));
    // Sparse to the end (no dense phase, whose block holds every entry of
    // its remainder), the order leaves less fill and work than the
    // Markowitz search.
    for (Engine* e : {&ordered, &markowitz}) {
      e->rp[LU_Real::density_1] = e->rp[LU_Real::density_2] = 1e30;
      ASSERT_EQ(e->Factor(c.t), LU_OK);
    }
    EXPECT_EQ(CheckFactors(ordered, a, 1e-9), "");
    EXPECT_LT(ordered.I(LU_Int::l_length) + ordered.I(LU_Int::u_length),
              markowitz.I(LU_Int::l_length) + markowitz.I(LU_Int::u_length));
    EXPECT_LT(ordered.I(LU_Int::merit_sum), markowitz.I(LU_Int::merit_sum));
    if (c.diagonal) {
      EXPECT_EQ(ordered.row_perm, ordered.col_perm);
    }
  }
}

// The dense phase of an ordered factorization takes its block's columns in
// the order too: on grids with a dominant diagonal (the remainder is half
// empty when the phase begins) its pivots stay on the diagonal and its
// fill is that of the order sparse to the end, whichever point the phase
// begins at. (Taken in the order of their counts, the columns of the block
// filled it in well beyond the order's fill.)
TEST(LUOrderTest, TheDensePhaseKeepsTheOrdersFill) {
  for (std::int32_t k : {34, 44}) {
    const std::vector<Triple> t = GridMatrix(k);
    const std::int32_t n = k * k;
    const lutest::Dense a = lutest::ToDense(n, n, t);
    const std::int64_t storage = 60 * lutest::EntryStorage(n, n, t.size());
    Engine sparse(n, n, storage);
    sparse.rp[LU_Real::density_1] = sparse.rp[LU_Real::density_2] = 1e30;
    ASSERT_EQ(sparse.Factor(t), LU_OK);
    const std::int64_t sparse_fill = sparse.I(LU_Int::l_length) + sparse.I(LU_Int::u_length);
    for (double density : {0.1, 0.3, 0.5}) {
      SCOPED_TRACE(testing::Message() << "grid " << k << ", density " << density);
      Engine e(n, n, storage);
      e.rp[LU_Real::density_1] = e.rp[LU_Real::density_2] = density;
      ASSERT_EQ(e.Factor(t), LU_OK);
      ASSERT_GT(e.I(LU_Int::dense2_columns), 0);
      EXPECT_EQ(CheckFactors(e, a, 1e-9), "");
      EXPECT_EQ(e.row_perm, e.col_perm);
      const std::int64_t fill = e.I(LU_Int::l_length) + e.I(LU_Int::u_length);
      EXPECT_LE(static_cast<double>(fill), 1.01 * static_cast<double>(sparse_fill));
    }
  }
}

// The optimality conditions of an equality-constrained QP whose Hessian
// has a random sparse pattern: [H A'; A 0], H of order `primal` with about
// 2 * per_column off-diagonal entries per column and a dominant diagonal,
// A of `rows` rows of four random columns each. The last `dependent` rows of
// A repeat earlier ones (scaled), which makes the matrix singular by as
// many. Its fill is heavy, and its diagonal block of multipliers empty.
std::vector<Triple> RandomSaddle(std::int32_t primal, std::int32_t rows, std::int32_t dependent,
                                 std::int32_t* n) {
  std::mt19937 rng(static_cast<std::uint32_t>(primal + rows));
  std::uniform_int_distribution<std::int32_t> pick(1, primal);
  std::uniform_real_distribution<double> val(0.1, 1.0);
  std::map<std::pair<std::int32_t, std::int32_t>, double> h;
  for (std::int32_t j = 1; j <= primal; ++j) {
    h[{j, j}] = 8.0 + val(rng);
    for (int k = 0; k < 3; ++k) {
      const std::int32_t i = pick(rng);
      if (i == j) continue;
      const double v = val(rng) - 0.55;
      h[{i, j}] = v;
      h[{j, i}] = v;
    }
  }
  std::vector<Triple> t;
  for (const auto& e : h) t.push_back({e.first.first, e.first.second, e.second});
  std::vector<std::vector<std::pair<std::int32_t, double>>> a(rows);
  for (std::int32_t r = 0; r < rows; ++r) {
    if (r >= rows - dependent) {
      for (const auto& e : a[r - (rows - dependent)]) a[r].push_back({e.first, 2.0 * e.second});
      continue;
    }
    std::set<std::int32_t> cols;
    while (cols.size() < 4) cols.insert(pick(rng));
    for (std::int32_t j : cols) a[r].push_back({j, val(rng) + 0.5});
  }
  for (std::int32_t r = 0; r < rows; ++r) {
    for (const auto& e : a[r]) {
      t.push_back({primal + r + 1, e.first, e.second});
      t.push_back({e.first, primal + r + 1, e.second});
    }
  }
  *n = primal + rows;
  return t;
}

// A large basis whose diagonal is largely missing and whose fill is heavy
// is ordered by its columns' graph: other pivots than the Markowitz
// search's, less work, factors within the threshold bound; dependent
// constraints leave it singular by their number, as without the order.
TEST(LUOrderTest, TheColumnsOrderFactorsSaddlePointsWithHeavyFill) {
  struct Case {
    const char* name;
    std::int32_t dependent;
  };
  const Case cases[] = {{"independent constraints", 0}, {"three dependent constraints", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t n = 0;
    const std::vector<Triple> t = RandomSaddle(1200, 400, c.dependent, &n);
    const std::int64_t storage = 200 * lutest::EntryStorage(n, n, t.size());
    Engine ordered(n, n, storage), never(n, n, storage);
    // The column graph is built from four times the order limit on.
    ordered.ip[LU_Int::order_limit] = n / 5;
    never.ip[LU_Int::order_limit] = 0;
    const std::int32_t expected = c.dependent == 0 ? LU_OK : LU_SINGULAR;
    ASSERT_EQ(ordered.Factor(t), expected);
    ASSERT_EQ(never.Factor(t), expected);
    EXPECT_EQ(ordered.I(LU_Int::rank), n - c.dependent);
    EXPECT_EQ(never.I(LU_Int::rank), n - c.dependent);
    EXPECT_NE(ordered.col_perm, never.col_perm);
    EXPECT_LT(ordered.I(LU_Int::merit_sum), never.I(LU_Int::merit_sum));
    EXPECT_EQ(CheckFactors(ordered, lutest::ToDense(n, n, t), 1e-9), "");
    EXPECT_LE(ordered.R(LU_Real::l_max), 10.0 * (1 + 1e-12));
  }
}

// Where the order is not made the Markowitz search goes on, with the very
// pivots of a factorization that never orders: an unsymmetric pattern, a
// symmetric one with many diagonal entries missing, a matrix below the
// size limit, a rule other than 0.
TEST(LUOrderTest, WithoutAnOrderTheMarkowitzSearchGoesOn) {
  std::mt19937 rng(44);
  const std::vector<Triple> unsymmetric = lutest::RandomSparse(rng, 1200, 1200, 3, true);
  const std::vector<Triple> grid = GridMatrix(33);
  std::int32_t kkt_n = 0;
  const std::vector<Triple> kkt = ManyConstraints(33, 250, &kkt_n);
  struct Case {
    const char* name;
    const std::vector<Triple>* t;
    std::int32_t n, rule, order_limit;
  };
  const Case cases[] = {
      {"unsymmetric pattern", &unsymmetric, 1200, LU_RULE_PARTIAL, 1000},
      {"below the limit", &grid, 1089, LU_RULE_PARTIAL, 1090},
      {"rule 1", &grid, 1089, LU_RULE_ROOK, 1000},
      {"a sixth of the diagonal missing", &kkt, kkt_n, LU_RULE_PARTIAL, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t storage = 40 * lutest::EntryStorage(c.n, c.n, c.t->size());
    Engine e(c.n, c.n, storage, c.rule), never(c.n, c.n, storage, c.rule);
    e.ip[LU_Int::order_limit] = c.order_limit;
    never.ip[LU_Int::order_limit] = 0;
    const std::int32_t r = e.Factor(*c.t);
    ASSERT_TRUE(r == LU_OK || r == LU_SINGULAR) << r;
    ASSERT_EQ(never.Factor(*c.t), r);
    EXPECT_EQ(e.row_perm, never.row_perm);
    EXPECT_EQ(e.col_perm, never.col_perm);
    EXPECT_EQ(e.I(LU_Int::merit_sum), never.I(LU_Int::merit_sum));
  }
}

// The order's scratch lies in the free storage: from the least storage the
// entry check accepts, the factorization grows it (through the caller's
// hook) to make the order, and ends with the pivots of ample storage; with
// the hook refusing, it orders nothing and the Markowitz search goes on.
// The dense phase and dropping are off, as in the growth tests of
// LUFactorTest, so that the runs must agree exactly.
TEST(LUOrderTest, TheOrderGrowsTheStorageItNeeds) {
  const std::vector<Triple> t = GridMatrix(34);
  const std::int32_t n = 34 * 34;
  const std::int64_t least = lutest::EntryStorage(n, n, t.size());
  auto run = [&](Engine& e, std::int32_t order_limit) {
    e.ip[LU_Int::order_limit] = order_limit;
    e.rp[LU_Real::density_1] = e.rp[LU_Real::density_2] = 1e30;
    e.rp[LU_Real::drop_tolerance] = -1.0;
    return e.Factor(t);
  };
  Engine ample(n, n, 200 * least), markowitz(n, n, 200 * least);
  ASSERT_EQ(run(ample, 1000), LU_OK);
  ASSERT_EQ(run(markowitz, 0), LU_OK);
  ASSERT_NE(ample.col_perm, markowitz.col_perm);

  Engine grown(n, n, least);
  grown.EnableGrowth(1.0);
  ASSERT_EQ(run(grown, 1000), LU_OK);
  EXPECT_GT(grown.growths, 0);
  EXPECT_EQ(grown.col_perm, ample.col_perm);
  EXPECT_EQ(grown.row_perm, ample.row_perm);
  EXPECT_EQ(CheckFactors(grown, lutest::ToDense(n, n, t), 1e-9), "");

  // The hook refuses: no order, and then the shortage of the elimination.
  Engine refused(n, n, least);
  refused.EnableGrowth(1.0);
  refused.refuse_growth = true;
  ASSERT_EQ(run(refused, 1000), LU_NO_STORAGE);
  Engine refused_markowitz(n, n, least);
  refused_markowitz.EnableGrowth(1.0);
  refused_markowitz.refuse_growth = true;
  ASSERT_EQ(run(refused_markowitz, 0), LU_NO_STORAGE);
  EXPECT_EQ(refused.I(LU_Int::required_storage), refused_markowitz.I(LU_Int::required_storage));
}

}  // namespace
