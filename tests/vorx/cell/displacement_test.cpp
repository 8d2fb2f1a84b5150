// Conversions between U, B and beta, the betas of an isotropic B and the
// equivalent isotropic U.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vorx/cell/crystal_metrics.hpp"

using namespace vorx;

namespace {

cell_type make(vec3f l, vec3f a) {
  cell_type c;
  set_crystal_cell(l, a, c);
  return c;
}

// Within n units in the last place of want.
void expect_ulps(const adp6& got, const adp6& want, int n, const char* what) {
  for (int k = 0; k < 6; ++k) {
    // The gap from the size of the value to the next float above it, about 9.3e-10 at 0.01. Taking
    // the absolute value first makes negative components use the same gap as positive ones.
    const float ulp = std::nextafter(std::fabs(want[k]), std::numeric_limits<float>::infinity()) - std::fabs(want[k]);
    EXPECT_NEAR(got[k], want[k], n * ulp) << what << " component " << k + 1;
  }
}

}  // namespace

TEST(Displacement, OrthorhombicConversions) {
  const cell_type c = make({{5, 6, 7}}, {{90, 90, 90}});
  const adp6 u{0.01f, 0.02f, 0.03f, 0.001f, 0.002f, 0.003f};
  const adp6 betas = convert_u_betas(u, c);
  // The first is 2 pi^2 * 0.2 * 0.2 * 0.01 = 0.0078957.
  const adp6 want_betas{0.0078956829f, 0.010966227f, 0.012085229f, 0.00065797370f, 0.0011279549f, 0.0014099436f};
  expect_ulps(betas, want_betas, 2, "betas");
  // beta_ij = 2 pi^2 a*_i a*_j U_ij, from the reciprocal lengths themselves.
  const double rs[3] = {0.2, 1.0 / 6, 1.0 / 7};
  // The order of the six components: 11, 22, 33, 12, 13, 23. The off-diagonal terms carry no extra
  // factor of 2.
  const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(betas[k], 2 * M_PI * M_PI * rs[ij[k][0]] * rs[ij[k][1]] * u[k], 1e-6 * betas[k]);
  // Three roundings there and back: two units of the last place at most.
  expect_ulps(convert_betas_u(betas, c), u, 2, "U back");

  // B = 8 pi^2 U with 8 pi^2 = 78.95684, so 0.01 becomes 0.7895683. No cell is needed, because U
  // and B share the same axes.
  const adp6 b = convert_u_b(u);
  expect_ulps(b, {0.7895683f, 1.5791366f, 2.3687050f, 0.07895684f, 0.1579137f, 0.2368705f}, 2, "B");
  expect_ulps(convert_b_u(b), u, 1, "U from B");
  // Going through B must give the betas that came directly from U, which ties the separate
  // conversions together.
  expect_ulps(convert_b_betas(b, c), betas, 1, "betas from B");
  expect_ulps(convert_betas_b(betas, c), b, 2, "B from betas");
  // With right angles this is the mean of the first three components, (0.01 + 0.02 + 0.03) / 3;
  // the other three drop out.
  EXPECT_NEAR(u_equiv(c, u), 0.02f, 1e-8);
}

TEST(Displacement, RoundTripsOnAnObliqueCell) {
  const cell_type c = make({{3.46f, 4.5f, 6.87f}}, {{74, 94, 102}});
  // A negative component is included, to show that the sign survives each way.
  const adp6 u{0.0101f, 0.0117f, 0.0126f, 0.0015f, -0.0025f, 0.0035f};
  expect_ulps(convert_betas_u(convert_u_betas(u, c), c), u, 2, "U -> beta -> U");
  expect_ulps(convert_b_u(convert_u_b(u)), u, 1, "U -> B -> U");
  const adp6 b = convert_u_b(u);
  expect_ulps(convert_betas_b(convert_b_betas(b, c), c), b, 2, "B -> beta -> B");
}

