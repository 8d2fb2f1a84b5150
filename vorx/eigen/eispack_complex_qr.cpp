// vorx/eigen/eispack_complex_qr.cpp: complex general matrices by unitary
// reduction to Hessenberg form (corth, cortb) and the shifted complex QR
// iteration (comqr for values, comqr2 with vectors; one body), with the
// driver cg_qr. Complex numbers are real and imaginary arrays throughout.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

// Each step zeroes column m - 1 below the sub-diagonal with a reflection I - u u^H / h applied
// from both sides. Element m of u, times scale, is left in ur and ui; the other elements stay,
// unscaled, in the zeroed places of the column. apply_unitary_reflections rebuilds the reflection
// from these two parts.
void corth(int n, int low, int high, eig_vec ar_, eig_vec ai_, eig_vec ur_, eig_vec ui_) {
  if (low + 1 > high - 1) return;
  rmat ar(ar_, n), ai(ai_, n);
  rvec ur(ur_), ui(ui_);
  for (int m = low + 1; m <= high - 1; ++m) {
    double h = 0.0;
    ur(m) = 0.0;
    ui(m) = 0.0;
    double scale = 0.0;
    for (int i = m; i <= high; ++i) scale += std::fabs(ar(i, m - 1)) + std::fabs(ai(i, m - 1));
    // Nothing to eliminate. The zeros already put in ur(m) and ui(m) mark this step as having no
    // reflection.
    if (scale == 0.0) continue;
    for (int i = m; i <= high; ++i) {
      ur(i) = ar(i, m - 1) / scale;
      ui(i) = ai(i, m - 1) / scale;
      h += ur(i) * ur(i) + ui(i) * ui(i);
    }
    // For a column 3, 4: scale = 7, h = 25/49, g = 5/7 and f = 3/7. Then h becomes 40/49, g
    // becomes 5/3 and u(m) = 8/7, so the new sub-diagonal is -5/3 * 3 = -5, the column's length
    // with the sign turned.
    double g = std::sqrt(h);
    const double f = eispack::pythag(ur(m), ui(m));
    if (f != 0.0) {
      h += f * g;
      g /= f;
      ur(m) = (1.0 + g) * ur(m);
      ui(m) = (1.0 + g) * ui(m);
    } else {
      // With a zero leading element there is no phase to keep. Storing scale in the matrix lets
      // the common formula at the end of the step give -g * scale.
      ur(m) = g;
      ar(m, m - 1) = scale;
    }
    // Multiplies by the reflection from the left. Column m - 1 is left out on purpose, since its
    // lower part now stores u.
    for (int j = m; j <= n; ++j) {
      double fr = 0.0, fi = 0.0;
      for (int i = high; i >= m; --i) {
        fr += ur(i) * ar(i, j) + ui(i) * ai(i, j);
        fi += ur(i) * ai(i, j) - ui(i) * ar(i, j);
      }
      fr /= h;
      fi /= h;
      for (int i = m; i <= high; ++i) {
        ar(i, j) = ar(i, j) - fr * ur(i) + fi * ui(i);
        ai(i, j) = ai(i, j) - fr * ui(i) - fi * ur(i);
      }
    }
    // The same reflection from the right, which completes the similarity.
    for (int i = 1; i <= high; ++i) {
      double fr = 0.0, fi = 0.0;
      for (int j = high; j >= m; --j) {
        fr += ur(j) * ar(i, j) - ui(j) * ai(i, j);
        fi += ur(j) * ai(i, j) + ui(j) * ar(i, j);
      }
      fr /= h;
      fi /= h;
      for (int j = m; j <= high; ++j) {
        ar(i, j) = ar(i, j) - fr * ur(j) - fi * ui(j);
        ai(i, j) = ai(i, j) + fr * ui(j) - fi * ur(j);
      }
    }
    ur(m) *= scale;
    ui(m) *= scale;
    ar(m, m - 1) = -g * ar(m, m - 1);
    ai(m, m - 1) = -g * ai(m, m - 1);
  }
}

