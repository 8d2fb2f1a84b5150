// The current orientation: its angles, its frames and the one place that
// undoes the goniometer.
#include <gtest/gtest.h>

#include <cmath>

#include "laue/orientation/laue_orientation.hpp"
#include "tests/laue/test_job.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace {

using namespace tessaryne;

void expect_near(const vorx::mat3f& a, const vorx::mat3f& b, float tol, const char* what) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(a.a[k], b.a[k], tol) << what << " element " << k;
}

TEST(Orientation, AnglesOfARotationRebuildIt) {
  const vorx::vec3f cases[] = {{{10.0f, 20.0f, 30.0f}}, {{350.0f, 5.0f, 181.0f}}, {{0.0f, 0.0f, 0.0f}},
                               {{123.0f, 80.0f, 270.0f}}};
  for (const vorx::vec3f& ang : cases) {
    vorx::mat3f r{};
    vorx::set_rotation_matrix(ang, r);
    vorx::vec3f back{};
    get_phi_xyz(r, back[0], back[1], back[2], "D");
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
    vorx::mat3f again{};
    vorx::set_rotation_matrix(back, again);
    expect_near(again, r, 2e-5f, "rebuilt");
  }
}

TEST(Orientation, AnglesUbAndSpindleAgree) {
  vorx::set_crystal_cell(vorx::vec3f{{4.0f, 5.0f, 6.0f}}, vorx::vec3f{{90.0f, 100.0f, 90.0f}}, js.cell);
  js.bl = js.cell.BL_M;
  js.bl_inv = js.cell.BL_Minv;
  const vorx::vec3f ang{{15.0f, 25.0f, 35.0f}};
  orientation_update from_angles;
  from_angles.u_angles = u_angles{ang};
  update_orientation(js, from_angles);
  vorx::mat3f u{};
  vorx::set_rotation_matrix(ang, u);
  expect_near(js.current_ub.m, u * js.bl, 1e-6f, "UB = U B");
  const ub_spindle0 ub = js.current_ub;
  // The same UB handed in gives back the angles and U.
  const goniometer_setting at40{.spindle = 40.0f};
  orientation_update from_ub;
  from_ub.setting = at40;
  from_ub.ub = ub;
  update_orientation(js, from_ub);
  expect_near(js.current_u, u, 2e-5f, "U from UB");
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(js.curr_u_angles[i], ang[i], 2e-3f);
  // The spindle turns the laboratory matrix, not the crystal's UB.
  expect_near(js.current_ub.m, ub.m, 0.0f, "UB kept");
  expect_near(js.current_m.m, vorx::matrix_rz(-40.0f, "D") * ub.m, 1e-6f, "M = Rz(-spindle) UB");
  EXPECT_EQ(js.current_setting, at40);
  // The laboratory angles follow the image: those of Rz(-40) U.
  vorx::mat3f lab{};
  vorx::set_rotation_matrix(js.curr_orient.deg, lab);
  expect_near(lab, vorx::matrix_rz(-40.0f, "D") * u, 2e-5f, "laboratory angles at 40");
  // M handed in at its setting gives the UB back; so do its laboratory angles.
  const lab_ub m = js.current_m;
  const lab_angles m_angles = js.curr_orient;
  orientation_update from_m;
  from_m.setting = at40;
  from_m.lab_matrix = m;
  update_orientation(js, from_m);
  expect_near(js.current_ub.m, ub.m, 1e-6f, "UB from M");
  orientation_update from_lab;
  from_lab.setting = at40;
  from_lab.lab_angles = m_angles;
  update_orientation(js, from_lab);
  expect_near(js.current_ub.m, ub.m, 2e-5f, "UB from the laboratory angles");
  EXPECT_EQ(js.curr_orient.deg, m_angles.deg);
}

