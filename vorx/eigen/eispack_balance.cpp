// vorx/eigen/eispack_balance.cpp: balancing of a real general matrix
// (balanc) by exchanges that isolate eigenvalues and by exact power-of-16
// scaling of the remaining block, and the back-transformation (balbak).
#include <cmath>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

void balanc(int n, eig_vec a_, std::int32_t& low, std::int32_t& high, eig_vec scale_) {
  constexpr double radix = 16.0;
  constexpr double radix_sq = 256.0;
  if (n < 1) {
    low = 1;
    high = n;
    return;
  }
  rmat a(a_, n);
  rvec scale(scale_);
  int k = 1, l = n;

  auto exchange = [&](int j, int m) {
    scale(m) = j;
    if (j == m) return;
    for (int i = 1; i <= l; ++i) std::swap(a(i, j), a(i, m));
    for (int i = k; i <= n; ++i) std::swap(a(j, i), a(m, i));
  };

  // Rows with no off-diagonal element in columns 1..l go to the bottom.
  for (bool found = true; found;) {
    found = false;
    for (int j = l; j >= 1; --j) {
      bool zero_row = true;
      for (int i = 1; i <= l && zero_row; ++i)
        if (i != j && a(j, i) != 0.0) zero_row = false;
      if (!zero_row) continue;
      exchange(j, l);
      if (l == 1) {
        low = 1;
        high = 1;
        return;
      }
      --l;
      found = true;
      break;
    }
  }
  // Columns with no off-diagonal element in rows k..l go to the left.
  for (bool found = true; found;) {
    found = false;
    for (int j = k; j <= l; ++j) {
      bool zero_col = true;
      for (int i = k; i <= l && zero_col; ++i)
        if (i != j && a(i, j) != 0.0) zero_col = false;
      if (!zero_col) continue;
      exchange(j, k);
      ++k;
      found = true;
      break;
    }
  }
  for (int i = k; i <= l; ++i) scale(i) = 1.0;

  for (bool noconv = true; noconv;) {
    noconv = false;
    for (int i = k; i <= l; ++i) {
      double c = 0.0, r = 0.0;
      for (int j = k; j <= l; ++j) {
        if (j == i) continue;
        c += std::fabs(a(j, i));
        r += std::fabs(a(i, j));
      }
      // An infinite or NaN sum can never be balanced; leave such rows alone
      // so that the sweeps end.
      if (c == 0.0 || r == 0.0 || !std::isfinite(c) || !std::isfinite(r)) continue;
      const double s = c + r;
      double f = 1.0;
      const double g_low = r / radix;
      while (c < g_low) {
        f *= radix;
        c *= radix_sq;
      }
      const double g_high = r * radix;
      while (c >= g_high) {
        f *= 0.0625;
        c *= 0.00390625;
      }
      if ((c + r) / f < 0.95 * s) {
        const double g = 1.0 / f;
        scale(i) *= f;
        noconv = true;
        for (int j = k; j <= n; ++j) a(i, j) *= g;
        for (int j = 1; j <= l; ++j) a(j, i) *= f;
      }
    }
  }
  low = k;
  high = l;
}

void balbak(int n, int low, int high, eig_cvec scale_, int m, eig_vec z_) {
  if (m < 1) return;
  cvec scale(scale_);
  rmat z(z_, n);
  if (high != low) {
    for (int i = low; i <= high; ++i) {
      const double s = scale(i);
      for (int j = 1; j <= m; ++j) z(i, j) *= s;
    }
  }
  // Exchanges are undone in the reverse of the order balanc made them.
  for (int ii = 1; ii <= n; ++ii) {
    int i = ii;
    if (i >= low && i <= high) continue;
    if (i < low) i = low - ii;
    const int k = static_cast<int>(scale(i));
    if (k == i) continue;
    for (int j = 1; j <= m; ++j) std::swap(z(i, j), z(k, j));
  }
}

}  // namespace vorx
