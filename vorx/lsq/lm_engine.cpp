// vorx/lsq/lm_engine.cpp: the Levenberg-Marquardt engines lm_der and
// lm_dif. One trust-region driver serves both; they differ only in how the
// Jacobian is obtained.
//
// The method: at the current point x the step p minimises |J p + f| within
// a scaled trust region |D p| <= delta. The constrained minimiser is
// p(lambda) = -(J'J + lambda D'D)^-1 J'f with lambda >= 0 chosen so that
// |D p| comes within 10 % of delta (lambda = 0 when the Gauss-Newton step
// already lies inside). The ratio of the actual to the predicted reduction
// of the sum of squares decides whether the step is taken and how delta
// changes. D holds the largest column norms of J seen so far, which makes
// the method invariant under a scaling of the parameters.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vorx/lsq/optimization_lsq.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

// The model values carry 4-byte precision: a relative change below this
// cannot be told from rounding.
constexpr double epsmch = std::numeric_limits<float>::epsilon();
// Starting trust region: this factor times the scaled size of the start.
constexpr double step_bound_factor = 100.0;

enum class lm_end {
  none,
  ftol,        // relative reduction of the sum of squares within tol
  xtol,        // relative change of x within tol
  both,        // both of the above
  orthogonal,  // residuals orthogonal to the Jacobian's columns
  maxfev,      // the residual budget is spent
  ftol_small,  // no further reduction possible
  xtol_small,  // no further improvement of x possible
  model_stop,  // the model set a negative iflag
  not_finite,  // the model gives residuals that are no numbers at the start
};

// Either engine's way of reaching the model, the same calls for both.
struct lm_problem {
  int m = 0;
  int n = 0;
  int maxfun = 0;
  int nprint = 0;
  double tol = 0.0;
  int nfev = 0;  // residual calls with iflag = 1
  // The Jacobian is taken once more at the final point even when the last
  // one was taken there: the model then leaves its own state (a calculated
  // curve, say) at the final point and not at a rejected trial.
  bool recompute_final = false;
  // Size of each free parameter for its difference step, 0 where none is given.
  std::vector<double> typical;
  // residuals at x (iflag 1): false when the model asked to stop
  virtual bool residuals(std::span<const float> x, std::span<float> f) = 0;
  // Jacobian at x, f holding the residuals at x: false when the model asked to stop
  virtual bool jacobian(std::span<const float> x, std::span<const float> f, std::vector<double>& jac) = 0;
  virtual bool print(std::span<const float> x, std::span<const float> f) = 0;
  virtual ~lm_problem() = default;
};

double enorm(std::span<const double> v) {
  // Scaled to avoid overflow for residuals of large size.
  double big = 0.0;
  for (double a : v) big = std::max(big, std::fabs(a));
  if (big == 0.0 || !std::isfinite(big)) return big;
  double s = 0.0;
  for (double a : v) s += (a / big) * (a / big);
  return big * std::sqrt(s);
}

double enorm_f(std::span<const float> v) {
  double big = 0.0;
  for (float a : v) {
    if (std::isnan(a)) return std::numeric_limits<double>::quiet_NaN();
    big = std::max(big, std::fabs(static_cast<double>(a)));
  }
  if (std::isinf(big)) return big;
  if (big == 0.0) return 0.0;
  double s = 0.0;
  for (float a : v) {
    const double r = a / big;
    s += r * r;
  }
  return big * std::sqrt(s);
}

// In-place Cholesky factor (lower triangle, by columns) of an n by n
// symmetric matrix; false when it is not positive definite.
bool cholesky(std::vector<double>& a, int n) {
  for (int j = 0; j < n; ++j) {
    double d = a[j + j * n];
    for (int k = 0; k < j; ++k) d -= a[j + k * n] * a[j + k * n];
    if (!(d > 0.0)) return false;
    const double ljj = std::sqrt(d);
    a[j + j * n] = ljj;
    for (int i = j + 1; i < n; ++i) {
      double s = a[i + j * n];
      for (int k = 0; k < j; ++k) s -= a[i + k * n] * a[j + k * n];
      a[i + j * n] = s / ljj;
    }
  }
  return true;
}

