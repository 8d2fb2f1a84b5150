// The z-y-x angles of a rotation and the directions equivalent to [uvw].
#include <gtest/gtest.h>

#include "laue/orientation/laue_orientation.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace {

using namespace tessaryne;

TEST(OrientationZyx, AnglesInDegreesRebuildTheRotation) {
  // The x, y and z angles, in that order. The rotation is compared rather than the angles, since
  // several triples give the same matrix: 350 can't come back as 350, because results must lie
  // above -180 and at most 180.
  const vorx::vec3f cases[] = {{{10.0f, 20.0f, 30.0f}}, {{-170.0f, 5.0f, 179.0f}}, {{0.0f, 0.0f, 0.0f}},
                               {{123.0f, -80.0f, -90.0f}}, {{350.0f, 45.0f, 200.0f}}};
  for (const vorx::vec3f& ang : cases) {
    const vorx::mat3f r = vorx::matrix_rz(ang[2], "D") * vorx::matrix_ry(ang[1], "D") * vorx::matrix_rx(ang[0], "D");
    float ax = 0.0f, ay = 0.0f, az = 0.0f;
    get_phi_zyx(r, ax, ay, az, "D");
    for (float a : {ax, ay, az}) {
      EXPECT_GT(a, -180.0f);
      EXPECT_LE(a, 180.0f);
    }
    const vorx::mat3f again = vorx::matrix_rz(az, "D") * vorx::matrix_ry(ay, "D") * vorx::matrix_rx(ax, "D");
    for (int k = 0; k < 9; ++k)
      EXPECT_NEAR(again.a[k], r.a[k], 1.0e-5f) << ang[0] << " " << ang[1] << " " << ang[2] << " element " << k;
  }
}

// Here the angles themselves are compared, so the triple with y within a quarter turn must be
// chosen: (2 - pi, pi - 0.5, pi - 1) builds the same matrix but would fail.
TEST(OrientationZyx, RadiansWithoutCode) {
  const vorx::mat3f r = vorx::matrix_rz(-1.0f) * vorx::matrix_ry(0.5f) * vorx::matrix_rx(2.0f);
  float ax = 0.0f, ay = 0.0f, az = 0.0f;
  get_phi_zyx(r, ax, ay, az);
  EXPECT_NEAR(ax, 2.0f, 1.0e-5f);
  EXPECT_NEAR(ay, 0.5f, 1.0e-5f);
  EXPECT_NEAR(az, -1.0f, 1.0e-5f);
}

// The orders of the forms {uvw} follow from the point group alone: the
// centring of F m -3 m must not multiply them.
TEST(UvwEquivalents, CountsOfFormsMatchThePointGroup) {
  struct row {
    const char* group;
    vorx::vec3f uvw;
    int32_t count;
  };
  // A count is the order of the point group divided by the number of operations that leave the
  // direction unchanged: in m -3 m, 48 / 8 = 6 for [100]. In P 2 3, [111] gives 12 / 3 = 4, not 8,
  // as no operation there reverses it.
  const row rows[] = {
      {"P m -3 m", {{1, 0, 0}}, 6},  {"P m -3 m", {{1, 1, 1}}, 8},  {"P m -3 m", {{1, 1, 0}}, 12},
      {"P m -3 m", {{1, 2, 3}}, 48}, {"F m -3 m", {{1, 0, 0}}, 6},  {"F m -3 m", {{1, 1, 1}}, 8},
      {"P 1", {{1, 2, 3}}, 1},       {"P -1", {{1, 2, 3}}, 2},      {"P 4/m m m", {{0, 0, 1}}, 2},
      {"P 4/m m m", {{1, 0, 0}}, 4}, {"P 2 3", {{1, 1, 1}}, 4},     {"P 2 3", {{1, 0, 0}}, 6},
      {"P 6/m m m", {{1, 0, 0}}, 6}, {"P 2 1 3", {{1, 2, 3}}, 12},
  };
  for (const row& r : rows) {
    vorx::space_group_type spg;
    vorx::set_spacegroup(r.group, spg);
    ASSERT_FALSE(vorx::err_symm) << r.group << ": " << vorx::err_symm_mess;
    int32_t n = 0;
    std::vector<vorx::vec3f> list;
    uvw_equiv_list(r.uvw, spg, n, list);
    EXPECT_EQ(n, r.count) << r.group << " [" << r.uvw[0] << r.uvw[1] << r.uvw[2] << "]";
    ASSERT_EQ(list.size(), static_cast<std::size_t>(n));
    bool has_self = false;
    for (const vorx::vec3f& e : list) {
      has_self = has_self || (e[0] == r.uvw[0] && e[1] == r.uvw[1] && e[2] == r.uvw[2]);
      // Rotations of the lattice keep the length of a cubic direction.
      if (r.group[2] == 'm' && r.group[4] == '-') {
        // The character test picks the two m -3 m groups. For "P 1" it stops at the first
        // comparison, so index 4, past the end of that string, is never read. In hexagonal axes
        // this plain sum could differ between equivalents: 1 for [100], 2 for [110].
        EXPECT_FLOAT_EQ(e[0] * e[0] + e[1] * e[1] + e[2] * e[2],
                        r.uvw[0] * r.uvw[0] + r.uvw[1] * r.uvw[1] + r.uvw[2] * r.uvw[2]);
      }
    }
    EXPECT_TRUE(has_self) << r.group;
  }
}

}  // namespace
