// Orienting-angles window: the menu mark and the stereographic check box on
// opening, the calculated spots kept on closing, and the typed angles that
// re-centre the sliders.
#include "app/resources/dialog_fields.hpp"
#include "dialogs/orient_window.hpp"

#include "dialogs/stereo_window.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "image_stack_fixture.hpp"
#include "kit/menus.hpp"
#include "kit/messages.hpp"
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

}  // namespace
}  // namespace dialogs_test
