// vorx/eigen/eispack_hermitian.cpp: complex Hermitian matrices, reduced by
// unitary Householder reflections to a real symmetric tridiagonal matrix
// (htridi on two full arrays, htrid3 on one packed array), the
// back-transformations (htribk, htrib3) and the drivers ch and ch3.
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

// Real and imaginary parts of the strict lower triangle of the transformation
// record, in full storage (two arrays) or packed (imaginary parts transposed).
struct full_record {
  cmat ar, ai;
  double re(int i, int k) const { return ar(i, k); }
  double im(int i, int k) const { return ai(i, k); }
  double h(int i) const { return ai(i, i); }
};
struct packed_record {
  cmat a;
  double re(int i, int k) const { return a(i, k); }
  double im(int i, int k) const { return a(k, i); }
  double h(int i) const { return a(i, i); }
};

template <class Record>
void hermitian_back(int n, const Record& rec, cmat tau, int m, rmat zr, rmat zi) {
  if (m <= 0) return;
  // Undo the phases that made the sub-diagonal real: row k times conj(tau_k).
  for (int k = 1; k <= n; ++k)
    for (int j = 1; j <= m; ++j) {
      zi(k, j) = -zr(k, j) * tau(2, k);
      zr(k, j) = zr(k, j) * tau(1, k);
    }
  if (n == 1) return;
  for (int i = 2; i <= n; ++i) {
    const int l = i - 1;
    const double h = rec.h(i);
    if (h == 0.0) continue;
    for (int j = 1; j <= m; ++j) {
      double s = 0.0, si = 0.0;
      for (int k = 1; k <= l; ++k) {
        s += rec.re(i, k) * zr(k, j) - rec.im(i, k) * zi(k, j);
        si += rec.re(i, k) * zi(k, j) + rec.im(i, k) * zr(k, j);
      }
      // Two divisions: h * h could underflow.
      s = (s / h) / h;
      si = (si / h) / h;
      for (int k = 1; k <= l; ++k) {
        zr(k, j) = zr(k, j) - s * rec.re(i, k) - si * rec.im(i, k);
        zi(k, j) = zi(k, j) - si * rec.re(i, k) + s * rec.im(i, k);
      }
    }
  }
}

}  // namespace

