// Laboratory-rotation window: the rotations that bring a zone axis along a
// laboratory axis (checked against the geometry itself), the refusal of a
// second vector off the zone, the Psi axis, zeroing, and the window's state.
#include "app/resources/dialog_fields.hpp"
#include "dialogs/simulation_laboratory.hpp"

#include <cmath>
#include <string>

#include "image_stack_fixture.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "view/current_message.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace fields = tessaryne::fields;

namespace dialogs_test {
namespace {

using kit::headless::harness;

// The tests fill in the fields of the laboratory window, press its buttons through the program's
// own handler and check the printed text or the fields afterwards. The printed angles are not
// compared with stored numbers: they are turned back into matrices and applied to the crystal
// directions, which must land on the chosen axis. Each test starts with a cubic crystal in a known
// orientation and the window open. Cell, orientation and message are globals shared with the
// handler, so they must be set before it runs.
class laboratory : public dialogs {
 protected:
  void SetUp() override {
    dialogs::SetUp();
    vorx::set_spacegroup("P m -3 m", spg);
    vorx::set_crystal_cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, cell);
    // The B matrix and its inverse are copied from the cell, so the cell must be set first; the
    // orientation is then updated before the window opens and shows it.
    bl = cell.BL_M;
    bl_inv = cell.BL_Minv;
    orientation_update u;
    u.u_angles = u_angles{{10.0f, 20.0f, 30.0f}};
    update_orientation(job(), u);
    dlog_simulation_laboratory();
  }
  void TearDown() override {
    // A test may have closed the window itself, as the first one does, so it is closed here only
    // if still loaded.
    if (harness::dialog_loaded(dlg_simulation)) close_simulation();
    dialogs::TearDown();
  }
  // Presses a button of the window as the main loop hands it on.
  std::string press(int32_t button) {
    // The handler takes no arguments: it learns the window and the button from the global message.
    message.win = dlg_simulation;
    message.value1 = button;
    testing::internal::CaptureStdout();
    simulation_slidedialogpushbutton();
    return testing::internal::GetCapturedStdout();
  }
  void put(int32_t field, const std::string& text) {
    // The kit calls act on the selected dialog. The tests rely on this selection for the radio
    // buttons and check boxes they set right after put.
    kit::WDialogSelect(dlg_simulation);
    kit::WDialogPutString(field, text);
  }
};

// The three angles printed after "rotate along XL/YL/ZL", in that order.
vorx::vec3f printed_angles(const std::string& out, std::size_t from = 0) {
  vorx::vec3f a{};
  const char* keys[3] = {"First rotate along XL", "Second rotate along YL", "Third rotate along ZL"};
  for (int k = 0; k < 3; ++k) {
    // Each search starts where the last key was found, which keeps the three angles within one
    // block of output; from lets a caller start at a later block. If a key is missing, the
    // remaining angles stay zero.
    const std::size_t p = out.find(keys[k], from);
    EXPECT_NE(p, std::string::npos) << keys[k];
    if (p == std::string::npos) return a;
    a[k] = std::stof(out.substr(p + std::string(keys[k]).size()));
    from = p;
  }
  return a;
}

TEST_F(laboratory, OpeningShowsTheOrientationAndSelectsAlongY) {
  EXPECT_TRUE(sim_slid_diag);
  EXPECT_EQ(main_win_foc, 0);
  EXPECT_EQ(harness::field(dlg_simulation, fields::orientation_simulation::along_y)->checked, 1);
  close_simulation();
  EXPECT_FALSE(sim_slid_diag);
  EXPECT_EQ(main_win_foc, -1);
}

TEST_F(laboratory, ZoneAxisWithAPerpendicularVectorPutsBothOnTheirAxes) {
  put(1406, "1 1 0");
  // [1 1 0] and (0 0 1)* are perpendicular, 1*0 + 1*0 + 0*1 = 0, so both conditions can be met at
  // once.
  put(1414, "0 0 1");
  kit::WDialogPutRadioButton(1021);  // along zL
  kit::WDialogPutCheckBox(1415, kit::checked);
  const std::string out = press(1023);
  EXPECT_NE(out.find(" => The reciprocal vector [hkl]*= [0 0 1]* will be aligned along xL"), std::string::npos) << out;
  // Rz(c) Ry(b) Rx(a) B must take the zone axis (as a reciprocal vector G u)
  // onto zL and (001)* onto xL.
  const vorx::vec3f a = printed_angles(out);
  const vorx::mat3f r = vorx::matrix_rz(a[2], "D") * vorx::matrix_ry(a[1], "D") * vorx::matrix_rx(a[0], "D");
  // GD turns the direct indices into reciprocal ones, so that bl can take both vectors into the
  // same Cartesian frame. Lengths are divided out below, as only directions matter.
  vorx::vec3f zone = r * (bl * (cell.GD * vorx::vec3f{1.0f, 1.0f, 0.0f}));
  vorx::vec3f c = r * (bl * vorx::vec3f{0.0f, 0.0f, 1.0f});
  const float nz = std::sqrt(zone[0] * zone[0] + zone[1] * zone[1] + zone[2] * zone[2]);
  const float nc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  // The sign counts: a vector pointing the opposite way gives -1 and fails.
  EXPECT_NEAR(zone[2] / nz, 1.0f, 1e-3f);
  EXPECT_NEAR(c[0] / nc, 1.0f, 1e-3f);
}

TEST_F(laboratory, ZoneAxisWithAVectorOffTheZoneFallsBackToEveryEquivalentDirection) {
  put(1406, "1 1 0");
  // Here the product is 1*1 + 1*0 + 0*0 = 1, so the vector is off the zone.
  put(1414, "1 0 0");
  kit::WDialogPutRadioButton(1021);
  kit::WDialogPutCheckBox(1415, kit::checked);
  const std::string out = press(1023);
  EXPECT_NE(out.find(" => The reciprocal vector [hkl]*= [1 0 0]* is not perpendicular to [uvw]=[1 1 0]\n"
                     "    the prescription will not be applied!"),
            std::string::npos)
      << out;
  // <110> of m-3m: twelve directions, each with its own rotation, each of
  // which takes its direction (in the current orientation) onto zL.
  std::size_t count = 0, at = 0;
  while ((at = out.find(" => Direct and reciprocal directions: [", at)) != std::string::npos) {
    const std::size_t open = at + std::string(" => Direct and reciprocal directions: [").size();
    // The three components are read as fields of eight characters each, the width in which they
    // are printed.
    const vorx::vec3f e{std::stof(out.substr(open, 8)), std::stof(out.substr(open + 8, 8)),
                        std::stof(out.substr(open + 16, 8))};
    const vorx::vec3f a = printed_angles(out, at);
    const vorx::mat3f r = vorx::matrix_rz(a[2], "D") * vorx::matrix_ry(a[1], "D") * vorx::matrix_rx(a[0], "D");
    // These rotations start from the current orientation, hence current_ub; with an accepted
    // second vector they start from bl alone.
    const vorx::vec3f d = r * (current_ub.m * (cell.GD * e));
    const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(d[2] / n, 1.0f, 2e-3f) << "direction " << count + 1;
    ++count;
    // Steps past the match just handled; otherwise find would return it again and the loop would
    // not end.
    ++at;
  }
  // The zero can stand in three places, with four sign choices for the other two indices: 3 * 4 =
  // 12, opposites included. The count also fails if no block was found and the loop checked
  // nothing.
  EXPECT_EQ(count, 12u);
}

TEST_F(laboratory, EmptyZoneAxisIsTakenAsC) {
  put(1406, "");
  const std::string out = press(1023);
  EXPECT_NE(out.find(" => Direct and reciprocal directions: [   0.000   0.000   1.000]"), std::string::npos) << out;
}

TEST_F(laboratory, LoadNormalisesThePsiAxisOrFallsBackToC) {
  put(1164, "2 0 0");
  kit::WDialogPutCheckBox(1416, kit::unchecked);
  press(1165);
  EXPECT_EQ(harness::field_text(dlg_simulation, fields::orientation_simulation::psi_axis),
            "    1.0000    0.0000    0.0000");
  // Text that holds no numbers gives the fallback, written as plain " 0 0 1" and not in the
  // four-decimal format of a normalised axis.
  put(1164, "two");
  press(1165);
  EXPECT_EQ(harness::field_text(dlg_simulation, fields::orientation_simulation::psi_axis), " 0 0 1");
}

TEST_F(laboratory, ZeroPutsOmegaPhiPsiMidRangeAndChiAtItsLowerEnd) {
  kit::WDialogSelect(dlg_simulation);
  // 17 is neither 50 nor 0, so a slider that the button fails to move shows up.
  for (int32_t f : {1123, 1206, 1207, 1412}) kit::WDialogPutTrackbar(f, 17);
  kit::WDialogPutReal(fields::orientation_simulation::omega, 33.0);
  press(1417);
  int32_t pos = -1;
  for (int32_t f : {1123, 1207, 1412}) {
    kit::WDialogGetTrackbar(f, pos);
    EXPECT_EQ(pos, 50) << f;
  }
  kit::WDialogGetTrackbar(fields::orientation_simulation::chi_slider, pos);
  EXPECT_EQ(pos, 0);
  float omega = -1.0f;
  kit::WDialogGetReal(fields::orientation_simulation::omega, omega);
  EXPECT_EQ(omega, 0.0f);
}

}  // namespace
}  // namespace dialogs_test
