// Reading the collection's converted files and writing a QP's optimality
// conditions as an LCP with bounds.
#include "MarosMeszaros.hpp"

#include <dirent.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

// Wraps one binary file. Every read either fills all the values asked for or throws, so the code
// that calls it never sees a short vector.
class Reader {
 public:
  explicit Reader(const std::string& path) : in_(path, std::ios::binary), path_(path) {
    if (!in_) throw std::runtime_error("cannot open " + path);
  }
  template <typename T>
  std::vector<T> Read(std::size_t count) {
    std::vector<T> v(count);
    // The values are taken in the machine's own byte order, straight into the vector's storage.
    in_.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(count * sizeof(T)));
    if (!in_) throw std::runtime_error(path_ + ": file ends early");
    return v;
  }
  // A compressed-column matrix of rows x cols with nnz entries, checked.
  ColumnMatrix Columns(int rows, int cols, int nnz) {
    ColumnMatrix a;
    a.rows = rows;
    a.cols = cols;
    // A compressed-column matrix has cols+1 starts. Column j's entries lie in [start[j],
    // start[j+1]).
    a.start = Read<std::int32_t>(static_cast<std::size_t>(cols) + 1);
    a.index = Read<std::int32_t>(static_cast<std::size_t>(nnz));
    a.value = Read<double>(static_cast<std::size_t>(nnz));
    // These checks are what let Maros_KKT and Maros_Objective loop over start[j]..start[j+1] and
    // index by row without going out of range. The starts must begin at 0, end at nnz and never
    // decrease, and every row must lie in [0, rows).
    if (a.start.front() != 0 || a.start.back() != nnz) Malformed();
    for (int j = 0; j < cols; ++j) {
      if (a.start[j] > a.start[j + 1]) Malformed();
    }
    for (int r : a.index) {
      if (r < 0 || r >= rows) Malformed();
    }
    return a;
  }
  [[noreturn]] void Malformed() const { throw std::runtime_error(path_ + ": malformed"); }

 private:
  std::ifstream in_;
  std::string path_;
};

// The constant and published objective of name in optimal.txt.
void ReadOptimal(const std::string& optimal, const std::string& name, MarosQP& qp) {
  // Skips empty lines and lines opening with '#'. The first line whose key equals name sets both
  // values. A name that never appears leaves qp as it was. A constant written "NaN" becomes 0, and
  // any other text that is not a number makes std::stod throw.
  std::ifstream in(optimal);
  if (!in) throw std::runtime_error("cannot open " + optimal);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, constant, value;
    fields >> key >> constant >> value;
    if (key != name) continue;
    qp.constant = constant == "NaN" ? 0.0 : std::stod(constant);
    qp.published = value == "NaN" ? std::numeric_limits<double>::quiet_NaN() : std::stod(value);
    return;
  }
}

bool Finite(double v) { return std::isfinite(v); }
// Maps +-Inf to the LCP's +-kInf. A NaN side also fails Finite and, not being > 0, becomes -kInf.
double Bound(double v) { return Finite(v) ? v : (v > 0 ? kInf : -kInf); }

// Rows whose largest |a_ij| lies in [2^-kFar, 2^kFar) are written as they
// are.
constexpr int kFar = 12;

// Whether row i's finite sides stay finite bounds of the LCP at scale.
bool SidesStayFinite(const MarosQP& qp, int i, double scale) {
  for (double side : {qp.rl[i], qp.ru[i]}) {
    if (Finite(side) && std::fabs(scale * side) >= kInf) return false;
  }
  return true;
}

