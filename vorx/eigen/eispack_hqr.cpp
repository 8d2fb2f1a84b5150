// vorx/eigen/eispack_hqr.cpp: eigenvalues (hqr) and eigenvalues with
// eigenvectors (hqr2) of a real upper Hessenberg matrix by the Francis
// double-shift QR iteration. One iteration serves both; hqr2 accumulates the
// transformations and ends with the back substitution of the vectors.
#include <algorithm>
#include <cmath>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

// Back substitution for the eigenvectors of the quasi-triangular H, then
// multiplication by the accumulated transformation z.
void hqr2_vectors(int n, int low, int high, rmat h, rvec wr, rvec wi, rmat z, double norm) {
  // For a zero matrix any vector is an eigenvector, so z stays as accumulated.
  if (norm == 0.0) return;
  // Each vector overwrites its own column of h on and above the diagonal. Going from the last
  // column to the first is safe because a vector for en reads no column beyond en.
  for (int en = n; en >= 1; --en) {
    double p = wr(en), q = wi(en);
    const int na = en - 1;
    // q > 0: done with its partner. A NaN eigenvalue (from NaN input) has no
    // vector, and a negative q in row 1 cannot be the second of a pair.
    if (!(q <= 0.0) || (q < 0.0 && en == 1)) continue;
    if (q == 0.0) {
      // m is the first row whose component is already known, so the sums below run over j = m..en.
      int m = en;
      h(en, en) = 1.0;
      double zz = 0.0, s = 0.0;
      for (int i = en - 1; i >= 1; --i) {
        const double w = h(i, i) - p;
        double r = 0.0;
        for (int j = m; j <= en; ++j) r += h(i, j) * h(j, en);
        // Second row of a 2-by-2 block: its two unknowns are coupled, so the row is saved in zz
        // and s and solved together with row i-1. m stays put, which keeps the unknown component
        // out of the next sum.
        if (wi(i) < 0.0) {
          zz = w;
          s = r;
          continue;
        }
        m = i;
        if (wi(i) == 0.0) {
          double t = w;
          if (t == 0.0) {
            // An eigenvalue equal to an earlier diagonal element: the
            // smallest multiple of norm that is still negligible against it.
            t = norm;
            // With norm 1 this stops near 1e-16, the first trial value that no longer changes the
            // sum.
            do t = 0.01 * t;
            while (norm + t > norm);
          }
          h(i, en) = -r / t;
        } else {
          const double x = h(i, i + 1), y = h(i + 1, i);
          // Cramer's rule for the block: w*t + x*u = -r and y*t + zz*u = -s, where qq is the
          // determinant w*zz - x*y written in terms of the eigenvalues. The second component u is
          // then taken from the equation with the larger coefficient.
          const double qq = (wr(i) - p) * (wr(i) - p) + wi(i) * wi(i);
          const double t = (x * s - zz * r) / qq;
          h(i, en) = t;
          h(i + 1, en) = std::fabs(x) > std::fabs(zz) ? (-r - w * t) / x : (-s - y * t) / zz;
        }
        const double t = std::fabs(h(i, en));
        // Overflow control: once t is so large (about 1e8) that 1/t vanishes beside it, the part
        // of the vector found so far is divided by t. For t = 2 the sum is 2.5 and nothing is
        // scaled.
        if (t != 0.0 && !(t + 1.0 / t > t))
          for (int j = i; j <= en; ++j) h(j, en) /= t;
      }
    } else {
      // A complex pair is handled at its second member, where q < 0. Column na receives the real
      // part and column en the imaginary part of the vector for the eigenvalue with positive
      // imaginary part, -q.
      int m = na;
      // The last component is fixed at 0 + 1i and the one before it follows from one row of the
      // 2-by-2 block; the larger off-diagonal entry decides which row.
      if (std::fabs(h(en, na)) > std::fabs(h(na, en))) {
        h(na, na) = q / h(en, na);
        h(na, en) = -(h(en, en) - p) / h(en, na);
      } else {
        double cr, ci;
        cdiv(0.0, -h(na, en), h(na, na) - p, q, cr, ci);
        h(na, na) = cr;
        h(na, en) = ci;
      }
      h(en, na) = 0.0;
      h(en, en) = 1.0;
      double zz = 0.0, r = 0.0, s = 0.0;
      for (int i = en - 2; i >= 1; --i) {
        const double w = h(i, i) - p;
        double ra = 0.0, sa = 0.0;
        for (int j = m; j <= en; ++j) {
          ra += h(i, j) * h(j, na);
          sa += h(i, j) * h(j, en);
        }
        if (wi(i) < 0.0) {
          zz = w;
          r = ra;
          s = sa;
          continue;
        }
        m = i;
        double cr, ci;
        if (wi(i) == 0.0) {
          cdiv(-ra, -sa, w, q, cr, ci);
          h(i, na) = cr;
          h(i, en) = ci;
        } else {
          const double x = h(i, i + 1), y = h(i + 1, i);
          double vr = (wr(i) - p) * (wr(i) - p) - q * q + wi(i) * wi(i);
          const double vi = 2.0 * q * (wr(i) - p);
          // The complex determinant of the block vanishes when its eigenvalue coincides with the
          // current one; a negligible nonzero value replaces it so that the division can go ahead.
          if (vr == 0.0 && vi == 0.0) {
            const double tst1 =
                norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(zz));
            vr = tst1;
            do vr = 0.01 * vr;
            while (tst1 + vr > tst1);
          }
          cdiv(x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr, vi, cr, ci);
          h(i, na) = cr;
          h(i, en) = ci;
          if (std::fabs(x) > std::fabs(zz) + std::fabs(q)) {
            h(i + 1, na) = (-ra - w * h(i, na) + q * h(i, en)) / x;
            h(i + 1, en) = (-sa - w * h(i, en) - q * h(i, na)) / x;
          } else {
            cdiv(-r - y * h(i, na), -s - y * h(i, en), zz, q, cr, ci);
            h(i + 1, na) = cr;
            h(i + 1, en) = ci;
          }
        }
        // Both columns are divided by the same number, since they are the two parts of one vector.
        const double t = std::max(std::fabs(h(i, na)), std::fabs(h(i, en)));
        if (t != 0.0 && !(t + 1.0 / t > t)) {
          for (int j = i; j <= en; ++j) {
            h(j, na) /= t;
            h(j, en) /= t;
          }
        }
      }
    }
  }
  // Outside low..high the accumulated transformation is taken to be the identity, so these rows of
  // the product are the rows of h.
  for (int i = 1; i <= n; ++i) {
    if (i >= low && i <= high) continue;
    for (int j = i; j <= n; ++j) z(i, j) = h(i, j);
  }
  // The product is formed in place. Column j needs columns low..j of the old z, so it has to run
  // from right to left.
  for (int j = n; j >= low; --j) {
    const int mm = std::min(j, high);
    for (int i = low; i <= high; ++i) {
      double zz = 0.0;
      for (int k = low; k <= mm; ++k) zz += z(i, k) * h(k, j);
      z(i, j) = zz;
    }
  }
}