void htridi(int n, eig_vec ar_, eig_vec ai_, eig_vec d_, eig_vec e_, eig_vec e2_, eig_vec tau_) {
  rmat ar(ar_, n), ai(ai_, n), tau(tau_, 2);
  rvec d(d_), e(e_), e2(e2_);
  tau(1, n) = 1.0;
  tau(2, n) = 0.0;
  for (int i = 1; i <= n; ++i) d(i) = ar(i, i);
  for (int i = n; i >= 1; --i) {
    const int l = i - 1;
    double h = 0.0, scale = 0.0;
    for (int k = 1; k <= l; ++k) scale += std::fabs(ar(i, k)) + std::fabs(ai(i, k));
    if (l < 1 || scale == 0.0) {
      if (l >= 1) {
        tau(1, l) = 1.0;
        tau(2, l) = 0.0;
      }
      e(i) = 0.0;
      e2(i) = 0.0;
    } else {
      for (int k = 1; k <= l; ++k) {
        ar(i, k) /= scale;
        ai(i, k) /= scale;
        h += ar(i, k) * ar(i, k) + ai(i, k) * ai(i, k);
      }
      e2(i) = scale * scale * h;
      double g = std::sqrt(h);
      e(i) = scale * g;
      double f = eispack::pythag(ar(i, l), ai(i, l));
      double si;
      bool update = true;
      if (f != 0.0) {
        tau(1, l) = (ai(i, l) * tau(2, i) - ar(i, l) * tau(1, i)) / f;
        si = (ar(i, l) * tau(2, i) + ai(i, l) * tau(1, i)) / f;
        h += f * g;
        g = 1.0 + g / f;
        ar(i, l) *= g;
        ai(i, l) *= g;
        update = l != 1;
      } else {
        tau(1, l) = -tau(1, i);
        si = tau(2, i);
        ar(i, l) = g;
      }
      if (update) {
        f = 0.0;
        for (int j = 1; j <= l; ++j) {
          double gg = 0.0, gi = 0.0;
          for (int k = 1; k <= j; ++k) {
            gg += ar(j, k) * ar(i, k) + ai(j, k) * ai(i, k);
            gi += -ar(j, k) * ai(i, k) + ai(j, k) * ar(i, k);
          }
          for (int k = j + 1; k <= l; ++k) {
            gg += ar(k, j) * ar(i, k) - ai(k, j) * ai(i, k);
            gi += -ar(k, j) * ai(i, k) - ai(k, j) * ar(i, k);
          }
          e(j) = gg / h;
          tau(2, j) = gi / h;
          f += e(j) * ar(i, j) - tau(2, j) * ai(i, j);
        }
        const double hh = f / (h + h);
        for (int j = 1; j <= l; ++j) {
          f = ar(i, j);
          g = e(j) - hh * f;
          e(j) = g;
          const double fi = -ai(i, j);
          const double gi = tau(2, j) - hh * fi;
          tau(2, j) = -gi;
          for (int k = 1; k <= j; ++k) {
            ar(j, k) = ar(j, k) - f * e(k) - g * ar(i, k) + fi * tau(2, k) + gi * ai(i, k);
            ai(j, k) = ai(j, k) - f * tau(2, k) - g * ai(i, k) - fi * e(k) - gi * ar(i, k);
          }
        }
      }
      for (int k = 1; k <= l; ++k) {
        ar(i, k) *= scale;
        ai(i, k) *= scale;
      }
      tau(2, l) = -si;
    }
    const double hh = d(i);
    d(i) = ar(i, i);
    ar(i, i) = hh;
    ai(i, i) = scale * std::sqrt(h);
  }
}

void htribk(int n, eig_cvec ar, eig_cvec ai, eig_cvec tau, int m, eig_vec zr, eig_vec zi) {
  hermitian_back(n, full_record{cmat(ar, n), cmat(ai, n)}, cmat(tau, 2), m, rmat(zr, n),
                 rmat(zi, n));
}

