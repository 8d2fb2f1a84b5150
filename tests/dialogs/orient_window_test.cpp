// Orienting-angles window: the menu mark and the stereographic check box on
// opening, the calculated spots kept on closing, and the typed angles that
// re-centre the sliders.
#include "app/dialogs_refresh.hpp"
#include "app/resources/dialog_fields.hpp"
#include "dialogs/orient_window.hpp"

#include "dialogs/stereo_window.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "image_stack_fixture.hpp"
#include "kit/dialogs.hpp"
#include "kit/menus.hpp"
#include "kit/messages.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "view/current_message.hpp"

namespace fields = tessaryne::fields;

namespace dialogs_test {
namespace {

using kit::headless::harness;

TEST_F(dialogs, OrientWindowOpensWithTheStereoStateAndKeepsTheSpotsOnClosing) {
  for (bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo open" : "stereo closed");
    view_stereo = stereo;
    slid_diag = false;
    switchorientslidewindow();
    EXPECT_TRUE(harness::dialog_loaded(106));
    EXPECT_EQ(harness::field(fields::orienting_angles::dialog, fields::orienting_angles::stereo_box)->checked,
              stereo ? 1 : 0);
    EXPECT_TRUE(slid_diag);
    EXPECT_EQ(main_win_foc, 0);
    EXPECT_EQ(kit::WMenuGetState(cmd_orienting_angles, kit::menu_checked), 1);
    switchorientslidewindow();
    EXPECT_FALSE(harness::dialog_loaded(106));
    EXPECT_TRUE(slid_diag);
    EXPECT_EQ(main_win_foc, -1);
    EXPECT_EQ(kit::WMenuGetState(cmd_orienting_angles, kit::menu_checked), 0);
  }
  view_stereo = false;
}

TEST_F(dialogs, TypedAnglesRecentreTheSliders) {
  dlog_open_orient();
  h.type(fields::orienting_angles::dialog, 1013, "10")
      .type(fields::orienting_angles::dialog, 1014, "20")
      .type(fields::orienting_angles::dialog, 1015, "30")
      .push(fields::orienting_angles::dialog, fields::orienting_angles::rotate_typed);
  for (;;) {
    kit::WMessage(itype, message);
    if (itype == kit::msg_push_button) break;
  }
  slidedialogpushbutton();
  EXPECT_NEAR(phi_x, 10.0f, 1e-3f);
  EXPECT_NEAR(phi_y, 20.0f, 1e-3f);
  EXPECT_NEAR(phi_z, 30.0f, 1e-3f);
  // Each slider's window holds its angle.
  const int32_t lower[3] = {1017, 1018, 1019}, upper[3] = {1020, 1021, 1022};
  const float want[3] = {10.0f, 20.0f, 30.0f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_LE(std::stof(harness::field_text(fields::orienting_angles::dialog, lower[k])), want[k]);
    EXPECT_GE(std::stof(harness::field_text(fields::orienting_angles::dialog, upper[k])), want[k]);
  }
  close_orient();
}

// An image with chi, phi and a spindle offset in force, its spindle between
// two steps of the slider: the sliders stand on the crystal as the image
// sees it, and saving them gives back the crystal it was.
// A zero angle computed in single precision is some 1e-6 degrees off:
// the window shows it as 0, as the user means it, and the angles beyond
// that precision as they are.
TEST_F(dialogs, AnglesZeroToThePrecisionOfTheirArithmeticShowAsZero) {
  dlog_open_orient();
  kit::WDialogSelect(fields::orienting_angles::dialog);
  struct row {
    float angle;
    const char* shown;
  };
  const row table[] = {{8.5377e-7f, "     0.0000    "}, {-4.9e-5f, "     0.0000    "}, {6.0e-5f, "    0.60000E-04"},
                       {-0.25f, "   -0.25000    "}, {359.99998f, "     360.00    "}};
  for (const row& r : table) {
    put_angle(1013, r.angle);
    EXPECT_EQ(harness::field_text(fields::orienting_angles::dialog, 1013), r.shown) << r.angle;
  }
  // The window's own way in: the angles of the orientation on the image.
  curr_orient.deg = vorx::vec3f{{8.5377e-7f, 20.0f, -1.0e-6f}};
  show_current_orientation();
  EXPECT_EQ(harness::field_text(fields::orienting_angles::dialog, 1013), "     0.0000    ");
  EXPECT_EQ(harness::field_text(fields::orienting_angles::dialog, 1014), "     20.000    ");
  EXPECT_EQ(harness::field_text(fields::orienting_angles::dialog, 1015), "     0.0000    ");
}

TEST_F(dialogs, SlidersStandOnTheWholeSettingAndSavingKeepsTheCrystal) {
  make_stack(16, 16, {{}});
  vorx::set_crystal_cell(vorx::vec3f{{6.1f, 7.3f, 8.2f}}, vorx::vec3f{{90.0f, 104.5f, 90.0f}}, cell);
  bl = cell.BL_M;
  bl_inv = cell.BL_Minv;
  ASSERT_TRUE(img_spdl.allocate(1) && img_chi_ang.allocate(1) && img_phi_ang.allocate(1) && mod_ldiff.allocate(1));
  mod_ldiff(1) = lauediff;
  struct row {
    const char* why;
    goniometer_setting motors;
    float offset;
  };
  const row rows[] = {
      {"spindle between two slider steps, chi, phi, an offset", {30.123f, 20.0f, 40.0f}, 0.5f},
      {"negative angles", {-75.0f, -35.0f, 110.0f}, -0.25f},
      {"the goniometer zero", {}, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    img_spdl(1) = r.motors.spindle;
    img_chi_ang(1) = r.motors.chi;
    img_phi_ang(1) = r.motors.phi;
    apply_offsets = true;
    job().spindle_offset = {r.offset};
    const goniometer_setting at = setting_in_force(job(), 1);
    EXPECT_EQ(at.spindle, r.motors.spindle + r.offset);
    orientation_update u;
    u.setting = at;
    u.u_angles = u_angles{{{10.0f, 20.0f, 30.0f}}};
    update_orientation(job(), u);
    const vorx::mat3f ub = current_ub.m, turned = goniometer_rotation(at) * current_u;
    img_opn = true;
    slid_diag = false;
    dlog_open_orient();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(guimat(i, j), turned(i, j), 2e-6f) << i << "," << j;
    h.push(fields::orienting_angles::dialog, fields::orienting_angles::save);
    for (;;) {
      kit::WMessage(itype, message);
      if (itype == kit::msg_push_button) break;
    }
    slidedialogpushbutton();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(current_ub.m(i, j), ub(i, j), 1e-6f) << i << "," << j;
    close_orient();
  }
  apply_offsets = img_opn = false;
  job().spindle_offset.clear();
  img_spdl.release();
  img_chi_ang.release();
  img_phi_ang.release();
  mod_ldiff.release();
}

// With the window closed, the slider angles that every recomputation of the
// calculated spots starts from follow the orientation on the image shown:
// not the zeros of the reset before the job was opened, nor the angles of
// another image.
TEST_F(dialogs, ClosedSlidersFollowTheOrientationOnTheImageShown) {
  make_stack(16, 16, {{}, {}});
  vorx::set_crystal_cell(vorx::vec3f{{5.5f, 7.7f, 5.4f}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, cell);
  bl = cell.BL_M;
  bl_inv = cell.BL_Minv;
  ASSERT_TRUE(img_spdl.allocate(2) && img_chi_ang.allocate(2) && img_phi_ang.allocate(2));
  img_spdl(2) = 30.0f;
  img_chi_ang(2) = 20.0f;
  orientation_update u;
  u.u_angles = u_angles{{{70.0f, 300.0f, 150.0f}}};
  update_orientation(job(), u);  // as a job file gives it, at the goniometer zero
  img_opn = true;
  slid_diag = false;
  for (int32_t img : {1, 2}) {
    SCOPED_TRACE(img);
    img_n = img;
    follow_image_shown();
    const lab_angles want = to_lab_angles(u_angles{{{70.0f, 300.0f, 150.0f}}}, setting_in_force(job(), img));
    EXPECT_NEAR(phi_x, want[0], 2e-3f);
    EXPECT_NEAR(phi_y, want[1], 2e-3f);
    EXPECT_NEAR(phi_z, want[2], 2e-3f);
  }
  img_opn = false;
  img_spdl.release();
  img_chi_ang.release();
  img_phi_ang.release();
}

}  // namespace
}  // namespace dialogs_test
