// Tests of the pseudo-Voigt profile model: the shapes against their closed
// forms (unit area, full width at half maximum), the analytic derivatives
// against differences, the cut-offs, the background intervals and the
// residual routine's counting.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "peaks/profile_fitting.hpp"

namespace tessaryne::profile_fitting {
namespace {

// A model state of n_vert + n_hori points with the given background points
// and peaks (intensity, vertical and horizontal position, FWHM shifts 0).
struct model_fixture {
  profile_fit_state fit;
  model_fixture(int nv, int nh, std::vector<float> bx, std::vector<float> by, int peaks) {
    fit.df = vh_profile_type{};
    fit.df.n_vert = nv;
    fit.df.n_hori = nh;
    fit.df.n_points = nv + nh;
    for (int i = 1; i <= fit.df.n_points; ++i) fit.df.x.push_back(static_cast<float>(i));
    fit.df.y_obs.assign(fit.df.n_points, 0.0f);
    fit.df.y_calc.assign(fit.df.n_points, 0.0f);
    fit.df.sigma.assign(fit.df.n_points, 1.0f);
    fit.df.n_peaks = peaks;
    fit.df.peak_pos.assign(2 * peaks, 0.0f);
    fit.npv = nv;
    fit.n_ba = static_cast<int>(bx.size());
    for (int b = 0; b < fit.n_ba; ++b) fit.background_x[b] = bx[b];
    fit.vs = fit_parameters_type{};
    fit.vs.np = 4 + fit.n_ba + 7 * peaks;
    for (int b = 0; b < fit.n_ba; ++b) fit.vs.pv[4 + b] = by[b];
    fit.vs.pv[0] = 5.0f;
    fit.vs.pv[1] = 0.3f;
    fit.vs.pv[2] = 7.0f;
    fit.vs.pv[3] = 0.6f;
  }
  int slot(int p, int q) const { return fit.n_ba + 4 + 7 * (p - 1) + q; }  // 0-based slot q of peak p
};

double integrate(auto f, double a, double b, int n) {
  // Simpson's rule.
  const double h = (b - a) / n;
  double s = f(a) + f(b);
  for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
  return s * h / 3.0;
}

TEST(ProfileShapes, UnitAreaAndFullWidthAtHalfMaximum) {
  const float h = 4.0f, x0 = 10.0f;
  auto g = [&](double x) { return static_cast<double>(gaussian(static_cast<float>(x), x0, h).value); };
  auto l = [&](double x) { return static_cast<double>(lorentzian(static_cast<float>(x), x0, h).value); };
  // The Gaussian's cut at 7 FWHM loses nothing a float can hold.
  EXPECT_NEAR(integrate(g, x0 - 7 * h, x0 + 7 * h, 4000), 1.0, 2e-6);
  // The Lorentzian over [x0 - X, x0 + X]: (2 / pi) atan(2 X / H).
  const double big = 50.0 * h;
  EXPECT_NEAR(integrate(l, x0 - big, x0 + big, 20000), 2.0 / std::numbers::pi * std::atan(2.0 * big / h), 2e-6);
  for (float eta : {0.0f, 0.35f, 1.0f}) {
    SCOPED_TRACE(eta);
    auto pv = [&](double x) { return static_cast<double>(psvoigtian(static_cast<float>(x), x0, eta, h).value); };
    const double peak = pv(x0);
    EXPECT_NEAR(pv(x0 + h / 2) / peak, 0.5, 1e-6);
    EXPECT_NEAR(pv(x0 - h / 2) / peak, 0.5, 1e-6);
    // Peak heights of unit-area shapes: 2 sqrt(ln 2 / pi) / H and 2 / (pi H).
    const double want =
        eta * 2.0 / (std::numbers::pi * h) + (1 - eta) * 2.0 * std::sqrt(std::log(2.0) / std::numbers::pi) / h;
    EXPECT_NEAR(peak, want, 1e-6);
  }
}

TEST(ProfileShapes, DerivativesMatchDifferences) {
  struct row {
    float x, x0, eta, h;
  };
  const row rows[] = {
      {3.0f, 5.0f, 0.2f, 4.0f}, {12.5f, 10.0f, 0.8f, 3.0f}, {10.0f, 10.0f, 0.5f, 6.0f}, {40.0f, 10.0f, 0.5f, 5.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.x);
    const shape_value v = psvoigtian(r.x, r.x0, r.eta, r.h);
    const float e = 1e-2f;
    const double dx0 =
        (psvoigtian(r.x, r.x0 + e, r.eta, r.h).value - psvoigtian(r.x, r.x0 - e, r.eta, r.h).value) / (2 * e);
    const double dh =
        (psvoigtian(r.x, r.x0, r.eta, r.h + e).value - psvoigtian(r.x, r.x0, r.eta, r.h - e).value) / (2 * e);
    const double de =
        (psvoigtian(r.x, r.x0, r.eta + e, r.h).value - psvoigtian(r.x, r.x0, r.eta - e, r.h).value) / (2 * e);
    const double scale = std::fabs(v.value) / r.h + 1e-6;
    EXPECT_NEAR(v.dx0, dx0, 2e-3 * scale);
    EXPECT_NEAR(v.dh, dh, 2e-3 * scale);
    EXPECT_NEAR(v.deta, de, 1e-4 * std::fabs(v.value) + 1e-7);
  }
}

TEST(ProfileShapes, GaussianCutAtSevenWidths) {
  // At 7 FWHM the Gaussian is already below the smallest float, so the cut
  // changes no value; beyond it the pseudo-Voigt keeps its Lorentzian part.
  const float h = 2.0f;
  EXPECT_GT(gaussian(12.0f, 0.0f, h).value, 0.0f);
  const shape_value beyond = gaussian(14.01f, 0.0f, h);
  EXPECT_EQ(beyond.value, 0.0f);
  EXPECT_EQ(beyond.dx0, 0.0f);
  EXPECT_EQ(beyond.dh, 0.0f);
  const shape_value pv = psvoigtian(14.01f, 0.0f, 0.5f, h);
  EXPECT_FLOAT_EQ(pv.value, 0.5f * lorentzian(14.01f, 0.0f, h).value);
  EXPECT_FLOAT_EQ(pv.deta, lorentzian(14.01f, 0.0f, h).value);
}

// The model at point i: point 1 of the pass first, which derives the peaks'
// widths and mixings from the state.
float model_at(profile_fit_state& fit, int i, fit_parameters_type& st, bool derivatives) {
  float y = 0.0f;
  sum_pv_peaks(fit, 1, 1.0f, y, st);
  sum_pv_peaks(fit, i, static_cast<float>(i), y, st, derivatives);
  return y;
}

TEST(ProfileModel, BackgroundIntervalsAndTheirDerivatives) {
  // Background points 1, 5, 10 with heights 10, 20, 40 on a 10 + 10 profile.
  model_fixture fx(10, 10, {1.0f, 5.0f, 10.0f}, {10.0f, 20.0f, 40.0f}, 0);
  profile_fit_state& fit = fx.fit;
  struct row {
    float x, want;
    int slot_a;
    float da, db;
    const char* why;
  };
  const row rows[] = {
      {3.0f, 15.0f, 4, 0.5f, 0.5f, "inside the first interval"},
      {5.0f, 20.0f, 4, 0.0f, 1.0f, "on an inner point: the interval to its left"},
      {7.5f, 30.0f, 5, 0.5f, 0.5f, "second interval"},
      // Outside: slots 5 and 6 over the whole range 1 .. 10: t = 11 / 9.
      {12.0f, 10.0f + 10.0f * 11.0f / 9.0f, 4, 1.0f - 11.0f / 9.0f, 11.0f / 9.0f, "beyond the last point"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_NEAR(backa(fit, r.x), r.want, 1e-4);
    float y = 0.0f;
    fit_parameters_type st = fit.vs;
    sum_pv_peaks(fit, 1, r.x, y, st, true);
    EXPECT_NEAR(y, r.want, 1e-4);
    EXPECT_NEAR(st.dpv[r.slot_a], r.da, 1e-6);
    EXPECT_NEAR(st.dpv[r.slot_a + 1], r.db, 1e-6);
  }
}

TEST(ProfileModel, DerivativesOfEverySlotMatchDifferences) {
  model_fixture fx(20, 20, {1.0f, 20.0f, 21.0f, 40.0f}, {3.0f, 4.0f, 5.0f, 6.0f}, 2);
  profile_fit_state& fit = fx.fit;
  const float init[2][7] = {{800.0f, 9.0f, 0.7f, 0.05f, 30.0f, -0.4f, 0.1f},
                            {300.0f, 13.0f, -0.3f, 0.1f, 27.0f, 0.5f, -0.05f}};
  for (int p = 1; p <= 2; ++p)
    for (int q = 0; q < 7; ++q) fit.vs.pv[fx.slot(p, q)] = init[p - 1][q];
  for (int i : {8, 11, 26, 33}) {
    SCOPED_TRACE(i);
    fit_parameters_type st = fit.vs;
    model_at(fit, i, st, true);
    const bool horizontal = i > fit.npv;
    for (int j = 0; j < fit.vs.np; ++j) {
      fit_parameters_type up = fit.vs, dn = fit.vs;
      const float e = 2e-3f * std::max(1.0f, std::fabs(fit.vs.pv[j]));
      up.pv[j] += e;
      dn.pv[j] -= e;
      const float yu = model_at(fit, i, up, false), yd = model_at(fit, i, dn, false);
      const double num = (static_cast<double>(yu) - yd) / (up.pv[j] - dn.pv[j]);
      EXPECT_NEAR(st.dpv[j], num, 2e-3 * (std::fabs(num) + 1.0)) << "slot " << j + 1;
      // The other profile's global slots stay 0.
      const bool other_global = horizontal ? j < 2 : (j == 2 || j == 3);
      if (other_global) {
        EXPECT_EQ(st.dpv[j], 0.0f) << "slot " << j + 1;
      }
    }
  }
}

TEST(ProfileModel, PeakCutAndMixingFloor) {
  model_fixture fx(50, 50, {1.0f, 100.0f}, {0.0f, 0.0f}, 1);
  profile_fit_state& fit = fx.fit;
  const int k = fx.slot(1, 0);
  fit.vs.pv[k] = 100.0f;
  fit.vs.pv[k + 1] = 10.0f;
  fit.vs.pv[k + 3] = -0.5f;  // vertical mixing 0.3 - 0.5 below 0
  fit.vs.pv[k + 4] = 60.0f;
  fit.vs.pv[k + 6] = 0.9f;  // horizontal mixing 1.5, above 1, kept
  fit_parameters_type st = fit.vs;
  float y = 0.0f;
  // |2 d / H| = 2 * 200 / 5 = 80 exactly: no contribution (H = 5).
  sum_pv_peaks(fit, 1, 210.0f, y, st, true);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(st.dpv[k], 0.0f);
  EXPECT_FLOAT_EQ(fit.etav[0], 1.0e-6f);
  EXPECT_FLOAT_EQ(fit.etah[0], 1.5f);
  // Just inside the cut the Lorentzian tail contributes.
  sum_pv_peaks(fit, 1, 209.9f, y, st, true);
  EXPECT_GT(y, 0.0f);
  EXPECT_GT(st.dpv[k], 0.0f);
}

TEST(ProfileModel, ResidualPassesCountOnlyImprovementsAndJacobianIsScaled) {
  model_fixture fx(6, 6, {1.0f, 12.0f}, {1.0f, 1.0f}, 1);
  profile_fit_state& fit = fx.fit;
  const int k = fx.slot(1, 0);
  fit.vs.pv[k] = 50.0f;
  fit.vs.pv[k + 1] = 3.0f;
  fit.vs.pv[k + 4] = 9.0f;
  for (int i = 0; i < 12; ++i) {
    fit.df.y_obs[i] = 3.0f + i;
    fit.df.sigma[i] = 2.0f;
  }
  fit.vs.code[0] = 1;
  fit.vs.code[k] = 1;
  fit.c = fit_controls_type{};
  fit.chiold = 1.0e30f;
  fit.prt_screen = false;
  std::vector<float> fvec(12), fjac(24);
  auto pass = [&](float intensity) {
    const float x[2] = {5.0f, intensity};
    int32_t iflag = 1;
    profile_patt(fit, 12, 2, x, fvec, fjac, iflag);
  };
  pass(50.0f);  // the first pass always counts
  pass(60.0f);  // closer to the data
  pass(10.0f);  // worse: not counted
  pass(60.0f);  // equal to the best: counted
  EXPECT_EQ(fit.c.nfev, 3);
  {
    const float x[2] = {5.0f, 60.0f};
    int32_t iflag = 2;
    profile_patt(fit, 12, 2, x, fvec, fjac, iflag);
    EXPECT_EQ(fit.c.njev, 1);
    fit_parameters_type st = fit.vs;
    st.pv[0] = 5.0f;
    st.pv[k] = 60.0f;
    float y = 0.0f;
    for (int i = 1; i <= 12; ++i) {
      sum_pv_peaks(fit, i, static_cast<float>(i), y, st, true);
      EXPECT_FLOAT_EQ(fjac[i - 1], -st.dpv[0] / 2.0f) << i;
      EXPECT_FLOAT_EQ(fjac[i - 1 + 12], -st.dpv[k] / 2.0f) << i;
      EXPECT_FLOAT_EQ(fit.df.y_calc[i - 1], y) << i;
    }
  }
  // As many free parameters as points: the reduced chi2 is no number and
  // no iteration is counted.
  fit.chiold = 1.0e30f;
  fit.c.nfev = 0;
  std::vector<float> x12(12, 1.0f);
  int32_t iflag = 1;
  profile_patt(fit, 12, 12, x12, fvec, fjac, iflag);
  EXPECT_EQ(fit.c.nfev, 0);
}

}  // namespace
}  // namespace tessaryne::profile_fitting
