// vorx/eigen/eispack_qz.cpp: the real generalised eigenproblem
// A x = lambda B x by the QZ algorithm: reduction to Hessenberg-triangular
// form (qzhes), QZ iteration to quasi-triangular form (qzit), the
// eigenvalue triples (qzval), the eigenvectors (qzvec) and the driver rgg.
#include <algorithm>
#include <cmath>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

// Householder reflection that reduces (x1, x2) or (x1, x2, x3) to one
// element, in the scaled form t = p + u2 q (+ u3 w); p += t v1, q += t v2 ...
struct reflector2 {
  double u2, v1, v2;
  // Builds H = I + (v1, v2)^T (1, u2), which sends (x1, x2) to (-r s, 0). For (3, 4): s = 7, r =
  // 5/7, v1 = -1.6, v2 = -0.8, u2 = 0.5, and apply gives t = 5, p = -5, q = 0. The pair must not
  // be all zero, because s divides it. Giving r the sign of u1 keeps v1 between -2 and -1, so u2
  // has a nonzero divisor.
  reflector2(double x1, double x2) {
    const double s = std::fabs(x1) + std::fabs(x2);
    const double u1 = x1 / s;
    const double uu2 = x2 / s;
    const double r = dsign(std::sqrt(u1 * u1 + uu2 * uu2), u1);
    v1 = -(u1 + r) / r;
    v2 = -uu2 / r;
    u2 = v2 / v1;
  }
  void apply(double& p, double& q) const {
    const double t = p + u2 * q;
    p += t * v1;
    q += t * v2;
  }
};

struct reflector3 {
  double u2, u3, v1, v2, v3;
  reflector3(double x1, double x2, double x3) {
    const double s = std::fabs(x1) + std::fabs(x2) + std::fabs(x3);
    const double u1 = x1 / s, uu2 = x2 / s, uu3 = x3 / s;
    const double r = dsign(std::sqrt(u1 * u1 + uu2 * uu2 + uu3 * uu3), u1);
    v1 = -(u1 + r) / r;
    v2 = -uu2 / r;
    v3 = -uu3 / r;
    u2 = v2 / v1;
    u3 = v3 / v1;
  }
  void apply(double& p, double& q, double& w) const {
    const double t = p + u2 * q + u3 * w;
    p += t * v1;
    q += t * v2;
    w += t * v3;
  }
};

// (tr + i ti) / (dr + i di), dividing by the larger part first.
void qz_cdiv(double tr, double ti, double dr, double di, double& cr, double& ci) {
  // The ratio rr is at most 1 in magnitude and no part of the divisor is squared, which avoids
  // needless overflow. For (1 + 2i) / (3 + 4i): rr = 0.75, d = 6.25, giving 0.44 + 0.08i.
  if (std::fabs(di) > std::fabs(dr)) {
    const double rr = dr / di, d = dr * rr + di;
    cr = (tr * rr + ti) / d;
    ci = (ti * rr - tr) / d;
  } else {
    const double rr = di / dr, d = dr + di * rr;
    cr = (tr + ti * rr) / d;
    ci = (ti - tr * rr) / d;
  }
}

}  // namespace

