// vorx/eigen/eispack.hpp: the library's eigen-solver. Double-precision
// kernels after the classic EISPACK routines of the same names and the
// drivers that chain them for one class of problem each.
//
// Conventions shared by every routine here:
// - Matrices are dense, stored by columns, with leading dimension n unless a
//   routine says otherwise; arrays are passed as spans over the caller's
//   storage. Indices in results (error codes, block numbers) count from 1.
// - Complex quantities are two real arrays, real and imaginary parts.
// - Kernels report through an integer error code (0 = success); drivers pass
//   the kernel's code back and raise the module's error pair with a fixed
//   message. The pair is never cleared by the module: a caller that wants to
//   know about one call tests that call's code or resets the pair first.
// - Work arrays live for one call. The error pair is the only module state
//   (besides the printing routines' own), so one thread at a time.
#ifndef VORX_EIGEN_EISPACK_HPP
#define VORX_EIGEN_EISPACK_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorx {

// ---------------------------------------------------------------------------
// Module frame
// ---------------------------------------------------------------------------

inline constexpr std::size_t eispack_message_length = 150;

inline bool err_eispack = false;
inline std::string err_eispack_mess = std::string(eispack_message_length, ' ');

// Sets the pair; the text is blank-padded or cut to its 150-character field.
[[gnu::cold]] inline void eispack_fail(std::string_view why) {
  err_eispack = true;
  err_eispack_mess.assign(why.substr(0, std::min(why.size(), eispack_message_length)));
  err_eispack_mess.resize(eispack_message_length, ' ');
}

// sqrt(a^2 + b^2) by an iteration that never squares a or b unscaled, so it
// neither overflows nor underflows for finite arguments. Agrees with the
// exact value to a few ulps (pythag(3, 4) is 5.000000000000002). The
// eigen-solvers' own: the general-purpose pythag of linear_algebra.hpp
// rounds differently (it gives 5 there), and a source may include both.
namespace eispack {
inline double pythag(double a, double b) {
  // The iteration below never settles on NaN or on two infinities.
  if (std::isnan(a) || std::isnan(b)) return std::nan("");
  if (std::isinf(a) || std::isinf(b)) return HUGE_VAL;
  double p = std::max(std::fabs(a), std::fabs(b));
  if (p == 0.0) return p;
  double r = std::min(std::fabs(a), std::fabs(b)) / p;
  r = r * r;
  for (;;) {
    const double t = 4.0 + r;
    if (t == 4.0) return p;
    const double s = r / t;
    const double u = 1.0 + s + s;
    p = u * p;
    const double q = s / u;
    r = q * q * r;
  }
}
}  // namespace eispack

// (cr + i ci) = (ar + i ai) / (br + i bi), scaled by |br| + |bi| so that the
// squares stay in range. A zero divisor is not checked: IEEE results follow.
inline void cdiv(double ar, double ai, double br, double bi, double& cr, double& ci) {
  double s = std::fabs(br) + std::fabs(bi);
  const double ars = ar / s, ais = ai / s, brs = br / s, bis = bi / s;
  s = brs * brs + bis * bis;
  cr = (ars * brs + ais * bis) / s;
  ci = (ais * brs - ars * bis) / s;
}

// (yr + i yi) = sqrt(xr + i xi), the branch with yr >= 0 and yi of the sign
// of xi. The tests run in this order on the inputs as passed, so xr = 0 takes
// both parts from s.
inline void csroot(double xr, double xi, double& yr, double& yi) {
  const double tr = xr, ti = xi;
  if (std::isnan(tr)) {  // no branch below would assign
    yr = yi = tr;
    return;
  }
  double s = std::sqrt(0.5 * (eispack::pythag(tr, ti) + std::fabs(tr)));
  if (tr >= 0.0) yr = s;
  if (ti < 0.0) s = -s;
  if (tr <= 0.0) yi = s;
  if (tr < 0.0) yr = 0.5 * (ti / yi);
  if (tr > 0.0) yi = 0.5 * (ti / yr);
}

using eig_vec = std::span<double>;
using eig_cvec = std::span<const double>;
using eig_ivec = std::span<std::int32_t>;
using eig_civec = std::span<const std::int32_t>;

// ---------------------------------------------------------------------------
// Real symmetric matrices: Householder tridiagonalisation (eispack_tred.cpp)
// ---------------------------------------------------------------------------

