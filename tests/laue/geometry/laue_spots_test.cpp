// The spot geometry: the status tests of a reflection in their order, the
// physics of every accepted spot (Bragg, Ewald, the detector surfaces in
// double precision), the round trip detector point <-> angles on plain and
// tilted detectors, one frame for every inside-the-detector test, the
// angular limits, the quadratic, and the monochromatic variant.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "laue/geometry/laue_spots.hpp"
#include "scratch_files.hpp"
#include "spot_fixtures.hpp"

using namespace tessaryne;
using namespace laue_test;

namespace {

laue_ref_type spot(const laue_diffractometer_type& d, const vorx::mat3f& ub, float h, float k, float l,
                   const laue_spot_options& o = {}) {
  laue_ref_type r;
  r.indices = vorx::vec3f{{h, k, l}};
  calc_laue_spot_xz_angles(d, r, ub, o);
  return r;
}

const vorx::mat3f tenth = 0.1f * vorx::mat3f::identity();

// The default cylinder read from a file whose origin is the corner pixel:
// millimetres then run from the corner and the centre shift is (-400.1, -200.1).
// Each test names its own file: ctest runs the tests side by side.
laue_diffractometer_type corner_origin_cylinder(const std::string& file) {
  laue_diffractometer_type d;
  read_laue_instrm(write_file(file,
                              "DET_TYPE Cyl\nDIST_DET 159.155\nDIM_XZP 800 400 4000 2000\nXZ_ORIGIN 0 0\nEND\n"),
                   d);
  EXPECT_FALSE(error_laue_mod) << error_mess_laue_mod;
  return d;
}

// An origin pixel away from the centre, as the refined offsets leave it.
laue_diffractometer_type shifted(laue_diffractometer_type d) {
  d.shift_x = 12.5f;
  d.shift_z = -7.25f;
  return d;
}

}  // namespace

TEST(LaueSpot, TenthIdentityOnTheDefaultCylinder) {
  const auto d = default_cylinder();
  struct spot_case {
    float h, k, l;
    int status;
    float d, lambda, gamma, nu, two_theta, x, z;  // NaN: not checked
  };
  const float n = NAN;
  const spot_case cases[] = {
      {3, -3, 0, 0, 2.35702f, 3.33333f, 90.0f, 0.0f, 90.0f, 250.000f, 0.0f},
      {3, -3, 3, 0, 1.92450f, 2.22222f, 63.435f, 41.810f, 70.529f, 176.21f, 142.35f},
      {0, 1, 0, -3, n, 0.0f, 0.0f, 0.0f, n, n, n},   // q_y > 0
      {1, 0, 0, -3, n, 0.0f, 0.0f, 0.0f, n, n, n},   // q_y = 0 is on no sphere either
      {1, -1, 0, -1, 7.07107f, 10.0f, 0.0f, 0.0f, n, n, n},
      {9, -9, 0, -2, 0.785674f, 0.0f, 0.0f, 0.0f, n, n, n},
      {0, -3, 4, 1, 2.0f, 2.4f, 0.0f, 73.740f, n, n, n},  // nu set, gamma not reached
  };
  for (const auto& c : cases) {
    const auto r = spot(d, tenth, c.h, c.k, c.l);
    const std::string row = "hkl " + std::to_string(c.h) + " " + std::to_string(c.k) + " " + std::to_string(c.l);
    EXPECT_EQ(r.status, c.status) << row;
    auto check = [&](float want, float got, float tol, const char* what) {
      if (!std::isnan(want)) {
        EXPECT_NEAR(got, want, tol) << row << " " << what;
      }
    };
    check(c.d, r.d_spacing, 1e-5f, "d");
    check(c.lambda, r.lambda, 1e-5f, "lambda");
    check(c.gamma, r.gamma, 1e-3f, "gamma");
    check(c.nu, r.nu, 1e-3f, "nu");
    check(c.two_theta, r.two_theta, 2e-3f, "2theta");
    check(c.x, r.x, 1e-2f, "x");
    check(c.z, r.z, 1e-2f, "z");
  }
}

