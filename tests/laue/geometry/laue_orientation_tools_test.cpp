// Orientation from one spot, rotations of a crystal direction onto a
// laboratory one, and the orbit listing of a spot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "laue/geometry/laue_spots.hpp"
#include "scratch_files.hpp"
#include "spot_fixtures.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"

using namespace tessaryne;
using namespace laue_test;

namespace {

float angle_between(const vorx::vec3f& a, const vorx::vec3f& b) {
  const double c = vorx::dot(a.as<double>(), b.as<double>()) /
                   std::sqrt(vorx::dot(a.as<double>(), a.as<double>()) * vorx::dot(b.as<double>(), b.as<double>()));
  return static_cast<float>(std::acos(std::clamp(c, -1.0, 1.0)) / deg);
}

}  // namespace

// The rotation found for a spot and a reflection puts that reflection's
// spot there.
TEST(OrientationFromSpot, TheTurnedReflectionLandsOnItsSpot) {
  const auto d = default_cylinder();
  const vorx::mat3f b = b_matrix(10.0, 10.0, 10.0, 90.0, 90.0, 90.0).as<float>();
  struct spot_case {
    float gamma, nu;
    vorx::vec3f hkl;
  };
  const spot_case cases[] = {{60.0f, 10.0f, {{1, 2, 3}}}, {-35.0f, -20.0f, {{2, -1, 1}}}, {120.0f, 5.0f, {{3, 3, 3}}}};
  for (const auto& c : cases) {
    float x = 0.0f, z = 0.0f;
    calc_laue_xz_position_gamnu(d, {c.gamma, c.nu}, x, z);
    vorx::vec3f kf;
    vorx::mat3f r;
    bool in = false;
    get_u_r_from_xzhkl(d, x, z, b, c.hkl, kf, r, in);
    ASSERT_TRUE(in);
    EXPECT_NEAR(angle_between(kf, scattered_direction(c.gamma, c.nu)), 0.0f, 1e-3f);
    laue_ref_type ref;
    ref.indices = c.hkl;
    calc_laue_spot_xz_angles(d, ref, r * b);
    ASSERT_EQ(ref.status, 0) << c.gamma;
    EXPECT_NEAR(ref.x, x, 1e-2f);
    EXPECT_NEAR(ref.z, z, 1e-2f);
  }
  // Already along the spot's scattering direction: no turn.
  vorx::vec3f kf;
  vorx::mat3f r;
  bool in = false;
  get_u_r_from_xzhkl(d, d.dist * 1.5707963f, 0.0f, b, vorx::vec3f{{3, -3, 0}}, kf, r, in);
  EXPECT_TRUE(in);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r(i, j), i == j ? 1.0f : 0.0f, 1e-5f);
  get_u_r_from_xzhkl(d, 600.0f, 0.0f, b, vorx::vec3f{{3, -3, 0}}, kf, r, in);
  EXPECT_FALSE(in);
  EXPECT_EQ(r, vorx::mat3f{});
  EXPECT_EQ(kf, vorx::vec3f{});
}

TEST(LaboratoryRotations, CrystalDirectionOntoLaboratoryDirection) {
  vorx::vec3f angles;
  vorx::mat3f r;
  const vorx::vec3f z{{0, 0, 1}};
  get_rotations_vc_vlab("x", vorx::mat3f::identity(), z, z, angles, false, &r);
  EXPECT_NEAR(angles[0], -90.0f, 1e-5f);
  EXPECT_NEAR(angles[1], 0.0f, 1e-5f);
  EXPECT_NEAR(angles[2], 90.0f, 1e-5f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r(i, j), i == j ? 1.0f : 0.0f, 1e-6f);

  const vorx::mat3f m = b_matrix(5.1, 6.3, 7.9, 80.0, 95.0, 110.0).as<float>();
  const vorx::vec3f vc{{1.0f, -2.0f, 3.0f}}, vlab{{-0.3f, 0.8f, 0.5f}};
  for (const char* axis : {"X", "y", "z"}) {
    for (const bool dual : {false, true}) {
      get_rotations_vc_vlab(axis, m, vc, vlab, angles, dual, &r);
      // With dual, vc is a direct-lattice direction: M (M^T M)^-1 vc.
      const vorx::vec3f hl = dual ? m * (vorx::invert_sp(transpose(m) * m) * vc) : m * vc;
      EXPECT_NEAR(angle_between(r * hl, vlab), 0.0f, 2e-3f) << axis << " dual " << dual;
    }
  }
  // The direct axis a is perpendicular to the reciprocal b* and c*.
  get_rotations_vc_vlab("y", m, vorx::vec3f{{1, 0, 0}}, vlab, angles, true, &r);
  const vorx::vec3f a_dir = r * (m * (vorx::invert_sp(transpose(m) * m) * vorx::vec3f{{1, 0, 0}}));
  EXPECT_NEAR(angle_between(a_dir, r * m.column(1)), 90.0f, 1e-3f);
  EXPECT_NEAR(angle_between(a_dir, r * m.column(2)), 90.0f, 1e-3f);
}

