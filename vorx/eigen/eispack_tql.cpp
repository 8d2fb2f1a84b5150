// vorx/eigen/eispack_tql.cpp: eigenvalues (and vectors) of a symmetric
// tridiagonal matrix by the QL method, with explicit shifts (tql1, tql2),
// in its rational square-root-free form (tqlrat), and with implicit shifts
// (imtql1, imtql2, imtqlv, on the library's one implicit-shift kernel,
// text_math/tridiagonal_ql.hpp). Each variant pair shares one body; the
// vector update is compiled in only where vectors are accumulated.
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"
#include "vorx/text_math/tridiagonal_ql.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

// Inserts p into the ascending d(1..l-1) at or after the values equal to it.
// Returns the index at which it landed.
inline int insert_ascending(rvec d, int l, double p) {
  int i = l;
  for (; i >= 2; --i) {
    if (p >= d(i - 1)) break;
    d(i) = d(i - 1);
  }
  d(i) = p;
  return i;
}

// Selection sort ascending, lowest index among equal values, columns of z
// following their eigenvalues.
void sort_with_vectors(int n, rvec d, rmat z) {
  for (int i = 1; i <= n - 1; ++i) {
    int k = i;
    double p = d(i);
    for (int j = i + 1; j <= n; ++j) {
      if (d(j) < p) {
        k = j;
        p = d(j);
      }
    }
    if (k == i) continue;
    d(k) = d(i);
    d(i) = p;
    for (int j = 1; j <= n; ++j) std::swap(z(j, i), z(j, k));
  }
}

template <bool Vectors>
void tql_impl(int n, rvec d, rvec e, rmat z, std::int32_t& ierr) {
  ierr = 0;
  if (n == 1) return;
  for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
  e(n) = 0.0;
  double f = 0.0, tst1 = 0.0;
  for (int l = 1; l <= n; ++l) {
    int j = 0;
    const double h0 = std::fabs(d(l)) + std::fabs(e(l));
    if (tst1 < h0) tst1 = h0;
    int m = l;
    for (; m <= n; ++m) {
      // e(n) is zero, so the search always ends by n.
      const double tst2 = tst1 + std::fabs(e(m));
      if (tst2 == tst1) break;
    }
    if (m > n) m = n;
    if (m != l) {
      for (;;) {
        const int l1 = l + 1, l2 = l1 + 1;
        double g = d(l);
        double p = (d(l1) - g) / (2.0 * e(l));
        double r = eispack::pythag(p, 1.0);
        const double q = p + dsign(r, p);
        d(l) = e(l) / q;
        d(l1) = e(l) * q;
        const double dl1 = d(l1);
        double h = g - d(l);
        for (int i = l2; i <= n; ++i) d(i) -= h;
        f += h;

        p = d(m);
        double c = 1.0, c2 = 1.0, c3 = 1.0, s = 0.0, s2 = 0.0;
        const double el1 = e(l1);
        for (int i = m - 1; i >= l; --i) {
          c3 = c2;
          c2 = c;
          s2 = s;
          g = c * e(i);
          h = c * p;
          r = eispack::pythag(p, e(i));
          e(i + 1) = s * r;
          s = e(i) / r;
          c = p / r;
          p = c * d(i) - s * g;
          d(i + 1) = h + s * (c * g + s * d(i));
          if constexpr (Vectors) {
            for (int k = 1; k <= n; ++k) {
              const double hz = z(k, i + 1);
              z(k, i + 1) = s * z(k, i) + c * hz;
              z(k, i) = c * z(k, i) - s * hz;
            }
          }
        }
        p = -s * s2 * c3 * el1 * e(l) / dl1;
        e(l) = s * p;
        d(l) = c * p;
        ++j;
        const double tst2 = tst1 + std::fabs(e(l));
        if (!(tst2 > tst1)) break;
        if (j == 30) {
          ierr = l;
          return;
        }
      }
    }
    if constexpr (Vectors) {
      d(l) = d(l) + f;
    } else {
      insert_ascending(d, l, d(l) + f);
    }
  }
  if constexpr (Vectors) sort_with_vectors(n, d, z);
}

// Which implicit-QL variant: values only, values and vectors, or values with
// block numbers on private copies of d and e.
enum class imtql_kind { values, vectors, blocks };

