// app/commands/message_loop.cpp: the dispatcher of the top-level message
// loop and its handlers of keys, push buttons, the mouse, window changes and
// field changes.
#include "app/commands/app_commands.hpp"
#include "app/commands/command_guard.hpp"
#include "app/unwritten_files.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/menu_greying.hpp"
#include "dialogs/manual_change_dialog.hpp"
#include "dialogs/orient_window.hpp"
#include "dialogs/simulation_laboratory.hpp"
#include "dialogs/stereo_window.hpp"
#include "dialogs/tool_windows.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/window_placement.hpp"
#include "kit/codes.hpp"
#include "laue/job_files/job_files.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/profile_cut.hpp"
#include "view/realtime_zoom.hpp"

namespace tessaryne {

namespace {
// Window numbers are matched against message.win, button numbers against message.value1 and field
// numbers against message.value2, so these must stay the numbers that the messages carry.
constexpr int32_t dlg_cut = 103;
constexpr int32_t fld_cut_thickness = 1163;
constexpr int32_t btn_save_cut = 1191, btn_save_cut_all = 1385;
// The modeless windows whose messages come through the main loop.
constexpr int32_t dlg_rt_zoom = 102, dlg_orient = 106, dlg_info = 154;
constexpr int32_t fld_orient_stereo = 1121;
constexpr int32_t btn_rotate_typed = 1032;
}  // namespace

// Handles one message. quit is cleared on each call and set again by a close request, or by
// handlemenu when the exit command is dispatched.
void loopmessage(bool& quit) {
  quit = false;
  const int32_t kind = itype;
  // Only run_guarded gets its values from this copy. The handlers take no message argument and
  // read the shared message and itype, so both must still describe this message when they run.
  const kit::win_message m = message;
  // Repaints, timers and the main window's own pointer moves and presses
  // change nothing of the job: they go without its copy.
  const bool pointer_in_dialog =
      (kind == kit::msg_mouse_move || kind == kit::msg_mouse_down) && m.win != kit::main_window;
  // A left press on the main window gives false, while its release gives true; the same press in a
  // dialog gives true through pointer_in_dialog. A new kind of message whose handler changes the
  // job has to be added here.
  const bool keeps_job = kind == kit::msg_key_down || kind == kit::msg_command || kind == kit::msg_push_button ||
                         kind == kit::msg_mouse_up || kind == kit::msg_field_changed || pointer_in_dialog;
  // The lambda captures by reference, so a quit set inside a handler reaches the caller.
  run_guarded(kind, m.win, m.value1, keeps_job, [&] {
    switch (kind) {
      case kit::msg_key_down: handlekeypress(); break;
      case kit::msg_command: handlemenu(quit); break;
      case kit::msg_push_button: handlebutton(); break;
      case kit::msg_mouse_down: handlemousedown(); break;
      case kit::msg_mouse_up: handlemouseup(); break;
      case kit::msg_mouse_move: handlemousemove(); break;
      // Both kinds share one handler, which reads itype again to tell them apart.
      case kit::msg_expose:
      case kit::msg_resize: handlewindowchange(); break;
      case kit::msg_close_request: quit = true; break;
      case kit::msg_field_changed: handlefieldchange(); break;
      default: break;  // timers, double clicks and the rest
    }
  });
  // The job's log took what the command wrote, or the user hears it once.
  if (const auto fault = job_log_fault(job())) tell_unwritten(*fault, job_log_goes_on());
}

// The zoom factors are reciprocal: one step of 2.0 followed by one of 0.5 multiplies to 1. The
// tool-bar commands 40132 and 40135 make the same two calls.
void handlekeypress() {
  switch (message.value1) {
    case '+': case 'Q': case 'q': case kit::key_keypad_plus: changezoombystep(2.0f); break;
    case '-': case 'A': case 'a': case kit::key_keypad_minus: changezoombystep(0.5f); break;
    case kit::key_right: nextimage(); break;
    case kit::key_left: previousimage(); break;
    case kit::key_escape: resetwindowsizepos(); break;
    case kit::key_tab: maximizewindowsize(); break;
    default: break;
  }
}

void handlebutton() {
  const int32_t dialog = message.win;
  const int32_t button = message.value1;
  // Tested before Cancel, so this dialog's own Cancel also goes to manualchange_pushbutton.
  if (dialog == dlg_manual_change) {
    manualchange_pushbutton();
  } else if (button == kit::button_cancel) {
    if (dialog == dlg_cut) end_cut();
    if (dialog == dlg_stereo) close_stereo();
    if (dialog == dlg_orient) close_orient();
    if (dialog == dlg_simulation) close_simulation();
    // The same call serves menu command 40146; the other windows in this branch have closing
    // functions of their own.
    if (dialog == dlg_rt_zoom) dlog_rt_zoom();
    if (dialog == dlg_info) close_info_current_image();
  } else if (dialog == dlg_orient) {
    slidedialogpushbutton();
    // The typed angles are the orientation at the spindle angle shown:
    // applying the spindle slider once more would rebuild the orientation
    // from the image's own and undo them.
    if (button == btn_rotate_typed)
      updatesliderdialog(true, false, false);
    else
      updatesliderdialog(false, false, true);
  } else if (dialog == dlg_simulation) {
    simulation_slidedialogpushbutton();
    simulation_updatesliderdialog(false, false, true);
  } else if (dialog == dlg_rt_zoom) {
    mainwindowmousewheel();
  } else if (dialog == dlg_cut) {
    if (button == btn_save_cut) save_cut();
    if (button == btn_save_cut_all) save_cut_all();
  }
  // -1 means the main window has the focus, 0 a dialog. handlemouseup ignores releases on the main
  // window until this is -1 again, which a pointer move over that window brings about.
  main_win_foc = dialog == kit::main_window ? -1 : 0;
}

void handlemousedown() {
  if (message.win == dlg_stereo) return stereomousedown();
  if (message.win != kit::main_window) return;
  if (message.value1 == kit::mouse_left) {
    if (message.value2 == kit::mod_ctrl && mouse_function == 0) {
      // Ctrl with a press in the move-canvas tool zooms by drag instead.
      moveear = false;
      setmousefunction(1);
    }
    // Runs after the switch above, so a Ctrl press already starts under tool 1. The release does
    // not put tool 0 back.
    mainwindowmousedown(message.gx, message.gy);
  } else if (message.value1 == kit::mouse_wheel_up || message.value1 == kit::mouse_wheel_down) {
    mainwindowmousewheel();
  }
}

void handlemouseup() {
  if (message.win == dlg_stereo) return stereomouseup();
  if (main_win_foc == -1 && img_opn && message.win == kit::main_window) {
    if (message.value1 == kit::mouse_left) {
      // Ctrl is looked at again on release: a drag begun without it but released with it still
      // ends in the local zoom, and tool 0 is switched to 1 here too.
      if (message.value2 == kit::mod_ctrl) {
        if (mouse_function == 0) {
          moveear = false;
          setmousefunction(1);
        }
        mainwindowlocalzoom(message.gx, message.gy);
      } else {
        mainwindowmouseup();
      }
    } else if (message.value1 == kit::mouse_right) {
      resetzoom();
      putpaint();
    }
  }
}

void handlemousemove() {
  if (message.win == dlg_stereo) return stereomousemove();
  if (message.win != kit::main_window) return;
  xy_in_win(inwin);
  if (inwin) mainwindowmousemove();
  // Tested after mainwindowmousemove has run, so a change it makes to moveear counts for this same
  // move. While moveear is set, neither the zoom window nor the status bar follows the pointer.
  if (!moveear) realtime_pointer();
  if (!moveear) mousemov_status_bar();
  main_win_foc = -1;
}

void handlewindowchange() {
  if (message.win == dlg_stereo) return stereoupdate();
  if (message.win != kit::main_window) return;
  // A resize recomputes the scaling without calling putpaint here; an expose repaints with the
  // scaling as it stands.
  if (itype == kit::msg_resize)
    scaling_calc();
  else
    putpaint();
}

void handlefieldchange() {
  if (message.win == kit::main_window) {
    main_win_foc = -1;
    return;
  }
  // A changed dialog field takes the focus from the main window, the reverse of the early return
  // above.
  main_win_foc = 0;
  if (message.win == dlg_cut && message.value2 == fld_cut_thickness) repaintbezier();
  if (message.win == dlg_manual_change) manualchange_fieldchanged();
  if (message.win == dlg_stereo) stereofieldchange();
  if (message.win == dlg_orient && message.value2 == fld_orient_stereo) stereocheckboxchanged();
  // The sliders of the two orientation windows turn the crystal as they move.
  const int32_t field = message.value2;
  if (message.win == dlg_simulation) {
    namespace sim = fields::orientation_simulation;
    if (field == sim::omega_slider || field == sim::chi_slider || field == sim::phi_slider)
      simulation_updatesliderdialog(true, false, false);
    // Psi has an update of its own, whereas omega, chi and phi share one call that is not told
    // which of them moved.
    if (field == sim::psi_slider) simulation_update_psi_sliderdialog();
  }
  if (message.win == dlg_orient) {
    namespace angles = fields::orienting_angles;
    if (field == angles::x_slider || field == angles::z_slider || field == angles::y_slider)
      updatesliderdialog(true, false, false);
    // The flags tell the sliders apart: x, y or z passes true, false, false, and the spindle
    // passes false, true, false.
    if (field == angles::spindle_slider) updatesliderdialog(false, true, false);
  }
}

// Call this once img_n and the picture have changed: first_image and last_image make the same
// first two calls only after change_exp_img. An open cut is redrawn last.
void updatesafterimagechange() {
  mousemov_status_bar();
  follow_image_shown();
  if (cut_diag) repaintbezier();
}

}  // namespace tessaryne