TEST(LaueSpot, VectorOnlyDescribesTheReciprocalVector) {
  const auto r = spot(default_cylinder(), tenth, 1, 0, 0, {.vector_only = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_FLOAT_EQ(r.d_spacing, 10.0f);
  EXPECT_EQ(r.lambda, 0.0f);
  EXPECT_NEAR(r.s_theta, 90.0f, 1e-4f);
  EXPECT_NEAR(r.s_phi, 0.0f, 1e-4f);
}

TEST(LaueSpot, AFailedTestLeavesWhatLaterStepsWrite) {
  const auto d = default_cylinder();
  for (const auto& hkl : {vorx::vec3f{{0, 1, 0}}, vorx::vec3f{{1, -1, 0}}, vorx::vec3f{{0, -3, 4}}}) {
    laue_ref_type r;
    r.indices = hkl;
    r.x = 7.0f;
    r.z = 8.0f;
    r.two_theta = 9.0f;
    r.d_spacing = 5.0f;
    r.multiplicity = 3;
    r.nodal_index = 2;
    r.gamma = 11.0f;
    calc_laue_spot_xz_angles(d, r, tenth);
    EXPECT_NE(r.status, 0);
    // Only the position step writes x and z, and 2theta only for status 0.
    EXPECT_EQ(r.x, 7.0f);
    EXPECT_EQ(r.z, 8.0f);
    EXPECT_EQ(r.two_theta, 9.0f);
    EXPECT_EQ(r.multiplicity, 0);
    EXPECT_EQ(r.nodal_index, 0);
    EXPECT_EQ(r.gamma, 0.0f);
    if (r.status == laue_status_opposite_side) {
      EXPECT_EQ(r.d_spacing, 5.0f);  // d not reached
    }
  }
  // A d-spacing limit of the caller rejects as the resolution does.
  EXPECT_EQ(spot(d, tenth, 3, -3, 3, {.d_limit = 2.0f}).status, laue_status_resolution);
  EXPECT_EQ(spot(d, tenth, 3, -3, 3, {.d_limit = 1.9f}).status, 0);
}

TEST(LaueSpot, CorruptMatrixIsRejectedNotPlaced) {
  vorx::mat3f ub = tenth;
  ub(0, 0) = NAN;
  ub(1, 0) = NAN;
  EXPECT_LT(spot(default_cylinder(), ub, 3, -3, 0).status, 0);
  ub = tenth;
  ub(0, 0) = NAN;
  EXPECT_LT(spot(default_cylinder(), ub, 3, -3, 0).status, 0);
}

// Every spot of a general crystal in a random orientation, on a cylinder
// whose millimetres start at the corner pixel, against the physics in double.
TEST(LaueSpot, RandomCrystalObeysBraggEwaldAndTheCylinder) {
  const auto d = corner_origin_cylinder("corner_origin_random.inf");
  ASSERT_NEAR(d.shift_x, -400.100f, 1e-3f);
  ASSERT_NEAR(d.shift_z, -200.100f, 1e-3f);
  const mat3d ubd = random_rotation(7) * b_matrix(7.31, 9.87, 11.42, 83.5, 104.2, 96.7);
  const vorx::mat3f ub = ubd.as<float>();
  const mat3d ub_used = ub.as<double>();
  const double R = d.dist, sx = d.shift_x, sz = d.shift_z;
  int placed = 0, checked = 0;
  for (int h = -9; h <= 9; ++h)
    for (int k = -9; k <= 9; ++k)
      for (int l = -9; l <= 9; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        const auto r = spot(d, ub, static_cast<float>(h), static_cast<float>(k), static_cast<float>(l));
        const vec3d q = ub_used * vec3d{{double(h), double(k), double(l)}};
        const exact_spot e = exact(q);
        const std::string row = std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l);
        // The status in double; float may differ only at a limit.
        int want = 0;
        double margin = 1e9;
        auto edge = [&](double v, double lo, double hi, double tol) {
          margin = std::min({margin, std::fabs(v - lo) / tol, std::fabs(v - hi) / tol});
          return v < lo || v > hi;
        };
        const double x = R * e.gamma * deg - sx, z = R * std::tan(e.nu * deg) - sz;
        if (q[1] >= 0) {
          want = -3;
        } else if (edge(e.d, d.d_min, 1e30, 1e-5)) {
          want = -2;
        } else if (edge(e.lambda, d.lambda_min, d.lambda_max, 1e-5)) {
          want = -1;
        } else if (edge(e.nu, d.nu_min, d.nu_max, 1e-3)) {
          want = 1;
        } else if (e.gamma >= 0 ? edge(e.gamma, d.gamma_p_min, d.gamma_p_max, 1e-3)
                                : edge(e.gamma, d.gamma_m_min, d.gamma_m_max, 1e-3)) {
          want = 2;
        } else if (edge(x + sx, d.x_min, d.x_max, 1e-2) || edge(z + sz, d.z_min, d.z_max, 1e-2)) {
          want = 3;
        }
        if (r.status != want) {
          EXPECT_LT(margin, 1.0) << row << ": status " << r.status << ", in double " << want;
          continue;
        }
        ++checked;
        if (r.status != 0) continue;
        ++placed;
        // Bragg: lambda = 2 d sin(theta); Ewald: |ki + q| = |ki| = 1/lambda.
        const double lam = r.lambda, dd = r.d_spacing;
        EXPECT_NEAR(lam, 2 * dd * std::sin(r.two_theta / 2 * deg), 2e-4 * lam) << row;
        const vec3d kq{{q[0], q[1] + 1 / lam, q[2]}};
        EXPECT_NEAR(std::sqrt(vorx::dot(kq, kq)) * lam, 1.0, 1e-5) << row;
        EXPECT_NEAR(dd, e.d, 1e-5 * e.d) << row;
        EXPECT_NEAR(r.gamma, e.gamma, 1e-3) << row;
        EXPECT_NEAR(r.nu, e.nu, 1e-3) << row;
        EXPECT_NEAR(r.two_theta, e.two_theta, 0.05) << row;  // float asin near back reflection
        EXPECT_NEAR(r.x, x, 1e-2) << row;
        EXPECT_NEAR(r.z, z, 1e-2) << row;
      }
  EXPECT_GT(placed, 300);
  EXPECT_GT(checked, 6000);
}

TEST(LaueSpot, FlatPlateNormalToTheBeam) {
  const float D = 120.0f;
  const auto d = flat_plate(D, 300.0f, 260.0f);
  const mat3d ubd = random_rotation(11) * b_matrix(6.2, 8.9, 10.3, 90.0, 101.5, 90.0);
  const vorx::mat3f ub = ubd.as<float>();
  int placed = 0;
  for (int h = -8; h <= 8; ++h)
    for (int k = -8; k <= 8; ++k)
      for (int l = -8; l <= 8; ++l) {
        const auto r = spot(d, ub, float(h), float(k), float(l));
        if (r.status != 0) continue;
        ++placed;
        const exact_spot e = exact(ub.as<double>() * vec3d{{double(h), double(k), double(l)}});
        const double g = e.gamma * deg, n = e.nu * deg;
        EXPECT_NEAR(r.x, D * std::tan(g), 1e-2);
        EXPECT_NEAR(r.z, D * std::tan(n) / std::cos(g), 1e-2);
      }
  EXPECT_GT(placed, 20);
}

// A plate whose centre stands at gamma_c without being turned to face the
// sample, down to edge-on at 90 degrees, where its plane holds the sample and
// no ray leaving the sample meets it. Every spot reported on the plate must
// be where the ray, in double and with the exact plate, crosses the plate.
TEST(LaueSpot, ObliqueAndEdgeOnPlatesGiveOnlyTrueCrossings) {
  const double D = 159.155, W = 800, H = 400;
  const mat3d ubd = random_rotation(5) * b_matrix(5.43, 5.43, 5.43, 90.0, 90.0, 90.0);
  const vorx::mat3f ub = ubd.as<float>();
  const struct {
    float gamma_c;
    int min_placed;
  } cases[] = {{60.0f, 50}, {85.0f, 0}, {90.0f, 0}};
  for (const auto& c : cases) {
    const auto d = flat_plate(float(D), float(W), float(H), c.gamma_c);
    // The exact plate: untilted, so its normal is y; its centre at gamma_c,
    // with the cosine of 90 degrees exactly 0.
    const double gc = c.gamma_c * deg;
    const vec3d centre{{D * std::sin(gc), c.gamma_c == 90.0f ? 0.0 : D * std::cos(gc), 0.0}};
    int placed = 0;
    for (int h = -12; h <= 12; ++h)
      for (int k = -12; k <= 12; ++k)
        for (int l = -12; l <= 12; ++l) {
          const auto r = spot(d, ub, float(h), float(k), float(l));
          if (r.status != 0) continue;
          ++placed;
          const std::string row = std::to_string(c.gamma_c) + ": " + std::to_string(h) + " " + std::to_string(k) + " " +
                                  std::to_string(l);
          const exact_spot e = exact(ub.as<double>() * vec3d{{double(h), double(k), double(l)}});
          const double t = centre[1] / e.kf[1];
          ASSERT_TRUE(t > 0 && std::isfinite(t)) << row << ": the ray never meets the plate";
          const double x = t * e.kf[0] - centre[0], z = t * e.kf[2] - centre[2];
          EXPECT_LE(std::fabs(x), W / 2 + 0.01) << row;
          EXPECT_LE(std::fabs(z), H / 2 + 0.01) << row;
          EXPECT_NEAR(r.x, x, 0.05) << row;
          EXPECT_NEAR(r.z, z, 0.05) << row;
        }
    EXPECT_GE(placed, c.min_placed) << c.gamma_c;
    if (c.gamma_c == 90.0f) {
      EXPECT_EQ(placed, 0);
    }
  }
}

// Detector point -> angles is the inverse of angles -> detector point.
TEST(LaueSpot, PointsAndAnglesRoundTrip) {
  struct detector_case {
    const char* name;
    laue_diffractometer_type d;
  };
  const detector_case cases[] = {
      {"plain cylinder", default_cylinder()},
      {"cylinder tilted 2 deg about x", tilted_cylinder(2.0f, 0.0f, 0.0f)},
      {"cylinder tilted about all axes", tilted_cylinder(2.0f, -1.5f, 3.0f)},
      {"cylinder tilted and displaced", tilted_cylinder(1.0f, 2.0f, -2.5f, vorx::vec3f{{1.5f, -2.0f, 3.0f}})},
      {"plate normal to the beam", flat_plate(120.0f, 300.0f, 260.0f)},
      {"plate at gamma 90, turned to face the sample", flat_plate(100.0f, 200.0f, 200.0f, 90.0f, 0.0f, 0.0f, 0.0f, -90.0f)},
      {"plate tilted", flat_plate(120.0f, 300.0f, 260.0f, 0.0f, 0.0f, 3.0f, -2.0f, 1.0f)},
      {"plate tilted, origin off its centre", shifted(flat_plate(120.0f, 300.0f, 260.0f, 0.0f, 0.0f, 3.0f, -2.0f, 1.0f))},
      {"cylinder tilted, origin off its centre", shifted(tilted_cylinder(2.0f, -1.5f, 3.0f))},
  };
  for (const auto& c : cases) {
    const bool plate = det_type_is(c.d, "Rec");
    const float g0 = plate && c.d.gamma_c > 45.0f ? 90.0f : 0.0f;
    for (float g = -40.0f; g <= 40.0f; g += 10.0f)
      for (float n = -30.0f; n <= 30.0f; n += 10.0f) {
        const std::array<float, 2> gn{g0 + g, n};
        float x = 0.0f, z = 0.0f, gb = 0.0f, nb = 0.0f;
        ASSERT_TRUE(calc_laue_xz_position_gamnu(c.d, gn, x, z)) << c.name;
        get_gam_nu_from_xz(c.d, x, z, gb, nb, nullptr, true);
        EXPECT_NEAR(gb, gn[0], 1e-3f) << c.name << " at " << gn[0] << ", " << n;
        EXPECT_NEAR(nb, gn[1], 1e-3f) << c.name << " at " << gn[0] << ", " << n;
      }
  }
  // On the tilted cylinder the reading must not be the forward rotation:
  // that one moves (30, 0) by several degrees in nu.
  const auto t = tilted_cylinder(2.0f, 0.0f, 0.0f);
  float x = 0.0f, z = 0.0f, g = 0.0f, n = 0.0f;
  calc_laue_xz_position_gamnu(t, {30.0f, 0.0f}, x, z);
  get_gam_nu_from_xz(t, x, z, g, n);
  EXPECT_NEAR(g, 30.0f, 1e-3f);
  EXPECT_NEAR(n, 0.0f, 1e-3f);
}

TEST(LaueSpot, CentredPointsOfTheDefaultCylinder) {
  const auto d = default_cylinder();
  const float R = d.dist;
  struct point_case {
    float x, z, gamma, nu;
  };
  const point_case cases[] = {{0, 0, 0, 0}, {R * 1.5707963f, 0, 90, 0}, {0, R, 0, 45}, {-R * 0.5f, 0, -28.6479f, 0}};
  for (const auto& c : cases) {
    float g = 1.0f, n = 1.0f;
    bool in = false;
    get_gam_nu_from_xz(d, c.x, c.z, g, n, &in);
    EXPECT_TRUE(in);
    EXPECT_NEAR(g, c.gamma, 1e-3f) << c.x << " " << c.z;
    EXPECT_NEAR(n, c.nu, 1e-3f) << c.x << " " << c.z;
  }
  // A plate at distance D: (D, 0) is 45 degrees across.
  const auto p = flat_plate(100.0f, 400.0f, 400.0f);
  float g = 0.0f, n = 0.0f;
  get_gam_nu_from_xz(p, 100.0f, 0.0f, g, n);
  EXPECT_NEAR(g, 45.0f, 1e-4f);
  EXPECT_NEAR(n, 0.0f, 1e-4f);
}

// With the origin in the corner pixel the centre shift is 400 mm: both tests
// of "inside the detector" use the centre-referenced position, so a spot the
// prediction keeps is read back as inside, over the whole plate.
TEST(LaueSpot, OneFrameForEveryInsideTest) {
  const auto d = corner_origin_cylinder("corner_origin_frame.inf");
  EXPECT_FLOAT_EQ(d.x_min, -400.0f);
  EXPECT_FLOAT_EQ(d.x_max, 400.0f);
  const float R = d.dist;
  for (float g = -142.5f; g <= 143.0f; g += 15.0f) {
    // A reflection along gamma in the horizontal plane: q = (sin g, cos g - 1, 0)/lambda.
    const float lam = 2.0f, gr = g * 3.14159265f / 180.0f;
    vorx::mat3f ub = vorx::mat3f::identity();
    ub(0, 0) = std::sin(gr) / lam;
    ub(1, 0) = (std::cos(gr) - 1.0f) / lam;
    ub(2, 0) = 0.0f;
    const auto r = spot(d, ub, 1, 0, 0);
    ASSERT_EQ(r.status, 0) << "gamma " << g;
    EXPECT_NEAR(r.x, R * gr - d.shift_x, 1e-2f);
    float gb = 0.0f, nb = 0.0f;
    bool in = false;
    get_gam_nu_from_xz(d, r.x, r.z, gb, nb, &in);
    EXPECT_TRUE(in) << "gamma " << g;
    EXPECT_NEAR(gb, g, 1e-3f);
  }
  // The edges: x_max - sx is the last point inside.
  for (const float zc : {0.0f, 100.0f}) {
    bool in = false;
    float g = 0.0f, n = 0.0f;
    get_gam_nu_from_xz(d, d.x_max - d.shift_x, zc - d.shift_z, g, n, &in);
    EXPECT_TRUE(in);
    get_gam_nu_from_xz(d, d.x_max - d.shift_x + 0.01f, zc - d.shift_z, g, n, &in);
    EXPECT_FALSE(in);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(n, 0.0f);
    get_gam_nu_from_xz(d, d.x_max - d.shift_x + 0.01f, zc - d.shift_z, g, n, &in, true);
    EXPECT_TRUE(in);  // no area test
    EXPECT_GT(g, 144.0f);
  }
  // Spots kept are read back inside, spots off the plate outside, on shifted
  // detectors of both kinds.
  const mat3d ubd = random_rotation(21) * b_matrix(6.1, 7.7, 8.3, 90, 98, 90);
  const vorx::mat3f ub = ubd.as<float>();
  for (const auto& det : {shifted(flat_plate(90.0f, 200.0f, 160.0f)), shifted(tilted_cylinder(1.0f, 2.0f, -1.0f))}) {
    int kept = 0, off = 0;
    for (int h = -7; h <= 7; ++h)
      for (int k = -7; k <= 7; ++k)
        for (int l = -7; l <= 7; ++l) {
          const auto r = spot(det, ub, float(h), float(k), float(l));
          if (r.status != 0 && r.status != laue_status_detector_area) continue;
          float g = 0.0f, n = 0.0f;
          bool in = false;
          get_gam_nu_from_xz(det, r.x, r.z, g, n, &in);
          EXPECT_EQ(in, r.status == 0) << det.det_type << " " << h << " " << k << " " << l;
          (r.status == 0 ? kept : off) += 1;
        }
    EXPECT_GT(kept, 10);
    EXPECT_GT(off, 3);
  }
  // The limits recomputed for the shifted instrument stay centre-referenced.
  auto e = d;
  calc_angular_laue_limits(e);
  EXPECT_FLOAT_EQ(e.x_min, -400.0f);
  EXPECT_FLOAT_EQ(e.x_max, 400.0f);
  EXPECT_FLOAT_EQ(e.z_min, -200.0f);
  EXPECT_FLOAT_EQ(e.z_max, 200.0f);
}

TEST(LaueSpot, RaysThatMeetNoDetectorAreOffIt) {
  // A plate normal to the beam with limits that would take any angle: a
  // back-scattered ray crosses its plane only behind the sample.
  auto p = flat_plate(100.0f, 400.0f, 400.0f);
  p.gamma_p_max = 180.0f;
  p.gamma_m_min = -180.0f;
  p.nu_min = -90.0f;
  p.nu_max = 90.0f;
  p.x_min = p.z_min = -1e6f;
  p.x_max = p.z_max = 1e6f;
  float x = 1.0f, z = 1.0f;
  EXPECT_FALSE(calc_laue_xz_position_gamnu(p, {150.0f, 0.0f}, x, z));
  EXPECT_TRUE(calc_laue_xz_position_gamnu(p, {30.0f, 0.0f}, x, z));
  // (-2, -6, 0) with UB 0.1 I is excited at 3.0 and leaves at gamma -143,
  // backwards: no mirrored point in front.
  const auto back = spot(p, tenth, -2.0f, -6.0f, 0.0f);
  EXPECT_NEAR(back.gamma, -143.13f, 1e-2f);
  EXPECT_EQ(back.status, laue_status_detector_area);
  // The sample outside a displaced cylinder: rays away from it cross nothing.
  auto c = tilted_cylinder(0.0f, 0.0f, 0.0f, vorx::vec3f{{0.0f, -300.0f, 0.0f}});
  EXPECT_FALSE(calc_laue_xz_position_gamnu(c, {0.0f, 0.0f}, x, z));
  EXPECT_EQ(spot(c, tenth, 3, -3, 0).status, laue_status_detector_area);
  // A kind with no known surface places nothing.
  auto o = default_cylinder();
  o.det_type = "Oct";
  EXPECT_FALSE(calc_laue_xz_position_gamnu(o, {10.0f, 0.0f}, x, z));
  EXPECT_EQ(x, -o.shift_x);
  EXPECT_EQ(spot(o, tenth, 3, -3, 0).status, laue_status_detector_area);
}

TEST(LaueSpot, PositionOfARecordNeedsStatusZero) {
  const auto d = default_cylinder();
  laue_ref_type r;
  r.status = 2;
  r.gamma = 30.0f;
  r.x = r.z = 5.0f;
  EXPECT_FALSE(calc_laue_xz_position_ref(d, r));
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.z, 0.0f);
  r.status = 0;
  EXPECT_TRUE(calc_laue_xz_position_ref(d, r));
  EXPECT_NEAR(r.x, d.dist * 30.0f * 3.14159265f / 180.0f, 1e-3f);
  // A displacement takes the general route; zero displacement changes nothing.
  const vorx::vec3f none{};
  laue_ref_type s = r;
  EXPECT_TRUE(calc_laue_xz_position_ref(d, s, &none));
  EXPECT_NEAR(s.x, r.x, 1e-3f);
  EXPECT_NEAR(s.z, r.z, 1e-3f);
}