// Left reflections first make B upper triangular and are applied to A as well. Then each element
// of A below the subdiagonal is cleared by a row reflection, and the fill this puts under B's
// diagonal is removed by a column reflection. Z collects the column reflections alone, since row
// operations leave the eigenvectors unchanged. A and B are overwritten with the form qzit expects.
void qzhes(int n, eig_vec a_, eig_vec b_, bool matz, eig_vec z_) {
  rmat a(a_, n), b(b_, n), z(z_, n);
  if (matz) set_identity(n, z);
  if (n <= 1) return;
  for (int l = 1; l <= n - 1; ++l) {
    const int l1 = l + 1;
    double s = 0.0;
    for (int i = l1; i <= n; ++i) s += std::fabs(b(i, l));
    if (s == 0.0) continue;
    s += std::fabs(b(l, l));
    double r = 0.0;
    for (int i = l; i <= n; ++i) {
      b(i, l) /= s;
      r += b(i, l) * b(i, l);
    }
    r = dsign(std::sqrt(r), b(l, l));
    b(l, l) += r;
    // With r added to the diagonal, column l holds the reflection vector u, and rho is half of u^T
    // u, so I - u u^T / rho is the reflection. A scaled column (3, 4) / 7 gives r = 5/7, rho =
    // 40/49 and a new diagonal of -5. The column must stay intact until both matrices are updated.
    const double rho = r * b(l, l);
    for (int j = l1; j <= n; ++j) {
      double t = 0.0;
      for (int i = l; i <= n; ++i) t += b(i, l) * b(i, j);
      t = -t / rho;
      for (int i = l; i <= n; ++i) b(i, j) += t * b(i, l);
    }
    for (int j = 1; j <= n; ++j) {
      double t = 0.0;
      for (int i = l; i <= n; ++i) t += b(i, l) * a(i, j);
      t = -t / rho;
      for (int i = l; i <= n; ++i) a(i, j) += t * b(i, l);
    }
    b(l, l) = -s * r;
    for (int i = l1; i <= n; ++i) b(i, l) = 0.0;
  }
  if (n == 2) return;
  for (int k = 1; k <= n - 2; ++k) {
    // Works upwards, so that row l can absorb the element of row l + 1 before being cleared
    // itself: for n = 4, column 1 loses a(4,1), then a(3,1), and column 2 loses a(4,2).
    for (int l = n - 1; l >= k + 1; --l) {
      const int l1 = l + 1;
      if (std::fabs(a(l, k)) + std::fabs(a(l1, k)) == 0.0) continue;
      const reflector2 ra(a(l, k), a(l1, k));
      for (int j = k; j <= n; ++j) ra.apply(a(l, j), a(l1, j));
      a(l1, k) = 0.0;
      for (int j = l; j <= n; ++j) ra.apply(b(l, j), b(l1, j));
      if (std::fabs(b(l1, l1)) + std::fabs(b(l1, l)) == 0.0) continue;
      // The diagonal element comes first, so the fill at b(l1, l) is folded into it. Columns l and
      // l1 lie to the right of column k, so the zeros just made in A survive.
      const reflector2 rb(b(l1, l1), b(l1, l));
      for (int i = 1; i <= l1; ++i) rb.apply(b(i, l1), b(i, l));
      b(l1, l) = 0.0;
      for (int i = 1; i <= n; ++i) rb.apply(a(i, l1), a(i, l));
      if (matz)
        for (int i = 1; i <= n; ++i) rb.apply(z(i, l1), z(i, l));
    }
  }
}

