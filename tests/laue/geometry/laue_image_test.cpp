// Spot pictures: the shape functions, the angular grid, the sample's spot
// ellipses, the calculated image and the background under spots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "laue/geometry/laue_image.hpp"
#include "spot_fixtures.hpp"
#include "vorx/text_math/math_general.hpp"

using namespace tessaryne;

namespace {

constexpr float two_pi = 6.2831853f;

// A small plate for images: 201 x 101 pixels over 80 x 40 mm, pitch 0.4 mm;
// pixel (51, 101) is the centre, (0, 0) mm.
laue_diffractometer_type small_detector() {
  laue_diffractometer_type d = laue_test::default_cylinder();
  d.np_h = 201;
  d.np_v = 101;
  d.dim_h = 80.0f;
  d.dim_v = 40.0f;
  d.x_min = -40.0f;
  d.x_max = 40.0f;
  d.z_min = -20.0f;
  d.z_max = 20.0f;
  return d;
}

laue_ref_type spot_at(float x, float z, float intensity) {
  laue_ref_type r;
  r.status = 0;
  r.x = x;
  r.z = z;
  r.int_calc = intensity;
  return r;
}

laue_ref_list_type list_of(std::vector<laue_ref_type> refs) {
  laue_ref_list_type l;
  l.count = static_cast<int32_t>(refs.size());
  l.reflections = std::move(refs);
  return l;
}

}  // namespace

TEST(SpotShapes, Gaussians) {
  const std::array<float, 2> c{1.0f, 2.0f}, p{1.5f, 1.0f};
  EXPECT_EQ(gaussian_2d(p, c, {1.0f, 1.0f, 1.0f}), 0.0f);  // singular
  EXPECT_NEAR(gaussian_2d(p, c, {1.0f, 1.0f, 0.0f}), std::exp(-(0.25f + 1.0f) / 2.0f) / two_pi, 1e-7f);
  EXPECT_EQ(gaussian_2da(p, c, {2.0f, 1.0f, 30.0f, 1.0f}), 0.0f);  // ln 1 = 0
  // A circle: any angle, and 1/t of the centre value on its rim.
  const float centre = gaussian_2da(c, c, {2.0f, 2.0f, 0.0f, 10.0f});
  EXPECT_NEAR(gaussian_2da(p, c, {2.0f, 2.0f, 0.0f, 10.0f}), gaussian_2da(p, c, {2.0f, 2.0f, 70.0f, 10.0f}), 1e-7f);
  EXPECT_NEAR(gaussian_2da({1.0f + 1.2f, 2.0f + 1.6f}, c, {2.0f, 2.0f, 25.0f, 10.0f}), centre / 10.0f, 1e-6f);
  std::array<float, 13> m{};
  m[0] = 3.0f;
  m[1] = 4.0f;
  m[5] = m[8] = 1.0f;
  m[11] = m[12] = 1.5f;
  EXPECT_FLOAT_EQ(ren_moffat(3.0f, 4.0f, m), 1.0f);
  EXPECT_LT(ren_moffat(4.0f, 4.0f, m), 1.0f);
}

TEST(SpotShapes, AngularMatrix) {
  laue_ref_list_type list = list_of({laue_ref_type{}, laue_ref_type{}, laue_ref_type{}});
  list.reflection(1).s_theta = 200.0f;  // folds to 160
  list.reflection(1).s_phi = 370.0f;    // wraps to 10
  list.reflection(2).s_theta = 10.0f;
  list.reflection(2).s_phi = 0.2f;  // cell 0: off the matrix
  list.reflection(3).s_theta = 5.0f;
  list.reflection(3).s_phi = 5.0f;
  logical_matrix m(180, 360);
  m.set(1, 1, true);
  set_angular_matrix(list, 1.0f, m);
  EXPECT_TRUE(m(160, 10));
  EXPECT_TRUE(m(5, 5));
  EXPECT_FALSE(m(1, 1));  // cleared first
  EXPECT_EQ(std::accumulate(m.cells.begin(), m.cells.end(), 0), 2);
  // Offsets only when both are given.
  set_angular_matrix(list, 1.0f, m, 2.0f);
  EXPECT_TRUE(m(5, 5));
  set_angular_matrix(list, 1.0f, m, 2.0f, 3.0f);
  EXPECT_TRUE(m(7, 8));
  EXPECT_TRUE(m(12, 3));
  set_angular_matrix(list, 0.0f, m);  // no step: nothing fits
  EXPECT_EQ(std::accumulate(m.cells.begin(), m.cells.end(), 0), 0);
}

