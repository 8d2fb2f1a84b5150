// vorx/eigen/eispack_balance.cpp: balancing of a real (balanc) or complex
// (cbal) general matrix by exchanges that isolate eigenvalues and by exact
// power-of-16 scaling of the remaining block, and the back-transformations
// of eigenvectors (balbak, cbabk2). One body serves both element kinds.
#include <cmath>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

// Balancing of a matrix held as one real array or as real and imaginary
// parts: both parts enter the zero tests and the sums, and every exchange
// and scaling is applied to both.
template <int Parts>
void balance_impl(int n, const rmat (&a)[Parts], std::int32_t& low, std::int32_t& high,
                  eig_vec scale_) {
  constexpr double radix = 16.0;
  constexpr double radix_sq = 256.0;
  if (n < 1) {
    low = 1;
    high = n;
    return;
  }
  rvec scale(scale_);
  int k = 1, l = n;
  auto nonzero = [&](int i, int j) {
    for (const rmat& part : a)
      if (part(i, j) != 0.0) return true;
    return false;
  };
  auto magnitude = [&](int i, int j) {
    double s = 0.0;
    for (const rmat& part : a) s += std::fabs(part(i, j));
    return s;
  };
  auto exchange = [&](int j, int m) {
    scale(m) = j;
    if (j == m) return;
    for (const rmat& part : a) {
      for (int i = 1; i <= l; ++i) std::swap(part(i, j), part(i, m));
      for (int i = k; i <= n; ++i) std::swap(part(j, i), part(m, i));
    }
  };

  // Rows with no off-diagonal element in columns 1..l go to the bottom.
  for (bool found = true; found;) {
    found = false;
    for (int j = l; j >= 1; --j) {
      bool zero_row = true;
      for (int i = 1; i <= l && zero_row; ++i)
        if (i != j && nonzero(j, i)) zero_row = false;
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
        if (i != j && nonzero(i, j)) zero_col = false;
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
        c += magnitude(j, i);
        r += magnitude(i, j);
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
        for (const rmat& part : a) {
          for (int j = k; j <= n; ++j) part(i, j) *= g;
          for (int j = 1; j <= l; ++j) part(j, i) *= f;
        }
      }
    }
  }
  low = k;
  high = l;
}

template <int Parts>
void balance_back(int n, int low, int high, eig_cvec scale_, int m, const rmat (&z)[Parts]) {
  if (m < 1) return;
  cvec scale(scale_);
  if (high != low) {
    for (int i = low; i <= high; ++i) {
      const double s = scale(i);
      for (const rmat& part : z)
        for (int j = 1; j <= m; ++j) part(i, j) *= s;
    }
  }
  // Exchanges are undone in the reverse of the order balancing made them.
  for (int ii = 1; ii <= n; ++ii) {
    int i = ii;
    if (i >= low && i <= high) continue;
    if (i < low) i = low - ii;
    const int k = static_cast<int>(scale(i));
    if (k == i) continue;
    for (const rmat& part : z)
      for (int j = 1; j <= m; ++j) std::swap(part(i, j), part(k, j));
  }
}

}  // namespace

void balanc(int n, eig_vec a, std::int32_t& low, std::int32_t& high, eig_vec scale) {
  const rmat parts[1] = {rmat(a, n)};
  balance_impl<1>(n, parts, low, high, scale);
}

void balbak(int n, int low, int high, eig_cvec scale, int m, eig_vec z) {
  const rmat parts[1] = {rmat(z, n)};
  balance_back<1>(n, low, high, scale, m, parts);
}

void cbal(int n, eig_vec ar, eig_vec ai, std::int32_t& low, std::int32_t& high, eig_vec scale) {
  const rmat parts[2] = {rmat(ar, n), rmat(ai, n)};
  balance_impl<2>(n, parts, low, high, scale);
}

void cbabk2(int n, int low, int high, eig_cvec scale, int m, eig_vec zr, eig_vec zi) {
  const rmat parts[2] = {rmat(zr, n), rmat(zi, n)};
  balance_back<2>(n, low, high, scale, m, parts);
}

}  // namespace vorx