TEST(ReflectionOrbit, ListsEachSpindleAngle) {
  const auto d = default_cylinder();
  const vorx::mat3f ub = 0.1f * vorx::mat3f::identity();
  laue_ref_type ref;
  ref.indices = vorx::vec3f{{3, -3, 0}};
  const auto lines =
      lines_written("orbit.txt", [&](int32_t u) { calc_reflection_orbit(d, ref, ub, {}, 0.0f, 90.0f, 10, u); });
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[2], "   => Orbit of reflection (   3  -3   0), when spindle goes from:    0.000 to:   90.000");
  EXPECT_EQ(lines[3], "   => The d-spacing of the reflection is:    2.35702 angstroms");
  EXPECT_EQ(lines[5],
            "    #   Spindle   Mult   Nod  Lambda    Gamma     Nu     2Theta    X(mm)    Z(mm)       Hx       Hy       "
            "Hz            Status");
  // Row 1 at spindle 0 is the spot of the table: on the detector at gamma 90.
  EXPECT_EQ(lines[6], std::string("    1    0.0000     0     0  3.33333   90.000    0.000   90.000   250.00     0.00") +
                          "  (  0.30000 -0.30000  0.00000 )  ");
  for (int i = 1; i <= 10; ++i) {
    const std::string& row = lines[static_cast<std::size_t>(5 + i)];
    EXPECT_EQ(row.substr(5, 10), vorx::write_f(10.0 * (i - 1), 10, 4)) << row;
    if (row.find("<--") != std::string::npos) {
      EXPECT_EQ(row.substr(15, 66), std::string(66, ' '));  // nothing but the vector and the reason
      EXPECT_EQ(row.substr(81, 3), "  (");
    }
  }
  // At 90 degrees q = Rz(-90) (0.3, -0.3, 0) = (-0.3, -0.3, 0): gamma -90, on the plate.
  EXPECT_EQ(lines[15].find("<--"), std::string::npos);
  // Turned to 45 degrees q = (0, -0.4243, 0): excited only at 4.71, above the band.
  const auto one =
      lines_written("orbit1.txt", [&](int32_t u) { calc_reflection_orbit(d, ref, ub, {}, 45.0f, 45.0f, 1, u); });
  ASSERT_EQ(one.size(), 7u);
  EXPECT_TRUE(one[6].ends_with(" )  <--  Outside Ewald spheres")) << one[6];
  // The crystal turned by phi 90 about the vertical, then tipped by chi 90
  // about the beam, then by the spindle of each row (the setting's own 7 is
  // replaced): q = Rz(-s) Ry(90) Rz(90) (0.3, -0.3, 0) = Rz(-s) (0, 0.3, -0.3),
  // (0.3, 0, -0.3) at spindle 90.
  const auto tipped = lines_written("orbit_chi.txt", [&](int32_t u) {
    calc_reflection_orbit(d, ref, ub, goniometer_setting{.spindle = 7.0f, .chi = 90.0f, .phi = 90.0f}, 0.0f, 90.0f,
                          2, u);
  });
  ASSERT_EQ(tipped.size(), 8u);
  EXPECT_NE(tipped[6].find("(  0.00000  0.30000 -0.30000 )"), std::string::npos) << tipped[6];
  EXPECT_NE(tipped[7].find("(  0.30000  0.00000 -0.30000 )"), std::string::npos) << tipped[7];
}