TEST(LaueSpot, AngularLimits) {
  auto d = default_cylinder();
  calc_angular_laue_limits(d);
  EXPECT_NEAR(d.gamma_p_min, 0.0f, 1e-6f);
  EXPECT_NEAR(d.gamma_p_max, 144.0f, 1e-3f);
  EXPECT_NEAR(d.gamma_m_min, -144.0f, 1e-3f);
  EXPECT_NEAR(d.gamma_m_max, 0.0f, 1e-6f);
  EXPECT_NEAR(d.nu_max, 51.488f, 1e-3f);
  EXPECT_NEAR(d.nu_min, -51.488f, 1e-3f);

  struct plate_case {
    float gamma_c, nu_c;
    float gp_min, gp_max, gm_min, gm_max, nu_min, nu_max;
  };
  const float a = 54.7356f;  // half the diagonal of 200 x 200 at 100 mm
  const plate_case cases[] = {
      {0, 0, 0, a, -a, 0, -a, a},
      {60, 0, 60 - a, 60 + a, 0.01f, -0.01f, -a, a},     // nothing on the negative side
      {-60, 0, 0.01f, -0.01f, -60 - a, -60 + a, -a, a},  // nothing on the positive side
      {90, 0, 90 - a, 90 + a, -0.01f, 0.01f, -a, a},
      {-90, 0, -0.01f, 0.01f, -90 - a, -90 + a, -a, a},
      {180, 0, 180 - a, 180, -180, a - 180, -a, a},      // across the back of the beam
      {-180, 0, 180 - a, 180, -180, a - 180, -a, a},
      {0, 60, 0, 180, -180, 0, 60 - a, 90},  // reaches the zenith
      {0, -60, 0, 180, -180, 0, -90, a - 60},
  };
  for (const auto& c : cases) {
    auto p = flat_plate(100.0f, 200.0f, 200.0f, c.gamma_c, c.nu_c);
    const std::string row = "centre " + std::to_string(c.gamma_c) + ", " + std::to_string(c.nu_c);
    EXPECT_NEAR(p.gamma_p_min, c.gp_min, 1e-3f) << row;
    EXPECT_NEAR(p.gamma_p_max, c.gp_max, 1e-3f) << row;
    EXPECT_NEAR(p.gamma_m_min, c.gm_min, 1e-3f) << row;
    EXPECT_NEAR(p.gamma_m_max, c.gm_max, 1e-3f) << row;
    EXPECT_NEAR(p.nu_min, c.nu_min, 1e-3f) << row;
    EXPECT_NEAR(p.nu_max, c.nu_max, 1e-3f) << row;
    EXPECT_FLOAT_EQ(p.x_max, 100.0f);
    EXPECT_FLOAT_EQ(p.z_min, -100.0f);
  }
  auto o = default_cylinder();
  o.det_type = "Oct";
  calc_angular_laue_limits(o);
  EXPECT_FLOAT_EQ(o.gamma_p_max, 180.0f);
  EXPECT_NEAR(o.x_max, 3.14159265f * o.dist, 1e-3f);

  set_ld_laue_limits(0.8f, 3.0f, d);
  EXPECT_FLOAT_EQ(d.d_min, 0.4f);
  set_ld_laue_limits(0.8f, 3.0f, d, 1.2f);
  EXPECT_FLOAT_EQ(d.d_min, 1.2f);
  EXPECT_FLOAT_EQ(d.lambda_max, 3.0f);
}

