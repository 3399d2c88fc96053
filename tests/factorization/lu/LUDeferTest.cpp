// Dense columns of large square matrices under rule 0 are set aside until
// the other columns are pivoted (or the dense phase begins) and then brought
// up to date at once: the factors are those of the matrix all the same,
// whatever the storage, the order of the search and the rank.
#include "LUHarnessTest.hpp"

namespace {

using lutest::CheckFactors;
using lutest::Engine;
using lutest::Triple;

// A k x k five-point grid with the columns in `dense` replaced by columns
// with an entry in every row (values of the rows' own scale), so that the
// matrix stays well conditioned.
std::vector<Triple> GridWithDenseColumns(std::int32_t k, const std::vector<std::int32_t>& dense,
                                         std::uint32_t seed) {
  const std::int32_t n = k * k;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> val(-0.5, 0.5);
  std::vector<char> is_dense(n + 1, 0);
  for (std::int32_t j : dense) is_dense[j] = 1;
  std::vector<Triple> t;
  for (std::int32_t y = 0; y < k; ++y) {
    for (std::int32_t x = 0; x < k; ++x) {
      const std::int32_t j = y * k + x + 1;
      if (is_dense[j]) {
        for (std::int32_t i = 1; i <= n; ++i) t.push_back({i, j, i == j ? 6.0 : val(rng)});
        continue;
      }
      t.push_back({j, j, 4.0 + val(rng)});
      if (x > 0) t.push_back({j - 1, j, -1.0});
      if (x + 1 < k) t.push_back({j + 1, j, -1.0});
      if (y > 0) t.push_back({j - k, j, -1.0});
      if (y + 1 < k) t.push_back({j + k, j, -1.0});
    }
  }
  return t;
}

struct DeferCase {
  const char* name;
  std::vector<std::int32_t> dense;
  std::int32_t order_limit;  // 0: the Markowitz search throughout
  double density;            // both density thresholds (the dense phase)
  std::int32_t room;         // storage: 0 ample, 1 the least with growth, 2 tight
  std::int32_t expected;
  bool lone_rows = false;  // the dense columns' own rows have no other entry
};

TEST(LUDeferTest, DenseColumnsSetAsideStillGiveTheFactors) {
  const std::int32_t k = 33, n = k * k;  // 1089 columns: large enough
  const DeferCase cases[] = {
      {"ordered search", {5, 600, 1000}, 1000, 0.5, 0, LU_OK},
      {"Markowitz search", {5, 600, 1000}, 0, 0.5, 0, LU_OK},
      {"least storage, growing", {17, 18}, 1000, 0.5, 1, LU_OK},
      {"storage just above the factors", {17, 18}, 1000, 0.5, 2, LU_OK},
      {"dense phase early", {3, 700}, 1000, 0.02, 0, LU_OK},
      {"one dense column, dependent", {40, 41}, 1000, 0.5, 0, LU_SINGULAR},
      // Rows empty but for the dense columns: they stand among the pivot
      // rows in count bucket 0 until the columns come back.
      {"rows of the dense columns alone", {100, 900}, 1000, 0.5, 0, LU_OK, true},
      {"the same, Markowitz search", {100, 900}, 0, 0.5, 0, LU_OK, true},
  };
  for (const DeferCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Triple> t = GridWithDenseColumns(k, c.dense, 7);
    if (c.expected == LU_SINGULAR) {
      // Column 41 becomes column 40 + column 1: rank n - 1.
      std::vector<Triple> copy;
      for (const Triple& e : t) {
        if (e.col == 41) continue;
        if (e.col == 40 || e.col == 1) copy.push_back({e.row, 41, e.value});
        copy.push_back(e);
      }
      t = copy;
      std::sort(t.begin(), t.end(), [](const Triple& a, const Triple& b) {
        return a.col != b.col ? a.col < b.col : a.row < b.row;
      });
      std::vector<Triple> merged;
      for (const Triple& e : t) {
        if (!merged.empty() && merged.back().row == e.row && merged.back().col == e.col) {
          merged.back().value += e.value;
        } else {
          merged.push_back(e);
        }
      }
      t = merged;
    }
    if (c.lone_rows) {
      std::vector<Triple> kept;
      for (const Triple& e : t) {
        const bool dense_row = std::count(c.dense.begin(), c.dense.end(), e.row) > 0;
        const bool dense_col = std::count(c.dense.begin(), c.dense.end(), e.col) > 0;
        if (!dense_row || dense_col) kept.push_back(e);
      }
      t = kept;
    }
    const lutest::Dense a = lutest::ToDense(n, n, t);
    auto setup = [&](Engine& e) {
      e.ip[LU_Int::order_limit] = c.order_limit;
      e.rp[LU_Real::density_1] = e.rp[LU_Real::density_2] = c.density;
    };
    const std::int64_t least = lutest::EntryStorage(n, n, t.size());
    Engine roomy(n, n, 40 * least);
    setup(roomy);
    ASSERT_EQ(roomy.Factor(t), c.expected);
    Engine e(n, n,
             c.room == 0   ? 40 * least
             : c.room == 1 ? least
                           : roomy.I(LU_Int::required_storage) + n);
    setup(e);
    if (c.room == 1) e.EnableGrowth(1.0);
    ASSERT_EQ(e.FactorGrowing(t), c.expected);
    if (c.room == 1) {
      EXPECT_GT(e.growths, 0);
    }
    EXPECT_EQ(CheckFactors(e, a, 1e-9), "");
    EXPECT_EQ(e.I(LU_Int::singular_count), c.expected == LU_SINGULAR ? 1 : 0);
    EXPECT_LE(e.R(LU_Real::l_max), 10.0 * (1 + 1e-12));
  }
}

}  // namespace
