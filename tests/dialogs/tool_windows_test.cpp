// Tool windows: each command opens its window and closes it the next time,
// with its flag or menu check mark following.
#include "dialogs/tool_windows.hpp"

#include "image_stack_fixture.hpp"
#include "kit/menus.hpp"
#include "view/realtime_zoom.hpp"

namespace dialogs_test {
namespace {

using kit::headless::harness;

TEST_F(dialogs, ZoomAndOrientAroundWindowsToggle) {
  rt_diag = false;
  slid_ard = false;
  dlog_rt_zoom();
  EXPECT_TRUE(rt_diag);
  EXPECT_EQ(harness::dialog_shown(102), kit::dialog_modeless);
  dlog_rt_zoom();
  EXPECT_FALSE(rt_diag);
  EXPECT_FALSE(harness::dialog_loaded(102));

  dlog_slid_ard_hkl();
  EXPECT_TRUE(slid_ard);
  EXPECT_TRUE(harness::dialog_loaded(108));
  dlog_slid_ard_hkl();
  EXPECT_FALSE(slid_ard);
  EXPECT_FALSE(harness::dialog_loaded(108));
}

TEST_F(dialogs, InformationWindowFollowsItsCheckMark) {
  make_stack(10, 20, {{}});
  toggle_info_current_image();
  EXPECT_TRUE(harness::dialog_loaded(154));
  EXPECT_EQ(kit::WMenuGetState(cmd_information_dialog, kit::menu_checked), 1);
  toggle_info_current_image();
  EXPECT_FALSE(harness::dialog_loaded(154));
  EXPECT_EQ(kit::WMenuGetState(cmd_information_dialog, kit::menu_checked), 0);
}

}  // namespace
}  // namespace dialogs_test