TEST(LaueSpot, QuadraticSolver) {
  struct q_case {
    float a, b, c;
    bool ok;
    float x1, x2;
  };
  const q_case cases[] = {
      {0, 0, 1, false, 0, 0}, {0, 2, -4, true, 2, 2},  {1, 0, -4, true, 2, -2},
      {1, 0, 4, false, 0, 0}, {1, -2, 1, true, 1, 1},  {2, -6, 4, true, 2, 1},
  };
  for (const auto& c : cases) {
    float x1 = 9, x2 = 9;
    bool ok = !c.ok;
    quadratic_eqn_solver(c.a, c.b, c.c, x1, x2, ok);
    EXPECT_EQ(ok, c.ok) << c.a << " " << c.b << " " << c.c;
    EXPECT_FLOAT_EQ(x1, c.x1);
    EXPECT_FLOAT_EQ(x2, c.x2);
  }
}

TEST(LaueSpot, DirectionsOfADetectorPoint) {
  const auto d = default_cylinder();
  vorx::vec3f kf;
  bool in = false;
  std::array<float, 2> angles{-1.0f, -1.0f};
  get_scattered_wavevector_from_xz(d, d.dist * 1.5707963f, 0.0f, kf, in, &angles);
  EXPECT_TRUE(in);
  EXPECT_NEAR(kf[0], 1.0f, 1e-6f);
  EXPECT_NEAR(kf[1], 0.0f, 1e-6f);
  EXPECT_NEAR(angles[0], 90.0f, 1e-3f);
  vorx::vec3f dir;
  get_reciprocal_vector_from_scattered_wavevector(kf, dir);
  EXPECT_NEAR(dir[0], 0.70710678f, 1e-6f);
  EXPECT_NEAR(dir[1], -0.70710678f, 1e-6f);
  get_reciprocal_vector_from_scattered_wavevector(vorx::vec3f{{0, 1, 0}}, dir);  // the direct beam
  EXPECT_EQ(dir, vorx::vec3f{});
  angles = {-1.0f, -1.0f};
  get_scattered_wavevector_from_xz(d, 500.0f, 0.0f, kf, in, &angles);
  EXPECT_FALSE(in);
  EXPECT_EQ(kf, vorx::vec3f{});
  EXPECT_EQ(angles[0], -1.0f);

  // Stereographic radius tan((90 - theta)/2): 1 at the beam, tan 22.5 at 2theta 90.
  float xp = 0.0f, yp = 0.0f;
  get_xy_stereo_proy_from_xz(d, 0.0f, 0.0f, xp, yp);
  EXPECT_NEAR(xp, 1.0f, 1e-5f);
  EXPECT_NEAR(yp, 0.0f, 1e-5f);
  get_xy_stereo_proy_from_xz(d, d.dist * 1.5707963f, 0.0f, xp, yp);
  EXPECT_NEAR(xp, std::tan(22.5 * deg), 1e-5f);
  get_xy_stereo_proy_from_xz(d, 0.0f, d.dist, xp, yp);  // straight up at nu 45
  EXPECT_NEAR(xp, 0.0f, 1e-5f);
  EXPECT_NEAR(yp, std::tan((180.0 - 45.0) / 4 * deg), 1e-5f);
  get_xy_stereo_proy_from_xz(d, 500.0f, 0.0f, xp, yp);
  EXPECT_EQ(xp, 0.0f);
  EXPECT_EQ(yp, 0.0f);
}