void tred1(int n, eig_vec a, eig_vec d, eig_vec e, eig_vec e2);
void tred2(int n, eig_cvec a, eig_vec d, eig_vec e, eig_vec z);
void trbak1(int n, eig_cvec a, eig_cvec e, int m, eig_vec z);
void tred3(int n, int nv, eig_vec a, eig_vec d, eig_vec e, eig_vec e2);
void trbak3(int n, int nv, eig_cvec a, int m, eig_vec z);

// ---------------------------------------------------------------------------
// Symmetric tridiagonal QL (eispack_tql.cpp)
// ---------------------------------------------------------------------------

void tql1(int n, eig_vec d, eig_vec e, std::int32_t& ierr);
void tql2(int n, eig_vec d, eig_vec e, eig_vec z, std::int32_t& ierr);
void tqlrat(int n, eig_vec d, eig_vec e2, std::int32_t& ierr);
void imtql1(int n, eig_vec d, eig_vec e, std::int32_t& ierr);
void imtql2(int n, eig_vec d, eig_vec e, eig_vec z, std::int32_t& ierr);
void imtqlv(int n, eig_cvec d, eig_cvec e, eig_vec e2, eig_vec w, eig_ivec ind,
            std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Non-symmetric tridiagonal matrices with non-negative off-diagonal products
// (eispack_figi.cpp); t is n-by-3: sub-diagonal, diagonal, super-diagonal.
// ---------------------------------------------------------------------------

void figi(int n, eig_cvec t, eig_vec d, eig_vec e, eig_vec e2, std::int32_t& ierr);
void figi2(int n, eig_cvec t, eig_vec d, eig_vec e, eig_vec z, std::int32_t& ierr);
void bakvec(int n, eig_cvec t, eig_vec e, int m, eig_vec z, std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Symmetric band matrices (eispack_band.cpp). a is n-by-mb: the diagonal in
// column mb, the k-th sub-diagonal in the last n-k places of column mb-k.
// ---------------------------------------------------------------------------

void bandr(int n, int mb, eig_vec a, eig_vec d, eig_vec e, eig_vec e2, bool matz, eig_vec z);
void rsb(int n, int mb, eig_vec a, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr);

// One eigenvalue of a band matrix by shifted QR with deflation (nm rows in
// the array, the order n shrinking between calls), and band inverse
// iteration or shifted band systems (eispack_band_qr.cpp). e21 of bandv:
// 0 ascending, 2 descending eigenvalues; 1 / -1 symmetric / non-symmetric
// systems (the non-symmetric band has 2 mb - 1 columns).
void bqr(int nm, int n, int mb, eig_vec a, double& t, double& r, std::int32_t& ierr);
void bandv(int n, int mbw, eig_cvec a, double e21, int m, eig_cvec w, eig_vec z,
           std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Bisection, Sturm counts, inverse iteration, rational QR
// (eispack_bisect.cpp, eispack_tinvit.cpp)
// ---------------------------------------------------------------------------

void bisect(int n, double& eps1, eig_cvec d, eig_cvec e, eig_vec e2, double lb, double ub,
            int mm, std::int32_t& m, eig_vec w, eig_ivec ind, std::int32_t& ierr);
void tridib(int n, double& eps1, eig_cvec d, eig_cvec e, eig_vec e2, double& lb, double& ub,
            int m11, int m, eig_vec w, eig_ivec ind, std::int32_t& ierr);
std::int32_t sturm_sequence(eig_cvec d, eig_cvec e, eig_cvec e2, int n, int p, int q, double x);

// Eigenvalues in [lb, ub) with their vectors, block by block (eispack_bisect.cpp).
void tsturm(int n, double& eps1, eig_cvec d, eig_cvec e, eig_vec e2, double lb, double ub,
            int mm, std::int32_t& m, eig_vec w, eig_vec z, std::int32_t& ierr);

void tinvit(int n, eig_cvec d, eig_cvec e, eig_cvec e2, int m, eig_cvec w, eig_civec ind,
            eig_vec z, std::int32_t& ierr);
void ratqr(int n, double& eps1, eig_cvec d, eig_cvec e, eig_vec e2, int m, eig_vec w,
           eig_ivec ind, eig_vec bd, bool smallest, int idef, std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Real symmetric and tridiagonal drivers (eispack_drivers_sym.cpp)
// ---------------------------------------------------------------------------

void rs(int n, eig_vec a, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr);
void rsp(int n, int nv, eig_vec a, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr);
void rsm(int n, eig_vec a, eig_vec w, int m, eig_vec z, std::int32_t& ierr);
void rst(int n, eig_vec w, eig_vec e, bool matz, eig_vec z, std::int32_t& ierr);
void rt(int n, eig_cvec t, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr);
void rspp(int n, int nv, eig_vec a, eig_vec w, bool matz, eig_vec z, int m, bool smallest,
          std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Complex Hermitian matrices (eispack_hermitian.cpp). tau is 2-by-n, the
// phases that make the tridiagonal matrix real. The packed form holds real
// parts in the lower triangle and imaginary parts transposed above it.
// ---------------------------------------------------------------------------

void htridi(int n, eig_vec ar, eig_vec ai, eig_vec d, eig_vec e, eig_vec e2, eig_vec tau);
void htribk(int n, eig_cvec ar, eig_cvec ai, eig_cvec tau, int m, eig_vec zr, eig_vec zi);
void htrid3(int n, eig_vec a, eig_vec d, eig_vec e, eig_vec e2, eig_vec tau);
void htrib3(int n, eig_cvec a, eig_cvec tau, int m, eig_vec zr, eig_vec zi);
void ch(int n, eig_vec ar, eig_vec ai, eig_vec w, bool matz, eig_vec zr, eig_vec zi,
        std::int32_t& ierr);
void ch3(int n, eig_vec a, eig_vec w, bool matz, eig_vec zr, eig_vec zi, std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Generalised symmetric problems, B positive definite
// (eispack_generalized.cpp). A negative order to reduc/reduc2 means the
// Cholesky factor (strict lower triangle of B and dl) is supplied.
// ---------------------------------------------------------------------------

void reduc(int n, eig_vec a, eig_vec b, eig_vec dl, std::int32_t& ierr);
void reduc2(int n, eig_vec a, eig_vec b, eig_vec dl, std::int32_t& ierr);
void rebak(int n, eig_cvec b, eig_cvec dl, int m, eig_vec z);
void rebakb(int n, eig_cvec b, eig_cvec dl, int m, eig_vec z);
void rsg(int n, eig_vec a, eig_vec b, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr);
void rsgab(int n, eig_vec a, eig_vec b, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr);
void rsgba(int n, eig_vec a, eig_vec b, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Singular values (eispack_svd.cpp). svd: A m-by-n (read only), U m-by-n,
// V n-by-n, singular values unordered. minfit: A and B with leading
// dimension nm; A returns V, B returns U^T B.
// ---------------------------------------------------------------------------

void svd(int m, int n, eig_cvec a, eig_vec w, bool matu, eig_vec u, bool matv, eig_vec v,
         std::int32_t& ierr);
void minfit(int nm, int m, int n, eig_vec a, eig_vec w, int ip, eig_vec b, std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Real general matrices: balancing (eispack_balance.cpp), Hessenberg
// reduction (eispack_hessenberg.cpp), QR (eispack_hqr.cpp) and drivers
// (eispack_drivers_general.cpp). A complex pair of eigenvalues takes two
// consecutive places, positive imaginary part first; its eigenvector takes
// two columns, real part then imaginary part.
// ---------------------------------------------------------------------------

void balanc(int n, eig_vec a, std::int32_t& low, std::int32_t& high, eig_vec scale);
void balbak(int n, int low, int high, eig_cvec scale, int m, eig_vec z);
void orthes(int n, int low, int high, eig_vec a, eig_vec ort);
void ortran(int n, int low, int high, eig_cvec a, eig_vec ort, eig_vec z);
void ortbak(int n, int low, int high, eig_cvec a, eig_vec ort, int m, eig_vec z);
void elmhes(int n, int low, int high, eig_vec a, eig_ivec p);
void eltran(int n, int low, int high, eig_cvec a, eig_civec p, eig_vec z);
void elmbak(int n, int low, int high, eig_cvec a, eig_civec p, int m, eig_vec z);
void hqr(int n, int low, int high, eig_vec h, eig_vec wr, eig_vec wi, std::int32_t& ierr);
void hqr2(int n, int low, int high, eig_vec h, eig_vec wr, eig_vec wi, eig_vec z,
          std::int32_t& ierr);
// Inverse iteration for the eigenvalues marked in select (eispack_invit.cpp);
// a selected complex pair fills two columns, and its second flag is cleared.
void invit(int n, eig_cvec a, eig_vec wr, eig_cvec wi, std::span<bool> select, int mm,
           std::int32_t& m, eig_vec z, std::int32_t& ierr);
void rg_ort(int n, eig_vec a, eig_vec wr, eig_vec wi, bool matz, eig_vec z, std::int32_t& ierr);
void rg_elm(int n, eig_vec a, eig_vec wr, eig_vec wi, bool matz, eig_vec z, std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Real generalised problem A x = lambda B x by QZ (eispack_qz.cpp).
// lambda = (alfr + i alfi) / beta with beta >= 0; qzit leaves its tolerance
// for B in b(n, 1), where qzval and qzvec read it.
// ---------------------------------------------------------------------------

void qzhes(int n, eig_vec a, eig_vec b, bool matz, eig_vec z);
void qzit(int n, eig_vec a, eig_vec b, double eps1, bool matz, eig_vec z, std::int32_t& ierr);
void qzval(int n, eig_vec a, eig_vec b, eig_vec alfr, eig_vec alfi, eig_vec beta, bool matz,
           eig_vec z);
void qzvec(int n, eig_cvec a, eig_vec b, eig_cvec alfr, eig_cvec alfi, eig_cvec beta,
           eig_vec z);
void rgg(int n, eig_vec a, eig_vec b, eig_vec alfr, eig_vec alfi, eig_vec beta, bool matz,
         eig_vec z, std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Complex general matrices as real and imaginary parts: balancing
// (eispack_balance.cpp), unitary reduction and complex QR with the cg_qr
// driver (eispack_complex_qr.cpp). Eigenvalues are not sorted.
// ---------------------------------------------------------------------------

void cbal(int n, eig_vec ar, eig_vec ai, std::int32_t& low, std::int32_t& high, eig_vec scale);
void cbabk2(int n, int low, int high, eig_cvec scale, int m, eig_vec zr, eig_vec zi);
void corth(int n, int low, int high, eig_vec ar, eig_vec ai, eig_vec ur, eig_vec ui);
void cortb(int n, int low, int high, eig_cvec ar, eig_cvec ai, eig_vec ur, eig_vec ui, int m,
           eig_vec zr, eig_vec zi);
void comqr(int n, int low, int high, eig_vec hr, eig_vec hi, eig_vec wr, eig_vec wi,
           std::int32_t& ierr);
void comqr2(int n, int low, int high, eig_vec ur, eig_vec ui, eig_vec hr, eig_vec hi, eig_vec wr,
            eig_vec wi, eig_vec zr, eig_vec zi, std::int32_t& ierr);
// Elimination reduction, the LR method and cg_lr; inverse iteration on a
// complex Hessenberg matrix for the eigenvalues marked in select
// (eispack_complex_lr.cpp).
void comhes(int n, int low, int high, eig_vec ar, eig_vec ai, eig_ivec piv);
void combak(int n, int low, int high, eig_cvec ar, eig_cvec ai, eig_civec piv, int m,
            eig_vec zr, eig_vec zi);
void comlr(int n, int low, int high, eig_vec hr, eig_vec hi, eig_vec wr, eig_vec wi,
           std::int32_t& ierr);
void comlr2(int n, int low, int high, eig_civec piv, eig_vec hr, eig_vec hi, eig_vec wr,
            eig_vec wi, eig_vec zr, eig_vec zi, std::int32_t& ierr);
void cg_lr(int n, eig_vec ar, eig_vec ai, eig_vec wr, eig_vec wi, bool matz, eig_vec zr,
           eig_vec zi, std::int32_t& ierr);
void cinvit(int n, eig_cvec hr, eig_cvec hi, eig_vec wr, eig_cvec wi, std::span<const bool> select,
            int mm, std::int32_t& m, eig_vec zr, eig_vec zi, std::int32_t& ierr);

void cg_qr(int n, eig_vec ar, eig_vec ai, eig_vec wr, eig_vec wi, bool matz, eig_vec zr,
           eig_vec zi, std::int32_t& ierr);

// ---------------------------------------------------------------------------
// Listings on standard output, test matrices and the time stamp
// (eispack_print.cpp). Matrices are m-by-n with leading dimension m.
// ---------------------------------------------------------------------------

void i4vec_print(int n, eig_civec a, std::string_view title);
void r8vec_print(int n, eig_cvec a, std::string_view title);
void r8vec2_print(int n, eig_cvec a1, eig_cvec a2, std::string_view title);
void r8mat_print(int m, int n, eig_cvec a, std::string_view title);
void r8mat_print_some(int m, int n, eig_cvec a, int ilo, int jlo, int ihi, int jhi,
                      std::string_view title);
void r8mat_identity(int n, eig_vec a);
void r8mat_uniform_01(int m, int n, std::int32_t& seed, eig_vec r);
// The time stamp's line for given local date and time values; timestamp()
// prints it for now.
std::string timestamp_line(int year, int month, int day, int hour, int minute, int second,
                           int millisecond);
void timestamp();

}  // namespace vorx

#endif