// Eigenvectors of the triangular matrix left by the complex QR or LR
// iteration, by back substitution, then carried through the accumulated
// transformation in z. norm is the largest |re| + |im| of the triangle.
void eispack_detail::complex_triangle_vectors(int n, int low, int high, rmat hr, rmat hi, rvec wr,
                                              rvec wi, rmat zr, rmat zi, double norm) {
  // A NaN norm has no meaningful vectors; the perturbation loop would not end.
  if (std::isnan(norm)) return;
  // Column en is overwritten by its vector, and vector en reads no column beyond en, so working
  // down from n leaves the part of the triangle still needed intact. Within a column, entries
  // below i already hold vector components while row i still holds the matrix element.
  for (int en = n; en >= 2; --en) {
    const double xr = wr(en), xi = wi(en);
    hr(en, en) = 1.0;
    hi(en, en) = 0.0;
    for (int i = en - 1; i >= 1; --i) {
      double zzr = 0.0, zzi = 0.0;
      for (int j = i + 1; j <= en; ++j) {
        zzr += hr(i, j) * hr(j, en) - hi(i, j) * hi(j, en);
        zzi += hr(i, j) * hi(j, en) + hi(i, j) * hr(j, en);
      }
      double yr = xr - wr(i), yi = xi - wi(i);
      if (yr == 0.0 && yi == 0.0) {
        // A repeated eigenvalue: the smallest multiple of norm still
        // negligible against it.
        yr = norm;
        // For norm = 1 this runs through 0.01, 0.0001 and so on to about 1e-16, the first value
        // that vanishes when added to 1.
        do yr = 0.01 * yr;
        while (norm + yr > norm);
      }
      double cr, ci;
      cdiv(zzr, zzi, yr, yi, cr, ci);
      hr(i, en) = cr;
      hi(i, en) = ci;
      const double v = std::fabs(hr(i, en)) + std::fabs(hi(i, en));
      // Overflow guard: once 1 / v is lost when added to v, as for v = 1e9, the part of the column
      // computed so far is divided by v. The diagonal 1 is divided too, so it cannot be assumed to
      // be 1 afterwards.
      if (v != 0.0 && !(v + 1.0 / v > v)) {
        for (int j = i; j <= en; ++j) {
          hr(j, en) /= v;
          hi(j, en) /= v;
        }
      }
    }
  }
  // Isolated rows. Their diagonal entry is 1 unless an overflow guard divided
  // the column, and the vector keeps one scale only if that is carried too.
  for (int i = 1; i <= n - 1; ++i) {
    // In an isolated row z is still a row of the identity, so the product with the triangle's
    // vectors is just a copy of their entries.
    if (i >= low && i <= high) continue;
    if (i >= 2) {
      zr(i, i) = hr(i, i);
      zi(i, i) = hi(i, i);
    }
    for (int j = i + 1; j <= n; ++j) {
      zr(i, j) = hr(i, j);
      zi(i, j) = hi(i, j);
    }
  }
  if (high < n) {
    // Row n is isolated too: its diagonal entry is that of column n.
    zr(n, n) = hr(n, n);
    zi(n, n) = hi(n, n);
  }
  // Column low is formed too when low >= 2, where its diagonal is the
  // back-substitution's (possibly divided) 1; at low = 1 it holds an eigenvalue.
  for (int j = n; j >= std::max(low, 2); --j) {
    const int m = std::min(j, high);
    for (int i = low; i <= high; ++i) {
      double sr = 0.0, si = 0.0;
      for (int k = low; k <= m; ++k) {
        sr += zr(i, k) * hr(k, j) - zi(i, k) * hi(k, j);
        si += zr(i, k) * hi(k, j) + zi(i, k) * hr(k, j);
      }
      zr(i, j) = sr;
      zi(i, j) = si;
    }
  }
}

