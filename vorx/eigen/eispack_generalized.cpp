// vorx/eigen/eispack_generalized.cpp: generalised symmetric eigenproblems
// with B positive definite. B = L L^T turns A x = lambda B x into the
// standard problem for L^-1 A L^-T (reduc) and A B x = lambda x or
// B A y = lambda y into the one for L^T A L (reduc2); rebak and rebakb carry
// eigenvectors back; rsg, rsgab and rsgba are the drivers.
#include <cmath>
#include <string>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

// Cholesky factor of B from its upper triangle: strict lower part into B,
// diagonal into dl. B's upper triangle and diagonal stay as given.
bool cholesky(int n, rmat b, rvec dl) {
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) {
      double x = b(i, j);
      for (int k = 1; k <= i - 1; ++k) x -= b(i, k) * b(j, k);
      if (j == i) {
        if (x <= 0.0) return false;
        dl(i) = std::sqrt(x);
      } else {
        b(j, i) = x / dl(i);
      }
    }
  }
  return true;
}

std::string trimmed(const std::string& s) {
  const auto k = s.find_last_not_of(' ');
  return k == std::string::npos ? std::string() : s.substr(0, k + 1);
}

enum class gen_kind { rsg, rsgab, rsgba };

void generalized_driver(gen_kind kind, int n, eig_vec a, eig_vec b, eig_vec w, bool matz,
                        eig_vec z, std::int32_t& ierr) {
  std::vector<double> dl(n), e(n);
  const char* name = kind == gen_kind::rsg ? "RSG" : kind == gen_kind::rsgab ? "RSGAB" : "RSGBA";
  if (kind == gen_kind::rsg) {
    reduc(n, a, b, dl, ierr);
  } else {
    reduc2(n, a, b, dl, ierr);
  }
  if (ierr != 0) {
    std::string why = kind == gen_kind::rsg ? " RSG - Fatal error!: Error return from REDUC: "
                                            : std::string(" ") + name +
                                                  " - Fatal error!: Error return from REDUC2 -> ";
    eispack_fail(why + trimmed(err_eispack_mess));
    return;
  }
  if (!matz) {
    // dl is no longer needed: the squared sub-diagonal goes over it.
    tred1(n, a, w, e, dl);
    tqlrat(n, w, dl, ierr);
    if (ierr != 0) {
      eispack_fail(kind == gen_kind::rsg
                       ? std::string(" RSG - Warning!: Error return from TQLRAT")
                       : std::string(" ") + name + " - Fatal error!: Error return from TQLRAT");
    }
    return;
  }
  tred2(n, a, w, e, z);
  tql2(n, w, e, z, ierr);
  if (ierr != 0) {
    eispack_fail(std::string(" ") + name + " - Fatal error!: Error return from TQL2");
    return;
  }
  if (kind == gen_kind::rsgba) {
    rebakb(n, b, dl, n, z);
  } else {
    rebak(n, b, dl, n, z);
  }
}

}  // namespace

void reduc(int nn, eig_vec a_, eig_vec b_, eig_vec dl_, std::int32_t& ierr) {
  const int n = nn < 0 ? -nn : nn;
  rmat a(a_, n), b(b_, n);
  rvec dl(dl_);
  ierr = 0;
  if (nn > 0 && !cholesky(n, b, dl)) {
    ierr = 7 * n + 1;
    eispack_fail(" REDUC - Fatal error!: The matrix is not positive definite..");
    return;
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) {
      double x = a(i, j);
      for (int k = 1; k <= i - 1; ++k) x -= b(i, k) * a(j, k);
      a(j, i) = x / dl(i);
    }
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = j; i <= n; ++i) {
      double x = a(i, j);
      for (int k = j; k <= i - 1; ++k) x -= a(k, j) * b(i, k);
      for (int k = 1; k <= j - 1; ++k) x -= a(j, k) * b(i, k);
      a(i, j) = x / dl(i);
    }
  }
}

void reduc2(int nn, eig_vec a_, eig_vec b_, eig_vec dl_, std::int32_t& ierr) {
  const int n = nn < 0 ? -nn : nn;
  rmat a(a_, n), b(b_, n);
  rvec dl(dl_);
  ierr = 0;
  if (nn > 0 && !cholesky(n, b, dl)) {
    ierr = 7 * n + 1;
    eispack_fail(" REDUC2 - Fatal error!: The matrix is not positive definite.");
    return;
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= i; ++j) {
      double x = a(j, i) * dl(j);
      for (int k = j + 1; k <= i; ++k) x += a(k, i) * b(k, j);
      for (int k = i + 1; k <= n; ++k) x += a(i, k) * b(k, j);
      a(i, j) = x;
    }
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= i; ++j) {
      double x = dl(i) * a(i, j);
      for (int k = i + 1; k <= n; ++k) x += a(k, j) * b(k, i);
      a(i, j) = x;
    }
  }
}

void rebak(int n, eig_cvec b_, eig_cvec dl_, int m, eig_vec z_) {
  if (m <= 0) return;
  cmat b(b_, n);
  cvec dl(dl_);
  rmat z(z_, n);
  for (int j = 1; j <= m; ++j)
    for (int i = n; i >= 1; --i) {
      double x = z(i, j);
      for (int k = i + 1; k <= n; ++k) x -= b(k, i) * z(k, j);
      z(i, j) = x / dl(i);
    }
}

void rebakb(int n, eig_cvec b_, eig_cvec dl_, int m, eig_vec z_) {
  if (m <= 0) return;
  cmat b(b_, n);
  cvec dl(dl_);
  rmat z(z_, n);
  for (int j = 1; j <= m; ++j)
    for (int i = n; i >= 1; --i) {
      double x = dl(i) * z(i, j);
      for (int k = 1; k <= i - 1; ++k) x += b(i, k) * z(k, j);
      z(i, j) = x;
    }
}

void rsg(int n, eig_vec a, eig_vec b, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr) {
  generalized_driver(gen_kind::rsg, n, a, b, w, matz, z, ierr);
}

void rsgab(int n, eig_vec a, eig_vec b, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr) {
  generalized_driver(gen_kind::rsgab, n, a, b, w, matz, z, ierr);
}

void rsgba(int n, eig_vec a, eig_vec b, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr) {
  generalized_driver(gen_kind::rsgba, n, a, b, w, matz, z, ierr);
}

}  // namespace vorx
