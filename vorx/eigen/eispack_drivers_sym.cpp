// vorx/eigen/eispack_drivers_sym.cpp: drivers for real symmetric matrices
// in full and packed storage and for tridiagonal matrices. Each chains its
// kernels and reports a failed kernel through the module's error pair.
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {
// A negative n breaks the cast, since -1 becomes a huge size.
std::vector<double> work(int n) { return std::vector<double>(static_cast<std::size_t>(n), 0.0); }
}  // namespace

// w first receives the tridiagonal diagonal, which the QL kernel then overwrites with eigenvalues.
// The vector path needs no back-transformation, because tred2 already accumulates its reflections
// in z; the other path works from the squared sub-diagonal e2 and leaves z untouched.
void rs(int n, eig_vec a, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr) {
  auto e = work(n);
  if (matz) {
    tred2(n, a, w, e, z);
    tql2(n, w, e, z, ierr);
    if (ierr != 0) eispack_fail(" RS - Fatal error!: Error return from TQL2");
    return;
  }
  auto e2 = work(n);
  tred1(n, a, w, e, e2);
  tqlrat(n, w, e2, ierr);
  if (ierr != 0) eispack_fail(" RS - Fatal error!: Error return from TQLRAT");
}

void rsp(int n, int nv, eig_vec a, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr) {
  // The packed triangle takes n(n+1)/2 elements: n = 4 needs nv >= 10, and nv = 9 returns ierr =
  // 80 before a, w or z is touched.
  if (nv < (n * (n + 1)) / 2) {
    ierr = 20 * n;
    eispack_fail(" RSP - Fatal error!: NV too small");
    return;
  }
  auto e = work(n), e2 = work(n);
  tred3(n, nv, a, w, e, e2);
  if (!matz) {
    tqlrat(n, w, e2, ierr);
    if (ierr != 0) eispack_fail(" RSP - Fatal error!: Error return from TQLRAT");
    return;
  }
  // tql2 multiplies its rotations into z, so starting from the identity leaves the eigenvectors of
  // the tridiagonal matrix, which trbak3 then turns into those of a.
  set_identity(n, rmat(z, n));
  tql2(n, w, e, z, ierr);
  if (ierr != 0) {
    eispack_fail(" RSP - Fatal error!: Error return from TQL2");
    return;
  }
  trbak3(n, nv, a, n, z);
}

void rsm(int n, eig_vec a, eig_vec w, int m, eig_vec z, std::int32_t& ierr) {
  auto e = work(n), e2 = work(n);
  if (m <= 0) {
    tred1(n, a, w, e, e2);
    tqlrat(n, w, e2, ierr);
    if (ierr != 0) eispack_fail(" RSM - Fatal error!: Error return from TQLRAT");
    return;
  }
  // The diagonal gets its own vector here because tinvit still needs it after imtqlv has put the
  // eigenvalues in w.
  auto d = work(n);
  std::vector<std::int32_t> ind(static_cast<std::size_t>(n), 0);
  tred1(n, a, d, e, e2);
  imtqlv(n, d, e, e2, w, ind, ierr);
  if (ierr != 0) {
    eispack_fail(" RSM - Fatal error!: Error return from IMTQLV");
    return;
  }
  tinvit(n, d, e, e2, m, w, ind, z, ierr);
  if (ierr != 0) {
    eispack_fail(" RSM - Fatal error!: Error return from TINVIT");
    return;
  }
  // Reads the reflections tred1 left in a, so a must not change in between.
  trbak1(n, a, e, m, z);
}

// On entry w holds the diagonal; on success it holds the eigenvalues.
void rst(int n, eig_vec w, eig_vec e, bool matz, eig_vec z, std::int32_t& ierr) {
  if (!matz) {
    imtql1(n, w, e, ierr);
    if (ierr != 0) eispack_fail(" RST - Fatal error!: Error return from IMTQL1");
    return;
  }
  set_identity(n, rmat(z, n));
  imtql2(n, w, e, z, ierr);
  if (ierr != 0) eispack_fail(" RST - Fatal error!: Error return from IMTQL2");
}

void rt(int n, eig_cvec t, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr) {
  auto e = work(n);
  ierr = 0;
  if (matz) {
    // figi2 starts z as the diagonal similarity rather than the identity, so imtql2 yields
    // eigenvectors of t itself and no bakvec call follows.
    figi2(n, t, w, e, z, ierr);
    if (ierr != 0) {
      eispack_fail(" RT - Fatal error!: Error return from FIGI2");
      return;
    }
    imtql2(n, w, e, z, ierr);
    if (ierr != 0) eispack_fail(" RT - Fatal error!: Error return from IMTQL2");
    return;
  }
  // The squares are not needed after the reduction: they share the vector
  // with the sub-diagonal, each square read before its root is stored.
  figi(n, t, w, e, e, ierr);
  // For n = 5, a negative off-diagonal product at row 3 gives ierr = 8, and a zero product with
  // one non-zero factor gives -18.
  if (ierr != 0) {
    eispack_fail(" RT - Fatal error!: Error return from FIGI");
    return;
  }
  imtql1(n, w, e, ierr);
  if (ierr != 0) eispack_fail(" RT - Fatal error!: Error return from IMTQL1");
}

void rspp(int n, int nv, eig_vec a, eig_vec w, bool matz, eig_vec z, int m, bool smallest,
          std::int32_t& ierr) {
  auto d = work(n), e = work(n), e2 = work(n), bd = work(n);
  std::vector<std::int32_t> ind(static_cast<std::size_t>(n), 0);
  tred3(n, nv, a, d, e, e2);
  ierr = 0;
  double eps1 = 0.0;
  ratqr(n, eps1, d, e, e2, m, w, ind, bd, smallest, 0, ierr);
  if (ierr != 0) {
    eispack_fail(" RSPP - Fatal error!: Error return from RATQR");
    return;
  }
  // z is left untouched without matz; w already has the m requested eigenvalues.
  if (!matz) return;
  tinvit(n, d, e, e2, m, w, ind, z, ierr);
  if (ierr != 0) {
    eispack_fail(" RSPP - Fatal error!: Error return from TINVIT");
    return;
  }
  trbak3(n, nv, a, m, z);
}

}  // namespace vorx
