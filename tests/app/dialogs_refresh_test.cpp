// tests/app/dialogs_refresh_test.cpp: positions and angles of the sliders of
// the orienting-angles and simulation dialogs, their limit checks, and the
// orientation angles that the simulation sliders give.
#include <cmath>

#include "app/dialogs_refresh.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/dialogs.hpp"
#include "laue/geometry/orientation_frames.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "shell_fixture.hpp"

namespace {

using shell_test::shell;
using namespace tessaryne;

// Reads from whichever dialog is selected, so the tests call WDialogSelect first. The start value
// -9999 equals none of the expected limits, so a field that is never written fails the comparison
// instead of passing by chance.
int32_t get_int(int32_t field) {
  int32_t v = -9999;
  kit::WDialogGetInteger(field, v);
  return v;
}
int32_t get_track(int32_t field) {
  int32_t v = -9999;
  kit::WDialogGetTrackbar(field, v);
  return v;
}
// A slider is three fields: its two limits in whole degrees and a trackbar whose position, 0 to
// 100, is the percentage of the way from lower to upper. Position 61 between -180 and 180
// therefore stands for -180 + 0.61 * 360 = 39.6 degrees.
void put_slider(int32_t lower_field, int32_t lower, int32_t upper_field, int32_t upper, int32_t track, int32_t pos) {
  kit::WDialogPutInteger(lower_field, lower);
  kit::WDialogPutInteger(upper_field, upper);
  kit::WDialogPutTrackbar(track, pos);
}

TEST(SliderPosition, OfAnAngleAndBack) {
  struct row {
    float angle;
    int32_t lower, upper, want_lower, want_upper, position;
  };
  // Limits that are both 0 ask for a one-degree window about the angle, with the lower end rounded
  // down even below zero: -12.3 gives -13 to -12, and 0.7 of the way along is position 70. Limits
  // that already span a range are kept. The position has to be rounded, not cut off, since 37.6f
  // lies slightly under 37.6 and would otherwise give 59.
  const row rows[] = {
      {37.6f, 0, 0, 37, 38, 60}, {37.0f, 0, 0, 37, 38, 0},     {-12.3f, 0, 0, -13, -12, 70},
      {0.0f, -180, 180, -180, 180, 50}, {0.0f, 0, 180, 0, 180, 0}, {45.0f, 0, 180, 0, 180, 25},
  };
  for (const row& r : rows) {
    // calc_slid_pos takes the limits by reference and may replace them, so each row works on
    // copies; -1 is no valid position.
    int32_t lower = r.lower, upper = r.upper, position = -1;
    calc_slid_pos(r.angle, lower, upper, position);
    EXPECT_EQ(lower, r.want_lower) << r.angle;
    EXPECT_EQ(upper, r.want_upper) << r.angle;
    EXPECT_EQ(position, r.position) << r.angle;
  }
  // The way back is lower + position / 100 * (upper - lower), so both ends of the trackbar reach
  // the limits exactly.
  EXPECT_FLOAT_EQ(slid_angle(100, 10, 20), 20.0f);
  EXPECT_FLOAT_EQ(slid_angle(0, 10, 20), 10.0f);
  EXPECT_FLOAT_EQ(slid_angle(50, -180, 180), 0.0f);
}

class sliders : public shell {
 protected:
  void SetUp() override {
    shell::SetUp();
    open_window();
    kit::WDialogLoad(104);
    kit::WDialogLoad(106);
    // With U and UB at identity, the angles read back are those of the slider rotation alone;
    // tests that need a real orientation set their own afterwards.
    current_u = vorx::mat3f::identity();
    current_ub = tessaryne::ub_spindle0{vorx::mat3f::identity()};
    // No offset of an image an earlier test opened is in force on the
    // motors the sliders read.
    apply_offsets = false;
    job().spindle_offset.clear();
    n_img = img_n = 0;
  }
};

TEST_F(sliders, OrientingDialogLimitsAreChecked) {
  struct row {
    int32_t lower, upper, want_lower, want_upper;
  };
  // Equal or reversed limits become a window one degree to each side of their middle: 50 and 50
  // give 49 to 51, while 10 and 5 have the middle 7.5, taken as 8, and give 7 to 9. Results stay
  // within 0 to 360, which is why 0 and 0 end as 0 to 1 and not -1 to 1.
  const row rows[] = {{50, 50, 49, 51}, {10, 5, 7, 9}, {-20, 10, 0, 10}, {100, 400, 100, 360}, {0, 0, 0, 1}};
  for (const row& r : rows) {
    kit::WDialogSelect(106);
    for (int32_t f : {1017, 1018, 1019}) kit::WDialogPutInteger(f, r.lower);
    for (int32_t f : {1020, 1021, 1022}) kit::WDialogPutInteger(f, r.upper);
    slidedialogchecklimits();
    kit::WDialogSelect(106);
    for (int32_t f : {1017, 1018, 1019}) EXPECT_EQ(get_int(f), r.want_lower) << r.lower << " " << r.upper;
    for (int32_t f : {1020, 1021, 1022}) EXPECT_EQ(get_int(f), r.want_upper) << r.lower << " " << r.upper;
  }
}

TEST_F(sliders, SimulationDialogLimitsAreChecked) {
  kit::WDialogSelect(104);
  // The motors have different ranges here: omega is cut to -180 to 180, whereas phi, given the
  // same lower limit of -180, must start at 0. Chi has equal limits and is widened as in the
  // orienting dialog.
  put_slider(1029, -200, 1030, 200, fields::orientation_simulation::omega_slider, 0);
  put_slider(1208, 10, 1209, 10, fields::orientation_simulation::chi_slider, 0);
  put_slider(1211, -180, 1212, 180, fields::orientation_simulation::phi_slider, 0);
  simulation_slidedialogchecklimits();
  kit::WDialogSelect(104);
  EXPECT_EQ(get_int(1029), -180);
  EXPECT_EQ(get_int(1030), 180);
  EXPECT_EQ(get_int(1208), 9);
  EXPECT_EQ(get_int(1209), 11);
  EXPECT_EQ(get_int(1211), 0) << "phi runs from 0";
  EXPECT_EQ(get_int(1212), 180);
}

TEST_F(sliders, AnglesOntoTheSliders) {
  // The angles go in as radians but the fields show degrees. For x, 28.65 lies in the window 28 to
  // 29 at 0.65 of its width, hence position 65.
  slidedialogchangeangles(0.5f, 0.0f, 359.5f * 0.017453292f, true);
  kit::WDialogSelect(106);
  EXPECT_EQ(get_int(1017), 28) << "0.5 radians are 28.65 degrees";
  EXPECT_EQ(get_int(1020), 29);
  EXPECT_EQ(get_track(fields::orienting_angles::x_slider), 65);
  EXPECT_EQ(get_int(1018), 0);
  EXPECT_EQ(get_int(1021), 1);
  EXPECT_EQ(get_int(1019), 359);
  EXPECT_EQ(get_int(1022), 360);

  // The values are omega, chi, phi and psi in degrees. Without the second argument the sliders
  // have wide ranges: omega -90 on -180 to 180 is position 25, and psi 90 on the same range is 75.
  set_simulation_sliders({-90.0f, 45.0f, 10.0f, 90.0f});
  kit::WDialogSelect(104);
  EXPECT_EQ(get_int(1208), 0);
  EXPECT_EQ(get_int(1209), 180);
  EXPECT_EQ(get_track(fields::orientation_simulation::chi_slider), 25) << "chi";
  EXPECT_EQ(get_int(1029), -180);
  EXPECT_EQ(get_track(fields::orientation_simulation::omega_slider), 25) << "omega";
  EXPECT_EQ(get_track(fields::orientation_simulation::psi_slider), 75) << "psi";
  // Passing true narrows the limits to one degree about the angle, so -90.5 stands halfway between
  // -91 and -90.
  set_simulation_sliders({-90.5f, 45.0f, 10.0f, 90.0f}, true);
  kit::WDialogSelect(104);
  EXPECT_EQ(get_int(1029), -91);
  EXPECT_EQ(get_int(1030), -90);
  EXPECT_EQ(get_track(fields::orientation_simulation::omega_slider), 50);
}

TEST_F(sliders, SlidersBackToAngles) {
  kit::WDialogSelect(106);
  put_slider(fields::orienting_angles::spindle_lower, 0, fields::orienting_angles::spindle_upper, 90,
             fields::orienting_angles::spindle_slider, 50);
  float rotation = 0.0f;
  updatespindle(rotation);
  // Halfway from 0 to 90 is 45 degrees. The rotation comes back in radians with the opposite sign,
  // while the spindle field shows the positive angle in degrees.
  EXPECT_NEAR(rotation, -0.7853982f, 1e-7);
  double shown = 0.0;
  kit::WDialogGetReal(fields::orienting_angles::spindle, shown);
  EXPECT_NEAR(shown, 45.0, 1e-4);

  put_slider(1017, 10, 1020, 20, fields::orienting_angles::x_slider, 100);
  put_slider(1018, 10, 1021, 20, fields::orienting_angles::y_slider, 0);
  put_slider(1019, 0, 1022, 100, fields::orienting_angles::z_slider, 30);
  vorx::vec3f a{};
  updatesliders(a);
  EXPECT_FLOAT_EQ(a[0], 20.0f);
  EXPECT_FLOAT_EQ(a[1], 10.0f);
  EXPECT_FLOAT_EQ(a[2], 30.0f);

  // The crystal turned by phi = 30 about z alone is a rotation of 30 about z.
  kit::WDialogSelect(104);
  // Limits of 0 and 100 make each trackbar position equal to its angle in degrees.
  put_slider(1029, 0, 1030, 100, fields::orientation_simulation::omega_slider, 0);
  put_slider(1208, 0, 1209, 100, fields::orientation_simulation::chi_slider, 0);
  put_slider(1211, 0, 1212, 100, fields::orientation_simulation::phi_slider, 30);
  simulation_updatesliders(a);
  EXPECT_NEAR(a[0], 0.0f, 1e-4);
  EXPECT_NEAR(a[1], 0.0f, 1e-4);
  EXPECT_NEAR(a[2], 30.0f, 1e-4);

  // On an image whose spindle offset is in force the Omega motor turns the
  // crystal by its angle and the offset, as the image's own spindle does.
  ASSERT_TRUE(img_spdl.allocate(1));
  n_img = img_n = 1;
  apply_offsets = true;
  job().spindle_offset = {0.5f};
  // A U other than identity makes the order of the product matter: the goniometer rotation must
  // stand to the left of U.
  vorx::set_rotation_matrix(vorx::vec3f{{10.0f, 20.0f, 30.0f}}, current_u);
  // Position 0 puts each motor exactly on its lower limit, 30, 20 and 40 degrees; the offset of
  // 0.5 then makes the omega turn 30.5.
  put_slider(1029, 30, 1030, 31, fields::orientation_simulation::omega_slider, 0);
  put_slider(1208, 20, 1209, 21, fields::orientation_simulation::chi_slider, 0);
  put_slider(1211, 40, 1212, 41, fields::orientation_simulation::phi_slider, 0);
  simulation_updatesliders(a);
  vorx::vec3f want{};
  get_phi_xyz(goniometer_rotation({.spindle = 30.5f, .chi = 20.0f, .phi = 40.0f}) * current_u, want[0], want[1],
              want[2], "D");
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], want[k], 1e-3f) << k;
  // The offsets, image counts and spindle array are shared program state, so they are put back
  // before another test runs.
  apply_offsets = false;
  job().spindle_offset.clear();
  n_img = img_n = 0;
  img_spdl.release();
}

