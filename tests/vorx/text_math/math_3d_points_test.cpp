// Polyhedron volume, barycentre, centroid and planes through points.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace vorx;
using pts = std::vector<vec3f>;

// Checks volumes, mean points, sphere centres and fitted planes against point sets whose answers
// follow from plain geometry. The calls under test report failure through one shared pair,
// err_math3d and err_math3d_mess, so the pair has to be read before the next call replaces it.
// Failing calls are also expected to leave zeros in their results. The plane fits take a
// plane_sign_generator from the caller, and its state moves on as the fit draws from it, so the
// sigmas depend on the calls made before with the same generator.
TEST(PolyhedronVolume, ConvexSolids) {
  pts cube;
  for (float x : {0.0f, 1.0f})
    for (float y : {0.0f, 1.0f})
      for (float z : {0.0f, 1.0f}) cube.push_back({{x, y, z}});
  const float a = 2.0f;  // edge of the regular tetrahedron on alternate cube corners
  const pts tetra{{{1, 1, 1}}, {{1, -1, -1}}, {{-1, 1, -1}}, {{-1, -1, 1}}};
  // The vertices (1,1,1) and (1,-1,-1) lie a * sqrt(2) = 2.828 apart, so the volume is 22.627 /
  // 8.485 = 2.667.
  const float tetra_volume = (a * std::sqrt(2.0f)) * (a * std::sqrt(2.0f)) * (a * std::sqrt(2.0f)) /
                             (6.0f * std::sqrt(2.0f));
  const pts octa{{{1, 0, 0}}, {{-1, 0, 0}}, {{0, 1, 0}}, {{0, -1, 0}}, {{0, 0, 1}}, {{0, 0, -1}}};
  // An extra vertex in the middle of an edge: three vertices on one line.
  pts tetra_mid = tetra;
  // (1,0,0) is the midpoint of the first two vertices, so the solid and its expected volume stay
  // the same.
  tetra_mid.push_back({{1, 0, 0}});
  struct vcase { const pts* v; vec3f centre; float want; const char* why; };
  // The cube's value can be traced: any three corners of a square face span a triangle of area 0.5
  // at height 0.5 from the centre, a pyramid of 1/12. Six faces with four such triangles give 24 /
  // 12 = 2, and the half weight brings it to 1. The octahedron has eight pyramids of 1/6, hence
  // 4/3.
  const vcase cs[] = {
      {&cube, {{0.5f, 0.5f, 0.5f}}, 1.0f, "square faces: four triangles at half weight"},
      {&tetra, {{0, 0, 0}}, tetra_volume, "a^3 / (6 sqrt 2)"},
      {&tetra, {{0.1f, -0.2f, 0.05f}}, tetra_volume, "any inner point"},
      {&octa, {{0, 0, 0}}, 4.0f / 3.0f, ""},
      {&tetra_mid, {{0, 0, 0}}, tetra_volume, "collinear vertices span no triangle"},
  };
  for (const auto& c : cs) {
    const float v = polyhedron_volume(static_cast<int>(c.v->size()), *c.v, c.centre);
    EXPECT_FALSE(err_math3d) << c.why;
    EXPECT_NEAR(v, c.want, 2e-5f) << c.why;
  }
  // The count argument decides, not the length of the list: tetra holds four vertices, but only
  // three are announced.
  EXPECT_EQ(polyhedron_volume(3, tetra, {{0, 0, 0}}), 0.0f);
  EXPECT_TRUE(err_math3d);
  EXPECT_EQ(err_math3d_mess, "The number of vertices for polyhedron volume is less than 4");
}

TEST(Baricentre, MeansAndSigmas) {
  // The nines make sure that the zeros expected below are written by the call and are not left
  // from initialisation.
  vec3f b{{9, 9, 9}}, bs{{9, 9, 9}};
  get_baricentre(0, pts{}, b, {}, &bs);
  EXPECT_TRUE(err_math3d);
  EXPECT_EQ(err_math3d_mess, "Number of Points for Baricenter calculations was zero or negative!");
  EXPECT_EQ(b, vec3f{});
  const pts p{{{0, 0, 0}}, {{2, 4, -6}}};
  const pts s{{{-0.1f, 0.2f, 0}}, {{0.1f, 0.4f, 0}}};
  get_baricentre(2, p, b, s, &bs);
  EXPECT_FALSE(err_math3d);
  EXPECT_EQ(b, (vec3f{{1, 2, -3}}));
  // A signed mean of -0.1 and 0.1 would give 0 here; the mean of the absolute values gives 0.1.
  EXPECT_NEAR(bs[0], 0.1f, 1e-7f);  // absolute values are averaged
  EXPECT_NEAR(bs[1], 0.3f, 1e-7f);
  // Without input sigmas the output is reset to zero; bs still holds 0.1 and 0.3 from the call
  // before.
  get_baricentre(2, p, b, {}, &bs);
  EXPECT_EQ(bs, vec3f{});
}