TEST(Displacement, BetasFromBiso) {
  const cell_type o = make({{5, 6, 7}}, {{90, 90, 90}});
  adp6 b = get_betas_from_biso(1.0f, o);
  // A quarter of a*^2: 0.25 * 0.04 = 0.01, and likewise 0.25 / 36 and 0.25 / 49 for the next two.
  EXPECT_NEAR(b[0], 0.01f, 1e-8);
  EXPECT_NEAR(b[1], 0.0069444f, 1e-7);
  EXPECT_NEAR(b[2], 0.0051020f, 1e-7);
  for (int k = 3; k < 6; ++k) EXPECT_NEAR(b[k], 0.0f, 1e-12);

  const cell_type m = make({{5, 6, 7}}, {{90, 100, 90}});
  b = get_betas_from_biso(1.0f, m);
  EXPECT_NEAR(b[4], 0.0012789f, 1e-7);
  // Component 4 is the 13 term, (Biso / 4) a* c* cos beta*, with beta* = 180 - 100 = 80. The 12
  // and 23 terms vanish because b* is perpendicular to a* and c*.
  EXPECT_NEAR(b[4], 0.25 * 0.2030853 * 0.1450609 * std::cos(80 * M_PI / 180), 1e-8);
  EXPECT_NEAR(b[3], 0.0f, 1e-12);
  EXPECT_NEAR(b[5], 0.0f, 1e-12);

  // In general (Biso / 4) GR.
  const cell_type t = make({{3.46f, 4.5f, 6.87f}}, {{74, 94, 102}});
  b = get_betas_from_biso(2.0f, t);
  // The metric elements in the component order 11, 22, 33, 12, 13, 23.
  const float gr[6] = {t.GR(0, 0), t.GR(1, 1), t.GR(2, 2), t.GR(0, 1), t.GR(0, 2), t.GR(1, 2)};
  // Biso is 2, so the factor is 0.5. The tolerance is scaled by the first element, which leaves
  // room for rounding in the smaller ones.
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(b[k], 0.5f * gr[k], 1e-6f * 0.5f * std::fabs(gr[0])) << k;
}

// Ueq is one third of the trace of U turned Cartesian: checked against
// A U* A^T with A = Cr_Orth_cel and U*_ij = U_ij a*_i a*_j.
TEST(Displacement, EquivalentIsotropicU) {
  struct row {
    vec3f l, a;
    adp6 u;
    float want;
  };
  // A negative want means that no literal value is given and the row rests on the trace alone. In
  // the hexagonal row, (0.02 * 4/3 - 0.01 * 2/3 + 0.02) / 3 = 0.0133333.
  const row rows[] = {
      {{{5, 6, 7}}, {{90, 100, 90}}, {0.01f, 0.01f, 0.01f, 0, 0.005f, 0}, 0.0096105f},
      {{{4, 4, 6}}, {{90, 90, 120}}, {0.01f, 0.01f, 0.02f, 0.005f, 0, 0}, 0.0133333f},
      {{{3.46f, 4.5f, 6.87f}}, {{74, 94, 102}}, {0.0101f, 0.0117f, 0.0126f, 0.0015f, -0.0025f, 0.0035f}, -1},
  };
  for (const row& r : rows) {
    const cell_type c = make(r.l, r.a);
    const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    mat3d us;
    for (int k = 0; k < 6; ++k) {
      const int i = ij[k][0], j = ij[k][1];
      // The six components fill all nine elements, since each off-diagonal one is written on both
      // sides. The reciprocal lengths turn U into the tensor that transforms with the cell
      // vectors.
      us(i, j) = us(j, i) = double(r.u[k]) * c.rec_lengths[i] * c.rec_lengths[j];
    }
    const mat3d a = c.Cr_Orth_cel.as<double>();
    const mat3d cart = a * us * transpose(a);
    // The trace does not depend on the orientation of the Cartesian frame, so the default frame of
    // make serves as well as another.
    const double trace3 = (cart(0, 0) + cart(1, 1) + cart(2, 2)) / 3;
    const float got = u_equiv(c, r.u);
    EXPECT_NEAR(got, trace3, 1e-6 * trace3);
    if (r.want > 0) {
      EXPECT_NEAR(got, r.want, 1e-7);
    }
  }
}