// Row i's scale: 1 for an empty row or one whose largest |a_ij| is within
// [2^-kFar, 2^kFar), else the power of two that brings that entry into
// [1, 2) (1 again where that would take a side to kInf or beyond).
std::vector<double> RowScales(const MarosQP& qp) {
  // A is stored by columns, so each entry's index is its row. One pass over all entries gives
  // every row's largest magnitude.
  std::vector<double> largest(static_cast<std::size_t>(qp.m), 0.0);
  for (std::size_t k = 0; k < qp.A.index.size(); ++k) {
    double& a = largest[static_cast<std::size_t>(qp.A.index[k])];
    a = std::max(a, std::fabs(qp.A.value[k]));
  }
  std::vector<double> scale(largest.size(), 1.0);
  for (std::size_t i = 0; i < largest.size(); ++i) {
    // Empty rows (largest 0), NaN and infinite maxima keep scale 1.
    if (!(largest[i] > 0) || !Finite(largest[i])) continue;
    int e = 0;
    // Example: largest 1.2e9 gives e = 31, since 2^30 <= 1.2e9 < 2^31. Then e - 1 = 30 >= kFar,
    // and the power 2^-30 brings the entry to about 1.118. Largest exactly 4096 gives e = 13 and
    // is scaled to 1.
    std::frexp(largest[i], &e);  // largest = f 2^e, f in [1/2, 1)
    if (e - 1 < kFar && e - 1 >= -kFar) continue;
    const double power = std::ldexp(1.0, 1 - e);
    // Only a power above 1 (rows of tiny coefficients) can push a side to kInf. Such a row keeps
    // scale 1.
    if (SidesStayFinite(qp, static_cast<int>(i), power)) scale[i] = power;
  }
  return scale;
}

}  // namespace

MarosQP Maros_Read(const std::string& dir, const std::string& name, const std::string& optimal) {
  Reader in(dir + "/" + name + ".qp");
  MarosQP qp;
  qp.name = name;
  qp.published = std::numeric_limits<double>::quiet_NaN();
  // Header: n, m, nnz(Q), nnz(A), followed by Q, c, A, rl, ru, lb, ub in that order.
  const std::vector<std::int32_t> head = in.Read<std::int32_t>(4);
  qp.n = head[0];
  qp.m = head[1];
  // The QP needs at least one variable but may have no rows.
  if (qp.n <= 0 || qp.m < 0 || head[2] < 0 || head[3] < 0) in.Malformed();
  qp.Q = in.Columns(qp.n, qp.n, head[2]);
  qp.c = in.Read<double>(static_cast<std::size_t>(qp.n));
  qp.A = in.Columns(qp.m, qp.n, head[3]);
  qp.rl = in.Read<double>(static_cast<std::size_t>(qp.m));
  qp.ru = in.Read<double>(static_cast<std::size_t>(qp.m));
  qp.lb = in.Read<double>(static_cast<std::size_t>(qp.n));
  qp.ub = in.Read<double>(static_cast<std::size_t>(qp.n));
  if (!optimal.empty()) ReadOptimal(optimal, name, qp);
  return qp;
}