TEST(SpotEllipse, SpheresAndDivergence) {
  const auto d = laue_test::default_cylinder();
  laue_sample_type s;
  laue_ref_type r = spot_at(0, 0, 1);
  struct ell_case {
    const char* shape;
    float dh, dv, a, b, theta;
  };
  const ell_case cases[] = {
      {"Sphere", 0.2f, 0.2f, 0.7778f, 0.7778f, 0.0f},
      {"SPHERE", 0.4f, 0.2f, 1.0555f, 0.7778f, 0.0f},
      {"sphere", 0.2f, 0.4f, 1.0555f, 0.7778f, 90.0f},
      {"Sphere", 0.2f, 0.2005f, 0.77847f, 0.77847f, 0.0f},  // nearly equal: a circle of the vertical value
  };
  for (const auto& c : cases) {
    s.shape = c.shape;
    s.divergence = {c.dh, c.dv};
    std::array<float, 3> e;
    calc_ellipse_params(d, s, goniometer_setting{}, r, e);
    EXPECT_NEAR(e[0], c.a, 1e-4f) << c.shape << " " << c.dh << " " << c.dv;
    EXPECT_NEAR(e[1], c.b, 1e-4f) << c.shape << " " << c.dh << " " << c.dv;
    EXPECT_EQ(e[2], c.theta);
  }
}

