// Distances and angles with sigmas, the cell derivatives taken from the cell:
// the cell's share of the sigma against finite differences of the distance
// over the cell parameters, and the same sigmas in every Cartesian frame.
#include <gtest/gtest.h>

#include <cmath>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/distance_sigmas.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace vorx {
namespace {

constexpr double deg = 0.017453292519943295;
const vec3f len{{5.2f, 6.1f, 7.3f}}, ang{{74, 103, 112}};
const vec3f len_sig{{0.002f, 0.003f, 0.004f}}, ang_sig{{0.05f, 0.04f, 0.03f}};

cell_type cell_in(const char* frame) {
  cell_type c;
  set_crystal_cell(len, ang, c, frame, len_sig, ang_sig);
  return c;
}

// Sigma of |x1 - x0| from the cell sigmas alone, by central differences of
// the distance itself (the points held exact).
double cell_share(const vec3f& x0, const vec3f& x1) {
  double var = 0.0;
  const double s[6] = {len_sig[0], len_sig[1], len_sig[2], ang_sig[0] * deg, ang_sig[1] * deg, ang_sig[2] * deg};
  for (int k = 0; k < 6; ++k) {
    const float h = k < 3 ? 1e-3f : 0.01f;
    vec3f lp = len, lm = len, ap = ang, am = ang;
    (k < 3 ? lp[k] : ap[k - 3]) += h;
    (k < 3 ? lm[k] : am[k - 3]) -= h;
    cell_type p, m;
    set_crystal_cell(lp, ap, p);
    set_crystal_cell(lm, am, m);
    const double step = k < 3 ? 2.0 * h : 2.0 * h * deg;
    const double g = (distance_fr_dp(x0.as<double>(), x1.as<double>(), p) -
                      distance_fr_dp(x0.as<double>(), x1.as<double>(), m)) /
                     step;
    var += g * g * s[k] * s[k];
  }
  return std::sqrt(var);
}

TEST(CellDerivedSigmas, DistanceInEveryFrame) {
  const vec3f x0{{0.12f, 0.31f, 0.07f}}, x1{{0.45f, -0.12f, 0.38f}}, zero{};
  const double want = cell_share(x0, x1);
  for (const char* frame : {"CA", "AB", "BA", "BC"}) {
    const cell_type cell = cell_in(frame);
    init_err_crys();
    float d = 0, s = 0;
    distance_and_sigma(cell, x0, x1, zero, zero, d, s);
    EXPECT_FALSE(err_crys) << frame;
    EXPECT_NEAR(d, distance_fr(x0, x1, cell), 2e-6 * d) << frame;
    EXPECT_NEAR(s, want, 3e-3 * want) << frame;
  }
  // The fault this form avoids: the derivatives of frame AB combined with a
  // matrix of frame CA give another sigma.
  const cell_type ca = cell_in("CA");
  std::array<mat3f, 6> ab;
  get_deriv_orth_cell(ca, ab, "A ");
  float d = 0, s = 0;
  distance_and_sigma(ca, ab, x0, x1, zero, zero, d, s);
  EXPECT_GT(std::fabs(s - want), 0.05 * want);
}

TEST(CellDerivedSigmas, AngleInEveryFrame) {
  const vec3f x1{{0.35f, 0.12f, 0.28f}}, x0{{0.12f, 0.31f, 0.07f}}, x2{{0.05f, 0.1f, 0.3f}};
  const vec3f s{{0.001f, 0.002f, 0.0015f}};
  float a_ca = 0, s_ca = 0;
  angle_and_sigma(cell_in("CA"), x1, x0, x2, s, s, s, a_ca, s_ca);
  ASSERT_FALSE(err_geom);
  EXPECT_GT(s_ca, 0.0f);
  for (const char* frame : {"AB", "BA", "BC"}) {
    float a = 0, sa = 0;
    angle_and_sigma(cell_in(frame), x1, x0, x2, s, s, s, a, sa);
    EXPECT_NEAR(a, a_ca, 1e-3) << frame;
    EXPECT_NEAR(sa, s_ca, 1e-4 * s_ca) << frame;
  }
  float a = 0, sa = 0;
  angle_and_sigma(cell_in("BA"), x0, x0, x2, s, s, s, a, sa);
  EXPECT_TRUE(err_geom);
  EXPECT_EQ(a, 0.0f);
}

}  // namespace
}  // namespace vorx