// The scattering direction read back from a spot is that of UB h, on a plain
// and on a tilted cylinder.
TEST(LaueSpot, SphericalAnglesOfASpotAreThoseOfItsVector) {
  const mat3d ubd = random_rotation(3) * b_matrix(5.5, 6.5, 7.5, 90, 90, 120);
  const vorx::mat3f ub = ubd.as<float>();
  for (const auto& d : {default_cylinder(), tilted_cylinder(1.5f, -2.0f, 1.0f)}) {
    int n = 0;
    for (int h = -5; h <= 5; ++h)
      for (int k = -5; k <= 5; ++k)
        for (int l = -5; l <= 5; ++l) {
          auto r = spot(d, ub, float(h), float(k), float(l));
          if (r.status != 0) continue;
          ++n;
          float theta = 0.0f, phi = 0.0f;
          spherical_angles_360(r.scattering_vector, theta, phi);
          const float g = r.gamma, nu = r.nu;
          r.gamma = r.nu = 0.0f;
          calc_spherical_angles_from_xz(d, r, true);
          EXPECT_NEAR(r.gamma, g, 1e-3f);
          EXPECT_NEAR(r.nu, nu, 1e-3f);
          EXPECT_NEAR(r.s_theta, theta, 1e-3f);
          if (theta > 0.1f && theta < 179.9f) {
            EXPECT_NEAR(r.s_phi, phi, 1e-3f);
          }
        }
    EXPECT_GT(n, 20);
  }
  // An observed peak without indices keeps its angles; along z phi is 0.
  laue_ref_type peak;
  peak.status = laue_status_non_indexed;
  peak.gamma = 12.0f;
  peak.nu = 3.0f;
  peak.s_theta = peak.s_phi = 5.0f;
  calc_spherical_angles_from_xz(default_cylinder(), peak, true);
  EXPECT_EQ(peak.gamma, 12.0f);
  EXPECT_EQ(peak.s_theta, 0.0f);
  EXPECT_EQ(peak.s_phi, 0.0f);
  peak.scattering_vector = vorx::vec3f{{0, 0, -2}};
  calc_spherical_angles_from_zv(peak);
  EXPECT_NEAR(peak.s_theta, 180.0f, 1e-4f);
  EXPECT_EQ(peak.s_phi, 0.0f);
  peak.scattering_vector = vorx::vec3f{{0, -1, 0}};
  calc_spherical_angles_from_zv(peak);
  EXPECT_NEAR(peak.s_phi, 270.0f, 1e-4f);
}