// Going from image to image changes the setting alone: the crystal has not
// turned, so U and its angles stay bit for bit (taken again from UB in
// single precision they moved by up to 5e-5 degree at every change, and
// every save wrote the moved ones), while the laboratory frames follow the
// setting.
TEST(Orientation, AChangeOfSettingAloneKeepsUAndItsAnglesBitForBit) {
  vorx::set_crystal_cell(vorx::vec3f{{5.5f, 7.74f, 5.43f}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, js.cell);
  js.bl = js.cell.BL_M;
  js.bl_inv = js.cell.BL_Minv;
  const vorx::vec3f angle_sets[] = {{{9.12f, 300.0002f, 30.25f}}, {{123.45678f, 0.00012f, 359.99991f}},
                                    {{47.31419f, 211.00003f, 88.88888f}}};
  const goniometer_setting settings[] = {{.spindle = 30.25f, .chi = 12.0f, .phi = 35.0f},
                                         {.spindle = 0.0f, .chi = 12.0f, .phi = -30.0f},
                                         {.spindle = -17.5f}};
  for (const vorx::vec3f& ang : angle_sets) {
    orientation_update from_angles;
    from_angles.u_angles = u_angles{ang};
    update_orientation(js, from_angles);
    const vorx::mat3f u = js.current_u, ub = js.current_ub.m;
    for (int round = 0; round < 3; ++round)
      for (const goniometer_setting& at : settings) {
        orientation_update to_image;
        to_image.setting = at;
        update_orientation(js, to_image);
        EXPECT_EQ(js.curr_u_angles.deg, ang) << ang[0] << " at spindle " << at.spindle;
        EXPECT_EQ(js.current_u, u);
        EXPECT_EQ(js.current_ub.m, ub);
        EXPECT_EQ(js.current_setting, at);
        expect_near(js.current_m.m, goniometer_rotation(at) * ub, 0.0f, "M = R UB");
        vorx::mat3f lab{};
        vorx::set_rotation_matrix(js.curr_orient.deg, lab);
        expect_near(lab, goniometer_rotation(at) * u, 2e-5f, "laboratory angles of R U");
      }
  }
}

TEST(Orientation, TheGoniometerIsUndoneInOnePlace) {
  // A reciprocal vector along x with the goniometer at zero lies at
  // (cos 30, -sin 30, 0) once the spindle has turned by 30 degrees: the
  // spindle turns the crystal by minus its angle about z.
  const ub_spindle0 ub{vorx::mat3f::identity()};
  const lab_ub m = in_laboratory(ub, {.spindle = 30.0f});
  const vorx::vec3f q = m.m * vorx::vec3f{{1.0f, 0.0f, 0.0f}};
  EXPECT_NEAR(q[0], std::sqrt(3.0f) / 2.0f, 1e-6f);
  EXPECT_NEAR(q[1], -0.5f, 1e-6f);
  // Chi turns about y after the spindle's zero: with chi 90 and phi 0 the
  // z axis goes to x.
  const vorx::vec3f z = in_laboratory(ub, {.chi = 90.0f}).m * vorx::vec3f{{0.0f, 0.0f, 1.0f}};
  EXPECT_NEAR(z[0], 1.0f, 1e-6f);
  EXPECT_NEAR(z[2], 0.0f, 1e-6f);
  // Applying and undoing a full setting gives the matrix back, and the
  // angle conversions agree with the matrix ones.
  vorx::mat3f b{};
  vorx::set_rotation_matrix(vorx::vec3f{{70.0f, 300.0f, 150.0f}}, b);
  const goniometer_setting at{.spindle = 30.0f, .chi = 12.0f, .phi = -7.0f};
  expect_near(to_spindle0(in_laboratory(ub_spindle0{b}, at), at).m, b, 1e-6f, "round trip");
  const u_angles u{{70.0f, 300.0f, 150.0f}};
  const lab_angles lab = to_lab_angles(u, at);
  vorx::mat3f r{};
  vorx::set_rotation_matrix(lab.deg, r);
  expect_near(r, goniometer_rotation(at) * b, 2e-5f, "laboratory angles of R U");
  const u_angles back = to_u_angles(lab, at);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::remainder(back[i] - u[i], 360.0f), 0.0f, 2e-3f);
}

}  // namespace