// Solves L y = b in place.
void forward_solve(const std::vector<double>& l, int n, std::vector<double>& b) {
  for (int i = 0; i < n; ++i) {
    double s = b[i];
    for (int k = 0; k < i; ++k) s -= l[i + k * n] * b[k];
    b[i] = s / l[i + i * n];
  }
}

// Solves L' x = y in place.
void backward_solve(const std::vector<double>& l, int n, std::vector<double>& b) {
  for (int i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int k = i + 1; k < n; ++k) s -= l[k + i * n] * b[k];
    b[i] = s / l[i + i * n];
  }
}

// Scratch of the step computation, sized once per run.
struct step_work {
  std::vector<double> b;  // factor of J'J + lambda D'D
  std::vector<double> z;
  std::vector<double> dp;  // D p
};

// The step p within the trust region: p = -(A + lambda D^2)^-1 g, with the
// lambda of the last step as the first guess. Returns false only when no
// positive definite system could be formed at all.
bool trust_step(const std::vector<double>& a, const std::vector<double>& g, const std::vector<double>& diag, int n,
                double delta, double& par, std::vector<double>& p, step_work& w) {
  auto solve = [&](double lambda) {
    w.b = a;
    for (int j = 0; j < n; ++j) w.b[j + j * n] += lambda * diag[j] * diag[j];
    if (!cholesky(w.b, n)) return false;
    for (int j = 0; j < n; ++j) p[j] = -g[j];
    forward_solve(w.b, n, p);
    backward_solve(w.b, n, p);
    return true;
  };
  auto scaled_norm = [&]() {
    for (int j = 0; j < n; ++j) w.dp[j] = diag[j] * p[j];
    return enorm(w.dp);
  };
  // Slope of |D p(lambda)| with respect to lambda, from the factor in w.b:
  // d|Dp|/dlambda = -|L^-1 D^2 p|^2 / |Dp|.
  auto slope_sq = [&]() {
    for (int j = 0; j < n; ++j) w.z[j] = diag[j] * diag[j] * p[j];
    forward_solve(w.b, n, w.z);
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += w.z[j] * w.z[j];
    return s;
  };

  double lower = 0.0;
  if (solve(0.0)) {
    const double dxnorm = scaled_norm();
    const double phi = dxnorm - delta;
    if (phi <= 0.1 * delta) {
      par = 0.0;
      return true;
    }
    // The Newton step from 0 on the convex 1/|Dp| never overshoots the root.
    const double s = slope_sq();
    if (s > 0.0) lower = phi * dxnorm / s;
  }
  double gnorm_scaled = 0.0;
  for (int j = 0; j < n; ++j) {
    const double t = g[j] / diag[j];
    gnorm_scaled += t * t;
  }
  gnorm_scaled = std::sqrt(gnorm_scaled);
  double upper = gnorm_scaled / delta;
  if (upper == 0.0) upper = std::numeric_limits<double>::min() / std::min(delta, 0.1);

  par = std::clamp(par, lower, std::max(lower, upper));
  if (par == 0.0) par = std::max(std::numeric_limits<double>::min(), 0.001 * upper);

  for (int iter = 0; iter < 10; ++iter) {
    int tries = 0;
    while (!solve(par)) {
      // Rounding can spoil a barely definite system: move away from it.
      par = par * 10.0 + std::numeric_limits<double>::min();
      if (++tries > 60) return false;
    }
    const double dxnorm = scaled_norm();
    const double phi = dxnorm - delta;
    if (std::fabs(phi) <= 0.1 * delta) return true;
    if (phi > 0.0) lower = std::max(lower, par);
    if (phi < 0.0) upper = std::min(upper, par);
    const double s = slope_sq();
    if (!(s > 0.0)) return true;
    const double corr = phi * dxnorm * dxnorm / (delta * s);
    par = std::max(lower, par + corr);
    if (par > upper && upper > lower) par = 0.5 * (lower + upper);
  }
  int tries = 0;
  while (!solve(par)) {
    par = par * 10.0 + std::numeric_limits<double>::min();
    if (++tries > 60) return false;
  }
  return true;
}

struct lm_outcome {
  lm_end end = lm_end::none;
  double fnorm_start = 0.0;
  double fnorm = 0.0;
  bool jacobian_final = false;  // jac holds the Jacobian at the final x
  bool started = false;         // the model gave residuals at the start
};

