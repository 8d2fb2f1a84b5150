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

// The matrix being reduced, in full storage (two arrays) or packed (the
// real parts in the lower triangle, the imaginary parts transposed above
// it). The shared reduction reads and writes element (i, k), k < i, through
// re and im; the diagonal, the products with it and the last steps of a row
// differ between the two, which keep the formulas of their own algorithms.
struct full_store {
  rmat ar, ai;
  double& re(int i, int k) const { return ar(i, k); }
  double& im(int i, int k) const { return ai(i, k); }
  void begin(int n, rvec d) const {
    for (int i = 1; i <= n; ++i) d(i) = ar(i, i);
  }
  void diagonal_products(int i, int j, double& gg, double& gi) const {
    gg += ar(j, j) * ar(i, j) + ai(j, j) * ai(i, j);
    gi += -ar(j, j) * ai(i, j) + ai(j, j) * ar(i, j);
  }
  void diagonal_update(int i, int j, double f, double g, double fi, double gi, rvec e, rmat tau) const {
    ar(j, j) = ar(j, j) - f * e(j) - g * ar(i, j) + fi * tau(2, j) + gi * ai(i, j);
    ai(j, j) = ai(j, j) - f * tau(2, j) - g * ai(i, j) - fi * e(j) - gi * ar(i, j);
  }
  void end_row(int i, rvec d, double length) const {
    const double hh = d(i);
    d(i) = ar(i, i);
    ar(i, i) = hh;
    ai(i, i) = length;
  }
};
struct packed_store {
  rmat a;
  double& re(int i, int k) const { return a(i, k); }
  double& im(int i, int k) const { return a(k, i); }
  void begin(int, rvec) const {}
  void diagonal_products(int i, int j, double& gg, double& gi) const {
    gg += a(j, j) * a(i, j);
    gi -= a(j, j) * a(j, i);
  }
  // The diagonal stays real, so it has a formula of its own.
  void diagonal_update(int, int j, double f, double g, double fi, double gi, rvec, rmat) const {
    a(j, j) = a(j, j) - 2.0 * (f * g + fi * gi);
  }
  void end_row(int i, rvec d, double length) const {
    d(i) = a(i, i);
    a(i, i) = length;
  }
};

// Householder reduction of a Hermitian matrix to a real symmetric
// tridiagonal one (d, e, e2), the phases of the sub-diagonal in tau.
template <class Store>
void hermitian_reduce(int n, const Store& a, rvec d, rvec e, rvec e2, rmat tau) {
  tau(1, n) = 1.0;
  tau(2, n) = 0.0;
  a.begin(n, d);
  for (int i = n; i >= 1; --i) {
    const int l = i - 1;
    double h = 0.0, scale = 0.0;
    for (int k = 1; k <= l; ++k) scale += std::fabs(a.re(i, k)) + std::fabs(a.im(i, k));
    if (l < 1 || scale == 0.0) {
      if (l >= 1) {
        tau(1, l) = 1.0;
        tau(2, l) = 0.0;
      }
      e(i) = 0.0;
      e2(i) = 0.0;
    } else {
      for (int k = 1; k <= l; ++k) {
        a.re(i, k) /= scale;
        a.im(i, k) /= scale;
        h += a.re(i, k) * a.re(i, k) + a.im(i, k) * a.im(i, k);
      }
      e2(i) = scale * scale * h;
      double g = std::sqrt(h);
      e(i) = scale * g;
      double f = eispack::pythag(a.re(i, l), a.im(i, l));
      double si;
      bool update = true;
      if (f != 0.0) {
        tau(1, l) = (a.im(i, l) * tau(2, i) - a.re(i, l) * tau(1, i)) / f;
        si = (a.re(i, l) * tau(2, i) + a.im(i, l) * tau(1, i)) / f;
        h += f * g;
        g = 1.0 + g / f;
        a.re(i, l) *= g;
        a.im(i, l) *= g;
        update = l != 1;
      } else {
        tau(1, l) = -tau(1, i);
        si = tau(2, i);
        a.re(i, l) = g;
      }
      if (update) {
        f = 0.0;
        for (int j = 1; j <= l; ++j) {
          double gg = 0.0, gi = 0.0;
          for (int k = 1; k <= j - 1; ++k) {
            gg += a.re(j, k) * a.re(i, k) + a.im(j, k) * a.im(i, k);
            gi += -a.re(j, k) * a.im(i, k) + a.im(j, k) * a.re(i, k);
          }
          a.diagonal_products(i, j, gg, gi);
          for (int k = j + 1; k <= l; ++k) {
            gg += a.re(k, j) * a.re(i, k) - a.im(k, j) * a.im(i, k);
            gi += -a.re(k, j) * a.im(i, k) - a.im(k, j) * a.re(i, k);
          }
          e(j) = gg / h;
          tau(2, j) = gi / h;
          f += e(j) * a.re(i, j) - tau(2, j) * a.im(i, j);
        }
        const double hh = f / (h + h);
        for (int j = 1; j <= l; ++j) {
          f = a.re(i, j);
          g = e(j) - hh * f;
          e(j) = g;
          const double fi = -a.im(i, j);
          const double gi = tau(2, j) - hh * fi;
          tau(2, j) = -gi;
          for (int k = 1; k <= j - 1; ++k) {
            a.re(j, k) = a.re(j, k) - f * e(k) - g * a.re(i, k) + fi * tau(2, k) + gi * a.im(i, k);
            a.im(j, k) = a.im(j, k) - f * tau(2, k) - g * a.im(i, k) - fi * e(k) - gi * a.re(i, k);
          }
          a.diagonal_update(i, j, f, g, fi, gi, e, tau);
        }
      }
      for (int k = 1; k <= l; ++k) {
        a.re(i, k) *= scale;
        a.im(i, k) *= scale;
      }
      tau(2, l) = -si;
    }
    a.end_row(i, d, scale * std::sqrt(h));
  }
}

}  // namespace

void htridi(int n, eig_vec ar, eig_vec ai, eig_vec d, eig_vec e, eig_vec e2, eig_vec tau) {
  hermitian_reduce(n, full_store{rmat(ar, n), rmat(ai, n)}, rvec(d), rvec(e), rvec(e2), rmat(tau, 2));
}

void htribk(int n, eig_cvec ar, eig_cvec ai, eig_cvec tau, int m, eig_vec zr, eig_vec zi) {
  hermitian_back(n, full_record{cmat(ar, n), cmat(ai, n)}, cmat(tau, 2), m, rmat(zr, n),
                 rmat(zi, n));
}

void htrid3(int n, eig_vec a, eig_vec d, eig_vec e, eig_vec e2, eig_vec tau) {
  hermitian_reduce(n, packed_store{rmat(a, n)}, rvec(d), rvec(e), rvec(e2), rmat(tau, 2));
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
