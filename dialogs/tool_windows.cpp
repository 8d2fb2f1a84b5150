// dialogs/tool_windows.cpp: the real-time zoom, information and
// orient-around windows.
#include "dialogs/tool_windows.hpp"

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/window_placement.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/menus.hpp"
#include "view/main_window.hpp"
#include "view/realtime_zoom.hpp"

namespace tessaryne {

void dlog_rt_zoom() {
  if (!rt_diag) {
    kit::WDialogLoad(fields::real_time_zoom::dialog);
    kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
    rt_diag = true;
  } else {
    kit::WDialogSelect(fields::real_time_zoom::dialog);
    kit::WDialogUnload(fields::real_time_zoom::dialog);
    rt_diag = false;
  }
}

void dlog_open_info_current_image() {
  kit::WDialogLoad(dlg_information);
  int32_t x = 0, y = 0;
  // Where the user last put it; at first a little into the image, not 30
  // pixels from the monitor's corner, where it lay over the main window's
  // menus and tool bar.
  if (!kit::WDialogKeptPlace(dlg_information, x, y)) dialog_place_in_view(30, 30, x, y);
  kit::WDialogShow(x, y, 0, kit::dialog_modeless);
  kit::WDialogSelect(dlg_information);
  get_info_current_image();
  kit::WMenuSetState(cmd_information_dialog, kit::menu_checked, 1);
}

void close_info_current_image() {
  kit::WDialogSelect(dlg_information);
  kit::WDialogHide();
  kit::WDialogUnload(dlg_information);
  kit::WMenuSetState(cmd_information_dialog, kit::menu_checked, 0);
}

void toggle_info_current_image() {
  if (kit::WMenuGetState(cmd_information_dialog, kit::menu_checked) == 1)
    close_info_current_image();
  else
    dlog_open_info_current_image();
}

void dlog_slid_ard_hkl() {
  if (!slid_ard) {
    kit::WDialogLoad(dlg_orient_around);
    kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
    slid_ard = true;
  } else {
    kit::WDialogSelect(dlg_orient_around);
    kit::WDialogUnload(dlg_orient_around);
    slid_ard = false;
    putpaint();
  }
}

}  // namespace tessaryne