// The driver. x holds the start and receives the final point (float-exact),
// f the residuals there, jac the last Jacobian computed.
lm_outcome lm_drive(lm_problem& pb, std::vector<float>& x, std::vector<float>& f, std::vector<double>& jac) {
  const int m = pb.m;
  const int n = pb.n;
  lm_outcome out;
  std::vector<float> xt(n), ft(m);
  std::vector<double> a(static_cast<std::size_t>(n) * n), g(n), diag(n, 0.0), cn(n), p(n), jp(m), dv(n);
  step_work w{std::vector<double>(static_cast<std::size_t>(n) * n), std::vector<double>(n), std::vector<double>(n)};

  pb.nfev = 1;
  if (!pb.residuals(x, f)) {
    out.end = lm_end::model_stop;
    return out;
  }
  double fnorm = enorm_f(f);
  out.started = true;
  out.fnorm_start = fnorm;
  out.fnorm = fnorm;
  if (!std::isfinite(fnorm)) {
    out.end = lm_end::not_finite;
    return out;
  }

  const double ftol = pb.tol;
  const double xtol = pb.tol;
  const double gtol = 0.0;
  double par = 0.0;
  double delta = 0.0;
  double xnorm = 0.0;
  int iter = 1;

  for (;;) {
    if (!pb.jacobian(x, f, jac)) {
      out.end = lm_end::model_stop;
      break;
    }
    out.jacobian_final = true;
    if (pb.nprint > 0 && (iter - 1) % pb.nprint == 0 && !pb.print(x, f)) {
      out.end = lm_end::model_stop;
      break;
    }
    // Normal equations of the linearised problem.
    for (int j = 0; j < n; ++j) {
      const double* cj = &jac[static_cast<std::size_t>(j) * m];
      double gj = 0.0;
      for (int i = 0; i < m; ++i) gj += cj[i] * f[i];
      g[j] = gj;
      for (int k = 0; k <= j; ++k) {
        const double* ck = &jac[static_cast<std::size_t>(k) * m];
        double s = 0.0;
        for (int i = 0; i < m; ++i) s += cj[i] * ck[i];
        a[j + k * n] = s;
        a[k + j * n] = s;
      }
      cn[j] = std::sqrt(a[j + j * n]);
    }
    if (iter == 1) {
      for (int j = 0; j < n; ++j) {
        diag[j] = cn[j] == 0.0 ? 1.0 : cn[j];
        dv[j] = diag[j] * x[j];
      }
      xnorm = enorm(dv);
      delta = step_bound_factor * xnorm;
      if (delta == 0.0) delta = step_bound_factor;
    }
    // Largest cosine between the residual vector and a column of J.
    double gnorm = 0.0;
    if (fnorm != 0.0)
      for (int j = 0; j < n; ++j)
        if (cn[j] != 0.0) gnorm = std::max(gnorm, std::fabs(g[j] / (fnorm * cn[j])));
    if (gnorm <= gtol) {
      out.end = lm_end::orthogonal;
      break;
    }
    for (int j = 0; j < n; ++j) diag[j] = std::max(diag[j], cn[j]);

    // Inner loop: shrink the trust region until a step reduces the sum.
    bool stop = false;
    for (;;) {
      if (!trust_step(a, g, diag, n, delta, par, p, w)) {
        out.end = lm_end::xtol_small;
        stop = true;
        break;
      }
      for (int j = 0; j < n; ++j) {
        xt[j] = static_cast<float>(x[j] + p[j]);
        p[j] = static_cast<double>(xt[j]) - x[j];
        dv[j] = diag[j] * p[j];
      }
      const double pnorm = enorm(dv);
      if (iter == 1) delta = std::min(delta, pnorm);

      ++pb.nfev;
      if (!pb.residuals(xt, ft)) {
        out.end = lm_end::model_stop;
        stop = true;
        break;
      }
      const double fnorm1 = enorm_f(ft);
      double actred = -1.0;
      if (std::isfinite(fnorm1) && 0.1 * fnorm1 < fnorm) actred = 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm);
      for (int i = 0; i < m; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j) s += jac[i + static_cast<std::size_t>(j) * m] * p[j];
        jp[i] = s;
      }
      const double t1 = enorm(jp) / fnorm;
      const double t2 = std::sqrt(par) * pnorm / fnorm;
      const double prered = t1 * t1 + 2.0 * t2 * t2;
      const double dirder = -(t1 * t1 + t2 * t2);
      const double ratio = prered != 0.0 ? actred / prered : 0.0;

      if (ratio <= 0.25) {
        double temp = actred >= 0.0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
        if (!std::isfinite(fnorm1) || 0.1 * fnorm1 >= fnorm || temp < 0.1) temp = 0.1;
        delta = temp * std::min(delta, pnorm / 0.1);
        par /= temp;
      } else if (par == 0.0 || ratio >= 0.75) {
        delta = pnorm / 0.5;
        par *= 0.5;
      }
      if (ratio >= 1.0e-4) {
        x = xt;
        f = ft;
        fnorm = fnorm1;
        for (int j = 0; j < n; ++j) dv[j] = diag[j] * x[j];
        xnorm = enorm(dv);
        ++iter;
        out.jacobian_final = false;
      }

      lm_end end = lm_end::none;
      if (std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1.0) end = lm_end::ftol;
      if (delta <= xtol * xnorm) end = end == lm_end::ftol ? lm_end::both : lm_end::xtol;
      if (end == lm_end::none) {
        // Convergence wins over these when both hold: with tol at the
        // rounding level they coincide.
        if (pb.nfev >= pb.maxfun)
          end = lm_end::maxfev;
        else if (std::fabs(actred) <= epsmch && prered <= epsmch && 0.5 * ratio <= 1.0)
          end = lm_end::ftol_small;
        else if (delta <= epsmch * xnorm)
          end = lm_end::xtol_small;
        else if (gnorm <= epsmch)
          end = lm_end::orthogonal;
      }
      if (end != lm_end::none) {
        out.end = end;
        stop = true;
        break;
      }
      if (ratio >= 1.0e-4) break;
    }
    if (stop) break;
  }
  out.fnorm = fnorm;
  return out;
}

