// Message queue: the enabled-kind mask, coalescing of moves, the harness's
// scripted gestures and the failure of a script that runs dry.
#include "fixture.hpp"
#include "kit/input.hpp"
#include "kit/messages.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/menus.hpp"

namespace kit_test {
namespace {

using message_queue = kit_fixture;

// One received message with its kind, so that a test can check both from a single call.
struct got {
  int32_t kind;
  win_message m;
};

// Takes the next message through WMessage, which plays scripted gestures until one yields a
// message. With the script used up and nothing queued it throws headless::script_dry, so a test
// must script at least as many messages as it reads.
got next_message() {
  got g{};
  WMessage(g.kind, g.m);
  return g;
}

TEST_F(message_queue, disabled_kinds_are_dropped_but_key_expose_and_close_always_arrive) {
  WMessageEnable(msg_key_down, 0);
  WMessageEnable(msg_expose, 0);
  WMessageEnable(msg_close_request, 0);
  // Mouse messages start switched off.
  h.click(0, 0.5f, 0.5f).key(0, 'a').expose(0).close(0);
  // The click comes first in the script but leaves no message, so the first one read is the key.
  EXPECT_EQ(next_message().kind, msg_key_down);
  EXPECT_EQ(next_message().kind, msg_expose);
  EXPECT_EQ(next_message().kind, msg_close_request);
  EXPECT_THROW(next_message(), headless::script_dry);
}

TEST_F(message_queue, mouse_messages_carry_button_state_and_units) {
  WMessageEnable(msg_mouse_down, 1);
  WMessageEnable(msg_mouse_up, 1);
  IGrSelect(target_window, 0);
  IGrUnits(0.0f, 0.0f, 400.0f, 30.0f);
  h.click(0, 100.0f, 10.0f, mouse_left, mod_ctrl);
  got down = next_message();
  EXPECT_EQ(down.kind, msg_mouse_down);
  EXPECT_EQ(down.m.win, 0);
  EXPECT_EQ(down.m.value1, mouse_left);
  // The held bits describe the state after the event: the press includes its own button, while the
  // release below carries the modifier alone.
  EXPECT_EQ(down.m.value2, mod_ctrl | held_left);
  EXPECT_NEAR(down.m.gx, 100.0f, 1.0f);
  // One pixel is 30 / 300 = 0.1 units high, hence the tolerance.
  EXPECT_NEAR(down.m.gy, 10.0f, 0.1f);
  // y counts upwards: 10 of 30 units is two thirds down the 300 pixels.
  EXPECT_NEAR(down.m.y, 200, 1);
  got up = next_message();
  EXPECT_EQ(up.kind, msg_mouse_up);
  EXPECT_EQ(up.m.value2, mod_ctrl);
}

TEST_F(message_queue, consecutive_moves_of_one_window_coalesce) {
  WMessageEnable(msg_mouse_move, 1);
  user_mouse(0, msg_mouse_move, 0, 10, 10, 0);
  user_mouse(0, msg_mouse_move, 0, 20, 20, 0);
  user_mouse(0, msg_mouse_move, 0, 30, 40, 0);
  // The key stands between the moves, so the fourth cannot merge with the first three. Merging
  // across it would change the order of the user's actions.
  user_key(0, 'x');
  user_mouse(0, msg_mouse_move, 0, 50, 50, 0);
  got a = next_message();
  EXPECT_EQ(a.kind, msg_mouse_move);
  EXPECT_EQ(a.m.x, 30);
  EXPECT_EQ(a.m.y, 40);
  EXPECT_EQ(next_message().kind, msg_key_down);
  EXPECT_EQ(next_message().m.x, 50);
}

TEST_F(message_queue, track_bar_moves_coalesce_and_keep_the_last_position) {
  WMessageEnable(msg_field_changed, 1);
  WDialogLoad(test_dialog);
  WDialogShow(-1, -1, 0, dialog_modeless);
  h.trackbar(test_dialog, f_track, 10).trackbar(test_dialog, f_track, 20).trackbar(test_dialog, f_track, 130);
  // All three moves are played before any message is read, otherwise there would be nothing queued
  // to coalesce with.
  h.play_all();
  got g = next_message();
  EXPECT_EQ(g.kind, msg_field_changed);
  EXPECT_EQ(g.m.win, test_dialog);
  EXPECT_EQ(g.m.value1, f_track);
  EXPECT_EQ(g.m.value2, f_track);
  int32_t pos = -1;
  WDialogGetTrackbar(f_track, pos);
  EXPECT_EQ(pos, 100);  // beyond the end stops at it
  int32_t kind = 0;
  win_message m;
  WMessagePeek(kind, m);
  EXPECT_EQ(kind, msg_none);
}

TEST_F(message_queue, peek_plays_one_gesture_and_reports_none_when_idle) {
  int32_t kind = 0;
  win_message m;
  // Unlike WMessage, a peek on an empty script does not throw.
  WMessagePeek(kind, m);
  EXPECT_EQ(kind, msg_none);
  h.command(101);
  WMessagePeek(kind, m);
  EXPECT_EQ(kind, msg_command);
  EXPECT_EQ(m.value1, 101);
}

TEST_F(message_queue, commands_come_from_menu_tool_bar_and_accelerators) {
  // The first two keysyms match accelerators and arrive as commands 101 and 111; the last matches
  // none and stays a key message.
  h.command(103).command(120).keysym(0, 'o', 4).keysym(0, 0xFFC1).keysym(0, 0xFF53);
  EXPECT_EQ(next_message().m.value1, 103);
  EXPECT_EQ(next_message().m.value1, 120);
  EXPECT_EQ(next_message().m.value1, 101);
  EXPECT_EQ(next_message().m.value1, 111);
  got k = next_message();
  EXPECT_EQ(k.kind, msg_key_down);
  EXPECT_EQ(k.m.value1, key_right);
}

TEST_F(message_queue, a_greyed_item_cannot_be_chosen) {
  WMenuSetState(103, menu_enabled, 0);
  h.command(103);
  // The gesture is only recorded by command, so the refusal surfaces when it is played.
  EXPECT_THROW(h.play_all(), headless::gesture_refused);
  // A greyed submenu hides what is under it.
  WMenuSetState(103, menu_enabled, 1);
  WMenuSetState(102, menu_enabled, 0);
  // Item 103 is enabled again, so only its greyed parent 102 can refuse it; 101 lies outside that
  // submenu.
  EXPECT_FALSE(user_command(0, 103));
  EXPECT_TRUE(user_command(0, 101));
}

TEST_F(message_queue, timer_messages_need_the_timer) {
  // No timer runs yet, so this tick leaves no message and the key is read first.
  h.tick();
  h.key(0, 'k');
  EXPECT_EQ(next_message().kind, msg_key_down);
  WMessageTimer(30, 1, 1);
  EXPECT_EQ(h.timers_started.size(), 1u);
  h.tick(1);
  got t = next_message();
  EXPECT_EQ(t.kind, msg_timer);
  EXPECT_EQ(t.m.value1, 1);
}

TEST_F(message_queue, then_steps_run_inside_the_loop_that_waits) {
  bool ran = false;
  h.then([&] { ran = true; }).key(0, 'z');
  EXPECT_EQ(next_message().m.value1, 'z');
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kit_test
