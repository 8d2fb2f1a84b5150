// Stereographic projection window: the menu, the check box of the
// orienting-angles window and the flag change together; the marker sizes
// follow the sliders while open and start from the settings at each
// opening.
#include "app/resources/dialog_fields.hpp"
#include "dialogs/stereo_window.hpp"

#include "dialogs/orientation_sliders.hpp"
#include "image_stack_fixture.hpp"
#include "kit/dialogs.hpp"
#include "kit/menus.hpp"
#include "kit/messages.hpp"
#include "view/current_message.hpp"
#include "view/stereo_projection.hpp"

namespace fields = tessaryne::fields;

namespace dialogs_test {
namespace {

using kit::headless::harness;

TEST_F(dialogs, StereoWindowOpensAndClosesWithItsIndicators) {
  view_stereo = false;
  kit::WDialogLoad(106);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  const int32_t exp_setting = setting(set_stereo_exp_size).int_value;
  const int32_t cal_setting = setting(set_stereo_calc_size).int_value;

  toggle_stereo();
  EXPECT_TRUE(view_stereo);
  EXPECT_TRUE(harness::dialog_loaded(117));
  EXPECT_EQ(kit::WMenuGetState(cmd_stereo, kit::menu_checked), 1);
  EXPECT_EQ(harness::field(fields::orienting_angles::dialog, fields::orienting_angles::stereo_box)->checked, 1);
  EXPECT_FLOAT_EQ(siz_pnt_exp, static_cast<float>(exp_setting) / 3000.0f);
  EXPECT_FLOAT_EQ(siz_pnt_cal, static_cast<float>(cal_setting) / 3000.0f);
  EXPECT_NE(stereo_mem_bmp, 0);

  h.trackbar(fields::stereo::dialog, fields::stereo::exp_size, 60);
  kit::WMessage(itype, message);
  stereofieldchange();
  EXPECT_FLOAT_EQ(siz_pnt_exp, 60.0f / 3000.0f);

  // Clearing the box of the orienting-angles window closes the projection.
  h.check(fields::orienting_angles::dialog, fields::orienting_angles::stereo_box, false);
  kit::WMessage(itype, message);
  stereocheckboxchanged();
  EXPECT_FALSE(view_stereo);
  EXPECT_FALSE(harness::dialog_loaded(117));
  EXPECT_EQ(kit::WMenuGetState(cmd_stereo, kit::menu_checked), 0);
  EXPECT_EQ(stereo_mem_bmp, 0);

  toggle_stereo();
  EXPECT_FLOAT_EQ(siz_pnt_exp, static_cast<float>(exp_setting) / 3000.0f);
  toggle_stereo();
  EXPECT_FALSE(view_stereo);
  EXPECT_EQ(harness::field(fields::orienting_angles::dialog, fields::orienting_angles::stereo_box)->checked, 0);
}

TEST_F(dialogs, StereoHoverOnlyHighlights) {
  view_stereo = false;
  dlog_open_stereo();
  l_cliked = r_cliked = false;
  const vorx::mat3f before = guimat;
  h.move(117, 0.2f, 0.3f);
  message = {};
  message.value3 = 1;
  message.value4 = 1036;
  message.gx = 0.2f;
  message.gy = 0.3f;
  stereomousemove();
  EXPECT_FLOAT_EQ(x_ms, 0.2f);
  EXPECT_FLOAT_EQ(y_ms, 0.3f);
  EXPECT_EQ(guimat, before);
  // A move outside the drawing is ignored.
  message.value4 = 1037;
  message.gx = 0.9f;
  stereomousemove();
  EXPECT_FLOAT_EQ(x_ms, 0.2f);
  close_stereo();
}

}  // namespace
}  // namespace dialogs_test
