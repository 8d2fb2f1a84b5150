// kit/dialog_loop.hpp: the local message loop of a dialog. A dialog says
// what it does with each kind of message; the loop waits for messages and
// hands them over until a handler ends it.
#ifndef KIT_DIALOG_LOOP_HPP
#define KIT_DIALOG_LOOP_HPP

#include <cstdint>
#include <functional>

#include "kit/messages.hpp"

namespace kit {

// The handlers of one dialog's loop. A kind without a handler of its own
// goes to `message`, and is dropped when that is unset too. A handler that
// returns bool ends the loop by returning true.
struct dialog_loop {
  // Made current before each wait when nonzero: a handler may have opened a
  // message box or another dialog, and the field calls after the wait act on
  // the current dialog.
  int32_t dialog = 0;
  // The dialog made current again once a message has arrived, before its
  // handler runs (the wait may have let another dialog take over).
  bool reselect = false;
  // Runs before each wait, after the selection: the work a dialog does on
  // every round (reading fields back, choosing the graphics target whose
  // units the mouse messages arrive in).
  std::function<void()> before_wait;
  std::function<void()> expose;
  std::function<bool(const win_message&)> push_button;
  std::function<bool(const win_message&)> field_changed;
  std::function<bool(const win_message&)> close_request;
  std::function<bool(int32_t kind, const win_message&)> message;
};

// Runs the loop; the message that ended it is left in `kind` and `message`
// (the application's own message record, where its code reads that).
void run_dialog_loop(const dialog_loop& loop, int32_t& kind, win_message& message);
// The same with a record of its own: the message that ended the loop.
win_message run_dialog_loop(const dialog_loop& loop);

// The commonest loop: waits for the first push button, handing expose
// messages to `expose` (when set); the button's number.
int32_t wait_for_button(const std::function<void()>& expose = {});

}  // namespace kit

#endif