TEST_F(sliders, PsiTurnsAboutTheTypedAxis) {
  kit::WDialogSelect(104);
  // The uneven spacing checks that the axis is read as three numbers however many blanks separate
  // them.
  kit::WDialogPutString(fields::orientation_simulation::psi_axis, "0  0   1");
  put_slider(1409, -180, 1410, 180, fields::orientation_simulation::psi_slider, 75);
  vorx::vec3f a{};
  ASSERT_TRUE(simulation_psi_slider(a));
  EXPECT_NEAR(a[0], 0.0f, 1e-4);
  EXPECT_NEAR(a[1], 0.0f, 1e-4);
  EXPECT_NEAR(a[2], 90.0f, 1e-3) << "90 degrees about z";
  kit::WDialogSelect(104);
  EXPECT_EQ(get_int(1211), 90) << "phi = 90 on a one-degree window: the goniometer's Rz(phi) is the turn";
  EXPECT_EQ(get_int(1212), 91);
  EXPECT_EQ(get_track(fields::orientation_simulation::psi_slider), 75);

  kit::WDialogPutString(fields::orientation_simulation::psi_axis, "1 2");
  // The trackbar is moved as well, to -144 degrees, so an accepted turn would move phi away from
  // 90 and the check below would notice.
  kit::WDialogPutTrackbar(fields::orientation_simulation::psi_slider, 10);
  EXPECT_FALSE(simulation_psi_slider(a)) << "an axis of two numbers is refused";
  kit::WDialogSelect(104);
  EXPECT_EQ(get_int(1211), 90) << "nothing changed";
}