template <imtql_kind Kind>
void imtql_impl(int n, rvec d, rvec e, rmat z, rvec e2, ivec ind, std::int32_t& ierr) {
  ierr = 0;
  int k_split = 0, tag = 0;
  if constexpr (Kind == imtql_kind::blocks) e2(1) = 0.0;
  if (n == 1) {
    if constexpr (Kind == imtql_kind::blocks) ind(1) = 1;
    return;
  }
  for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
  e(n) = 0.0;
  const auto split = [&](int l) {
    int m = l;
    bool zero_square = false;
    for (; m < n; ++m) {
      const double tst1 = std::fabs(d(m)) + std::fabs(d(m + 1));
      const double tst2 = tst1 + std::fabs(e(m));
      if (tst2 == tst1) break;
      if constexpr (Kind == imtql_kind::blocks) {
        if (e2(m + 1) == 0.0) {
          zero_square = true;
          break;
        }
      }
    }
    if constexpr (Kind == imtql_kind::blocks) {
      if (zero_square) {
        k_split = m;
        ++tag;
      } else if (m > k_split) {
        if (m != n) e2(m + 1) = 0.0;
        k_split = m;
        ++tag;
      }
    }
    return m;
  };
  const auto length = [](double a, double b) { return eispack::pythag(a, b); };
  // Only a length that underflowed to zero deflates.
  const auto vanishes = [](double r) { return r == 0.0; };
  const auto rotate = [&](int i, double s, double c) {
    if constexpr (Kind == imtql_kind::vectors) {
      for (int k = 1; k <= n; ++k) {
        const double fz = z(k, i + 1);
        z(k, i + 1) = s * z(k, i) + c * fz;
        z(k, i) = c * z(k, i) - s * fz;
      }
    }
  };
  for (int l = 1; l <= n; ++l) {
    if (!ql_detail::implicit_ql<double>(l, d, e, 30, split, length, vanishes, rotate)) {
      ierr = l;
      return;
    }
    if constexpr (Kind == imtql_kind::values) {
      insert_ascending(d, l, d(l));
    } else if constexpr (Kind == imtql_kind::blocks) {
      const double p = d(l);
      int i = l;
      for (; i >= 2; --i) {
        if (p >= d(i - 1)) break;
        d(i) = d(i - 1);
        ind(i) = ind(i - 1);
      }
      d(i) = p;
      ind(i) = tag;
    }
  }
  if constexpr (Kind == imtql_kind::vectors) sort_with_vectors(n, d, z);
}

}  // namespace

void tql1(int n, eig_vec d, eig_vec e, std::int32_t& ierr) {
  tql_impl<false>(n, rvec(d), rvec(e), rmat(nullptr, n), ierr);
}

void tql2(int n, eig_vec d, eig_vec e, eig_vec z, std::int32_t& ierr) {
  tql_impl<true>(n, rvec(d), rvec(e), rmat(z, n), ierr);
}

void tqlrat(int n, eig_vec d_, eig_vec e2_, std::int32_t& ierr) {
  rvec d(d_), e2(e2_);
  ierr = 0;
  if (n == 1) return;
  for (int i = 2; i <= n; ++i) e2(i - 1) = e2(i);
  e2(n) = 0.0;
  double f = 0.0, t = 0.0, b = 0.0, c = 0.0;
  for (int l = 1; l <= n; ++l) {
    int j = 0;
    double h = std::fabs(d(l)) + std::sqrt(e2(l));
    if (t <= h) {
      t = h;
      b = machep * std::fabs(t);
      c = b * b;
    }
    int m = l;
    for (; m <= n; ++m)
      if (e2(m) <= c) break;
    if (m > n) m = n;
    if (m != l) {
      for (;;) {
        double s = std::sqrt(e2(l));
        double g = d(l);
        double p = (d(l + 1) - g) / (2.0 * s);
        double r = eispack::pythag(p, 1.0);
        d(l) = s / (p + dsign(r, p));
        h = g - d(l);
        for (int i = l + 1; i <= n; ++i) d(i) -= h;
        f += h;

        g = d(m);
        if (g == 0.0) g = b;
        h = g;
        s = 0.0;
        for (int i = m - 1; i >= l; --i) {
          p = g * h;
          r = p + e2(i);
          e2(i + 1) = s * r;
          s = e2(i) / r;
          d(i + 1) = h + s * (h + d(i));
          g = d(i) - e2(i) / g;
          if (g == 0.0) g = b;
          h = g * p / r;
        }
        e2(l) = s * g;
        d(l) = h;
        // Convergence, written so that a tiny h cannot overflow c / h wrongly.
        if (h == 0.0) break;
        if (std::fabs(e2(l)) <= std::fabs(c / h)) break;
        e2(l) = h * e2(l);
        if (e2(l) == 0.0) break;
        ++j;
        if (j == 30) {
          ierr = l;
          return;
        }
      }
    }
    insert_ascending(d, l, d(l) + f);
  }
}

void imtql1(int n, eig_vec d, eig_vec e, std::int32_t& ierr) {
  imtql_impl<imtql_kind::values>(n, rvec(d), rvec(e), rmat(nullptr, n), rvec(nullptr),
                                 ivec(nullptr), ierr);
}

void imtql2(int n, eig_vec d, eig_vec e, eig_vec z, std::int32_t& ierr) {
  imtql_impl<imtql_kind::vectors>(n, rvec(d), rvec(e), rmat(z, n), rvec(nullptr),
                                  ivec(nullptr), ierr);
}

void imtqlv(int n, eig_cvec d, eig_cvec e, eig_vec e2, eig_vec w, eig_ivec ind,
            std::int32_t& ierr) {
  // The iteration runs on w and a shifted copy of e, so d and e stay intact.
  for (int i = 0; i < n; ++i) w[i] = d[i];
  std::vector<double> v(e.begin(), e.begin() + n);
  imtql_impl<imtql_kind::blocks>(n, rvec(w), rvec(v.data()), rmat(nullptr, n), rvec(e2),
                                 ivec(ind), ierr);
}

}  // namespace vorx