TEST(Centroid, ThreePointsAndSpheres) {
  vec3f c, b;
  // In a right triangle the circumcentre is the middle of the hypotenuse, here (1,1,0), while the
  // barycentre is (2/3,2/3,0). The two outputs therefore cannot be mistaken for each other.
  get_centroid_coord(3, pts{{{0, 0, 0}}, {{2, 0, 0}}, {{0, 2, 0}}}, c, b);
  EXPECT_FALSE(err_math3d);
  EXPECT_NEAR(c[0], 1.0f, 1e-6f);
  EXPECT_NEAR(c[1], 1.0f, 1e-6f);
  EXPECT_NEAR(c[2], 0.0f, 1e-6f);
  EXPECT_NEAR(b[0], 2.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(b[1], 2.0f / 3.0f, 1e-6f);

  // The circumcentre is equidistant from a tilted triangle.
  const pts tri{{{1, 0, 2}}, {{0, 3, 1}}, {{-1, 1, 0}}};
  get_centroid_coord(3, tri, c, b);
  // c is captured by reference, so the distances are measured from the centre that the call above
  // has just stored.
  const auto dist = [&](const vec3f& p) { return std::sqrt(dot(p - c, p - c)); };
  EXPECT_NEAR(dist(tri[0]), dist(tri[1]), 1e-5f);
  EXPECT_NEAR(dist(tri[0]), dist(tri[2]), 1e-5f);

  struct fcase { pts p; const char* mess; };
  // In the second case two points are 5e-5 apart, yet the third at y = 1000 lifts the cross
  // product of the sides to 0.05. The expected verdict is therefore equal points, not a missing
  // plane.
  const fcase fails[] = {
      {{{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}}, "Imposible to define a Plane with the three given points "},
      {{{{0, 0, 0}}, {{5.0e-5f, 0, 0}}, {{0, 1000, 0}}}, "Check your points! Seems that two of them are equal"},
      {{{{0, 0, 0}}, {{1, 0, 0}}}, "Centroid calculation needs 3 vertives as minimum"},
  };
  for (const auto& f : fails) {
    // Both outputs start from 7 in each round, so a failing call has to clear them itself.
    c = b = {{7, 7, 7}};
    get_centroid_coord(static_cast<int>(f.p.size()), f.p, c, b);
    EXPECT_TRUE(err_math3d);
    EXPECT_EQ(err_math3d_mess, f.mess);
    EXPECT_EQ(c, vec3f{});
    EXPECT_EQ(b, vec3f{});
  }

  // More than three points: the centre of the sphere they lie on.
  const vec3f centre{{1, 2, 3}};
  pts sphere;
  for (int i = 0; i < 12; ++i) {
    // The polar angle runs from 0.3 to 3.05, short of pi, and the azimuth turns by 1.1 each step.
    // The twelve points thus spread over the sphere of radius 2 and do not share a plane.
    const float th = 0.3f + 0.25f * static_cast<float>(i), ph = 1.1f * static_cast<float>(i);
    sphere.push_back(centre + 2.0f * vec3f{{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)}});
  }
  get_centroid_coord(12, sphere, c, b);
  EXPECT_FALSE(err_math3d);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], centre[k], 2e-4f);
  // Points on a plane have no sphere: the system is singular.
  get_centroid_coord(4, pts{{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{1, 1, 0}}}, c, b);
  // Every centre (0.5, 0.5, z) is equally far from these four corners, so z stays undetermined.
  EXPECT_EQ(err_math3d_mess, "Determinant is singular to calculate Centroid point");
}

