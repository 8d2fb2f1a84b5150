// vorx/eigen/eispack_complex_lr.cpp: complex general matrices by stabilised
// elimination to Hessenberg form (comhes, combak), the modified LR method
// (comlr for values, comlr2 with vectors; one body), the driver cg_lr, and
// inverse iteration on a complex Hessenberg matrix (cinvit).
#include <algorithm>
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

// Cheap magnitude |re| + |im|: no square root, at most sqrt(2) times the modulus, and zero only
// when both parts are zero. For 3 + 4i it gives 7 where the modulus is 5, which is near enough for
// choosing pivots and testing for negligible elements.
inline double size_of(double re, double im) { return std::fabs(re) + std::fabs(im); }

}  // namespace

// Each step picks the largest element of column m - 1 at or below row m, brings it to row m by a
// row and column interchange, and eliminates the elements under it. The multipliers stay in the
// places they zeroed and the pivot row goes into int_(m); combak and comlr2 read both back. With
// fewer than three rows in low..high it returns without writing int_.
void comhes(int n, int low, int high, eig_vec ar_, eig_vec ai_, eig_ivec int_) {
  if (low + 1 > high - 1) return;
  rmat ar(ar_, n), ai(ai_, n);
  ivec piv(int_);
  for (int m = low + 1; m <= high - 1; ++m) {
    const int mm1 = m - 1;
    double xr = 0.0, xi = 0.0;
    int i = m;
    for (int j = m; j <= high; ++j) {
      if (size_of(ar(j, mm1), ai(j, mm1)) <= size_of(xr, xi)) continue;
      xr = ar(j, mm1);
      xi = ai(j, mm1);
      i = j;
    }
    piv(m) = i;
    if (i != m) {
      // The row swap starts at column m - 1, so multipliers stored in earlier columns do not move
      // with their rows. The interchanges and eliminations therefore have to be undone
      // alternately, one step at a time.
      for (int j = mm1; j <= n; ++j) {
        std::swap(ar(i, j), ar(m, j));
        std::swap(ai(i, j), ai(m, j));
      }
      for (int j = 1; j <= high; ++j) {
        std::swap(ar(j, i), ar(j, m));
        std::swap(ai(j, i), ai(j, m));
      }
    }
    // The whole column is zero from row m down, so there is nothing to eliminate and no pivot to
    // divide by.
    if (xr == 0.0 && xi == 0.0) continue;
    for (int ii = m + 1; ii <= high; ++ii) {
      double yr = ar(ii, mm1), yi = ai(ii, mm1);
      if (yr == 0.0 && yi == 0.0) continue;
      cdiv(yr, yi, xr, xi, yr, yi);
      ar(ii, mm1) = yr;
      ai(ii, mm1) = yi;
      for (int j = m; j <= n; ++j) {
        const double r = ar(ii, j) - yr * ar(m, j) + yi * ai(m, j);
        ai(ii, j) = ai(ii, j) - yr * ai(m, j) - yi * ar(m, j);
        ar(ii, j) = r;
      }
      // Row ii lost y times row m; adding y times column ii to column m is the inverse on the
      // other side. Without it the step would not be a similarity and the eigenvalues would
      // change.
      for (int j = 1; j <= high; ++j) {
        const double r = ar(j, m) + yr * ar(j, ii) - yi * ai(j, ii);
        ai(j, m) = ai(j, m) + yr * ai(j, ii) + yi * ar(j, ii);
        ar(j, m) = r;
      }
    }
  }
}

// Turns vectors of the Hessenberg matrix into vectors of the matrix given to comhes by undoing its
// steps, last one first. Within a step the multipliers are applied before the interchange, the
// reverse of the order in comhes. Only rows low + 1..high of the m columns change.
void combak(int n, int low, int high, eig_cvec ar_, eig_cvec ai_, eig_civec int_, int m,
            eig_vec zr_, eig_vec zi_) {
  if (m <= 0) return;
  if (low + 1 > high - 1) return;
  cmat ar(ar_, n), ai(ai_, n);
  vec1<const std::int32_t> piv(int_);
  rmat zr(zr_, n), zi(zi_, n);
  for (int p = high - 1; p >= low + 1; --p) {
    for (int i = p + 1; i <= high; ++i) {
      // Multipliers of step p lie in column p - 1 strictly below row p; the element in row p
      // itself is the sub-diagonal of the reduced matrix.
      const double xr = ar(i, p - 1), xi = ai(i, p - 1);
      if (xr == 0.0 && xi == 0.0) continue;
      for (int j = 1; j <= m; ++j) {
        zr(i, j) = zr(i, j) + xr * zr(p, j) - xi * zi(p, j);
        zi(i, j) = zi(i, j) + xr * zi(p, j) + xi * zr(p, j);
      }
    }
    const int i = piv(p);
    if (i == p) continue;
    for (int j = 1; j <= m; ++j) {
      std::swap(zr(i, j), zr(p, j));
      std::swap(zi(i, j), zi(p, j));
    }
  }
}

