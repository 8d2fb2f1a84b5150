// vorx/symmetry/symmetry_constraints.cpp: relations among the displacement
// parameters from one rotation, solved exactly over the integers.
#include "vorx/symmetry/symmetry_constraints.hpp"

#include <cstdlib>
#include <numeric>
#include <utility>

#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace vorx {

namespace {

using row6 = std::array<long long, 6>;

// Parameter k is the tensor element (first[k], second[k]).
constexpr int first[6] = {0, 1, 2, 0, 0, 1};
constexpr int second[6] = {0, 1, 2, 1, 2, 2};

// Row i: element (p, q) of R B R^T - B, as a combination of the parameters.
// (R B R^T)(p, q) = sum over k, l of R(p, k) R(q, l) B(k, l); an
// off-diagonal parameter stands for both B(k, l) and B(l, k).
std::array<row6, 6> equations(const mat3i& r) {
  std::array<row6, 6> e{};
  for (int i = 0; i < 6; ++i) {
    const int p = first[i], q = second[i];
    for (int j = 0; j < 6; ++j) {
      const int k = first[j], l = second[j];
      long long c = static_cast<long long>(r(p, k)) * r(q, l);
      if (k != l) c += static_cast<long long>(r(p, l)) * r(q, k);
      e[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = c - (i == j ? 1 : 0);
    }
  }
  return e;
}

void reduce_by_gcd(row6& row) {
  long long g = 0;
  for (long long v : row) g = std::gcd(g, std::llabs(v));
  if (g > 1)
    for (long long& v : row) v /= g;
}

void relations(const mat3i& rotation, std::array<int32_t, 6>& codes, std::array<float, 6>& multipliers) {
  std::array<row6, 6> e = equations(rotation);
  // Gauss-Jordan elimination without fractions, eliminating the
  // highest-numbered parameters first, so that the free ones are the lowest.
  std::array<int, 6> pivot_row;
  pivot_row.fill(-1);
  int rank = 0;
  for (int col = 5; col >= 0 && rank < 6; --col) {
    int r = rank;
    while (r < 6 && e[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)] == 0) ++r;
    if (r == 6) continue;
    std::swap(e[static_cast<std::size_t>(r)], e[static_cast<std::size_t>(rank)]);
    const row6 pr = e[static_cast<std::size_t>(rank)];
    const long long p = pr[static_cast<std::size_t>(col)];
    for (int i = 0; i < 6; ++i) {
      if (i == rank) continue;
      row6& row = e[static_cast<std::size_t>(i)];
      const long long f = row[static_cast<std::size_t>(col)];
      if (f == 0) continue;
      for (int j = 0; j < 6; ++j) row[static_cast<std::size_t>(j)] = row[static_cast<std::size_t>(j)] * p - pr[static_cast<std::size_t>(j)] * f;
      reduce_by_gcd(row);
    }
    pivot_row[static_cast<std::size_t>(col)] = rank;
    ++rank;
  }
  bool settled = true;
  for (int k = 0; k < 6; ++k) {
    const std::size_t ks = static_cast<std::size_t>(k);
    if (pivot_row[ks] < 0) {
      codes[ks] = k + 1;
      multipliers[ks] = 1.0f;
      continue;
    }
    // p beta_k + sum over the free parameters f of e_f beta_f = 0.
    const row6& row = e[static_cast<std::size_t>(pivot_row[ks])];
    int terms = 0, follow = -1;
    for (int f = 0; f < 6; ++f)
      if (pivot_row[static_cast<std::size_t>(f)] < 0 && row[static_cast<std::size_t>(f)] != 0) {
        ++terms;
        follow = f;
      }
    if (terms == 0) {
      codes[ks] = k + 1;
      multipliers[ks] = 0.0f;
    } else if (terms == 1) {
      codes[ks] = follow + 1;
      multipliers[ks] = static_cast<float>(-static_cast<double>(row[static_cast<std::size_t>(follow)]) /
                                           static_cast<double>(row[ks]));
    } else {
      codes[ks] = -1;
      multipliers[ks] = 0.0f;
      settled = false;
    }
  }
  if (!settled) symm_fail("Symmetry relations in B Factors are wrong! ");
}

}  // namespace

void sym_b_relations_op(const mat3i& rotation, std::array<int32_t, 6>& codes, std::array<float, 6>& multipliers) {
  init_err_symm();
  relations(rotation, codes, multipliers);
}

void sym_b_relations_st(std::string_view op, std::array<int32_t, 6>& codes, std::array<float, 6>& multipliers) {
  init_err_symm();
  mat3i rotation{};
  vec3f translation{};
  read_xsym(op, 1, rotation, &translation);
  relations(rotation, codes, multipliers);
}

}  // namespace vorx
