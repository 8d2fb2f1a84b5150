// Slider rotations: guimat kept equal to Rx Ry Rz of the radian angles, the
// drag steps, the stereogram pick and list, and the spindle slider.
#include <cmath>
#include <limits>
#include <numbers>

#include "app/resources/dialog_fields.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs_fixture.hpp"
#include "kit/dialogs.hpp"
#include "view/stereo_projection.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace fields = tessaryne::fields;

namespace simdialogs_test {
namespace {

// The tests set the global rotation matrix guimat, call one slider or mouse routine and compare
// the matrix with a product of elementary rotations. guimat and the phi angles describe the same
// rotation, in degrees and in radians, and calc_rot brings them back into step after the matrix
// has changed. The fixture therefore resets them together. The stereogram tests use other shared
// state: ref_lst is projected by ld_dib into calc_proy, which fnd_hkl_proy searches.
void expect_matrix_near(const vorx::mat3f& a, const vorx::mat3f& b, float tol = 1e-5f) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << "element " << i << "," << j;
}

class rotations : public simdialogs {
 protected:
  void SetUp() override {
    simdialogs::SetUp();
    // The identity matrix and zero angles belong together; resetting only one would leave a state
    // in which the angle comparison could skip a rebuild.
    guimat = vorx::mat3f::identity();
    phi_x = phi_y = phi_z = phi_x_rad = phi_y_rad = phi_z_rad = 0.0f;
    l_cliked = r_cliked = drag_orient = false;
  }
};

TEST_F(rotations, CalcRotTakesAnglesIntoOneTurnAndRebuildsTheSameMatrix) {
  // The negative angles test the folding into one turn: -0.3 rad is -17.19 degrees and becomes
  // 342.81, and -2.5 rad becomes 216.76. The matrix must come out unchanged.
  const vorx::mat3f r = vorx::matrix_rx(-0.3f) * vorx::matrix_ry(0.2f) * vorx::matrix_rz(-2.5f);
  guimat = r;
  calc_rot();
  expect_matrix_near(guimat, r);
  for (const float a : {phi_x, phi_y, phi_z}) {
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 360.0f);
  }
  EXPECT_NEAR(phi_y, 0.2f * 57.29578f, 1e-3f);
}

TEST_F(rotations, DragStepsTurnAboutTheLaboratoryAxes) {
  struct row {
    const char* why;
    bool left, right;
    float x0, y0, x1, y1;
    vorx::mat3f want;
  };
  // A left drag turns by two radians per unit, so 0.1 gives 0.2. A right drag turns by the angle
  // swept around the origin: from (0.5, 0) to (0, 0.5) is a quarter turn, applied about y with the
  // opposite sign.
  const row rows[] = {
      {"left sweep across: about z", true, false, 0.0f, 0.0f, 0.1f, 0.0f, vorx::matrix_rz(0.2f)},
      {"left sweep up: about x, opposite sign", true, false, 0.0f, 0.0f, 0.0f, 0.1f, vorx::matrix_rx(-0.2f)},
      {"right: the angle swept about the centre", false, true, 0.5f, 0.0f, 0.0f, 0.5f,
       vorx::matrix_ry(-static_cast<float>(std::numbers::pi / 2))},
      {"no button: nothing", false, false, 0.0f, 0.0f, 0.5f, 0.5f, vorx::mat3f::identity()},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    // The drag steps build on the matrix already there, so each row needs a fresh identity.
    guimat = vorx::mat3f::identity();
    l_cliked = r.left;
    r_cliked = r.right;
    rot_vect(r.x0, r.y0, r.x1, r.y1);
    expect_matrix_near(guimat, r.want);
  }
}

TEST_F(rotations, PickKeepsTheNearestMainReflection) {
  calc_proy = {{.x = 0.9f, .y = 0.9f, .domain = 1, .flags = {0, 0, 0}},
               {.x = 0.1f, .y = 0.1f, .domain = 1, .flags = {1, 0, 0}},  // satellite, nearest
               {.x = 0.5f, .y = 0.5f, .domain = 1, .flags = {0, 0, 0}},
               {.x = 0.5f, .y = 0.5f, .domain = 1, .flags = {0, 0, 0}}};  // tie keeps the earlier
  n_r_cal = 4;
  int32_t index = 0;
  fnd_hkl_proy(0.0f, 0.0f, index);
  // The index counts from 1, so 3 is calc_proy[2]. Its distance is 0.71 against 1.27 for the first
  // entry; the satellite at 0.14 is passed over because flags[0] is not zero.
  EXPECT_EQ(index, 3);
  fnd_hkl_proy(-0.9f, -0.9f, index);
  EXPECT_EQ(index, 3) << "1.28 units away is still closer than 2";
  calc_proy = {{.x = 0.1f, .y = 0.1f, .domain = 1, .flags = {2, 0, 0}}};
  n_r_cal = 1;
  fnd_hkl_proy(0.1f, 0.1f, index);
  // -1 stands for no pick, since valid indices start at 1.
  EXPECT_EQ(index, -1) << "satellites only";
  n_r_cal = 0;
  fnd_hkl_proy(0.1f, 0.1f, index);
  EXPECT_EQ(index, -1);
}