TEST(SpotEllipse, CornerModel) {
  const auto d = laue_test::default_cylinder();
  laue_sample_type s;
  s.shape = "spheroid";  // not a sphere: the whole trimmed word counts
  s.size = {1.0f, 1.0f, 4.0f};
  s.divergence = {0.0f, 0.0f};
  s.angles = {0.0f, 0.0f, 90.0f};
  set_sample(s);
  EXPECT_NEAR(s.half_axes(1, 0), 0.5f, 1e-6f);  // x half-size turned onto y
  EXPECT_NEAR(s.half_axes(0, 1), -0.5f, 1e-6f);
  EXPECT_NEAR(s.half_axes(2, 2), 2.0f, 1e-6f);
  laue_ref_type r = spot_at(0, 0, 1);
  r.gamma = 30.0f;
  r.nu = 10.0f;
  std::array<float, 3> e;
  calc_ellipse_params(d, s, goniometer_setting{.spindle = 25.0f}, r, e);
  // The 4 mm axis stands upright whatever the spindle: its ends are seen
  // about 4 mm apart up the cylinder, and the 1 mm ones across.
  EXPECT_NEAR(e[0], 2.0f, 0.15f);
  EXPECT_NEAR(std::fabs(e[2]), 90.0f, 5.0f);
  EXPECT_GT(e[1], 0.3f);
  EXPECT_LT(e[1], 1.5f);
  r.status = 2;
  calc_ellipse_params(d, s, goniometer_setting{.spindle = 25.0f}, r, e);
  EXPECT_EQ(e, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

TEST(LaueImage, EmptyListIsTheFlatLevelScaled) {
  laue_image_array<float> img;
  img.pixels = {1.0f};
  calc_laue_image(small_detector(), laue_ref_list_type{}, goniometer_setting{}, laue_sample_type{}, img);
  ASSERT_EQ(img.nrow, 101);
  ASSERT_EQ(img.ncol, 201);
  ASSERT_EQ(img.pixels.size(), 101u * 201u);
  for (float v : img.pixels) ASSERT_FLOAT_EQ(v, 65000.0f);
}

TEST(LaueImage, SpotsAddTheirIntensityWithTheirProfile) {
  const auto d = small_detector();
  laue_sample_type s;
  s.size = {1.6f, 1.6f, 1.6f};
  s.divergence = {0.0f, 0.0f};  // a = b = 0.8 mm, two pixels
  const auto list = list_of({spot_at(0.0f, 0.0f, 1000.0f), spot_at(39.6f, -5.0f, 500.0f),
                             spot_at(10.0f, 10.0f, 0.0f), spot_at(1000.0f, 0.0f, 800.0f)});
  laue_image_array<float> img;
  calc_laue_image(d, list, goniometer_setting{}, s, img);
  const float top = *std::max_element(img.pixels.begin(), img.pixels.end());
  EXPECT_NEAR(top, 65000.0f, 0.01f);
  // Undo the scaling from a pixel far from every spot, level 11 before it.
  const float bg = img(90, 20);
  const double unscale = 11.0 / bg;
  double added = 0.0;
  for (float v : img.pixels) added += v * unscale - 11.0;
  // The edge spot is normalised over the part of its box inside the image;
  // a spot of no intensity and one off the image add nothing.
  EXPECT_NEAR(added, 1500.0, 0.5);
  // A tenth of the peak on the ellipse, along x and along z.
  const double peak = img(51, 101) * unscale - 11.0;
  EXPECT_NEAR((img(51, 103) * unscale - 11.0) / peak, 0.1, 1e-4);
  EXPECT_NEAR((img(53, 101) * unscale - 11.0) / peak, 0.1, 1e-4);
  EXPECT_NEAR(img(76, 126) * unscale, 11.0, 1e-3);  // the int_calc 0 spot at (10, 10) mm
}

TEST(LaueImage, DegenerateInputsDrawNothing) {
  auto d = small_detector();
  laue_sample_type s;
  s.shape = "box";  // corner model: a spot off the detector has no ellipse
  set_sample(s);
  laue_ref_type off = spot_at(0.0f, 0.0f, 100.0f);
  off.status = 3;
  laue_image_array<float> img;
  calc_laue_image(d, list_of({off}), goniometer_setting{}, s, img);
  for (float v : img.pixels) ASSERT_FLOAT_EQ(v, 65000.0f);
  // Spots at no position or far beyond the image draw nothing.
  calc_laue_image(d, list_of({spot_at(NAN, 0.0f, 100.0f), spot_at(0.0f, 3e30f, 100.0f)}), goniometer_setting{},
                  laue_sample_type{}, img);
  for (float v : img.pixels) ASSERT_FLOAT_EQ(v, 65000.0f);
  d.np_h = 1;  // no pixel spacing
  calc_laue_image(d, list_of({spot_at(0, 0, 100)}), goniometer_setting{}, laue_sample_type{}, img);
  EXPECT_EQ(img.pixels.size(), 101u);
  for (float v : img.pixels) ASSERT_FLOAT_EQ(v, 65000.0f);
}

TEST(LaueBackground, SpotsAreBridgedFromTheirSurroundings) {
  const auto d = small_detector();
  const int32_t nr = d.np_v, nc = d.np_h;
  laue_image_array<int32_t> plane;
  plane.nrow = nr;
  plane.ncol = nc;
  plane.pixels.resize(static_cast<std::size_t>(nr * nc));
  for (int32_t c = 1; c <= nc; ++c)
    for (int32_t r = 1; r <= nr; ++r) plane(r, c) = 100 + 2 * c + 3 * r;
  laue_image_array<int32_t> measured = plane;
  // A bump of two pixels' radius on the spot at pixel (51, 101).
  for (int32_t dc = -2; dc <= 2; ++dc)
    for (int32_t dr = -2; dr <= 2; ++dr)
      if (dc * dc + dr * dr <= 4) measured(51 + dr, 101 + dc) += 500;
  std::vector<int8_t> mask(measured.pixels.size(), 0);
  mask[plane.index(80, 30)] = -1;
  measured(80, 30) = 7;
  const auto list = list_of({spot_at(0.0f, 0.0f, 1.0f)});
  laue_image_array<int32_t> bg;
  calc_laue_background(d, list, 3, measured.pixels, mask, bg);
  ASSERT_EQ(bg.pixels.size(), measured.pixels.size());
  for (int32_t c = 1; c <= nc; ++c)
    for (int32_t r = 1; r <= nr; ++r) {
      const int dist2 = (r - 51) * (r - 51) + (c - 101) * (c - 101);
      if (dist2 <= 9) {  // 9 is on the radius: marked or not by rounding
        // Bridged: the plane again, within a step of its slopes.
        EXPECT_NEAR(bg(r, c), plane(r, c), 4) << r << " " << c;
      } else {
        ASSERT_EQ(bg(r, c), measured(r, c)) << r << " " << c;
      }
    }
  // An excluded pixel within twice the radius leaves the spot as measured.
  mask[plane.index(51, 106)] = -1;
  calc_laue_background(d, list, 3, measured.pixels, mask, bg);
  EXPECT_EQ(bg.pixels, measured.pixels);
  // Arrays smaller than the image give nothing.
  calc_laue_background(d, list, 3, std::span<const int32_t>(measured.pixels).first(10), mask, bg);
  EXPECT_TRUE(bg.pixels.empty());
}

namespace {

// The calculated image written out plainly, one scalar exponential and one
// division per pixel: what the vector kernel is held against.
std::vector<float> plain_laue_image(const laue_diffractometer_type& d, const laue_ref_list_type& list,
                                    const laue_sample_type& s) {
  const int32_t nr = d.np_v, nc = d.np_h;
  std::vector<float> img(static_cast<std::size_t>(nr) * static_cast<std::size_t>(nc), 11.0f);
  const float dx = (d.x_max - d.x_min) / static_cast<float>(nc - 1), dz = (d.z_max - d.z_min) / static_cast<float>(nr - 1);
  const float ln10 = 2.30258509f, pi = 3.14159265f;
  auto range = [](float p, float lo, float h, float step, int32_t n, int32_t& first, int32_t& last) {
    first = std::max(static_cast<int32_t>(std::lround((p - lo - h) / step)), 0) + 1;
    last = std::min(static_cast<int32_t>(std::lround((p - lo + h) / step)) + 1, n);
  };
  std::vector<float> box;
  for (const laue_ref_type& ref : list.reflections) {
    std::array<float, 3> el;
    calc_ellipse_params(d, s, goniometer_setting{}, ref, el);
    const float a = el[0], b = el[1], h = 4.0f * std::max(a, b);
    const float x = ref.x + d.shift_x, z = ref.z + d.shift_z;
    int32_t r0, r1, c0, c1;
    range(z, d.z_min, h, dz, nr, r0, r1);
    range(x, d.x_min, h, dx, nc, c0, c1);
    if (r0 > r1 || c0 > c1) continue;
    const float amp = ln10 / (pi * a * b);
    const float ct = vorx::cosd_sp(el[2]), st = vorx::sind_sp(el[2]);
    const float ia2 = 1.0f / (a * a), ib2 = 1.0f / (b * b);
    box.clear();
    float sum = 0.0f;
    for (int32_t c = c0; c <= c1; ++c) {
      const float px = d.x_min + static_cast<float>(c - 1) * dx - x;
      for (int32_t r = r0; r <= r1; ++r) {
        const float pz = d.z_min + static_cast<float>(r - 1) * dz - z;
        const float u = px * ct + pz * st, v = -px * st + pz * ct;
        box.push_back(amp * std::exp(-ln10 * (u * u * ia2 + v * v * ib2)));
        sum += box.back();
      }
    }
    std::size_t p = 0;
    for (int32_t c = c0; c <= c1; ++c)
      for (int32_t r = r0; r <= r1; ++r, ++p)
        img[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(nr) * static_cast<std::size_t>(c - 1)] +=
            box[p] / sum * ref.int_calc;
  }
  const float top = *std::max_element(img.begin(), img.end());
  for (float& v : img) v *= 65000.0f / top;
  return img;
}

}  // namespace

// The vector kernels against the plain loops on the full 4000 x 2000
// detector: 3000 spots at random places (some over the edges), every pixel
// within 1e-6; a sphere's ellipse lies along the axes (its exponentials
// taken a row and a column at a time), a turned block's does not.
class LaueImageKernels : public ::testing::TestWithParam<bool> {};

TEST_P(LaueImageKernels, AgreeWithThePlainLoops) {
  const laue_diffractometer_type d = laue_test::default_cylinder();
  laue_sample_type s;
  s.size = {1.2f, 1.2f, 1.2f};
  s.divergence = {0.15f, 0.35f};  // an ellipse turned by 90 degrees, a = 0.6 + dist tan(0.175)
  if (GetParam()) {
    s.shape = "block";
    s.size = {1.4f, 0.5f, 0.9f};
    s.angles = {25.0f, 40.0f, 10.0f};
    set_sample(s);
  }
  std::mt19937 gen(17);
  std::uniform_real_distribution<float> ux(d.x_min - 3.0f, d.x_max + 3.0f), uz(d.z_min - 3.0f, d.z_max + 3.0f),
      ui(0.0f, 5000.0f);
  std::vector<laue_ref_type> spots;
  for (int k = 0; k < 3000; ++k) spots.push_back(spot_at(ux(gen), uz(gen), ui(gen)));
  const laue_ref_list_type list = list_of(std::move(spots));
  laue_image_array<float> img;
  calc_laue_image(d, list, goniometer_setting{}, s, img);
  const std::vector<float> want = plain_laue_image(d, list, s);
  ASSERT_EQ(img.pixels.size(), want.size());
  int bad = 0;
  for (std::size_t p = 0; p < want.size(); ++p)
    if (!(std::fabs(img.pixels[p] - want[p]) <= 1e-6f * std::fabs(want[p])) && ++bad <= 5)
      ADD_FAILURE() << "pixel " << p << ": " << img.pixels[p] << " against " << want[p];
  EXPECT_LT(*std::min_element(want.begin(), want.end()), 1000.0f);  // spots were drawn
  EXPECT_EQ(bad, 0);
}
INSTANTIATE_TEST_SUITE_P(Samples, LaueImageKernels, ::testing::Values(false, true));

// The sample of a calculated image turns with the whole goniometer: phi adds
// to the spindle's turn about the vertical (R = Rz(-spindle) Ry(chi) Rz(phi)),
// and chi tips the block, which changes its spots' shapes.
TEST(LaueImage, TheSampleTurnsWithTheWholeGoniometerSetting) {
  const laue_diffractometer_type d = laue_test::default_cylinder();
  laue_sample_type s;
  s.shape = "block";
  s.size = {3.0f, 0.4f, 1.0f};
  s.divergence = {0.1f, 0.1f};
  set_sample(s);
  const laue_ref_list_type list = list_of({spot_at(-60.0f, 20.0f, 1000.0f), spot_at(80.0f, -30.0f, 800.0f)});
  laue_image_array<float> by_spindle, by_setting, tipped;
  calc_laue_image(d, list, goniometer_setting{.spindle = 20.0f}, s, by_spindle);
  calc_laue_image(d, list, goniometer_setting{.spindle = 30.0f, .chi = 0.0f, .phi = 10.0f}, s, by_setting);
  calc_laue_image(d, list, goniometer_setting{.spindle = 30.0f, .chi = 60.0f, .phi = 10.0f}, s, tipped);
  ASSERT_EQ(by_spindle.pixels.size(), by_setting.pixels.size());
  float same = 0.0f, apart = 0.0f;
  for (std::size_t p = 0; p < by_spindle.pixels.size(); ++p) {
    same = std::max(same, std::fabs(by_setting.pixels[p] - by_spindle.pixels[p]));
    apart = std::max(apart, std::fabs(tipped.pixels[p] - by_spindle.pixels[p]));
  }
  EXPECT_LT(same, 1.0f);
  EXPECT_GT(apart, 1000.0f);
}
