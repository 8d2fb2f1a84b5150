// app/commands/message_loop.cpp: the dispatcher of the top-level message
// loop and its handlers of keys, push buttons, the mouse, window changes and
// field changes.
#include "app/commands/cycle_subs.hpp"
#include "app/commands/image_window.hpp"
#include "app/state/global_parameters.hpp"
#include "app/window_placement.hpp"
#include "kit/codes.hpp"

namespace tessaryne {

void loopmessage(bool& quit) {
  quit = false;
  switch (itype) {
    case kit::msg_key_down: handlekeypress(); break;
    case kit::msg_command: handlemenu(quit); break;
    case kit::msg_push_button: handlebutton(); break;
    case kit::msg_mouse_down: handlemousedown(); break;
    case kit::msg_mouse_up: handlemouseup(); break;
    case kit::msg_mouse_move: handlemousemove(); break;
    case kit::msg_expose:
    case kit::msg_resize: handlewindowchange(); break;
    case kit::msg_close_request: quit = true; break;
    case kit::msg_field_changed: handlefieldchange(); break;
    default: break;  // timers, double clicks and the rest
  }
}

void handlekeypress() {
  switch (message.value1) {
    case kit::key_right: nextimage(); break;
    case kit::key_left: previousimage(); break;
    case kit::key_escape: resetwindowsizepos(); break;
    case kit::key_tab: maximizewindowsize(); break;
    default: break;  // the zoom keys belong to the image window's view
  }
}

void handlebutton() {
  // The modeless dialogs whose buttons come here (102, 103, 104, 106, 117,
  // 146, 154) are opened by commands of the image window and the simulation
  // dialogs; a button of any other window has no action.
  main_win_foc = message.win == kit::main_window ? -1 : 0;
}

void handlemousedown() {
  if (message.win != kit::main_window) return;
  if (message.value1 == kit::mouse_left && message.value2 == kit::mod_ctrl && mouse_function == 0) {
    // Ctrl with a press in the move-canvas tool zooms by drag instead.
    moveear = false;
    mouse_function = 1;
  }
}

void handlemouseup() {
  if (main_win_foc != -1 || !img_opn) return;
  if (message.win == kit::main_window && message.value1 == kit::mouse_left && message.value2 == kit::mod_ctrl &&
      mouse_function == 0)
    mouse_function = 1;
}

void handlemousemove() {
  if (message.win != kit::main_window) return;
  inwin = false;
  main_win_foc = -1;
}

void handlewindowchange() {
  // Repaint and rescaling are the image window's.
}

void handlefieldchange() {
  main_win_foc = message.win == kit::main_window ? -1 : 0;
}

void updatesafterimagechange() {
  // The status-bar read-out and the slider and profile dialogs that follow
  // the current image belong to the image window and the simulation dialogs.
}

}  // namespace tessaryne
