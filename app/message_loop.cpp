// app/message_loop.cpp: the dispatcher of the top-level message loop and the
// loop with its quit question.
#include "app/message_loop.hpp"

#include "app/window_placement.hpp"
#include "kit/codes.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"

namespace tessaryne {

namespace {

void handlekeypress() {
  switch (message.value1) {
    case kit::key_escape: resetwindowsizepos(); break;
    case kit::key_tab: maximizewindowsize(); break;
    default: break;
  }
}

}  // namespace

void loopmessage(bool& quit) {
  quit = false;
  switch (itype) {
    case kit::msg_key_down: handlekeypress(); break;
    case kit::msg_command:
      if (message.value1 == cmd_exit) quit = true;
      break;
    case kit::msg_close_request: quit = true; break;
    default: break;
  }
}

void run_message_loop() {
  for (;;) {
    bool quit = false;
    kit::WMessage(itype, message);
    loopmessage(quit);
    if (!quit) continue;
    kit::WMessageBox(kit::mb_yes_no, kit::icon_question, 1, "Do you want to quit Tessaryne?", "Information Message");
    // Anything but Yes (No, or a box closed without an answer) goes on.
    if (kit::WInfoDialog(kit::info_common_exit) == kit::answer_first) return;
  }
}

}  // namespace tessaryne
