// tests/vorx/symmetry/tensor_fixture.hpp: the tensors a set of rotations
// leaves invariant, found numerically: B -> R B R^T - B applied to the six
// basis tensors gives the columns of a linear map, the maps of all
// rotations are stacked, and the dimension of the invariant space is 6 minus
// the rank of the stack. Components in the order 11, 22, 33, 12, 13, 23.
#ifndef TESTS_VORX_SYMMETRY_TENSOR_FIXTURE_HPP
#define TESTS_VORX_SYMMETRY_TENSOR_FIXTURE_HPP

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "vorx/text_math/vecmat.hpp"

namespace tensor_test {

using six = std::array<double, 6>;

constexpr int ti[6] = {0, 1, 2, 0, 0, 1};
constexpr int tj[6] = {0, 1, 2, 1, 2, 2};

inline vorx::mat3d to_matrix(const six& b) {
  vorx::mat3d m;
  for (int k = 0; k < 6; ++k) m(ti[k], tj[k]) = m(tj[k], ti[k]) = b[k];
  return m;
}

inline six from_matrix(const vorx::mat3d& m) {
  six b;
  for (int k = 0; k < 6; ++k) b[k] = m(ti[k], tj[k]);
  return b;
}

inline six transformed(const vorx::mat3i& r, const six& b) {
  const vorx::mat3d rd = r.as<double>();
  return from_matrix(rd * to_matrix(b) * transpose(rd));
}

// Largest |R B R^T - B| over the rotations.
inline double residual(const std::vector<vorx::mat3i>& rotations, const six& b) {
  double worst = 0.0;
  for (const auto& r : rotations) {
    const six t = transformed(r, b);
    for (int k = 0; k < 6; ++k) worst = std::max(worst, std::fabs(t[k] - b[k]));
  }
  return worst;
}

// Dimension of the space of tensors all rotations leave invariant.
inline int invariant_dimension(const std::vector<vorx::mat3i>& rotations) {
  std::vector<six> rows;
  for (const auto& r : rotations) {
    std::array<six, 6> cols;
    for (int j = 0; j < 6; ++j) {
      six e{};
      e[j] = 1.0;
      const six t = transformed(r, e);
      for (int i = 0; i < 6; ++i) cols[j][i] = t[i] - e[i];
    }
    for (int i = 0; i < 6; ++i) {
      six row;
      for (int j = 0; j < 6; ++j) row[j] = cols[j][i];
      rows.push_back(row);
    }
  }
  int rank = 0;
  for (int c = 0; c < 6 && rank < static_cast<int>(rows.size()); ++c) {
    int best = rank;
    for (int i = rank; i < static_cast<int>(rows.size()); ++i)
      if (std::fabs(rows[i][c]) > std::fabs(rows[best][c])) best = i;
    if (std::fabs(rows[best][c]) < 1e-9) continue;
    std::swap(rows[best], rows[rank]);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      if (i == rank) continue;
      const double f = rows[i][c] / rows[rank][c];
      for (int j = 0; j < 6; ++j) rows[i][j] -= f * rows[rank][j];
    }
    ++rank;
  }
  return 6 - rank;
}

// The tensors a code-and-multiplier description allows: one basis tensor
// per parameter number p, component k carrying multipliers[k] where
// codes[k] == p. Components with code 0 (or below) are zero.
template <class Codes, class Multipliers>
std::vector<six> parametrised_basis(const Codes& codes, const Multipliers& multipliers) {
  std::vector<int> params;
  for (int k = 0; k < 6; ++k)
    if (codes[k] > 0 && std::find(params.begin(), params.end(), codes[k]) == params.end() &&
        std::fabs(multipliers[k]) > 0.0)
      params.push_back(codes[k]);
  std::vector<six> basis;
  for (int p : params) {
    six b{};
    for (int k = 0; k < 6; ++k)
      if (codes[k] == p) b[k] = multipliers[k];
    basis.push_back(b);
  }
  return basis;
}

}  // namespace tensor_test

#endif