namespace {

// Repeats shift, factorisation H = L R and recomposition R L until the last sub-diagonal element
// of the active block is negligible, then takes one eigenvalue and shrinks the block from below.
// With Vectors the operations cover the full triangle and are accumulated in z; without it they
// stay inside rows and columns l..en, and piv, zr and zi are not touched, so they may be null.
template <bool Vectors>
void comlr_impl(int n, int low, int high, vec1<const std::int32_t> piv, rmat hr, rmat hi, rvec wr,
                rvec wi, rmat zr, rmat zi, std::int32_t& ierr) {
  ierr = 0;
  if constexpr (Vectors) {
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) {
        zr(i, j) = i == j ? 1.0 : 0.0;
        zi(i, j) = 0.0;
      }
    // The transformation of the elimination reduction.
    for (int i = high - 1; i >= low + 1; --i) {
      for (int k = i + 1; k <= high; ++k) {
        zr(k, i) = hr(k, i - 1);
        zi(k, i) = hi(k, i - 1);
      }
      const int j = piv(i);
      if (j == i) continue;
      // Swaps rows i and j of z. Row i is still a row of the identity here, so copying row j up,
      // clearing it and putting a 1 in column i is the complete swap.
      for (int k = i; k <= high; ++k) {
        zr(i, k) = zr(j, k);
        zi(i, k) = zi(j, k);
        zr(j, k) = 0.0;
        zi(j, k) = 0.0;
      }
      zr(j, i) = 1.0;
    }
  }
  // Rows outside low..high were isolated by balancing, so their diagonal entries are already
  // eigenvalues.
  for (int i = 1; i <= n; ++i) {
    if (i >= low && i <= high) continue;
    wr(i) = hr(i, i);
    wi(i) = hi(i, i);
  }
  int en = high;
  // tr + i ti sums the shifts subtracted so far, and store_complex_root receives it along with the
  // shifted diagonal. The budget itn is shared by the whole matrix, while its counts the
  // iterations spent on the current eigenvalue.
  double tr = 0.0, ti = 0.0;
  int itn = 30 * n;
  while (en >= low) {
    int its = 0;
    const int enm1 = en - 1;
    for (;;) {
      int l = en;
      // Finds the start l of the active block: an element is negligible when adding it to its two
      // diagonal neighbours leaves the sum unchanged. Next to a = 4, a size of 1e-17 is dropped.
      // If none qualifies, l ends at low.
      for (; l > low; --l) {
        const double a = size_of(hr(l - 1, l - 1), hi(l - 1, l - 1)) + size_of(hr(l, l), hi(l, l));
        if (a + size_of(hr(l, l - 1), hi(l, l - 1)) == a) break;
      }
      if (l == en) {
        store_complex_root<Vectors>(en, hr, hi, tr, ti, wr, wi);
        --en;
        break;
      }
      // Budget spent: ierr names the eigenvalue being sought. Those above index en are already
      // stored, while wr(low..en) may hold only interchange flags.
      if (itn == 0) {
        ierr = en;
        return;
      }
      double sr, si;
      if (its == 10 || its == 20) {
        // Exceptional shift; at en = 2 the second term lies outside the
        // matrix and counts as zero.
        sr = std::fabs(hr(en, enm1)) + (en >= 3 ? std::fabs(hr(enm1, en - 2)) : 0.0);
        si = std::fabs(hi(en, enm1)) + (en >= 3 ? std::fabs(hi(enm1, en - 2)) : 0.0);
      } else {
        // The shift is the eigenvalue of the trailing 2 by 2 block nearer to its last element s,
        // computed as s - x / (y + z) with x the off-diagonal product, y half the diagonal
        // difference and z = sqrt(y^2 + x). For the block 4, 2 / 2, 1: x = 4, y = 1.5, z = 2.5, so
        // the shift is 1 - 4 / 4 = 0; the eigenvalues are 0 and 5.
        sr = hr(en, en);
        si = hi(en, en);
        double xr = hr(enm1, en) * hr(en, enm1) - hi(enm1, en) * hi(en, enm1);
        double xi = hr(enm1, en) * hi(en, enm1) + hi(enm1, en) * hr(en, enm1);
        if (xr != 0.0 || xi != 0.0) {
          const double yr = (hr(enm1, enm1) - sr) / 2.0;
          const double yi = (hi(enm1, enm1) - si) / 2.0;
          double zzr = 0.0, zzi = 0.0;
          csroot(yr * yr - yi * yi + xr, 2.0 * yr * yi + xi, zzr, zzi);
          // Of the two roots, take the one pointing the same way as y, so that y + z does not
          // cancel.
          if (yr * zzr + yi * zzi < 0.0) {
            zzr = -zzr;
            zzi = -zzi;
          }
          cdiv(xr, xi, yr + zzr, yi + zzi, xr, xi);
          sr -= xr;
          si -= xi;
        }
      }
      // The shift is taken from low on, not from l, because the single total tr, ti has to be
      // right for each eigenvalue still to be found.
      for (int i = low; i <= en; ++i) {
        hr(i, i) -= sr;
        hi(i, i) -= si;
      }
      tr += sr;
      ti += si;
      ++its;
      --itn;

      // Two consecutive small sub-diagonal elements.
      int m = enm1;
      // If two neighbouring sub-diagonal elements are both small, the factorisation can start at m
      // instead of l. The divisor is non-zero, since the search for l accepted no zero
      // sub-diagonal below row l.
      for (; m >= l + 1; --m) {
        const double hmm = size_of(hr(m, m), hi(m, m));
        const double c = hmm / size_of(hr(m + 1, m), hi(m + 1, m)) *
                         (hmm + size_of(hr(m - 1, m - 1), hi(m - 1, m - 1)) +
                          size_of(hr(m + 1, m + 1), hi(m + 1, m + 1)));
        if (c + size_of(hr(m, m - 1), hi(m, m - 1)) == c) break;
      }
      if (m < l + 1) m = l;

      // Triangular decomposition H = L R with neighbour interchanges.
      const int last_col = Vectors ? n : en;
      for (int i = m + 1; i <= en; ++i) {
        const double xr = hr(i - 1, i - 1), xi = hi(i - 1, i - 1);
        const double yr = hr(i, i - 1), yi = hi(i, i - 1);
        double zzr, zzi;
        // The larger of the two neighbours becomes the pivot, which keeps the multiplier of order
        // one. wr(i) is free until eigenvalue i is stored, so it carries the interchange flag, 1
        // or -1, to the composition below.
        if (size_of(xr, xi) >= size_of(yr, yi)) {
          cdiv(yr, yi, xr, xi, zzr, zzi);
          wr(i) = -1.0;
        } else {
          for (int j = i - 1; j <= last_col; ++j) {
            std::swap(hr(i - 1, j), hr(i, j));
            std::swap(hi(i - 1, j), hi(i, j));
          }
          cdiv(xr, xi, yr, yi, zzr, zzi);
          wr(i) = 1.0;
        }
        // The multiplier takes the place of the eliminated element and waits there for the
        // composition.
        hr(i, i - 1) = zzr;
        hi(i, i - 1) = zzi;
        for (int j = i; j <= last_col; ++j) {
          const double r = hr(i, j) - zzr * hr(i - 1, j) + zzi * hi(i - 1, j);
          hi(i, j) = hi(i, j) - zzr * hi(i - 1, j) - zzi * hr(i - 1, j);
          hr(i, j) = r;
        }
      }
      // Composition R L.
      for (int j = m + 1; j <= en; ++j) {
        const double xr = hr(j, j - 1), xi = hi(j, j - 1);
        hr(j, j - 1) = 0.0;
        hi(j, j - 1) = 0.0;
        const int first_row = Vectors ? 1 : l;
        if (wr(j) > 0.0) {
          for (int i = first_row; i <= j; ++i) {
            std::swap(hr(i, j - 1), hr(i, j));
            std::swap(hi(i, j - 1), hi(i, j));
          }
          if constexpr (Vectors) {
            for (int i = low; i <= high; ++i) {
              std::swap(zr(i, j - 1), zr(i, j));
              std::swap(zi(i, j - 1), zi(i, j));
            }
          }
        }
        for (int i = first_row; i <= j; ++i) {
          hr(i, j - 1) = hr(i, j - 1) + xr * hr(i, j) - xi * hi(i, j);
          hi(i, j - 1) = hi(i, j - 1) + xr * hi(i, j) + xi * hr(i, j);
        }
        if constexpr (Vectors) {
          for (int i = low; i <= high; ++i) {
            zr(i, j - 1) = zr(i, j - 1) + xr * zr(i, j) - xi * zi(i, j);
            zi(i, j - 1) = zi(i, j - 1) + xr * zi(i, j) + xi * zr(i, j);
          }
        }
      }
    }
  }
  if constexpr (Vectors) {
    double norm = 0.0;
    for (int i = 1; i <= n; ++i)
      for (int j = i; j <= n; ++j) norm = std::max(norm, size_of(hr(i, j), hi(i, j)));
    // Overwriting entry (1,1) does no harm to the back substitution, which takes eigenvalues from
    // wr and wi and does not read this entry.
    if (n >= 1) hr(1, 1) = norm;
    if (n == 1 || norm == 0.0) return;
    complex_triangle_vectors(n, low, high, hr, hi, wr, wi, zr, zi, norm);
  }
}

}  // namespace