std::vector<std::string> Maros_List(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) throw std::runtime_error("cannot open " + dir);
  while (const dirent* e = readdir(d)) {
    const std::string file = e->d_name;
    // The length test drops a bare ".qp" and, with it, "." and "..". Sorting gives a fixed run
    // order whatever readdir returns.
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".qp") == 0) {
      names.push_back(file.substr(0, file.size() - 3));
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

LinearProblem Maros_KKT(const MarosQP& qp) {
  // Number the multipliers and slacks: row i's multiplier y(i), ranged row
  // i's slack s(i); -1 for a free row.
  std::vector<int> y(static_cast<std::size_t>(qp.m), -1), s(static_cast<std::size_t>(qp.m), -1);
  // Example: n = 3 with rows (equality, free, ranged) gives y = {3, -1, 4}, s = {-1, -1, 5} and
  // size 6.
  int size = qp.n;
  for (int i = 0; i < qp.m; ++i) {
    if (Finite(qp.rl[i]) || Finite(qp.ru[i])) y[i] = size++;
  }
  for (int i = 0; i < qp.m; ++i) {
    if (Finite(qp.rl[i]) && Finite(qp.ru[i]) && qp.rl[i] != qp.ru[i]) s[i] = size++;
  }

  const std::vector<double> scale = RowScales(qp);

  LinearProblem p;
  p.name = qp.name;
  p.n = size;
  p.q.assign(static_cast<std::size_t>(size), 0.0);
  p.lower.assign(static_cast<std::size_t>(size), 0.0);
  p.upper.assign(static_cast<std::size_t>(size), 0.0);
  std::vector<Triplet> entries;
  // Room for Q, two entries per A entry (itself and its transpose) and two per ranged row.
  entries.reserve(qp.Q.index.size() + 2 * qp.A.index.size() + 2 * static_cast<std::size_t>(qp.m));
  for (int j = 0; j < qp.n; ++j) {
    p.q[j] = qp.c[j];
    p.lower[j] = Bound(qp.lb[j]);
    p.upper[j] = Bound(qp.ub[j]);
    for (int k = qp.Q.start[j]; k < qp.Q.start[j + 1]; ++k) {
      entries.push_back({qp.Q.index[k], j, qp.Q.value[k]});
    }
    for (int k = qp.A.start[j]; k < qp.A.start[j + 1]; ++k) {
      const int row = y[qp.A.index[k]];
      if (row < 0) continue;
      // The same scaled a goes in both places. This keeps M's (x, y) blocks negative transposes of
      // each other, as the QP's optimality conditions need.
      const double a = scale[qp.A.index[k]] * qp.A.value[k];
      entries.push_back({row, j, a});   // F_y = A x ...
      entries.push_back({j, row, -a});  // F_x = ... - A'y
    }
  }
  for (int i = 0; i < qp.m; ++i) {
    const int r = y[i];
    if (r < 0) continue;
    const bool low = Finite(qp.rl[i]), high = Finite(qp.ru[i]);
    const double rl = scale[i] * qp.rl[i], ru = scale[i] * qp.ru[i];
    // For a ranged row y is free and q[r] stays 0. The row's bounds move to the slack, scaled like
    // its coefficients.
    if (s[i] >= 0) {
      entries.push_back({r, s[i], -1.0});  // F_y = A x - s
      entries.push_back({s[i], r, 1.0});   // F_s = y
      p.lower[r] = -kInf;
      p.upper[r] = kInf;
      p.lower[s[i]] = rl;
      p.upper[s[i]] = ru;
    } else if (low && high) {  // equality
      p.q[r] = -rl;
      p.lower[r] = -kInf;
      p.upper[r] = kInf;
    } else if (low) {
      p.q[r] = -rl;
      p.upper[r] = kInf;
    } else {
      p.q[r] = -ru;
      p.lower[r] = -kInf;
    }
  }
  p.M = ColumnMatrix::FromTriplets(size, size, std::move(entries));
  p.solution.clear();
  return p;
}

double Maros_Objective(const MarosQP& qp, const std::vector<double>& z) {
  double quadratic = 0, linear = 0;
  // Sums z_i Q_ij z_j over every stored entry, which is x'Qx of Q as stored. z must hold at least
  // n entries.
  for (int j = 0; j < qp.n; ++j) {
    linear += qp.c[j] * z[j];
    for (int k = qp.Q.start[j]; k < qp.Q.start[j + 1]; ++k) {
      quadratic += z[qp.Q.index[k]] * qp.Q.value[k] * z[j];
    }
  }
  return 0.5 * quadratic + linear + qp.constant;
}

bool Maros_ObjectiveAgrees(const MarosQP& qp, double objective) {
  if (!std::isfinite(qp.published) || !std::isfinite(objective)) return false;
  // Example: published 3.4824690e11 allows a difference of about 3.48e5. Published 0.5 allows
  // 1e-6.
  const double scale = std::max(1.0, std::fabs(qp.published));
  return std::fabs(objective - qp.published) <= 1e-6 * scale;
}
