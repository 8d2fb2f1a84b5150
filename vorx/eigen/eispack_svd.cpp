// vorx/eigen/eispack_svd.cpp: singular value decomposition by Householder
// bidiagonalisation and implicitly shifted QR (svd), and its least-squares
// twin (minfit), which applies the left transformations to right-hand sides
// instead of accumulating U. One body serves both.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

// Minfit: u is A itself and receives V; b takes U^T B. Otherwise u is U and
// v is V, each accumulated only when wanted.
template <bool Minfit>
void svd_core(int m, int n, rmat u, rvec w, bool matu, bool matv, rmat v, int ip, rmat b,
              std::int32_t& ierr) {
  ierr = 0;
  std::vector<double> rv1_(static_cast<std::size_t>(std::max(n, 1)), 0.0);
  rvec rv1(rv1_.data());
  double g = 0.0, scale = 0.0, x = 0.0;
  for (int i = 1; i <= n; ++i) {
    const int l = i + 1;
    rv1(i) = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;
    if (i <= m) {
      for (int k = i; k <= m; ++k) scale += std::fabs(u(k, i));
      if (scale != 0.0) {
        for (int k = i; k <= m; ++k) {
          u(k, i) /= scale;
          s += u(k, i) * u(k, i);
        }
        const double f = u(i, i);
        g = -dsign(std::sqrt(s), f);
        const double h = f * g - s;
        u(i, i) = f - g;
        for (int j = l; j <= n; ++j) {
          s = 0.0;
          for (int k = i; k <= m; ++k) s += u(k, i) * u(k, j);
          if constexpr (Minfit) {
            const double ff = s / h;
            for (int k = i; k <= m; ++k) u(k, j) += ff * u(k, i);
          } else {
            for (int k = i; k <= m; ++k) u(k, j) += (s * u(k, i)) / h;
          }
        }
        if constexpr (Minfit) {
          for (int j = 1; j <= ip; ++j) {
            s = 0.0;
            for (int k = i; k <= m; ++k) s += u(k, i) * b(k, j);
            for (int k = i; k <= m; ++k) b(k, j) += (s * u(k, i)) / h;
          }
        }
        for (int k = i; k <= m; ++k) u(k, i) *= scale;
      }
    }
    w(i) = scale * g;
    g = 0.0;
    s = 0.0;
    scale = 0.0;
    if (i <= m && i != n) {
      for (int k = l; k <= n; ++k) scale += std::fabs(u(i, k));
      if (scale != 0.0) {
        for (int k = l; k <= n; ++k) {
          u(i, k) /= scale;
          s += u(i, k) * u(i, k);
        }
        const double f = u(i, l);
        g = -dsign(std::sqrt(s), f);
        const double h = f * g - s;
        u(i, l) = f - g;
        for (int k = l; k <= n; ++k) rv1(k) = u(i, k) / h;
        if (i != m) {
          for (int j = l; j <= m; ++j) {
            s = 0.0;
            for (int k = l; k <= n; ++k) s += u(j, k) * u(i, k);
            for (int k = l; k <= n; ++k) u(j, k) += s * rv1(k);
          }
        }
        for (int k = l; k <= n; ++k) u(i, k) *= scale;
      }
    }
    x = std::max(x, std::fabs(w(i)) + std::fabs(rv1(i)));
  }

  // Right-hand transformations (into A itself for minfit).
  rmat vv = Minfit ? u : v;
  if (Minfit || matv) {
    for (int i = n; i >= 1; --i) {
      const int l = i + 1;
      if (i < n) {
        g = rv1(i + 1);
        if (g != 0.0) {
          // Two divisions so that no product can underflow.
          for (int j = l; j <= n; ++j) vv(j, i) = (u(i, j) / u(i, l)) / g;
          for (int j = l; j <= n; ++j) {
            double s = 0.0;
            for (int k = l; k <= n; ++k) s += u(i, k) * vv(k, j);
            for (int k = l; k <= n; ++k) vv(k, j) += s * vv(k, i);
          }
        }
        for (int j = l; j <= n; ++j) {
          vv(i, j) = 0.0;
          vv(j, i) = 0.0;
        }
      }
      vv(i, i) = 1.0;
    }
  }

  if constexpr (Minfit) {
    if (m < n)
      for (int j = 1; j <= ip; ++j)
        for (int i = m + 1; i <= n; ++i) b(i, j) = 0.0;
  } else if (matu) {
    const int mn = std::min(m, n);
    for (int i = mn; i >= 1; --i) {
      const int l = i + 1;
      g = w(i);
      if (i < n)
        for (int j = l; j <= n; ++j) u(i, j) = 0.0;
      if (g != 0.0) {
        if (i != mn) {
          for (int j = l; j <= n; ++j) {
            double s = 0.0;
            for (int k = l; k <= m; ++k) s += u(k, i) * u(k, j);
            const double f = (s / u(i, i)) / g;
            for (int k = i; k <= m; ++k) u(k, j) += f * u(k, i);
          }
        }
        for (int j = i; j <= m; ++j) u(j, i) /= g;
      } else {
        for (int j = i; j <= m; ++j) u(j, i) = 0.0;
      }
      u(i, i) += 1.0;
    }
  }

  // Rotation of a pair of columns of U (or rows of B for minfit).
  auto rotate_left = [&](int p, int q, double c, double s) {
    if constexpr (Minfit) {
      for (int j = 1; j <= ip; ++j) {
        const double y = b(p, j), z = b(q, j);
        b(p, j) = y * c + z * s;
        b(q, j) = -y * s + z * c;
      }
    } else if (matu) {
      for (int j = 1; j <= m; ++j) {
        const double y = u(j, p), z = u(j, q);
        u(j, p) = y * c + z * s;
        u(j, q) = -y * s + z * c;
      }
    }
  };

  const double tst1 = x;
  for (int k = n; k >= 1; --k) {
    int its = 0;
    for (;;) {
      int l = k;
      bool cancel = false;
      for (; l >= 1; --l) {
        // rv1(1) is zero, so finite data always stop at l = 1; the explicit
        // test keeps non-finite data inside the arrays.
        if (l == 1 || tst1 + std::fabs(rv1(l)) == tst1) break;
        if (tst1 + std::fabs(w(l - 1)) == tst1) {
          cancel = true;
          break;
        }
      }
      if (cancel) {
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; ++i) {
          const double f = s * rv1(i);
          rv1(i) = c * rv1(i);
          if (tst1 + std::fabs(f) == tst1) break;
          g = w(i);
          const double h = pythag(f, g);
          w(i) = h;
          c = g / h;
          s = -f / h;
          rotate_left(l - 1, i, c, s);
        }
      }
      double z = w(k);
      if (l == k) {
        const bool flip = Minfit ? z < 0.0 : z <= 0.0;
        if (flip) {
          w(k) = -z;
          if (Minfit || matv)
            for (int j = 1; j <= n; ++j) vv(j, k) = -vv(j, k);
        }
        break;
      }
      if (its == 30) {
        ierr = k;
        return;
      }
      ++its;
      x = w(l);
      double y = w(k - 1);
      g = rv1(k - 1);
      double h = rv1(k);
      double f = 0.5 * (((g + z) / h) * ((g - z) / y) + y / h - h / y);
      g = pythag(f, 1.0);
      f = x - (z / x) * z + (h / x) * (y / (f + dsign(g, f)) - h);
      double c = 1.0, s = 1.0;
      for (int i1 = l; i1 <= k - 1; ++i1) {
        const int i = i1 + 1;
        g = rv1(i);
        y = w(i);
        h = s * g;
        g = c * g;
        z = pythag(f, h);
        rv1(i1) = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = -x * s + g * c;
        h = y * s;
        y = y * c;
        if (Minfit || matv) {
          for (int j = 1; j <= n; ++j) {
            const double xx = vv(j, i1), zz = vv(j, i);
            vv(j, i1) = xx * c + zz * s;
            vv(j, i) = -xx * s + zz * c;
          }
        }
        z = pythag(f, h);
        w(i1) = z;
        if (z != 0.0) {
          c = f / z;
          s = h / z;
        }
        f = c * g + s * y;
        x = -s * g + c * y;
        rotate_left(i1, i, c, s);
      }
      rv1(l) = 0.0;
      rv1(k) = f;
      w(k) = x;
    }
  }
}

}  // namespace

void svd(int m, int n, eig_cvec a, eig_vec w, bool matu, eig_vec u, bool matv, eig_vec v,
         std::int32_t& ierr) {
  rmat uu(u, m);
  cmat aa(a, m);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) uu(i, j) = aa(i, j);
  svd_core<false>(m, n, uu, rvec(w), matu, matv, rmat(v.data(), n), 0, rmat(nullptr, 1), ierr);
}

void minfit(int nm, int m, int n, eig_vec a, eig_vec w, int ip, eig_vec b, std::int32_t& ierr) {
  svd_core<true>(m, n, rmat(a, nm), rvec(w), false, true, rmat(nullptr, nm), std::max(ip, 0),
                 rmat(b.data(), nm), ierr);
}

}  // namespace vorx