void comlr(int n, int low, int high, eig_vec hr, eig_vec hi, eig_vec wr, eig_vec wi,
           std::int32_t& ierr) {
  comlr_impl<false>(n, low, high, vec1<const std::int32_t>(static_cast<const std::int32_t*>(nullptr)),
                    rmat(hr, n), rmat(hi, n), rvec(wr), rvec(wi), rmat(nullptr, n),
                    rmat(nullptr, n), ierr);
}

// Expects hr, hi and piv as comhes left them, with the multipliers still below the sub-diagonal,
// because the starting z is built from them. The iteration then destroys hr and hi.
void comlr2(int n, int low, int high, eig_civec piv, eig_vec hr, eig_vec hi, eig_vec wr,
            eig_vec wi, eig_vec zr, eig_vec zi, std::int32_t& ierr) {
  comlr_impl<true>(n, low, high, vec1<const std::int32_t>(piv.data()), rmat(hr, n), rmat(hi, n),
                   rvec(wr), rvec(wi), rmat(zr, n), rmat(zi, n), ierr);
}

// Balances, reduces, iterates and, for vectors, undoes the balancing with cbabk2. ar and ai are
// work storage and do not survive. On a non-zero ierr the vectors are left without the final back
// transformation.
void cg_lr(int n, eig_vec ar, eig_vec ai, eig_vec wr, eig_vec wi, bool matz, eig_vec zr,
           eig_vec zi, std::int32_t& ierr) {
  ierr = 0;
  if (n <= 0) return;
  std::vector<double> scale(n);
  std::vector<std::int32_t> piv(n, 0);
  std::int32_t low = 1, high = n;
  cbal(n, ar, ai, low, high, scale);
  comhes(n, low, high, ar, ai, piv);
  if (matz) {
    comlr2(n, low, high, piv, ar, ai, wr, wi, zr, zi, ierr);
    if (ierr != 0) {
      eispack_fail(" CG_LR - Fatal error!: Nonzero error return from COMLR2.");
      return;
    }
    cbabk2(n, low, high, scale, n, zr, zi);
    return;
  }
  comlr(n, low, high, ar, ai, wr, wi, ierr);
  if (ierr != 0) eispack_fail(" CG_LR - Fatal error!: Nonzero error return from COMLR.");
}

