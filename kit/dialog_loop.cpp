// kit/dialog_loop.cpp: the local message loop of a dialog.
#include "kit/dialog_loop.hpp"

#include "kit/codes.hpp"
#include "kit/dialogs.hpp"

namespace kit {

namespace {

// True when the handler that took the message ends the loop.
bool hand_over(const dialog_loop& loop, int32_t kind, const win_message& m) {
  const std::function<bool(const win_message&)>* own = nullptr;
  switch (kind) {
    case msg_expose:
      // An unset expose handler leaves own null, so the message goes on to loop.message, which may
      // then end the loop.
      if (!loop.expose) break;
      loop.expose();
      return false;
    case msg_push_button:
      own = &loop.push_button;
      break;
    case msg_field_changed:
      own = &loop.field_changed;
      break;
    case msg_close_request:
      own = &loop.close_request;
      break;
    default:
      break;
  }
  // A handler of the kind's own has the last word: when it returns false, loop.message does not
  // see the message.
  if (own && *own) return (*own)(m);
  return loop.message ? loop.message(kind, m) : false;
}

}  // namespace

void run_dialog_loop(const dialog_loop& loop, int32_t& kind, win_message& message) {
  for (;;) {
    // Repeated on each round because the previous handler may have changed the current dialog.
    if (loop.dialog != 0) WDialogSelect(loop.dialog);
    if (loop.before_wait) loop.before_wait();
    WMessage(kind, message);
    if (loop.reselect && loop.dialog != 0) WDialogSelect(loop.dialog);
    if (hand_over(loop, kind, message)) return;
  }
}

win_message run_dialog_loop(const dialog_loop& loop) {
  int32_t kind = 0;
  win_message message;
  run_dialog_loop(loop, kind, message);
  return message;
}

int32_t wait_for_button(const std::function<void()>& expose) {
  // With no close_request or message handler set, those messages are dropped. The dialog member
  // stays 0, so the caller's selection is left alone.
  dialog_loop loop;
  loop.expose = expose;
  loop.push_button = [](const win_message&) { return true; };
  return run_dialog_loop(loop).value1;
}

}  // namespace kit