namespace {

// Applies the reflections recorded by corth, last first, to columns of z:
// 1..m, or (accumulate) the columns i..high that reflection i can reach in a
// matrix that started as the identity.
void apply_unitary_reflections(int low, int high, cmat ar, cmat ai, rvec ur, rvec ui, rmat zr,
                               rmat zi, bool accumulate, int m) {
  // Going downwards is required: step mp overwrites ur and ui above mp, and the later, lower steps
  // still need their own leading element. Afterwards ur and ui no longer describe the reflections,
  // so another use needs a fresh copy.
  for (int mp = high - 1; mp >= low + 1; --mp) {
    if (accumulate && ur(mp) == 0.0 && ui(mp) == 0.0) continue;
    // A zero sub-diagonal element would make h zero and the divisions below undefined.
    if (ar(mp, mp - 1) == 0.0 && ai(mp, mp - 1) == 0.0) continue;
    // Real part of conj(sub-diagonal) * u(mp): minus scale^2 times h.
    const double h = ar(mp, mp - 1) * ur(mp) + ai(mp, mp - 1) * ui(mp);
    for (int i = mp + 1; i <= high; ++i) {
      ur(i) = ar(i, mp - 1);
      ui(i) = ai(i, mp - 1);
    }
    // When z began as the identity, rows mp..high are still zero in the columns left of mp, so
    // those columns need no work.
    const int first = accumulate ? mp : 1;
    const int last = accumulate ? high : m;
    for (int j = first; j <= last; ++j) {
      double gr = 0.0, gi = 0.0;
      for (int i = mp; i <= high; ++i) {
        gr += ur(i) * zr(i, j) + ui(i) * zi(i, j);
        gi += ur(i) * zi(i, j) - ui(i) * zr(i, j);
      }
      // Because h is negative here, the correction is added, not subtracted as in corth.
      gr /= h;
      gi /= h;
      for (int i = mp; i <= high; ++i) {
        zr(i, j) = zr(i, j) + gr * ur(i) - gi * ui(i);
        zi(i, j) = zi(i, j) + gr * ui(i) + gi * ur(i);
      }
    }
  }
}

// Makes the sub-diagonal real, then repeats shift, reduction to a triangle R by rotations, and R
// Q, taking one eigenvalue at a time from the bottom of the active block. With Vectors the
// rotations cover the full triangle and are accumulated in z. Otherwise only the active block is
// updated and ur, ui, zr and zi stay unused, so they may be null.
template <bool Vectors>
void comqr_impl(int n, int low, int high, rvec ur, rvec ui, rmat hr, rmat hi, rvec wr, rvec wi,
                rmat zr, rmat zi, std::int32_t& ierr) {
  ierr = 0;
  if constexpr (Vectors) {
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) {
        zr(i, j) = i == j ? 1.0 : 0.0;
        zi(i, j) = 0.0;
      }
    // Has to come before the phase changes below, because each reflection is rebuilt from the
    // complex sub-diagonal element that corth left.
    if (high - low - 1 > 0)
      apply_unitary_reflections(low, high, cmat(hr.p, n), cmat(hi.p, n), ur, ui, zr, zi, true, n);
  }
  // Make the sub-diagonal real and non-negative.
  for (int i = low + 1; i <= high; ++i) {
    const int ll = std::min(i + 1, high);
    // Row i is multiplied by the conjugate of the element's phase and column i by the phase, which
    // keeps the similarity. For 3 + 4i the phase is 0.6 + 0.8i and the element becomes 5. The
    // column loop reaches row i + 1, so the next sub-diagonal element takes up the phase before
    // its own turn.
    if (hi(i, i - 1) == 0.0) continue;
    const double r = eispack::pythag(hr(i, i - 1), hi(i, i - 1));
    const double yr = hr(i, i - 1) / r, yi = hi(i, i - 1) / r;
    hr(i, i - 1) = r;
    hi(i, i - 1) = 0.0;
    for (int j = i; j <= (Vectors ? n : high); ++j) {
      const double s = yr * hi(i, j) - yi * hr(i, j);
      hr(i, j) = yr * hr(i, j) + yi * hi(i, j);
      hi(i, j) = s;
    }
    for (int j = Vectors ? 1 : low; j <= ll; ++j) {
      const double s = yr * hi(j, i) + yi * hr(j, i);
      hr(j, i) = yr * hr(j, i) - yi * hi(j, i);
      hi(j, i) = s;
    }
    if constexpr (Vectors) {
      for (int j = low; j <= high; ++j) {
        const double s = yr * zi(j, i) + yi * zr(j, i);
        zr(j, i) = yr * zr(j, i) - yi * zi(j, i);
        zi(j, i) = s;
      }
    }
  }
  for (int i = 1; i <= n; ++i) {
    if (i >= low && i <= high) continue;
    wr(i) = hr(i, i);
    wi(i) = hi(i, i);
  }