TEST(Planes, ThroughThreePoints) {
  plane_sign_generator signs;
  float a, b, c, d;
  // The normal is (p2 - p1) x (p3 - p1) = (1,0,0) x (0,1,0) = (0,0,1), and d = -(normal . p1) =
  // -1.
  get_plane_from_3points({{0, 0, 1}}, {{1, 0, 1}}, {{0, 1, 1}}, a, b, c, d);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(c, 1.0f);
  EXPECT_EQ(d, -1.0f);

  std::array<float, 4> plane, sig;
  const pts zero_sig(3);
  // Exactly three points are accepted with zero sigmas, and the plane's sigmas are then zero too.
  get_plane_from_points(3, pts{{{0, 0, 2}}, {{1, 0, 2}}, {{0, 1, 2}}}, zero_sig, plane, signs, &sig);
  EXPECT_FALSE(err_math3d);
  EXPECT_EQ(plane, (std::array<float, 4>{0, 0, 1, -2}));
  EXPECT_EQ(sig, (std::array<float, 4>{0, 0, 0, 0}));
  // Exchanging the last two points turns the normal round, and d changes sign with it.
  get_plane_from_points(3, pts{{{0, 0, 2}}, {{0, 1, 2}}, {{1, 0, 2}}}, zero_sig, plane, signs, &sig);
  EXPECT_EQ(plane, (std::array<float, 4>{0, 0, -1, 2}));
}

TEST(Planes, LeastSquaresWithSigmas) {
  plane_sign_generator signs;
  // Points on 0.5 x + 0.25 y - z + 1 = 0.
  const vec3f normal = vec3f{{0.5f, 0.25f, -1.0f}} / std::sqrt(0.25f + 0.0625f + 1.0f);
  const float d = 1.0f / std::sqrt(0.25f + 0.0625f + 1.0f);
  pts p, s;
  for (float x : {-1.0f, 0.5f, 2.0f})
    for (float y : {-2.0f, 0.0f, 1.5f}) {
      p.push_back({{x, y, 0.5f * x + 0.25f * y + 1.0f}});
      s.push_back({{0.01f, 0.02f, 0.01f}});
    }
  std::array<float, 4> plane, sig;
  get_plane_from_points(static_cast<int>(p.size()), p, s, plane, signs, &sig);
  ASSERT_FALSE(err_math3d) << err_math3d_mess;
  // The reference normal has a negative third component. Multiplying by this sign lets a plane of
  // either orientation be compared with it.
  const float sign = plane[2] < 0 ? 1.0f : -1.0f;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(sign * plane[k], normal[k], 1e-5f);
  EXPECT_NEAR(sign * plane[3], d, 1e-5f);
  for (const auto& q : p) EXPECT_NEAR(plane[0] * q[0] + plane[1] * q[1] + plane[2] * q[2] + plane[3], 0.0f, 1e-5f);
  // The normal's sign is arbitrary from pass to pass on an exact plane; the
  // sigmas must not count a flip as a change.
  for (float v : sig) {
    EXPECT_GE(v, 0.0f);
    // A counted flip would show clearly: the third component alone would jump by about 2 * 0.873 =
    // 1.75.
    EXPECT_LT(v, 0.05f);
  }

  // Fractional coordinates: the same points given in a scaled cell.
  mat3f metric;
  // The diagonal undoes the divisions below, for example x = 2 becomes 1 in the cell and 2 * 1 = 2
  // again. The sigmas are divided in the same way as the coordinates.
  metric(0, 0) = 2, metric(1, 1) = 4, metric(2, 2) = 0.5f;
  pts frac;
  for (const auto& q : p) frac.push_back({{q[0] / 2, q[1] / 4, q[2] / 0.5f}});
  pts fsig;
  for (const auto& q : s) fsig.push_back({{q[0] / 2, q[1] / 4, q[2] / 0.5f}});
  std::array<float, 4> fplane;
  get_plane_from_points(static_cast<int>(p.size()), frac, fsig, fplane, signs, nullptr, "Frac", &metric);
  ASSERT_FALSE(err_math3d);
  // No sign is adjusted here: the converted points are expected to give the same orientation as
  // the direct ones.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(fplane[k], plane[k], 1e-5f);

  // A leading blank and a lower-case f still select fractional input, which cannot be converted
  // without the metric.
  get_plane_from_points(static_cast<int>(p.size()), frac, fsig, fplane, signs, nullptr, " f");
  EXPECT_TRUE(err_math3d);
  EXPECT_EQ(err_math3d_mess, "You need pass the Metric array to convert Fractional to Orthogonal coordinates!");
  EXPECT_EQ(fplane, (std::array<float, 4>{}));
  get_plane_from_points(2, p, s, fplane, signs);
  EXPECT_EQ(err_math3d_mess, "The number of Points is less than 3!");

  // Points sharing one z: the normal is the z axis.
  const pts flat{{{0, 0, 2}}, {{1, 0, 2}}, {{0, 1, 2}}, {{1, 1, 2}}};
  const pts fs(4, vec3f{{0.01f, 0.01f, 0.01f}});
  get_plane_from_points(4, flat, fs, plane, signs, &sig);
  ASSERT_FALSE(err_math3d);
  EXPECT_EQ(plane[0], 0.0f);
  EXPECT_EQ(plane[1], 0.0f);
  EXPECT_EQ(std::abs(plane[2]), 1.0f);
  // From c * 2 + d = 0 follows d * c = -2 c^2 = -2, whichever way the normal points.
  EXPECT_NEAR(plane[3] * plane[2], -2.0f, 1e-6f);
}

