// vorx/text_math/tridiagonal_ql.hpp: the one QL iteration with implicit
// shifts of the library, over float and double, for a symmetric tridiagonal
// matrix. tqli1/tqli2 (linear_algebra_eigen.cpp) and the eigen-solver's
// imtql1, imtql2 and imtqlv (eigen/eispack_tql.cpp) run it with their own
// negligibility tests, hypotenuse, iteration limit and ordering. Included by
// those sources only.
#ifndef VORX_TEXT_MATH_TRIDIAGONAL_QL_HPP
#define VORX_TEXT_MATH_TRIDIAGONAL_QL_HPP

namespace vorx::ql_detail {

// Sweeps on the tridiagonal (d, e) until d(l) splits off. d(i) is the
// diagonal and e(i) couples rows i and i + 1, both indexed from 1 through
// the accessors d(i) and e(i); e(n) is 0.
// - split(l) gives the first m >= l whose e(m) is negligible (n when none);
//   d(l) has converged when that is l itself.
// - length(a, b) is sqrt(a^2 + b^2) and vanishes(r) says that a rotation's
//   length counts as zero: the matrix is then deflated at that row and the
//   search runs again.
// - rotate(i, s, c) carries the rotation of rows i and i + 1 into the
//   eigenvectors (or does nothing).
// Returns false, with d(l) as reached, when max_sweeps sweeps left d(l)
// unconverged; a deflation counts as a sweep.
template <class T, class Vec, class Split, class Length, class Vanishes, class Rotate>
bool implicit_ql(int l, Vec d, Vec e, int max_sweeps, Split&& split, Length&& length, Vanishes&& vanishes,
                 Rotate&& rotate) {
  for (int sweeps = 0;; ++sweeps) {
    const int m = split(l);
    if (m == l) return true;
    if (sweeps == max_sweeps) return false;
    T g = (d(l + 1) - d(l)) / (T(2) * e(l));
    T r = length(g, T(1));
    // g plus r with the sign of g, a zero g counting as positive.
    g = d(m) - d(l) + e(l) / (g >= T(0) ? g + r : g - r);
    T s = 1, c = 1, p = 0;
    bool deflated = false;
    for (int i = m - 1; i >= l; --i) {
      const T f = s * e(i);
      const T b = c * e(i);
      r = length(f, g);
      e(i + 1) = r;
      if (vanishes(r)) {
        d(i + 1) = d(i + 1) - p;
        e(m) = T(0);
        deflated = true;
        break;
      }
      s = f / r;
      c = g / r;
      g = d(i + 1) - p;
      r = (d(i) - g) * s + T(2) * c * b;
      p = s * r;
      d(i + 1) = g + p;
      g = c * r - b;
      rotate(i, s, c);
    }
    if (deflated) continue;
    d(l) = d(l) - p;
    e(l) = g;
    e(m) = T(0);
  }
}

}  // namespace vorx::ql_detail

#endif