TEST(LaueSpot, ListsUseOneSetupForAllReflections) {
  const auto d = default_cylinder();
  laue_ref_list_type list;
  allocate_laue_ref_list(list, 3);
  list.reflection(1).indices = vorx::vec3f{{3, -3, 0}};
  list.reflection(2).indices = vorx::vec3f{{0, 1, 0}};
  list.reflection(3).indices = vorx::vec3f{{3, -3, 3}};
  list.count = 2;  // the third is not in use
  calc_laue_spots(d, list, tenth);
  EXPECT_EQ(list.reflection(1).status, 0);
  EXPECT_EQ(list.reflection(2).status, -3);
  EXPECT_EQ(list.reflection(3).d_spacing, 0.0f);
  list.count = 10;  // a count beyond the array is cut to it
  calc_laue_spots(d, list, tenth);
  EXPECT_EQ(list.reflection(3).status, 0);
}

TEST(MonochromaticSpot, BandSpheresAndMarkers) {
  auto d = default_cylinder();
  d.lambda_min = 2.0f;
  d.lambda_max = 2.5f;
  d.lambda_c = 2.25f;
  auto mono = [&](float h, float k, float l, float mosaic, float div) {
    laue_ref_type r;
    r.indices = vorx::vec3f{{h, k, l}};
    calc_monochromatic_spot_xz_angles(d, r, tenth, mosaic, div);
    return r;
  };
  // (3,-3,3) has its Laue wavelength 2.2222 in the band: marker 0 at lambda_c.
  auto r = mono(3, -3, 3, 0, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.nodal_index, 0);
  EXPECT_EQ(r.multiplicity, 1);
  EXPECT_FLOAT_EQ(r.lambda, 2.25f);
  // The direction lambda_c (ki + q).
  const exact_spot e = exact(vec3d{{0.3, -0.3, 0.3}});
  EXPECT_NEAR(r.nu, std::asin(2.25 * 0.3) / deg, 1e-3);
  EXPECT_NE(r.nu, static_cast<float>(e.nu));
  // (3,-3,0) at 3.3333 is out of band: zero tolerance rejects it and keeps lambda_L.
  r = mono(3, -3, 0, 0, 0);
  EXPECT_EQ(r.status, -1);
  EXPECT_NEAR(r.lambda, 3.33333f, 1e-5f);
  EXPECT_EQ(r.multiplicity, 1);
  // A tolerance wide enough for every sphere: lambda_c is tried first.
  r = mono(3, -3, 0, 2.0f, 2.0f);
  EXPECT_EQ(r.nodal_index, 1);
  EXPECT_FLOAT_EQ(r.lambda, 2.25f);
  // The point moved onto its sphere lies on it.
  vorx::vec3f s;
  float delta = 0.0f;
  get_s_delta(2.5f, vorx::vec3f{{0.3f, -0.3f, 0.0f}}, s, delta);
  const vorx::vec3f ks{{s[0], s[1] + 0.4f, s[2]}};
  EXPECT_NEAR(std::sqrt(vorx::dot(ks, ks)), 0.4f, 1e-6f);
  // Only the lambda_max sphere within reach: marker 3, lambda from the moved point.
  r = mono(3, -3, 0, 2.0f * delta * r.d_spacing * 1.01f, 0.0f);
  EXPECT_EQ(r.nodal_index, 3);
  EXPECT_NEAR(r.lambda, -2.0f * s[1] * r.d_spacing * r.d_spacing, 1e-5f);
  // Opposite side and resolution: lambda 0, multiplicity still 1.
  r = mono(0, 1, 0, 0, 0);
  EXPECT_EQ(r.status, -3);
  EXPECT_EQ(r.lambda, 0.0f);
  EXPECT_EQ(r.multiplicity, 1);
  r = mono(9, -9, 0, 0, 0);
  EXPECT_EQ(r.status, -2);
  EXPECT_EQ(r.lambda, 0.0f);
}