// Works upward from the bottom: en is the last row of the active block, and each pass either
// splits off one or two eigenvalues there or makes one double-shift sweep over rows m..en. If the
// iterations run out, ierr = en, the values already found at en+1..high remain in wr and wi, and
// no back substitution is done.
template <bool Vectors>
void hqr_impl(int n, int low, int high, rmat h, rvec wr, rvec wi, rmat z, std::int32_t& ierr) {
  ierr = 0;
  double norm = 0.0;
  for (int i = 1; i <= n; ++i) {
    // Sums from the subdiagonal on, so leftovers of the reduction stored further below do not
    // count.
    for (int j = std::max(i - 1, 1); j <= n; ++j) norm += std::fabs(h(i, j));
    if (i < low || i > high) {
      wr(i) = h(i, i);
      wi(i) = 0.0;
    }
  }
  int en = high;
  double t = 0.0;
  // One budget shared by all eigenvalues, whereas its counts the sweeps since the last split. For
  // n = 4 it allows 120 sweeps in all.
  int itn = 30 * n;
  while (en >= low) {
    int its = 0;
    const int na = en - 1, enm2 = na - 1;
    for (;;) {
      int l = en;
      for (; l > low; --l) {
        double s = std::fabs(h(l - 1, l - 1)) + std::fabs(h(l, l));
        // With two zero diagonal neighbours the test would accept nothing but an exact zero, so
        // norm sets the size instead.
        if (s == 0.0) s = norm;
        // Negligible means lost in rounding: with s = 2, an entry of 1e-17 leaves the sum at 2 and
        // the matrix splits at l.
        if (s + std::fabs(h(l, l - 1)) == s) break;
      }
      double x = h(en, en);
      if (l == en) {
        if constexpr (Vectors) {
          // t holds the exceptional shifts taken off the active diagonal so far and has to be
          // added back. h needs the true value too, because the back substitution reads it.
          h(en, en) = x + t;
          wr(en) = h(en, en);
        } else {
          wr(en) = x + t;
        }
        wi(en) = 0.0;
        en = na;
        break;
      }
      double y = h(na, na);
      double w = h(en, na) * h(na, en);
      // Two eigenvalues split off. For the block (4 1; 2 3): p = 0.5, w = 2, q = 2.25 and zz =
      // 1.5, so zz becomes 2 and the roots are 3 + 2 = 5 and 3 - 2/2 = 2.
      if (l == na) {
        double p = (y - x) * 0.5;
        double q = p * p + w;
        double zz = std::sqrt(std::fabs(q));
        if constexpr (Vectors) {
          h(en, en) = x + t;
          x = h(en, en);
          h(na, na) = y + t;
        } else {
          x = x + t;
        }
        if (q >= 0.0) {
          // Adding with equal signs avoids cancellation; the other root comes from the quotient w
          // / zz.
          zz = p + dsign(zz, p);
          wr(na) = x + zz;
          wr(en) = zz != 0.0 ? x - w / zz : wr(na);
          wi(na) = 0.0;
          wi(en) = 0.0;
          if constexpr (Vectors) {
            // Bring the real 2-by-2 block to upper triangular form.
            x = h(en, na);
            const double s = std::fabs(x) + std::fabs(zz);
            p = x / s;
            q = zz / s;
            const double r = std::sqrt(p * p + q * q);
            p /= r;
            q /= r;
            for (int j = na; j <= n; ++j) {
              zz = h(na, j);
              h(na, j) = q * zz + p * h(en, j);
              h(en, j) = q * h(en, j) - p * zz;
            }
            for (int i = 1; i <= en; ++i) {
              zz = h(i, na);
              h(i, na) = q * zz + p * h(i, en);
              h(i, en) = q * h(i, en) - p * zz;
            }
            for (int i = low; i <= high; ++i) {
              zz = z(i, na);
              z(i, na) = q * zz + p * z(i, en);
              z(i, en) = q * z(i, en) - p * zz;
            }
          }
        } else {
          wr(na) = x + p;
          wr(en) = x + p;
          // The positive imaginary part comes first; hqr2_vectors relies on this order to
          // recognise the rows of a pair.
          wi(na) = zz;
          wi(en) = -zz;
        }
        en = enm2;
        break;
      }
      if (itn == 0) {
        ierr = en;
        return;
      }
      if (its == 10 || its == 20) {
        // Exceptional shift against cycling.
        t += x;
        // Only the rows still active are shifted, so values already split off keep their full
        // size.
        for (int i = low; i <= en; ++i) h(i, i) -= x;
        const double s = std::fabs(h(en, na)) + std::fabs(h(na, enm2));
        x = 0.75 * s;
        y = x;
        w = -0.4375 * s * s;
      }
      ++its;
      --itn;
      int m = enm2;
      double p = 0.0, q = 0.0, r = 0.0;
      // Looks for two small consecutive subdiagonal entries, so that the sweep can start below l.
      // p, q, r are the first column of the double-shifted product divided by h(m+1, m), which is
      // not zero because the search for l would have stopped there.
      for (; m >= l; --m) {
        const double zz = h(m, m);
        r = x - zz;
        double s = y - zz;
        p = (r * s - w) / h(m + 1, m) + h(m, m + 1);
        q = h(m + 1, m + 1) - zz - r - s;
        r = h(m + 2, m + 1);
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        if (m == l) break;
        const double tst1 =
            std::fabs(p) * (std::fabs(h(m - 1, m - 1)) + std::fabs(zz) + std::fabs(h(m + 1, m + 1)));
        const double tst2 = tst1 + std::fabs(h(m, m - 1)) * (std::fabs(q) + std::fabs(r));
        if (tst2 == tst1) break;
      }
      // Clears reduction leftovers and the remains of earlier sweeps, since the column updates
      // below add to these places.
      for (int i = m + 2; i <= en; ++i) {
        h(i, i - 2) = 0.0;
        if (i != m + 2) h(i, i - 3) = 0.0;
      }
      // Chases the bulge down the diagonal with three-row reflections; the last one, at k = na,
      // spans two rows.
      for (int k = m; k <= na; ++k) {
        const bool notlas = k != na;
        if (k != m) {
          p = h(k, k - 1);
          q = h(k + 1, k - 1);
          r = notlas ? h(k + 2, k - 1) : 0.0;
          x = std::fabs(p) + std::fabs(q) + std::fabs(r);
          if (x == 0.0) continue;
          p /= x;
          q /= x;
          r /= x;
        }
        // s has the sign of p, so p + s cannot cancel. For (3, 4, 0): s = 5, p = 8, x = 1.6, y =
        // 0.8, q = 0.5, and the reflection maps the column to (-5, 0, 0).
        const double s = dsign(std::sqrt(p * p + q * q + r * r), p);
        if (k != m) {
          // The row updates start at column k, so the entry to its left must be set by hand.
          h(k, k - 1) = -s * x;
        } else if (l != m) {
          h(k, k - 1) = -h(k, k - 1);
        }
        p += s;
        x = p / s;
        y = q / s;
        const double zz = r / s;
        q /= p;
        r /= p;
        // Below row k+3 these columns are still zero, so the column update can stop there.
        const int last = std::min(en, k + 3);
        if (notlas) {
          for (int j = k; j <= n; ++j) {
            const double pp = h(k, j) + q * h(k + 1, j) + r * h(k + 2, j);
            h(k, j) -= pp * x;
            h(k + 1, j) -= pp * y;
            h(k + 2, j) -= pp * zz;
          }
          for (int i = 1; i <= last; ++i) {
            const double pp = x * h(i, k) + y * h(i, k + 1) + zz * h(i, k + 2);
            h(i, k) -= pp;
            h(i, k + 1) -= pp * q;
            h(i, k + 2) -= pp * r;
          }
          if constexpr (Vectors) {
            for (int i = low; i <= high; ++i) {
              const double pp = x * z(i, k) + y * z(i, k + 1) + zz * z(i, k + 2);
              z(i, k) -= pp;
              z(i, k + 1) -= pp * q;
              z(i, k + 2) -= pp * r;
            }
          }
        } else {
          for (int j = k; j <= n; ++j) {
            const double pp = h(k, j) + q * h(k + 1, j);
            h(k, j) -= pp * x;
            h(k + 1, j) -= pp * y;
          }
          for (int i = 1; i <= last; ++i) {
            const double pp = x * h(i, k) + y * h(i, k + 1);
            h(i, k) -= pp;
            h(i, k + 1) -= pp * q;
          }
          if constexpr (Vectors) {
            for (int i = low; i <= high; ++i) {
              const double pp = x * z(i, k) + y * z(i, k + 1);
              z(i, k) -= pp;
              z(i, k + 1) -= pp * q;
            }
          }
        }
      }
    }
  }
  // Reached once all eigenvalues have been found, as the back substitution needs the finished
  // quasi-triangular form.
  if constexpr (Vectors) hqr2_vectors(n, low, high, h, wr, wi, z, norm);
}

}  // namespace

// The null z is never read, because each use of it is compiled for Vectors = true. h is destroyed.
void hqr(int n, int low, int high, eig_vec h, eig_vec wr, eig_vec wi, std::int32_t& ierr) {
  hqr_impl<false>(n, low, high, rmat(h, n), rvec(wr), rvec(wi), rmat(nullptr, n), ierr);
}

// On entry z must hold the transformation from ortran or eltran, or the identity to get the
// vectors of h itself. h is overwritten.
void hqr2(int n, int low, int high, eig_vec h, eig_vec wr, eig_vec wi, eig_vec z,
          std::int32_t& ierr) {
  hqr_impl<true>(n, low, high, rmat(h, n), rvec(wr), rvec(wi), rmat(z, n), ierr);
}

}  // namespace vorx