  int en = high;
  double tr = 0.0, ti = 0.0;
  int itn = 30 * n;
  while (en >= low) {
    int its = 0;
    for (;;) {
      int l = en;
      // Looks for a negligible sub-diagonal element, reading only its real part: after a sweep
      // hi(l, l - 1) holds a left-over rotation coefficient, not a matrix element.
      for (; l > low; --l) {
        const double tst1 = std::fabs(hr(l - 1, l - 1)) + std::fabs(hi(l - 1, l - 1)) +
                            std::fabs(hr(l, l)) + std::fabs(hi(l, l));
        const double tst2 = tst1 + std::fabs(hr(l, l - 1));
        if (tst2 == tst1) break;
      }
      if (l == en) {
        store_complex_root<Vectors>(en, hr, hi, tr, ti, wr, wi);
        --en;
        break;
      }
      // On failure ierr = en: the eigenvalues after en are stored, and wr and wi up to en may hold
      // rotation data.
      if (itn == 0) {
        ierr = en;
        return;
      }
      double sr, si;
      if (its == 10 || its == 20) {
        // Exceptional shift; at en = 2 the second sub-diagonal term lies
        // outside the matrix and counts as zero.
        sr = std::fabs(hr(en, en - 1)) + (en >= 3 ? std::fabs(hr(en - 1, en - 2)) : 0.0);
        si = 0.0;
      } else {
        // Takes as shift the eigenvalue of the trailing 2 by 2 block nearer to its last element;
        // the products are short because the sub-diagonal is real. For the block 5, 2 / 2, 2: x =
        // 4, y = 1.5 and the root is 2.5, so the shift is 2 - 4 / 4 = 1, the eigenvalues being 1
        // and 6.
        sr = hr(en, en);
        si = hi(en, en);
        const double xr = hr(en - 1, en) * hr(en, en - 1);
        const double xi = hi(en - 1, en) * hr(en, en - 1);
        if (xr != 0.0 || xi != 0.0) {
          const double yr = (hr(en - 1, en - 1) - sr) * 0.5;
          const double yi = (hi(en - 1, en - 1) - si) * 0.5;
          double gr = 0.0, gi = 0.0;
          csroot((yr * yr + xr) - yi * yi, (yr + yr) * yi + xi, gr, gi);
          if (yr * gr + yi * gi < 0.0) {
            gr = -gr;
            gi = -gi;
          }
          double qr, qi;
          cdiv(xr, xi, yr + gr, yi + gi, qr, qi);
          sr -= qr;
          si -= qi;
        }
      }
      // Rows above the active block are shifted as well, because one running total has to serve
      // them later.
      for (int i = low; i <= en; ++i) {
        hr(i, i) -= sr;
        hi(i, i) -= si;
      }
      tr += sr;
      ti += si;
      ++its;
      --itn;

      // Reduce to triangle by rows.
      for (int i = l + 1; i <= en; ++i) {
        const double c0 = hr(i, i - 1);
        hr(i, i - 1) = 0.0;
        const double r = eispack::pythag(eispack::pythag(hr(i - 1, i - 1), hi(i - 1, i - 1)), c0);
        const double xr = hr(i - 1, i - 1) / r, xi = hi(i - 1, i - 1) / r;
        wr(i - 1) = xr;
        wi(i - 1) = xi;
        hr(i - 1, i - 1) = r;
        hi(i - 1, i - 1) = 0.0;
        const double c = c0 / r;
        hi(i, i - 1) = c;
        for (int j = i; j <= (Vectors ? n : en); ++j) {
          const double yr = hr(i - 1, j), yi = hi(i - 1, j);
          const double zzr = hr(i, j), zzi = hi(i, j);
          hr(i - 1, j) = xr * yr + xi * yi + c * zzr;
          hi(i - 1, j) = xr * yi - xi * yr + c * zzi;
          hr(i, j) = xr * zzr - xi * zzi - c * yr;
          hi(i, j) = xr * zzi + xi * zzr - c * yi;
        }
      }
      // Also makes the last diagonal entry real by taking its phase out of row en. Each new
      // sub-diagonal element is c times a diagonal entry of R, so it stays real only if that entry
      // is real. From here si and sr hold the phase, not the shift.
      si = hi(en, en);
      if (si != 0.0) {
        const double r = eispack::pythag(hr(en, en), si);
        sr = hr(en, en) / r;
        si /= r;
        hr(en, en) = r;
        hi(en, en) = 0.0;
        if constexpr (Vectors) {
          for (int j = en + 1; j <= n; ++j) {
            const double yr = hr(en, j), yi = hi(en, j);
            hr(en, j) = sr * yr + si * yi;
            hi(en, j) = sr * yi - si * yr;
          }
        }
      }
      // Inverse operation by columns.
      for (int j = l + 1; j <= en; ++j) {
        // Multiplies by the conjugate transpose of each rotation from the right, in the order they
        // were made, turning R into R Q.
        const double xr = wr(j - 1), xi = wi(j - 1), c = hi(j, j - 1);
        for (int i = Vectors ? 1 : l; i <= j; ++i) {
          const double yr = hr(i, j - 1);
          // At i = j this slot holds the parked c, so the imaginary part is taken as zero, and the
          // guarded store below leaves the slot alone.
          const double yi = i != j ? hi(i, j - 1) : 0.0;
          const double zzr = hr(i, j), zzi = hi(i, j);
          if (i != j) hi(i, j - 1) = xr * yi + xi * yr + c * zzi;
          hr(i, j - 1) = xr * yr - xi * yi + c * zzr;
          hr(i, j) = xr * zzr + xi * zzi - c * yr;
          hi(i, j) = xr * zzi - xi * zzr - c * yi;
        }
        if constexpr (Vectors) {
          // Rows of z outside low..high are zero in these columns, so they can be skipped.
          for (int i = low; i <= high; ++i) {
            const double yr = zr(i, j - 1), yi = zi(i, j - 1);
            const double zzr = zr(i, j), zzi = zi(i, j);
            zr(i, j - 1) = xr * yr - xi * yi + c * zzr;
            zi(i, j - 1) = xr * yi + xi * yr + c * zzi;
            zr(i, j) = xr * zzr + xi * zzi - c * yr;
            zi(i, j) = xr * zzi - xi * zzr - c * yi;
          }
        }
      }
      // Puts the phase removed from row en back into column en; a zero si means it was not
      // removed, and sr is then not used.
      if (si != 0.0) {
        for (int i = Vectors ? 1 : l; i <= en; ++i) {
          const double yr = hr(i, en), yi = hi(i, en);
          hr(i, en) = sr * yr - si * yi;
          hi(i, en) = sr * yi + si * yr;
        }
        if constexpr (Vectors) {
          for (int i = low; i <= high; ++i) {
            const double yr = zr(i, en), yi = zi(i, en);
            zr(i, en) = sr * yr - si * yi;
            zi(i, en) = sr * yi + si * yr;
          }
        }
      }
    }
  }
  if constexpr (!Vectors) return;

