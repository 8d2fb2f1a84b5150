// What the application's dialogs and menus rely on from the kit, played on
// the real tables: the progress window's pause and cancel, the rebuild of
// the recent-file items, and a semi-modeless parameter dialog's own loop.
#include <gtest/gtest.h>

#include <string>

#include "app/resources/resources.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/headless/harness.hpp"
#include "kit/menus.hpp"
#include "kit/messages.hpp"
#include "kit/windows.hpp"

namespace {

using kit::headless::harness;

class call_sites : public ::testing::Test {
 protected:
  void SetUp() override {
    tessaryne::register_resources();
    kit::WInitialise();
    kit::WindowOpen({.flags = 39, .width = 1000, .height = 500, .menu = 30001, .toolbar = 30102, .title = "Tessaryne"});
  }
  void TearDown() override { kit::WindowClose(); }
  harness h;
};

// The progress window's poll: a push button stops the job, Pause waits for
// the next push button.
bool poll_says_stop() {
  int32_t kind = 0;
  kit::win_message m;
  kit::WMessagePeek(kind, m);
  if (kind != kit::msg_push_button) return false;
  if (m.value1 != 1367) return true;
  kit::WDialogPutString(1367, "Resume");
  for (;;) {
    kit::WMessage(kind, m);
    if (kind != kit::msg_push_button) continue;
    if (m.value1 != 1367) return true;
    kit::WDialogPutString(1367, "Pause");
    return false;
  }
}

TEST_F(call_sites, progress_window_pause_then_cancel_and_pause_twice) {
  kit::WDialogLoad(141);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  EXPECT_EQ(harness::field_text(141, 1367), "Pause");
  h.push(141, 1367).expose(0).push(141, 2);
  EXPECT_TRUE(poll_says_stop());
  EXPECT_EQ(harness::field_text(141, 1367), "Resume");
  h.push(141, 1367).push(141, 1367);
  EXPECT_FALSE(poll_says_stop());
  EXPECT_EQ(harness::field_text(141, 1367), "Pause");
  EXPECT_FALSE(poll_says_stop());  // nothing pending: go on
  kit::WDialogFieldState(2, kit::field_disabled);
  h.push(141, 2);
  EXPECT_THROW(h.play_all(), kit::headless::gesture_refused);
  kit::WDialogPutProgressBar(1366, 50);
  EXPECT_EQ(harness::field(141, 1366)->progress, 50);
  kit::WDialogHide();
  kit::WDialogUnload(141);
}

TEST_F(call_sites, recent_file_items_are_rebuilt_in_place) {
  kit::WMenuItemInsert(40003, kit::menu_insert_before, 0, "");
  // First run: the last three go, the first becomes the greyed placeholder.
  for (int32_t id : {40126, 40125, 40124}) kit::WMenuItemDelete(id);
  kit::WMenuSetString(40123, "no history");
  kit::WMenuSetState(40123, kit::menu_enabled, 0);
  EXPECT_EQ(harness::menu_item(40124), nullptr);
  EXPECT_EQ(harness::menu_item(40123)->text, "no history");
  EXPECT_FALSE(harness::menu_item(40123)->enabled);
  h.command(40123);
  EXPECT_THROW(h.play_all(), kit::headless::gesture_refused);
  // A first and a second job file.
  kit::WMenuSetString(40123, "first.kxl");
  kit::WMenuSetState(40123, kit::menu_enabled, 1);
  kit::WMenuItemInsert(40123, kit::menu_insert_after, 40124, "first.kxl");
  kit::WMenuSetString(40123, "second.kxl");
  const auto& file = harness::menu_item(40111)->children;
  std::size_t n = file.size();
  EXPECT_EQ(file[n - 1].id, 40003);
  EXPECT_EQ(file[n - 2].kind, kit::menu_kind_separator);
  EXPECT_EQ(file[n - 3].id, 40124);
  EXPECT_EQ(file[n - 3].text, "first.kxl");
  EXPECT_EQ(file[n - 4].id, 40123);
  EXPECT_EQ(file[n - 4].text, "second.kxl");
  EXPECT_EQ(file[n - 5].kind, kit::menu_kind_separator);
  h.command(40124);
  int32_t kind = 0;
  kit::win_message m;
  kit::WMessage(kind, m);
  EXPECT_EQ(m.value1, 40124);
}

TEST_F(call_sites, a_semi_modeless_parameter_dialog_runs_its_own_loop) {
  // The threshold peak search dialog: read every field, wait for a message,
  // end on a push button.
  kit::WDialogLoad(116);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogPutInteger(1119, 30);
  kit::WDialogPutRadioButton(1152);
  h.type(116, 1119, "45").expose(0).radio(116, 1151).push(116, 1);
  int32_t kind = 0, exposes = 0, cutoff = 0;
  kit::win_message m;
  for (;;) {
    kit::WDialogGetInteger(1119, cutoff);
    kit::WMessage(kind, m);
    if (kind == kit::msg_push_button) break;
    exposes += kind == kit::msg_expose;
  }
  EXPECT_EQ(m.value1, 1);
  EXPECT_EQ(cutoff, 45);
  EXPECT_EQ(exposes, 1);
  int32_t scope = 0;
  kit::WDialogGetRadioButton(1151, scope);
  EXPECT_EQ(scope, 1);
  kit::WDialogHide();
  kit::WDialogUnload(116);
}

TEST_F(call_sites, the_quit_question) {
  h.close(0);
  h.answer_box(kit::answer_second).answer_box(kit::answer_first);
  int32_t kind = 0, asked = 0;
  kit::win_message m;
  for (;;) {
    kit::WMessage(kind, m);
    if (kind != kit::msg_close_request) continue;
    kit::WMessageBox(kit::mb_yes_no, kit::icon_question, 1, "Do you want to quit Tessaryne?", "Information Message");
    ++asked;
    if (kit::WInfoDialog(kit::info_common_exit) == 1) break;
    h.close(0);
  }
  EXPECT_EQ(asked, 2);
}

}  // namespace