TEST_F(rotations, StereogramListHasAtLeastOneEntry) {
  ref_lst = laue_ref_list_type{};
  ld_dib();
  // An empty reflection list still leaves one entry, in the count as well as in the array.
  EXPECT_EQ(n_r_cal, 1);
  ASSERT_EQ(calc_proy.size(), 1u);
  ref_lst.reflections.resize(2);
  ref_lst.count = 2;
  ref_lst.reflections[1].scattering_vector = {0.0f, 1.0f, 0.0f};  // along the pole
  ref_lst.reflections[1].kvec_index = 2;
  ref_lst.reflections[1].domain = 3;
  ref_lst.reflections[0].scattering_vector = {1.0f, 0.0f, 0.0f};
  ld_dib();
  ASSERT_EQ(n_r_cal, 2);
  EXPECT_NEAR(calc_proy[1].x, 0.0f, 1e-6f);
  EXPECT_NEAR(calc_proy[1].y, 0.0f, 1e-6f);
  // The first flag is taken from kvec_index, which is how the pick can tell satellites from main
  // reflections.
  EXPECT_EQ(calc_proy[1].flags[0], 2);
  EXPECT_EQ(calc_proy[1].domain, 3);
  // The radius in this projection is tan(theta / 2), theta being the angle from the pole: 0 at the
  // pole and tan(45 degrees) = 1 at a right angle.
  EXPECT_NEAR(std::hypot(calc_proy[0].x, calc_proy[0].y), 1.0f, 1e-5f) << "perpendicular to the pole: the rim";
  ref_lst = laue_ref_list_type{};
}

TEST_F(rotations, AnglesRebuildTheMatrixOnlyWhenTheyChange) {
  setcurrentorientationtoangles(vorx::vec3f{10.0f, 20.0f, 30.0f});
  const vorx::mat3f m = guimat;
  expect_matrix_near(m, vorx::matrix_rx(10.0f, "D") * vorx::matrix_ry(20.0f, "D") * vorx::matrix_rz(30.0f, "D"));
  EXPECT_EQ(phi_x, 0.0f) << "degree angles are left to calc_rot";
  // A planted value: a rebuild would put cos(20) * cos(30) = 0.81 back here, so finding 5 shows
  // that the matrix was left alone.
  guimat(0, 0) = 5.0f;
  setcurrentorientationtoangles(vorx::vec3f{10.0f, 20.0f, 30.0f});
  EXPECT_EQ(guimat(0, 0), 5.0f) << "same angles: the matrix is untouched";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN compares unequal to everything, but a test of the form "difference above a limit" would
  // be false for it. The stored NaN must count as a change, and the rebuild must also clear the
  // planted 5.
  phi_x_rad = nan;
  setcurrentorientationtoangles(vorx::vec3f{10.0f, 20.0f, 30.0f});
  expect_matrix_near(guimat, m);
}

TEST_F(rotations, HandlersDoNothingWithoutImages) {
  img_opn = false;
  newly_rotated = false;
  // The identity has 0 here, so 0.25 would be lost if a handler rebuilt the matrix.
  guimat(0, 1) = 0.25f;
  updatesliderdialog(false, false, true);
  simulation_updatesliderdialog(true);
  simulation_update_psi_sliderdialog();
  EXPECT_FALSE(newly_rotated);
  EXPECT_EQ(guimat(0, 1), 0.25f);
}

TEST_F(rotations, SpindleSliderTurnsTheSavedOrientation) {
  kit::WDialogLoad(106);
  kit::WDialogSelect(106);
  kit::WDialogPutInteger(fields::orienting_angles::spindle_lower, 30);
  kit::WDialogPutInteger(fields::orienting_angles::spindle_upper, 31);
  kit::WDialogPutTrackbar(fields::orienting_angles::spindle_slider, 50);  // 30.5 degrees
  current_u = vorx::matrix_rx(0.1f);
  // The handler does nothing without open images, so the flag is raised just for this call and
  // lowered again, as it is global.
  img_opn = true;
  newly_rotated = false;
  updatesliderdialog(false, true);
  img_opn = false;
  // The slider stands halfway between 30 and 31. The spindle turn has a negative sign and
  // multiplies the saved orientation from the left.
  expect_matrix_near(guimat, vorx::matrix_rz(-30.5f, "D") * vorx::matrix_rx(0.1f));
  for (const float a : {phi_x, phi_y, phi_z}) {
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 360.0f);
  }
  EXPECT_TRUE(newly_rotated);
  int32_t lower = 0;
  kit::WDialogSelect(106);
  kit::WDialogGetInteger(1019, lower);
  // The tilt about x mixes into the angles, so phi_z is about -30.4 and not -30.5; folded into one
  // turn it is 329.6, and the lower end reads 329.
  EXPECT_EQ(lower, static_cast<int32_t>(std::floor(phi_z))) << "z slider moved to the new angle";
  kit::WDialogUnload(106);
}

}  // namespace
}  // namespace simdialogs_test