void cinvit(int n, eig_cvec hr_, eig_cvec hi_, eig_vec wr_, eig_cvec wi_,
            std::span<const bool> select, int mm, std::int32_t& m, eig_vec zr_, eig_vec zi_,
            std::int32_t& ierr) {
  cmat hr(hr_, n), hi(hi_, n);
  rvec wr(wr_);
  cvec wi(wi_);
  rmat zr(zr_, n), zi(zi_, n);
  ierr = 0;
  int q = 0, s = 1;
  double eps3 = 0.0, growto = 0.0, ukroot = 0.0;
  const std::size_t nn = static_cast<std::size_t>(std::max(n, 1));
  std::vector<double> br_(nn * nn), bi_(nn * nn), vr_(nn), vi_(nn);
  rmat br(br_.data(), n), bi(bi_.data(), n);
  rvec vr(vr_.data()), vi(vi_.data());
  for (int k = 1; k <= n; ++k) {
    if (!select[static_cast<std::size_t>(k) - 1]) continue;
    if (s > mm) {
      // Combines two errors in one code. With n = 5, too few columns alone gives -11; after a
      // failure at k = 3, which set -3, it gives -8.
      ierr = ierr != 0 ? ierr - n : -(2 * n + 1);
      break;
    }
    // Only the leading block 1..q matters, q being the first row at or after k with a zero
    // sub-diagonal element below it. The norm, the perturbation eps3 and the growth limit are
    // recomputed only when k leaves that block.
    if (q < k) {
      for (q = k; q < n; ++q)
        if (hr(q + 1, q) == 0.0 && hi(q + 1, q) == 0.0) break;
      double norm = 0.0;
      for (int i = 1; i <= q; ++i) {
        double x = 0.0;
        for (int j = std::max(i - 1, 1); j <= q; ++j) x += eispack::pythag(hr(i, j), hi(i, j));
        norm = std::max(norm, x);
      }
      if (norm == 0.0) norm = 1.0;
      eps3 = norm * machep;
      ukroot = std::sqrt(static_cast<double>(q));
      growto = 0.1 / ukroot;
    }
    double rlambd = wr(k);
    const double ilambd = wi(k);
    if (k > 1) {
      // Close selected eigenvalues get distinct shifts, in steps of eps3.
      for (bool moved = true; moved;) {
        moved = false;
        for (int i = k - 1; i >= 1; --i) {
          if (select[static_cast<std::size_t>(i) - 1] && std::fabs(wr(i) - rlambd) < eps3 &&
              std::fabs(wi(i) - ilambd) < eps3) {
            rlambd += eps3;
            moved = true;
            break;
          }
        }
      }
      wr(k) = rlambd;
    }
    for (int i = 1; i <= q; ++i) {
      for (int j = std::max(i - 1, 1); j <= q; ++j) {
        br(i, j) = hr(i, j);
        bi(i, j) = hi(i, j);
      }
      br(i, i) -= rlambd;
      bi(i, i) -= ilambd;
      vr(i) = eps3;
    }
    for (int i = 2; i <= q; ++i) {
      const int p = i - 1;
      if (eispack::pythag(br(i, p), bi(i, p)) > eispack::pythag(br(p, p), bi(p, p))) {
        for (int j = p; j <= q; ++j) {
          std::swap(br(i, j), br(p, j));
          std::swap(bi(i, j), bi(p, j));
        }
      }
      // With lambda close to an eigenvalue a vanishing pivot is expected; eps3 keeps the division
      // defined and still lets the solution grow.
      if (br(p, p) == 0.0 && bi(p, p) == 0.0) br(p, p) = eps3;
      double xr, xi;
      cdiv(br(i, p), bi(i, p), br(p, p), bi(p, p), xr, xi);
      if (xr == 0.0 && xi == 0.0) continue;
      for (int j = i; j <= q; ++j) {
        const double r = br(i, j) - xr * br(p, j) + xi * bi(p, j);
        bi(i, j) = bi(i, j) - xr * bi(p, j) - xi * br(p, j);
        br(i, j) = r;
      }
    }
    if (br(q, q) == 0.0 && bi(q, q) == 0.0) br(q, q) = eps3;
    for (int its = 0;;) {
      // The right-hand side is real, so vi is read only after this pass has written it and needs
      // no reset between eigenvalues.
      for (int i = q; i >= 1; --i) {
        double xr = vr(i), yi = 0.0;
        for (int j = i + 1; j <= q; ++j) {
          xr = xr - br(i, j) * vr(j) + bi(i, j) * vi(j);
          yi = yi - br(i, j) * vi(j) - bi(i, j) * vr(j);
        }
        cdiv(xr, yi, br(i, i), bi(i, i), vr(i), vi(i));
      }
      ++its;
      double norm = 0.0, normv = 0.0;
      int j = 1;
      for (int i = 1; i <= q; ++i) {
        const double x = eispack::pythag(vr(i), vi(i));
        if (normv < x) {
          normv = x;
          j = i;
        }
        norm += x;
      }
      // Starting from entries of size eps3, a sum of moduli of at least 0.1 / sqrt(q) is accepted;
      // for q = 4 the limit is 0.05. The vector is divided by its largest component, which becomes
      // 1.
      if (norm >= growto) {
        const double xr = vr(j), xi = vi(j);
        for (int i = 1; i <= q; ++i) cdiv(vr(i), vi(i), xr, xi, zr(i, s), zi(i, s));
        for (int i = q + 1; i <= n; ++i) {
          zr(i, s) = 0.0;
          zi(i, s) = 0.0;
        }
        break;
      }
      if (its >= q) {
        ierr = -k;
        for (int i = 1; i <= n; ++i) {
          zr(i, s) = 0.0;
          zi(i, s) = 0.0;
        }
        break;
      }
      // Tries another start vector, lowering a different element each time: q first, then q - 1
      // and so on. For q = 4 the second try uses eps3 times 1, 1/3, 1/3 and 1/3 - 2.
      vr(1) = eps3;
      for (int i = 2; i <= q; ++i) vr(i) = eps3 / (ukroot + 1.0);
      vr(q - its + 1) -= eps3 * ukroot;
    }
    ++s;
  }
  m = s - 1;
}

}  // namespace vorx