// Repeatedly splits off finished blocks at the bottom of the active range l..en, and otherwise
// runs a shifted sweep over that range. On success A has only one- and two-row diagonal blocks and
// B is still triangular. If the shared budget of 30 n sweeps runs out, ierr is the en that was
// being worked on.
void qzit(int n, eig_vec a_, eig_vec b_, double eps1, bool matz, eig_vec z_, std::int32_t& ierr) {
  rmat a(a_, n), b(b_, n), z(z_, n);
  ierr = 0;
  double anorm = 0.0, bnorm = 0.0;
  for (int i = 1; i <= n; ++i) {
    double ani = i != 1 ? std::fabs(a(i, i - 1)) : 0.0;
    double bni = 0.0;
    for (int j = i; j <= n; ++j) {
      ani += std::fabs(a(i, j));
      bni += std::fabs(b(i, j));
    }
    anorm = std::max(anorm, ani);
    bnorm = std::max(bnorm, bni);
  }
  // A zero matrix would give a zero tolerance, so its norm counts as 1.
  if (anorm == 0.0) anorm = 1.0;
  if (bnorm == 0.0) bnorm = 1.0;
  const double ep = eps1 > 0.0 ? eps1 : machep;
  const double epsa = ep * anorm, epsb = ep * bnorm;

  // Rows lor1 and columns enorn bound the updates. With matz they stay at 1 and n, because qzvec
  // needs the whole triangles; without it they shrink to the active block, which is enough for
  // eigenvalues.
  int lor1 = 1, enorn = n, en = n, itn = 30 * n;
  // Applies a left reflection to rows of A and B over columns first..enorn.
  auto rows2 = [&](const reflector2& rf, int k, int k1, int first) {
    for (int j = first; j <= enorn; ++j) {
      rf.apply(a(k, j), a(k1, j));
      rf.apply(b(k, j), b(k1, j));
    }
  };
  while (en > 2) {
    if (!matz) enorn = en;
    int its = 0;
    const int na = en - 1, enm2 = na - 1;
    bool next_en = false;
    while (!next_en) {
      int ish = 2;
      // Split test from the bottom.
      int l = 1;
      for (int ll = en; ll >= 2; --ll) {
        if (std::fabs(a(ll, ll - 1)) > epsa) continue;
        a(ll, ll - 1) = 0.0;
        l = ll;
        break;
      }
      // A one- or two-row block at the bottom is finished. With en = 5, l = 5 leaves en = 4, and l
      // = 4 leaves the pair (4, 5) to qzval and sets en = 3.
      if (l >= na && l > 1) {
        en = l - 1;
        break;
      }
      int ld = l;
      double a1 = 0.0, a2 = 0.0, a3 = 0.0, sh = 0.0;
      for (;;) {
        const int l1 = l + 1;
        const double b11 = b(l, l);
        if (std::fabs(b11) <= epsb) {
          // A negligible diagonal element of B: rotate it to the bottom of
          // the pair (l, l1) and split there.
          b(l, l) = 0.0;
          const reflector2 rf(a(l, l), a(l1, l));
          rows2(rf, l, l1, l);
          if (l != 1) a(l, l - 1) = -a(l, l - 1);
          const int lm1 = l;
          l = l1;
          a(l, lm1) = 0.0;
          if (l < na) {
            ld = l;
            continue;
          }
          // Fewer than three rows remain below the split, so they are done. With en = 6 and l now
          // 5, rows 5 and 6 are dropped and en becomes 4.
          en = lm1;
          next_en = true;
          break;
        }
        const double a11 = a(l, l) / b11, a21 = a(l1, l) / b11;
        if (ish == 1) {
          a1 = a11 - sh;
          a2 = a21;
          // The sweep's first reflection covers columns from l on, so the small element left of
          // the lowered start only has its sign changed here.
          if (l != ld) a(l, l - 1) = -a(l, l - 1);
          break;
        }
        if (itn == 0) {
          ierr = en;
          if (n > 1) b(n, 1) = epsb;
          return;
        }
        // After ten sweeps on the same en, one sweep uses a fixed starting vector in place of the
        // computed shift, to break a possible cycle.
        if (its == 10) {
          a1 = 0.0;
          a2 = 1.0;
          a3 = 1.1605;
          break;
        }
        double b22 = b(l1, l1), b33 = b(na, na), b44 = b(en, en);
        if (std::fabs(b22) < epsb) b22 = epsb;
        if (std::fabs(b33) < epsb) b33 = epsb;
        if (std::fabs(b44) < epsb) b44 = epsb;
        const double a33 = a(na, na) / b33, a34 = a(na, en) / b44, a43 = a(en, na) / b33;
        const double a44 = a(en, en) / b44, b34 = b(na, en) / b44;
        // The shifts are the eigenvalues -t ± sqrt(r) of the trailing two-row block of A B^-1.
        // With a33 = 3, a34 = 2, a43 = 1, a44 = 4, b34 = 0: t = -3.5 and r = 2.25, so the roots
        // are 5 and 2, and 5 is kept as the one nearer a44.
        const double t = 0.5 * (a43 * b34 - a33 - a44);
        double r = t * t + a34 * a43 - a33 * a44;
        if (r < 0.0) {
          const double a12 = a(l, l1) / b22, a22 = a(l1, l1) / b22, b12 = b(l, l1) / b22;
          // Complex shifts are taken as a pair in real arithmetic: a1, a2, a3 are the first column
          // of the product of both shifted matrices, divided by a21.
          a1 = ((a33 - a11) * (a44 - a11) - a34 * a43 + a43 * b34 * a11) / a21 + a12 - a11 * b12;
          a2 = (a22 - a11) - a21 * b12 - (a33 - a11) - (a44 - a11) + a43 * b34;
          a3 = a(l1 + 1, l1) / b22;
          break;
        }
        ish = 1;
        r = std::sqrt(r);
        sh = -t + r;
        const double s = -t - r;
        if (std::fabs(s - a44) < std::fabs(sh - a44)) sh = s;
        // Two consecutive small sub-diagonal elements let the sweep start lower.
        bool restart = false;
        for (int lx = enm2; lx >= ld + 1; --lx) {
          double tt = a(lx, lx);
          if (std::fabs(b(lx, lx)) > epsb) tt -= sh * b(lx, lx);
          if (std::fabs(a(lx, lx - 1)) <= std::fabs(tt / a(lx + 1, lx)) * epsa) {
            l = lx;
            restart = true;
            break;
          }
        }
        // The loop is entered again with ish = 1 so that b(l, l) is tested at the new start and
        // a1, a2 are formed from that row.
        if (restart) continue;
        l = ld;
        a1 = a11 - sh;
        a2 = a21;
        break;
      }
      if (next_en) break;

      ++its;
      --itn;
      if (!matz) lor1 = ld;
      for (int k = l; k <= na; ++k) {
        // Three rows are combined only in a double-shift sweep, and not at k = na, where just two
        // rows are left.
        const bool notlas = k != na && ish == 2;
        const int k1 = k + 1, k2 = k + 2, km1 = std::max(k - 1, l);
        const int ll = std::min(en, k1 + ish);
        if (!notlas) {
          if (k != l) {
            a1 = a(k, km1);
            a2 = a(k1, km1);
          }
          if (std::fabs(a1) + std::fabs(a2) == 0.0) break;  // abandon the sweep
          const reflector2 rf(a1, a2);
          rows2(rf, k, k1, km1);
          if (k != l) a(k1, km1) = 0.0;
        } else {
          if (k != l) {
            a1 = a(k, km1);
            a2 = a(k1, km1);
            a3 = a(k2, km1);
          }
          if (std::fabs(a1) + std::fabs(a2) + std::fabs(a3) == 0.0) continue;
          const reflector3 rf(a1, a2, a3);
          for (int j = km1; j <= enorn; ++j) {
            rf.apply(a(k, j), a(k1, j), a(k2, j));
            rf.apply(b(k, j), b(k1, j), b(k2, j));
          }
          if (k != l) {
            a(k1, km1) = 0.0;
            a(k2, km1) = 0.0;
          }
          // The row reflection fills row k2 of B left of its diagonal. This column reflection
          // clears both elements, and the two-element one further down then clears b(k1, k).
          if (std::fabs(b(k2, k2)) + std::fabs(b(k2, k1)) + std::fabs(b(k2, k)) != 0.0) {
            const reflector3 rc(b(k2, k2), b(k2, k1), b(k2, k));
            for (int i = lor1; i <= ll; ++i) {
              rc.apply(a(i, k2), a(i, k1), a(i, k));
              rc.apply(b(i, k2), b(i, k1), b(i, k));
            }
            b(k2, k) = 0.0;
            b(k2, k1) = 0.0;
            if (matz)
              for (int i = 1; i <= n; ++i) rc.apply(z(i, k2), z(i, k1), z(i, k));
          }
        }
        if (std::fabs(b(k1, k1)) + std::fabs(b(k1, k)) == 0.0) continue;
        const reflector2 rc(b(k1, k1), b(k1, k));
        for (int i = lor1; i <= ll; ++i) {
          rc.apply(a(i, k1), a(i, k));
          rc.apply(b(i, k1), b(i, k));
        }
        b(k1, k) = 0.0;
        if (matz)
          for (int i = 1; i <= n; ++i) rc.apply(z(i, k1), z(i, k));
      }
    }
  }
  // Hands the tolerance to qzval and qzvec in a cell below B's triangle. For n = 1 that cell would
  // be the diagonal itself, hence the test.
  if (n > 1) b(n, 1) = epsb;
}