namespace {

// The spot of a beam given by its direction is the spot of any reflection
// scattered along it, on every detector kind; rays the reflection path
// rejects for nu, gamma or area are rejected too.
TEST(LaueSpot, DirectionOfTheBeamGivesTheReflectionsSpot) {
  const laue_diffractometer_type kinds[] = {default_cylinder(), tilted_cylinder(1.5f, -2.0f, 1.0f, {{0.8f, -0.5f, 1.2f}}),
                                            flat_plate(120.0f, 250.0f, 250.0f), flat_plate(120.0f, 250.0f, 250.0f, 180.0f)};
  const vorx::mat3f ub = (random_rotation(11) * b_matrix(5.1, 8.2, 9.3, 90.0, 104.0, 90.0)).as<float>();
  for (const laue_diffractometer_type& d : kinds) {
    const laue_spot_setup setup(d);
    int same = 0;
    for (int h = -6; h <= 6; ++h)
      for (int k = -6; k <= 6; ++k)
        for (int l = -6; l <= 6; ++l) {
          laue_ref_type r;
          init_laue_ref(r);
          r.indices = vorx::vec3f{{float(h), float(k), float(l)}};
          calc_laue_spot_xz_angles(setup, r, ub);
          if (r.status < 0) continue;
          const vorx::vec3f kf{{r.lambda * r.scattering_vector[0], r.lambda * r.scattering_vector[1] + 1.0f,
                                r.lambda * r.scattering_vector[2]}};
          float x = 0.0f, z = 0.0f;
          const bool hit = calc_laue_xz_position_kf(setup, kf, x, z);
          EXPECT_EQ(hit, r.status == 0) << d.det_type << " " << h << " " << k << " " << l;
          if (!hit || r.status != 0) continue;
          EXPECT_NEAR(x, r.x, 2e-3f);
          EXPECT_NEAR(z, r.z, 2e-3f);
          ++same;
        }
    EXPECT_GT(same, 10) << d.det_type << " gamma_c " << d.gamma_c;
  }
}

}  // namespace
