// vorx/eigen/eispack_svd.cpp: singular value decomposition (svd) and its
// least-squares twin (minfit), which applies the left transformations to
// right-hand sides instead of accumulating U: the library's one kernel
// (text_math/svd_kernel.hpp) with exact zero tests, 30 sweeps per value and
// the error code instead of the error pair.
#include <algorithm>

#include "vorx/eigen/eispack.hpp"
#include "vorx/text_math/svd_kernel.hpp"

namespace vorx {

void svd(int m, int n, eig_cvec a, eig_vec w, bool matu, eig_vec u, bool matv, eig_vec v,
         std::int32_t& ierr) {
  ierr = 0;
  if (n <= 0) return;
  const int rows = std::max(m, 0);
  std::copy_n(a.begin(), static_cast<std::size_t>(rows) * static_cast<std::size_t>(n), u.begin());
  svd_detail::svd_options<double> opt;
  opt.tau = 0.0;
  opt.max_sweeps = 30;
  opt.negate_zero = true;
  opt.want_u = matu;
  opt.want_v = matv;
  ierr = svd_detail::golub_reinsch(dense_view<double>(u.data(), rows, n), w.first(static_cast<std::size_t>(n)),
                                   dense_view<double>(v.data(), n, n), opt);
}

void minfit(int nm, int m, int n, eig_vec a, eig_vec w, int ip, eig_vec b, std::int32_t& ierr) {
  ierr = 0;
  if (n <= 0) return;
  svd_detail::svd_options<double> opt;
  opt.tau = 0.0;
  opt.max_sweeps = 30;
  opt.want_u = false;
  opt.b = dense_view<double>(b.data(), nm, std::max(ip, 0), nm);
  // V takes the place of A, which holds nothing else once B has taken the
  // left transformations.
  const dense_view<double> av(a.data(), std::max(m, 0), n, nm);
  ierr = svd_detail::golub_reinsch(av, w.first(static_cast<std::size_t>(n)), dense_view<double>(a.data(), n, n, nm), opt);
}

}  // namespace vorx