std::string trimmed(std::string s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

std::string end_message(lm_end end, double chi2_start, const fit_controls_type& c) {
  const std::string head = "Initial Chi2:" + write_g(chi2_start, 12, 5);
  const std::string tol = write_e(c.tol, 12, 5);
  switch (end) {
    case lm_end::ftol:
      return head + "     Convergence reached: The relative error in the sum of squares is at most " + tol;
    case lm_end::xtol:
      return head + "     Convergence reached: The relative error between x and the solution is at most " + tol;
    case lm_end::both:
      return head +
             "     Convergence reached: The relative error in the sum of squares and the difference between x and the "
             "solution are both at most " +
             tol;
    case lm_end::orthogonal:
      return head +
             "     Convergence reached: Residuals vector is orthogonal to the columns of the Jacobian to machine "
             "precision";
    case lm_end::maxfev:
      return "Convergence NOT reached: Number of calls to model function with iflag=1 has reached " +
             write_i(c.maxfun, 6);
    case lm_end::ftol_small:
      return "Convergence NOT reached: Provided tolerance " + tol +
             " is too small! No further reduction in the sum of squares is possible";
    case lm_end::xtol_small:
      return "Convergence NOT reached: Provided tolerance " + tol +
             " is too small! No further improvement in the approximate solution x is possible";
    case lm_end::model_stop:
      return "Convergence NOT reached: the model function stopped the fit";
    case lm_end::not_finite:
      // The chi2 text shows NaN or Infinity, and the fit counts as failed.
      return head + "     Convergence NOT reached: the residuals at the starting point are not finite numbers";
    case lm_end::none:
      break;
  }
  return {};
}

// Shared frame of both engines: input checks, packing of the free
// parameters, the run, and the values, sigmas and correlations written back.
void lm_run(lm_problem& pb, int32_t m, fit_controls_type& c, fit_parameters_type& vs, float& chi2, std::string& texte,
            std::vector<float>* residuals, std::optional<int32_t> unit, std::span<const float> typical = {}) {
  chi2 = 1.0e35f;
  c.chi2_start = 1.0e35f;
  texte.clear();
  c.reached = false;
  const int np = std::clamp(vs.np, 0, max_free_par);
  std::vector<int> slot;
  for (int j = 0; j < np; ++j)
    if (vs.code[j] != 0) slot.push_back(j);
  const int n = static_cast<int>(slot.size());
  c.npvar = n;
  if (n < 1 || n > m || c.tol < 0.0f) {
    texte = "Improper input parameters in LM-optimization (n,m,tol): nb of free (refined) parameters: " +
            trimmed(write_i(n, 12)) + ", number of observations: " + trimmed(write_i(m, 12)) +
            ", tolerance: " + trimmed(write_e(c.tol, 12, 5));
    return;
  }
  pb.m = m;
  pb.n = n;
  pb.maxfun = c.maxfun;
  pb.nprint = c.nprint;
  pb.tol = c.tol;

  std::vector<float> x(n), f(m);
  std::vector<double> jac(static_cast<std::size_t>(m) * n, 0.0);
  for (int k = 0; k < n; ++k) x[k] = vs.pv[slot[k]];
  pb.typical.assign(n, 0.0);
  for (int k = 0; k < n; ++k)
    if (static_cast<std::size_t>(slot[k]) < typical.size()) pb.typical[k] = std::fabs(typical[slot[k]]);
  lm_outcome out = lm_drive(pb, x, f, jac);

  const int dof = m - n;
  const auto reduced = [&](double fnorm) { return fnorm * fnorm / (dof > 0 ? dof : 1); };
  texte = end_message(out.end, reduced(out.fnorm_start), c);
  c.reached =
      out.end == lm_end::ftol || out.end == lm_end::xtol || out.end == lm_end::both || out.end == lm_end::orthogonal;
  chi2 = static_cast<float>(reduced(out.fnorm));
  if (out.started) c.chi2_start = static_cast<float>(reduced(out.fnorm_start));
  for (int k = 0; k < n; ++k) vs.pv[slot[k]] = x[k];
  for (int j = 0; j < np; ++j) vs.spv[j] = 0.0f;
  if (residuals) *residuals = f;
  if (unit) put_line(*unit, texte);

  vs.correl.assign(static_cast<std::size_t>(n) * n, 0.0);
  if (out.end == lm_end::model_stop || out.end == lm_end::not_finite) return;
  // The sigmas belong to the final point: the Jacobian of an earlier point
  // is taken again there.
  if ((!out.jacobian_final || pb.recompute_final) && !pb.jacobian(x, f, jac)) return;
  // A parameter the model does not depend on at all (a zero column) gets
  // no sigma; the others are inverted among themselves.
  std::vector<int> live;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int i = 0; i < m; ++i)
      s += jac[i + static_cast<std::size_t>(j) * m] * jac[i + static_cast<std::size_t>(j) * m];
    if (s > 0.0 && std::isfinite(s)) live.push_back(j);
  }
  const int nl = static_cast<int>(live.size());
  if (nl == 0) return;
  std::vector<double> curv(static_cast<std::size_t>(nl) * nl, 0.0);
  for (int a = 0; a < nl; ++a)
    for (int b = 0; b <= a; ++b) {
      const double* ca = &jac[static_cast<std::size_t>(live[a]) * m];
      const double* cb = &jac[static_cast<std::size_t>(live[b]) * m];
      double s = 0.0;
      for (int i = 0; i < m; ++i) s += ca[i] * cb[i];
      curv[a + b * nl] = s;
      curv[b + a * nl] = s;
    }
  // Inverse of the curvature matrix through its Cholesky factor. Parameters
  // that the data fix only together (a curvature singular to rounding) are
  // held apart by a ridge far below any real curvature; their sigmas then
  // come out huge, which is what they are. Beyond that every sigma stays 0.
  std::vector<double> fac = curv;
  if (!cholesky(fac, nl)) {
    fac = curv;
    for (int a = 0; a < nl; ++a) fac[a + a * nl] *= 1.0 + 1.0e-10;
    if (!cholesky(fac, nl)) return;
  }
  std::vector<double> inv(static_cast<std::size_t>(nl) * nl), col(nl);
  for (int b = 0; b < nl; ++b) {
    std::fill(col.begin(), col.end(), 0.0);
    col[b] = 1.0;
    forward_solve(fac, nl, col);
    backward_solve(fac, nl, col);
    for (int a = 0; a < nl; ++a) inv[a + b * nl] = col[a];
  }
  const double scale = reduced(out.fnorm);
  for (int a = 0; a < nl; ++a)
    vs.spv[slot[live[a]]] = static_cast<float>(std::sqrt(std::fabs(inv[a + a * nl] * scale)));
  for (int b = 0; b < nl; ++b)
    for (int a = 0; a < nl; ++a) {
      const double d = std::sqrt(inv[a + a * nl] * inv[b + b * nl]);
      vs.correl[live[a] + live[b] * static_cast<std::size_t>(n)] = d > 0.0 ? inv[a + b * nl] / d : 0.0;
    }
}

