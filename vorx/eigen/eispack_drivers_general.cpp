// vorx/eigen/eispack_drivers_general.cpp: all eigenvalues, and optionally
// eigenvectors, of a real general matrix: balancing, reduction to Hessenberg
// form (orthogonal in rg_ort, by elimination in rg_elm), QR, and the
// back-transformations.
#include <vector>

#include "vorx/eigen/eispack.hpp"

namespace vorx {

void rg_ort(int n, eig_vec a, eig_vec wr, eig_vec wi, bool matz, eig_vec z, std::int32_t& ierr) {
  std::vector<double> ort(n), scale(n);
  std::int32_t low = 1, high = n;
  balanc(n, a, low, high, scale);
  orthes(n, low, high, a, ort);
  if (!matz) {
    hqr(n, low, high, a, wr, wi, ierr);
    if (ierr != 0) eispack_fail(" RG_ORT: Error return from HQR");
    return;
  }
  ortran(n, low, high, a, ort, z);
  hqr2(n, low, high, a, wr, wi, z, ierr);
  if (ierr != 0) {
    eispack_fail(" RG_ORT: Error return from HQR2");
    return;
  }
  balbak(n, low, high, scale, n, z);
}

void rg_elm(int n, eig_vec a, eig_vec wr, eig_vec wi, bool matz, eig_vec z, std::int32_t& ierr) {
  std::vector<std::int32_t> p(n);
  std::vector<double> scale(n);
  std::int32_t low = 1, high = n;
  balanc(n, a, low, high, scale);
  elmhes(n, low, high, a, p);
  if (!matz) {
    hqr(n, low, high, a, wr, wi, ierr);
    if (ierr != 0) eispack_fail(" RG_ELM - Fatal error!: Error return from HQR");
    return;
  }
  eltran(n, low, high, a, p, z);
  hqr2(n, low, high, a, wr, wi, z, ierr);
  if (ierr != 0) {
    eispack_fail(" RG_ELM - Fatal error!: Error return from HQR2");
    return;
  }
  balbak(n, low, high, scale, n, z);
}

}  // namespace vorx