TEST(Planes, CollinearPointsAreReported) {
  plane_sign_generator signs;
  std::array<float, 4> plane;
  get_plane_from_points(3, pts{{{0, 0, 0}}, {{1, 1, 1}}, {{2, 2, 2}}}, pts(3), plane, signs);
  EXPECT_TRUE(err_math3d);
  EXPECT_EQ(plane, (std::array<float, 4>{}));
}

TEST(Planes, ZeroSigmasOfManyPointsAreReported) {
  plane_sign_generator signs;
  // The first three points lie on z = 0.1 x - 0.1 y, where the fourth would have z = 0. Its 0.05
  // leaves a real residual, so this is a true fit.
  const pts p{{{0, 0, 0}}, {{1, 0, 0.1f}}, {{0, 1, -0.1f}}, {{1, 1, 0.05f}}};
  std::array<float, 4> plane, sig;
  get_plane_from_points(4, p, pts(4), plane, signs, &sig);
  EXPECT_TRUE(err_math3d);
  EXPECT_FALSE(err_math3d_mess.empty());
  // A NaN compares unequal to 0, so this check would also catch a division by zero weights.
  for (float v : plane) EXPECT_EQ(v, 0.0f);  // no NaN plane
  for (float v : sig) EXPECT_EQ(v, 0.0f);
}

TEST(Planes, SignGeneratorCarriesOver) {
  // The generator as described: v = (g1 + g2) + g3 (+1357 when g2 < 5e7),
  // folded below 1e8, state shifted; one draw per coordinate of each
  // perturbed pass.
  float g[3] = {32007780.0f, 23717810.0f, 52636372.0f};
  plane_sign_generator signs;
  for (int k = 0; k < 3; ++k) ASSERT_EQ(signs.plane_sign_state[k], g[k]);  // the seed
  // 200 perturbed passes over 4 points with 3 coordinates make 2400 draws.
  const int draws = 200 * 4 * 3;
  for (int k = 0; k < draws; ++k) {
    // The grouping and the float type belong to the sequence. Floats of this size are spaced
    // several units apart, so another order of adding could round differently and the exact
    // comparison below would fail.
    float v = (g[0] + g[1]) + g[2];
    if (g[1] < 5.0e7f) v += 1357.0f;
    // The first draw sums to about 1.0836e8 and folds to about 8.36e6. Three terms below 1e8 stay
    // under 3e8, so two subtractions are enough.
    if (v >= 1.0e8f) v -= 1.0e8f;
    if (v >= 1.0e8f) v -= 1.0e8f;
    g[0] = g[1];
    g[1] = g[2];
    g[2] = v;
  }
  const pts p{{{0, 0, 0}}, {{1, 0, 0.1f}}, {{0, 1, -0.1f}}, {{1, 1, 0.05f}}};
  const pts s(4, vec3f{{0.01f, 0.01f, 0.01f}});
  std::array<float, 4> plane, sig1, sig2;
  get_plane_from_points(4, p, s, plane, signs, &sig1);
  ASSERT_FALSE(err_math3d);
  // Equality holds only if the fit made exactly the expected number of draws, since one more or
  // less would shift the state.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(signs.plane_sign_state[k], g[k]);
  const std::array<float, 4> first = plane;
  // This call goes on from the advanced state, so sig2 is only bounded and not compared with sig1.
  get_plane_from_points(4, p, s, plane, signs, &sig2);
  EXPECT_EQ(plane, first);  // the plane itself comes from the unperturbed pass
  EXPECT_GT(sig1[0], 0.0f);
  EXPECT_GT(sig1[3], 0.0f);
  for (int k = 0; k < 4; ++k) EXPECT_LT(sig2[k], 0.05f);
  // Another owner's generator is untouched by these draws and repeats the first sigmas.
  plane_sign_generator other;
  std::array<float, 4> sig3;
  get_plane_from_points(4, p, s, plane, other, &sig3);
  EXPECT_EQ(sig3, sig1);
}

}  // namespace