void qzval(int n, eig_vec a_, eig_vec b_, eig_vec alfr_, eig_vec alfi_, eig_vec beta_, bool matz,
           eig_vec z_) {
  rmat a(a_, n), b(b_, n), z(z_, n);
  rvec alfr(alfr_), alfi(alfi_), beta(beta_);
  const double epsb = b(n, 1);
  int isw = 1;
  for (int en = n; en >= 1; --en) {
    const int na = en - 1;
    if (isw == 2) {
      isw = 1;
      continue;
    }
    if (en == 1 || a(en, na) == 0.0) {
      // The eigenvalue is alfr / beta with beta kept non-negative: a = -6, b = -2 gives 6 and 2. A
      // zero beta stands for an infinite eigenvalue.
      alfr(en) = b(en, en) < 0.0 ? -a(en, en) : a(en, en);
      beta(en) = std::fabs(b(en, en));
      alfi(en) = 0.0;
      continue;
    }
    isw = 2;
    double a1 = 0.0, a2 = 0.0, an = 0.0, bn = 0.0, e = 0.0;
    bool left_only = false;
    // With a negligible b(na, na), a row reflection alone clears a(en, na). With a negligible
    // b(en, en), a column reflection alone does it, and bn = 0 suppresses the row step. Otherwise
    // the eigenvalues of the scaled pair decide.
    if (std::fabs(b(na, na)) <= epsb) {
      a1 = a(na, na);
      a2 = a(en, na);
      left_only = true;
    } else if (std::fabs(b(en, en)) <= epsb) {
      a1 = a(en, en);
      a2 = a(en, na);
      bn = 0.0;
    } else {
      an = std::fabs(a(na, na)) + std::fabs(a(na, en)) + std::fabs(a(en, na)) + std::fabs(a(en, en));
      bn = std::fabs(b(na, na)) + std::fabs(b(na, en)) + std::fabs(b(en, en));
      double a11 = a(na, na) / an, a12 = a(na, en) / an, a21 = a(en, na) / an;
      double a22 = a(en, en) / an;
      const double b11 = b(na, na) / bn, b12 = b(na, en) / bn, b22 = b(en, en) / bn;
      e = a11 / b11;
      double ei = a22 / b22;
      const double s = a21 / (b11 * b22);
      double t = (a22 - e * b22) / b22;
      if (std::fabs(e) > std::fabs(ei)) {
        e = ei;
        t = (a11 - e * b11) / b11;
      }
      // The scaled eigenvalues are e + c ± sqrt(d). For A = (2 1; 1 2) and B = I: an = 6, bn = 2,
      // e = 2/3, c = 0, d = 1/9, so the chosen root is 1, and 1 * an / bn = 3.
      const double c = 0.5 * (t - s * b12);
      const double d = c * c + s * (a12 - e * b12);
      if (d < 0.0) {
        // A complex pair: A, B and Z stay as they are.
        e += c;
        ei = std::sqrt(-d);
        const double a11r = a11 - e * b11, a11i = ei * b11;
        const double a12r = a12 - e * b12, a12i = ei * b12;
        const double a22r = a22 - e * b22, a22i = ei * b22;
        double a1i, a2i;
        // The larger row of A - eB supplies the vector, since the smaller one may be mostly
        // rounding error.
        if (std::fabs(a11r) + std::fabs(a11i) + std::fabs(a12r) + std::fabs(a12i) <
            std::fabs(a21) + std::fabs(a22r) + std::fabs(a22i)) {
          a1 = a22r;
          a1i = a22i;
          a2 = -a21;
          a2i = 0.0;
        } else {
          a1 = a12r;
          a1i = a12i;
          a2 = -a11r;
          a2i = -a11i;
        }
        auto rotation = [](double x1, double x1i, double x2, double x2i, double& cc, double& sr,
                           double& si) {
          cc = std::sqrt(x1 * x1 + x1i * x1i);
          if (cc == 0.0) {
            sr = 1.0;
            si = 0.0;
            return;
          }
          sr = (x1 * x2 + x1i * x2i) / cc;
          si = (x1 * x2i - x1i * x2) / cc;
          const double r = std::sqrt(cc * cc + sr * sr + si * si);
          cc /= r;
          sr /= r;
          si /= r;
        };
        double cz, szr, szi;
        rotation(a1, a1i, a2, a2i, cz, szr, szi);
        if (an < (std::fabs(e) + ei) * bn) {
          a1 = cz * a11 + szr * a12;
          a1i = szi * a12;
          a2 = cz * a21 + szr * a22;
          a2i = szi * a22;
        } else {
          a1 = cz * b11 + szr * b12;
          a1i = szi * b12;
          a2 = szr * b22;
          a2i = szi * b22;
        }
        double cq, sqr, sqi;
        rotation(a1, a1i, a2, a2i, cq, sqr, sqi);
        const double ssr = sqr * szr + sqi * szi, ssi = sqr * szi - sqi * szr;
        for (int pass = 1; pass <= 2; ++pass) {
          double tr, ti, dr, di;
          if (pass == 1) {
            tr = cq * cz * a11 + cq * szr * a12 + sqr * cz * a21 + ssr * a22;
            ti = cq * szi * a12 - sqi * cz * a21 + ssi * a22;
            dr = cq * cz * b11 + cq * szr * b12 + ssr * b22;
            di = cq * szi * b12 + ssi * b22;
          } else {
            tr = ssr * a11 - sqr * cz * a12 - cq * szr * a21 + cq * cz * a22;
            ti = -ssi * a11 - sqi * cz * a12 + cq * szi * a21;
            dr = ssr * b11 - sqr * cz * b12 + cq * cz * b22;
            di = -ssi * b11 - sqi * cz * b12;
          }
          const double tt = ti * dr - tr * di;
          // The member with the non-negative imaginary part goes to na and its conjugate to en.
          const int j = tt < 0.0 ? en : na;
          const double r = std::sqrt(dr * dr + di * di);
          beta(j) = bn * r;
          alfr(j) = an * (tr * dr + ti * di) / r;
          alfi(j) = an * tt / r;
        }
        continue;
      }
      // Adding the root with the sign of c avoids cancellation.
      e += c + dsign(std::sqrt(d), c);
      a11 -= e * b11;
      a12 -= e * b12;
      a22 -= e * b22;
      if (std::fabs(a11) + std::fabs(a12) < std::fabs(a21) + std::fabs(a22)) {
        a1 = a22;
        a2 = a21;
      } else {
        a1 = a12;
        a2 = a11;
      }
    }
    if (!left_only) {
      // Right transformation on columns en, na.
      const reflector2 rf(a1, a2);
      for (int i = 1; i <= en; ++i) {
        rf.apply(a(i, en), a(i, na));
        rf.apply(b(i, en), b(i, na));
      }
      if (matz)
        for (int i = 1; i <= n; ++i) rf.apply(z(i, en), z(i, na));
      if (bn != 0.0) {
        // The column reflection has made column na of A and B parallel, so one row reflection
        // clears both lower elements. It is built from whichever matrix has the larger scaled
        // size.
        if (an < std::fabs(e) * bn) {
          a1 = a(na, na);
          a2 = a(en, na);
        } else {
          a1 = b(na, na);
          a2 = b(en, na);
        }
        left_only = true;
      }
    }
    if (left_only && std::fabs(a1) + std::fabs(a2) != 0.0) {
      const reflector2 rf(a1, a2);
      for (int j = na; j <= n; ++j) {
        rf.apply(a(na, j), a(en, j));
        rf.apply(b(na, j), b(en, j));
      }
    }
    a(en, na) = 0.0;
    b(en, na) = 0.0;
    alfr(na) = b(na, na) < 0.0 ? -a(na, na) : a(na, na);
    alfr(en) = b(en, en) < 0.0 ? -a(en, en) : a(en, en);
    beta(na) = std::fabs(b(na, na));
    beta(en) = std::fabs(b(en, en));
    alfi(en) = 0.0;
    alfi(na) = 0.0;
  }
  // For n = 2 the pair step has just cleared this very cell, so the tolerance is put back for
  // qzvec.
  b(n, 1) = epsb;
}