struct der_problem final : lm_problem {
  lm_der_model model;
  std::vector<float> fj;
  explicit der_problem(lm_der_model mdl) : model(mdl) { recompute_final = true; }
  bool residuals(std::span<const float> x, std::span<float> f) override {
    int32_t iflag = 1;
    model(m, n, x, f, std::span<float>(), iflag);
    return iflag >= 0;
  }
  bool jacobian(std::span<const float> x, std::span<const float> f, std::vector<double>& jac) override {
    fj.assign(static_cast<std::size_t>(m) * n, 0.0f);
    std::vector<float> fv(f.begin(), f.end());
    int32_t iflag = 2;
    model(m, n, x, fv, fj, iflag);
    for (std::size_t k = 0; k < fj.size(); ++k) jac[k] = fj[k];
    return iflag >= 0;
  }
  bool print(std::span<const float> x, std::span<const float> f) override {
    std::vector<float> fv(f.begin(), f.end());
    int32_t iflag = 0;
    model(m, n, x, fv, std::span<float>(), iflag);
    return iflag >= 0;
  }
};

struct dif_problem final : lm_problem {
  lm_dif_model model;
  std::vector<float> xh, fh;
  explicit dif_problem(lm_dif_model mdl) : model(mdl) {}
  bool residuals(std::span<const float> x, std::span<float> f) override {
    int32_t iflag = 1;
    model(m, n, x, f, iflag);
    return iflag >= 0;
  }
  // Forward differences with a step at the square root of the model's
  // precision, taken as the float difference actually made.
  bool jacobian(std::span<const float> x, std::span<const float> f, std::vector<double>& jac) override {
    const double eps = std::sqrt(epsmch);
    xh.assign(x.begin(), x.end());
    fh.assign(m, 0.0f);
    for (int j = 0; j < n; ++j) {
      double h = eps * std::max(std::fabs(static_cast<double>(x[j])), typical[j]);
      if (h == 0.0) h = eps;
      xh[j] = static_cast<float>(x[j] + h);
      h = static_cast<double>(xh[j]) - x[j];
      int32_t iflag = 2;
      model(m, n, xh, fh, iflag);
      if (iflag < 0) return false;
      for (int i = 0; i < m; ++i) jac[i + static_cast<std::size_t>(j) * m] = (static_cast<double>(fh[i]) - f[i]) / h;
      xh[j] = x[j];
    }
    return true;
  }
  bool print(std::span<const float> x, std::span<const float> f) override {
    std::vector<float> fv(f.begin(), f.end());
    int32_t iflag = 0;
    model(m, n, x, fv, iflag);
    return iflag >= 0;
  }
};

}  // namespace

void lm_der(lm_der_model model, int32_t m, fit_controls_type& c, fit_parameters_type& vs, float& chi2, bool /*lflag*/,
            std::string& texte, std::vector<float>* residuals) {
  der_problem pb(model);
  lm_run(pb, m, c, vs, chi2, texte, residuals, std::nullopt);
}

void lm_dif(lm_dif_model model, int32_t m, fit_controls_type& c, fit_parameters_type& vs, float& chi2,
            std::string& texte, std::vector<float>* residuals, std::optional<int32_t> unit,
            std::span<const float> typical) {
  dif_problem pb(model);
  lm_run(pb, m, c, vs, chi2, texte, residuals, unit, typical);
}

}  // namespace vorx
