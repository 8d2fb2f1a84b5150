// The local dialog loop: which handler takes each kind, what ends the loop,
// the dialog made current around each wait, and a script that runs dry.
#include <string>
#include <vector>

#include "fixture.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"

namespace kit_test {
namespace {

using dialog_loop_run = kit_fixture;

// Field changes are switched on first, because the tests that type into f_text count on that
// message. The semi-modeless show returns at once and leaves the waiting to the loop under test.
void show_test_dialog() {
  WMessageEnable(msg_field_changed, 1);
  WDialogLoad(test_dialog);
  WDialogShow(dialog_centred, dialog_centred, 0, dialog_semi_modeless);
}

TEST_F(dialog_loop_run, each_kind_goes_to_its_handler_and_the_rest_to_the_catch_all) {
  show_test_dialog();
  // The whole script is queued before the loop starts, and its waits then take the events in this
  // order.
  h.expose(0).key(0, 'a').type(test_dialog, f_text, "xy").push(test_dialog, f_cancel).close(0).push(test_dialog, f_ok);
  std::vector<std::string> seen;
  dialog_loop loop;
  loop.expose = [&] { seen.push_back("expose"); };
  loop.field_changed = [&](const win_message&) {
    seen.push_back("field");
    return false;
  };
  loop.push_button = [&](const win_message& m) {
    seen.push_back("button " + std::to_string(m.value1));
    // A handler's result decides whether the loop ends: Cancel gives false and the loop goes on,
    // OK gives true.
    return m.value1 == f_ok;
  };
  loop.message = [&](int32_t kind, const win_message&) {
    seen.push_back("other " + std::to_string(kind));
    return false;
  };
  int32_t kind = 0;
  win_message m;
  // kind and m come back holding the message that ended the loop, here the OK button.
  run_dialog_loop(loop, kind, m);
  EXPECT_EQ(kind, msg_push_button);
  EXPECT_EQ(m.value1, f_ok);
  const std::vector<std::string> want{"expose", "other " + std::to_string(msg_key_down), "field", "button 2",
                                      "other " + std::to_string(msg_close_request), "button 1"};
  EXPECT_EQ(seen, want);
}

TEST_F(dialog_loop_run, kinds_without_a_handler_reach_the_catch_all_and_it_may_end_the_loop) {
  show_test_dialog();
  h.expose(0).push(test_dialog, f_cancel).close(0);
  std::vector<int32_t> kinds;
  dialog_loop loop;
  // With no expose or button handler set, both kinds arrive here, and true on the close request
  // ends the loop.
  loop.message = [&](int32_t kind, const win_message&) {
    kinds.push_back(kind);
    return kind == msg_close_request;
  };
  run_dialog_loop(loop);
  EXPECT_EQ(kinds, (std::vector<int32_t>{msg_expose, msg_push_button, msg_close_request}));
}

TEST_F(dialog_loop_run, the_dialog_is_current_before_each_wait_and_again_after_it) {
  show_test_dialog();
  // A handler that leaves another dialog current, as a message box or a
  // nested dialog does.
  h.push(test_dialog, f_cancel).then([] { WDialogLoad(resizable_dialog); }).push(test_dialog, f_ok);
  std::vector<int32_t> before, handled;
  dialog_loop loop;
  loop.dialog = test_dialog;
  loop.reselect = true;
  loop.before_wait = [&] { before.push_back(WInfoDialog(info_current_dialog)); };
  loop.push_button = [&](const win_message& m) {
    handled.push_back(WInfoDialog(info_current_dialog));
    // Leaves the wrong dialog current, so the next before_wait checks the selection made ahead of
    // the wait. After the last message nothing is restored, and resizable_dialog stays current.
    WDialogLoad(resizable_dialog);
    return m.value1 == f_ok;
  };
  run_dialog_loop(loop);
  EXPECT_EQ(before, (std::vector<int32_t>{test_dialog, test_dialog}));
  EXPECT_EQ(handled, (std::vector<int32_t>{test_dialog, test_dialog}));
  EXPECT_EQ(WInfoDialog(info_current_dialog), resizable_dialog);
}

TEST_F(dialog_loop_run, wait_for_button_gives_the_first_button_and_repaints_on_expose) {
  show_test_dialog();
  // The typed text lies between the two exposes and must neither end the wait nor count as a
  // repaint.
  h.expose(0).type(test_dialog, f_text, "z").expose(0).push(test_dialog, f_cancel);
  int32_t repaints = 0;
  EXPECT_EQ(wait_for_button([&] { ++repaints; }), f_cancel);
  EXPECT_EQ(repaints, 2);
  // Without a repaint the exposes are dropped.
  h.expose(0).push(test_dialog, f_ok);
  EXPECT_EQ(wait_for_button(), f_ok);
}

TEST_F(dialog_loop_run, a_loop_no_handler_ends_fails_when_the_script_runs_dry) {
  show_test_dialog();
  h.push(test_dialog, f_ok);
  dialog_loop loop;
  loop.push_button = [](const win_message&) { return false; };
  // Since the handler refuses the only button, the loop waits again on an empty script. The
  // exception turns what would be an endless wait into a failure.
  EXPECT_THROW(run_dialog_loop(loop), headless::script_dry);
}

}  // namespace
}  // namespace kit_test