void htrid3(int n, eig_vec a_, eig_vec d_, eig_vec e_, eig_vec e2_, eig_vec tau_) {
  rmat a(a_, n), tau(tau_, 2);
  rvec d(d_), e(e_), e2(e2_);
  tau(1, n) = 1.0;
  tau(2, n) = 0.0;
  for (int i = n; i >= 1; --i) {
    const int l = i - 1;
    double h = 0.0, scale = 0.0;
    for (int k = 1; k <= l; ++k) scale += std::fabs(a(i, k)) + std::fabs(a(k, i));
    if (l < 1 || scale == 0.0) {
      if (l >= 1) {
        tau(1, l) = 1.0;
        tau(2, l) = 0.0;
      }
      e(i) = 0.0;
      e2(i) = 0.0;
    } else {
      for (int k = 1; k <= l; ++k) {
        a(i, k) /= scale;
        a(k, i) /= scale;
        h += a(i, k) * a(i, k) + a(k, i) * a(k, i);
      }
      e2(i) = scale * scale * h;
      double g = std::sqrt(h);
      e(i) = scale * g;
      double f = eispack::pythag(a(i, l), a(l, i));
      double si;
      bool update = true;
      if (f != 0.0) {
        tau(1, l) = (a(l, i) * tau(2, i) - a(i, l) * tau(1, i)) / f;
        si = (a(i, l) * tau(2, i) + a(l, i) * tau(1, i)) / f;
        h += f * g;
        g = 1.0 + g / f;
        a(i, l) *= g;
        a(l, i) *= g;
        update = l != 1;
      } else {
        tau(1, l) = -tau(1, i);
        si = tau(2, i);
        a(i, l) = g;
      }
      if (update) {
        f = 0.0;
        for (int j = 1; j <= l; ++j) {
          double gg = 0.0, gi = 0.0;
          for (int k = 1; k <= j - 1; ++k) {
            gg += a(j, k) * a(i, k) + a(k, j) * a(k, i);
            gi += -a(j, k) * a(k, i) + a(k, j) * a(i, k);
          }
          gg += a(j, j) * a(i, j);
          gi -= a(j, j) * a(j, i);
          for (int k = j + 1; k <= l; ++k) {
            gg += a(k, j) * a(i, k) - a(j, k) * a(k, i);
            gi += -a(k, j) * a(k, i) - a(j, k) * a(i, k);
          }
          e(j) = gg / h;
          tau(2, j) = gi / h;
          f += e(j) * a(i, j) - tau(2, j) * a(j, i);
        }
        const double hh = f / (h + h);
        for (int j = 1; j <= l; ++j) {
          f = a(i, j);
          g = e(j) - hh * f;
          e(j) = g;
          const double fi = -a(j, i);
          const double gi = tau(2, j) - hh * fi;
          tau(2, j) = -gi;
          // The diagonal stays real, so it has a formula of its own.
          a(j, j) = a(j, j) - 2.0 * (f * g + fi * gi);
          for (int k = 1; k <= j - 1; ++k) {
            a(j, k) = a(j, k) - f * e(k) - g * a(i, k) + fi * tau(2, k) + gi * a(k, i);
            a(k, j) = a(k, j) - f * tau(2, k) - g * a(k, i) - fi * e(k) - gi * a(i, k);
          }
        }
      }
      for (int k = 1; k <= l; ++k) {
        a(i, k) *= scale;
        a(k, i) *= scale;
      }
      tau(2, l) = -si;
    }
    d(i) = a(i, i);
    a(i, i) = scale * std::sqrt(h);
  }
}

void htrib3(int n, eig_cvec a, eig_cvec tau, int m, eig_vec zr, eig_vec zi) {
  hermitian_back(n, packed_record{cmat(a, n)}, cmat(tau, 2), m, rmat(zr, n), rmat(zi, n));
}

void ch(int n, eig_vec ar, eig_vec ai, eig_vec w, bool matz, eig_vec zr, eig_vec zi,
        std::int32_t& ierr) {
  std::vector<double> e(n), e2(n), tau(2 * static_cast<std::size_t>(n));
  htridi(n, ar, ai, w, e, e2, tau);
  if (!matz) {
    tqlrat(n, w, e2, ierr);
    if (ierr != 0) eispack_fail(" CH - Fatal error!: Nonzero error return from TLQRAT");
    return;
  }
  set_identity(n, rmat(zr, n));
  tql2(n, w, e, zr, ierr);
  if (ierr != 0) {
    eispack_fail(" CH - Fatal error!: Nonzero error return from TLQ2");
    return;
  }
  htribk(n, ar, ai, tau, n, zr, zi);
}

void ch3(int n, eig_vec a, eig_vec w, bool matz, eig_vec zr, eig_vec zi, std::int32_t& ierr) {
  std::vector<double> e(n), e2(n), tau(2 * static_cast<std::size_t>(n));
  htrid3(n, a, w, e, e2, tau);
  if (!matz) {
    tqlrat(n, w, e2, ierr);
    if (ierr != 0) eispack_fail(" CH3 - Fatal error!: Nonzero error return from TQLRAT.");
    return;
  }
  set_identity(n, rmat(zr, n));
  tql2(n, w, e, zr, ierr);
  if (ierr != 0) {
    eispack_fail(" CH3 - Fatal error!: Nonzero error return from TQL2.");
    return;
  }
  htrib3(n, a, tau, n, zr, zi);
}

}  // namespace vorx