// A monoclinic crystal turned by Psi about an oblique axis, on an image with
// a spindle offset in force: the angles are those of the rotation r U (not
// of r UB, which holds the cell), and the Omega, Chi and Phi sliders that
// the turn sets give back the same crystal when they are read.
TEST_F(sliders, PsiAndTheGoniometerSlidersItSetsAgree) {
  vorx::cell_type mono;
  vorx::set_crystal_cell(vorx::vec3f{{6.1f, 7.3f, 8.2f}}, vorx::vec3f{{90.0f, 104.5f, 90.0f}}, mono);
  vorx::set_rotation_matrix(vorx::vec3f{{10.0f, 20.0f, 30.0f}}, current_u);
  // UB is U times the cell matrix, which for a monoclinic cell is no rotation; angles taken from r
  // UB would differ from those of r U.
  current_ub = tessaryne::ub_spindle0{current_u * mono.BL_M};
  ASSERT_TRUE(img_spdl.allocate(1) && mod_ldiff.allocate(1));
  n_img = img_n = 1;
  apply_offsets = true;
  // The offset must be taken out when the turn is written to the Omega slider, because reading the
  // slider adds it again; handling it on one side only would put the two results 0.75 degrees of
  // omega apart.
  job().spindle_offset = {0.75f};
  kit::WDialogSelect(104);
  kit::WDialogPutString(fields::orientation_simulation::psi_axis, "1 2 3");
  put_slider(1409, -180, 1410, 180, fields::orientation_simulation::psi_slider, 61);  // 39.6 degrees
  vorx::vec3f a{};
  ASSERT_TRUE(simulation_psi_slider(a));
  const vorx::mat3f r = vorx::rot_matrix(vorx::vec3f{{1.0f, 2.0f, 3.0f}}, 39.6f);
  vorx::vec3f want{};
  // current_u is read after the turn, so this also requires that simulation_psi_slider leaves it
  // unchanged; had it stored r U there, the expected angles would hold the turn twice.
  get_phi_xyz(r * current_u, want[0], want[1], want[2], "D");
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], want[k], 1e-3f) << k;
  // Reads the Omega, Chi and Phi sliders just as the Psi turn left them, with nothing set in
  // between. Rounding can shift each motor by half a step, and the three shifts combine in the
  // angles, hence the wider tolerance.
  vorx::vec3f back{};
  simulation_updatesliders(back);
  // The sliders stand on steps of 0.01 degree.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], a[k], 0.02f) << k;
  apply_offsets = false;
  job().spindle_offset.clear();
  n_img = img_n = 0;
  img_spdl.release();
  mod_ldiff.release();
}

}  // namespace