// Solves (beta A - alpha B) y = 0 by back substitution for each eigenvalue, multiplies by Z and
// normalises. The vectors replace the columns of B, so en must run downwards: the columns to the
// left are still needed as coefficients. A complex pair uses column na for the real part and en
// for the imaginary part.
void qzvec(int n, eig_cvec a_, eig_vec b_, eig_cvec alfr_, eig_cvec alfi_, eig_cvec beta_,
           eig_vec z_) {
  cmat a(a_, n);
  rmat b(b_, n), z(z_, n);
  cvec alfr(alfr_), alfi(alfi_), beta(beta_);
  const double epsb = b(n, 1);
  int isw = 1;
  for (int en = n; en >= 1; --en) {
    const int na = en - 1;
    if (isw == 2) {
      isw = 1;
      continue;
    }
    if (alfi(en) == 0.0) {
      int m = en;
      b(en, en) = 1.0;
      if (na == 0) continue;
      const double alfm = alfr(m), betm = beta(m);
      double zz = 0.0, s = 0.0;
      for (int i = en - 1; i >= 1; --i) {
        const double w = betm * a(i, i) - alfm * b(i, i);
        double r = 0.0;
        for (int j = m; j <= en; ++j) r += (betm * a(i, j) - alfm * b(i, j)) * b(j, en);
        // Row i is the lower row of a two-row block, so its coefficient and sum are kept and both
        // unknowns are solved at the row above.
        if (i != 1 && isw == 1 && betm * a(i, i - 1) != 0.0) {
          zz = w;
          s = r;
          isw = 2;
          continue;
        }
        m = i;
        if (isw == 1) {
          const double t = w == 0.0 ? epsb : w;
          b(i, en) = -r / t;
        } else {
          const double x = betm * a(i, i + 1) - alfm * b(i, i + 1);
          const double y = betm * a(i + 1, i);
          const double q = w * zz - x * y;
          // Solves (w x; y zz)(t, u) = (-r, -s). With w = 2, x = 1, y = 1, zz = 3, r = -4, s = -7:
          // q = 5, t = 1, u = 2. The second unknown is divided by the larger of x and zz.
          const double t = (x * s - zz * r) / q;
          b(i, en) = t;
          b(i + 1, en) = std::fabs(x) > std::fabs(zz) ? (-r - w * t) / x : (-s - y * t) / zz;
          isw = 1;
        }
      }
      continue;
    }
    // Complex pair (na, en): the last component purely imaginary.
    int m = na;
    const double almr = alfr(m), almi = alfi(m), betm = beta(m);
    const double y0 = betm * a(en, na);
    // Row en fixes component na once component en is set to i. Both lines read b(en, en), so it
    // may be overwritten only afterwards.
    b(na, na) = -almi * b(en, en) / y0;
    b(na, en) = (almr * b(en, en) - betm * a(en, en)) / y0;
    b(en, na) = 0.0;
    b(en, en) = 1.0;
    isw = 2;  // the partner index na is skipped next
    if (na == 1) continue;
    int inner = 1;
    double zz = 0.0, z1 = 0.0, r = 0.0, s = 0.0;
    for (int i = na - 1; i >= 1; --i) {
      const double w = betm * a(i, i) - almr * b(i, i);
      const double w1 = -almi * b(i, i);
      double ra = 0.0, sa = 0.0;
      for (int j = m; j <= en; ++j) {
        const double x = betm * a(i, j) - almr * b(i, j);
        const double x1 = -almi * b(i, j);
        ra += x * b(j, na) - x1 * b(j, en);
        sa += x * b(j, en) + x1 * b(j, na);
      }
      if (i != 1 && inner == 1 && betm * a(i, i - 1) != 0.0) {
        zz = w;
        z1 = w1;
        r = ra;
        s = sa;
        inner = 2;
        continue;
      }
      m = i;
      double cr, ci;
      if (inner == 1) {
        qz_cdiv(-ra, -sa, w, w1, cr, ci);
        b(i, na) = cr;
        b(i, en) = ci;
      } else {
        const double x = betm * a(i, i + 1) - almr * b(i, i + 1);
        const double x1 = -almi * b(i, i + 1);
        const double y = betm * a(i + 1, i);
        const double tr = y * ra - w * r + w1 * s;
        const double ti = y * sa - w * s - w1 * r;
        double dr = w * zz - w1 * z1 - x * y;
        const double di = w * z1 + w1 * zz - x1 * y;
        if (dr == 0.0 && di == 0.0) dr = epsb;
        qz_cdiv(tr, ti, dr, di, cr, ci);
        b(i + 1, na) = cr;
        b(i + 1, en) = ci;
        inner = 1;
        // Component i comes from the lower equation when y dominates, and otherwise from the upper
        // one, to divide by the larger coefficient.
        if (std::fabs(y) > std::fabs(w) + std::fabs(w1)) {
          b(i, na) = (-r - zz * b(i + 1, na) + z1 * b(i + 1, en)) / y;
          b(i, en) = (-s - zz * b(i + 1, en) - z1 * b(i + 1, na)) / y;
        } else {
          qz_cdiv(-ra - x * b(i + 1, na) + x1 * b(i + 1, en),
                  -sa - x * b(i + 1, en) - x1 * b(i + 1, na), w, w1, cr, ci);
          b(i, na) = cr;
          b(i, en) = ci;
        }
      }
    }
  }
  // Column j of the product needs columns 1..j of the old Z, so running downwards lets the result
  // overwrite Z in place.
  for (int j = n; j >= 1; --j)
    for (int i = 1; i <= n; ++i) {
      double zz = 0.0;
      for (int k = 1; k <= j; ++k) zz += z(i, k) * b(k, j);
      z(i, j) = zz;
    }
  for (int j = 1; j <= n; ++j) {
    double d = 0.0;
    if (alfi(j) == 0.0) {
      for (int i = 1; i <= n; ++i) d = std::max(d, std::fabs(z(i, j)));
      for (int i = 1; i <= n; ++i) z(i, j) /= d;
      continue;
    }
    // A pair shares one divisor, the largest modulus, so its real and imaginary columns keep their
    // relation. Dividing by r first keeps the squares from overflowing.
    for (int i = 1; i <= n; ++i) {
      double r = std::fabs(z(i, j)) + std::fabs(z(i, j + 1));
      if (r != 0.0) {
        const double u = z(i, j) / r, v = z(i, j + 1) / r;
        r *= std::sqrt(u * u + v * v);
      }
      d = std::max(d, r);
    }
    for (int i = 1; i <= n; ++i) {
      z(i, j) /= d;
      z(i, j + 1) /= d;
    }
    ++j;
  }
}

// The stages must run in this order, as each takes the form and the stored tolerance left by the
// one before. A and B are destroyed, and a failed iteration returns before alfr, alfi and beta are
// written.
void rgg(int n, eig_vec a, eig_vec b, eig_vec alfr, eig_vec alfi, eig_vec beta, bool matz,
         eig_vec z, std::int32_t& ierr) {
  qzhes(n, a, b, matz, z);
  qzit(n, a, b, 0.0, matz, z, ierr);
  if (ierr != 0) {
    eispack_fail(" RGG - Fatal error!: Error return from QZIT");
    return;
  }
  qzval(n, a, b, alfr, alfi, beta, matz, z);
  if (matz) qzvec(n, a, b, alfr, alfi, beta, z);
}

}  // namespace vorx