  double norm = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) norm = std::max(norm, std::fabs(hr(i, j)) + std::fabs(hi(i, j)));
  // For a single row or a zero triangle the accumulated z is already the answer.
  if (n == 1 || norm == 0.0) return;
  complex_triangle_vectors(n, low, high, hr, hi, wr, wi, zr, zi, norm);
}

}  // namespace

// Carries m vectors of the Hessenberg matrix back to the matrix given to corth. ar and ai must be
// as corth left them, so a caller that runs comqr on the same arrays needs a copy first: the
// iteration changes the sub-diagonal used here. ur and ui are overwritten.
void cortb(int n, int low, int high, eig_cvec ar, eig_cvec ai, eig_vec ur, eig_vec ui, int m,
           eig_vec zr, eig_vec zi) {
  if (m == 0) return;
  if (low + 1 > high - 1) return;
  apply_unitary_reflections(low, high, cmat(ar, n), cmat(ai, n), rvec(ur), rvec(ui), rmat(zr, n),
                            rmat(zi, n), false, m);
}

void comqr(int n, int low, int high, eig_vec hr, eig_vec hi, eig_vec wr, eig_vec wi,
           std::int32_t& ierr) {
  comqr_impl<false>(n, low, high, rvec(nullptr), rvec(nullptr), rmat(hr, n), rmat(hi, n),
                    rvec(wr), rvec(wi), rmat(nullptr, n), rmat(nullptr, n), ierr);
}

// Takes the arrays straight from corth, since z is built from them before the iteration destroys
// hr and hi. For a matrix already in Hessenberg form, zero ur and ui skip each reflection and z
// starts as the identity.
void comqr2(int n, int low, int high, eig_vec ur, eig_vec ui, eig_vec hr, eig_vec hi, eig_vec wr,
            eig_vec wi, eig_vec zr, eig_vec zi, std::int32_t& ierr) {
  comqr_impl<true>(n, low, high, rvec(ur), rvec(ui), rmat(hr, n), rmat(hi, n), rvec(wr),
                   rvec(wi), rmat(zr, n), rmat(zi, n), ierr);
}

// Runs cbal, corth and the iteration in that order, each using the low and high that balancing
// found. ar and ai are overwritten. Vectors are scaled back by cbabk2 only when ierr is zero.
void cg_qr(int n, eig_vec ar, eig_vec ai, eig_vec wr, eig_vec wi, bool matz, eig_vec zr,
           eig_vec zi, std::int32_t& ierr) {
  ierr = 0;
  if (n <= 0) return;
  // The zero start values matter when low..high spans fewer than three rows: corth then returns
  // without writing ur and ui.
  std::vector<double> scale(n), ur(n), ui(n);
  std::int32_t low = 1, high = n;
  cbal(n, ar, ai, low, high, scale);
  corth(n, low, high, ar, ai, ur, ui);
  if (matz) {
    comqr2(n, low, high, ur, ui, ar, ai, wr, wi, zr, zi, ierr);
    if (ierr != 0) {
      eispack_fail(" CG_QR - Fatal error!: Nonzero error return from COMQR2.");
      return;
    }
    cbabk2(n, low, high, scale, n, zr, zi);
    return;
  }
  comqr(n, low, high, ar, ai, wr, wi, ierr);
  if (ierr != 0) eispack_fail(" CG_QR - Fatal error!: Nonzero error return from COMQR.");
}

}  // namespace vorx
