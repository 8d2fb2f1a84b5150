// vorx/eigen/eispack_figi.cpp: non-symmetric tridiagonal matrices whose
// opposite off-diagonal products are non-negative. A diagonal similarity
// makes them symmetric (figi, figi2); bakvec carries vectors back.
#include <cmath>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

void figi(int n, eig_cvec t_, eig_vec d_, eig_vec e_, eig_vec e2_, std::int32_t& ierr) {
  ierr = 0;
  if (n < 1) return;
  cmat t(t_, n);
  rvec d(d_), e(e_), e2(e2_);
  e(1) = 0.0;
  e2(1) = 0.0;
  d(1) = t(1, 2);
  for (int i = 2; i <= n; ++i) {
    e2(i) = t(i, 1) * t(i - 1, 3);
    if (e2(i) < 0.0) {
      ierr = n + i;
      return;
    }
    if (e2(i) == 0.0) {
      // A zero product with one non-zero factor breaks the similarity: the
      // eigenvectors would no longer match, so the reduction stops here.
      if (t(i, 1) != 0.0 || t(i - 1, 3) != 0.0) {
        ierr = -(3 * n + i);
        return;
      }
      e(i) = 0.0;
    } else {
      e(i) = std::sqrt(e2(i));
    }
    d(i) = t(i, 2);
  }
}

void figi2(int n, eig_cvec t_, eig_vec d_, eig_vec e_, eig_vec z_, std::int32_t& ierr) {
  ierr = 0;
  if (n < 1) return;
  cmat t(t_, n);
  rvec d(d_), e(e_);
  rmat z(z_, n);
  set_identity(n, z);
  e(1) = 0.0;
  d(1) = t(1, 2);
  for (int i = 2; i <= n; ++i) {
    const double h = t(i, 1) * t(i - 1, 3);
    if (h < 0.0) {
      ierr = n + i;
      return;
    }
    if (h > 0.0) {
      e(i) = std::sqrt(h);
      z(i, i) = z(i - 1, i - 1) * e(i) / t(i - 1, 3);
    } else {
      if (t(i, 1) != 0.0 || t(i - 1, 3) != 0.0) {
        ierr = 2 * n + i;
        return;
      }
      e(i) = 0.0;
      z(i, i) = 1.0;
    }
    d(i) = t(i, 2);
  }
}

void bakvec(int n, eig_cvec t_, eig_vec e_, int m, eig_vec z_, std::int32_t& ierr) {
  ierr = 0;
  if (m == 0) return;
  cmat t(t_, n);
  rvec e(e_);
  rmat z(z_, n);
  e(1) = 1.0;
  if (n == 1) return;
  for (int i = 2; i <= n; ++i) {
    if (e(i) != 0.0) {
      e(i) = e(i - 1) * e(i) / t(i - 1, 3);
    } else if (t(i, 1) == 0.0 && t(i - 1, 3) == 0.0) {
      e(i) = 1.0;
    } else {
      ierr = 2 * n + i;
      return;
    }
  }
  for (int j = 1; j <= m; ++j)
    for (int i = 2; i <= n; ++i) z(i, j) *= e(i);
}

}  // namespace vorx
