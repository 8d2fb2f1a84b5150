// dialogs/sim_gui_actions.cpp: the small actions of the slider state: the
// spindle slider, saving the orientation, the multiplicity toggle and the
// text editor.
#include <cstdio>
#include <string>

#include "app/dialogs_refresh.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "app/utilities.hpp"
#include "dialogs/indexing_commands.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/menus.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

}  // namespace

void spindle_update(std::optional<float> angle) {
  kit::WDialogSelect(fields::orienting_angles::dialog);
  float value = 0.0f;
  if (angle) {
    value = *angle;
    put_angle(fields::orienting_angles::spindle, value);
  } else {
    kit::WDialogGetReal(fields::orienting_angles::spindle, value);
  }
  int32_t lower = 0, upper = 0, position = 0;
  calc_slid_pos(value, lower, upper, position);
  kit::WDialogPutTrackbar(fields::orienting_angles::spindle_slider, position);
  kit::WDialogPutInteger(fields::orienting_angles::spindle_lower, lower);
  kit::WDialogPutInteger(fields::orienting_angles::spindle_upper, upper);
}

int32_t save_orient() {
  std::printf("=> Saving (phi_x ,phi_y ,phi_z): %s\n",
              vorx::fmt("(3f9.4)", {curr_orient[0], curr_orient[1], curr_orient[2]}).c_str());
  std::fflush(stdout);
  kxl_file_cond[0] = 1;
  orient_img_n = img_n;
  saved_u_angles = curr_u_angles;
  orient_known = true;
  return save_orient_indexes() ? output_indexed_reflections(cnd.dmmtol) : -1;
}

bool save_orient_indexes() { return apply_offsets || !dummy_image; }

void show_multiplicity_on_off() {
  multiplicity_mark = 1 - multiplicity_mark;
  show_multip = !show_multip;
  kit::WMenuSetState(40122, kit::menu_checked, multiplicity_mark);
}

std::vector<std::string> editor_command(std::string_view editor_path, std::string_view file) {
  const std::string path = trimmed(editor_path);
  std::vector<std::string> words;
  if (path.find('"') != std::string::npos)
    words = kit::split_command_line(path);
  else
    words.push_back(path);
  words.push_back(trimmed(file));
  return words;
}

void prog_editor(std::string_view file) {
  // A file the program is writing (the job's log, whose listing may still
  // be going out behind the window) is shown whole.
  if (const int32_t unit = vorx::unit_of_file(trimmed(file)); unit > 0) vorx::flush_unit(unit);
  const std::string editor = trimmed(setting(set_editor_path).text_value);
  if (editor.empty()) {
    if (ic_editor > 0) return;
    int32_t handle = 0;
    kit::WindowOpenChild(handle, {.flags = 0, .width = 640, .height = 480, .title = "Morvatine Editor"});
    ic_editor = handle;
    kit::WInfoError(kit::error_last);
    kit::WEditFile(trimmed(file));
    // The editor shows the file in this window, and its Close (or the
    // window's close box) asks for the window to close; a file it could
    // not show was told in a box, and there is nothing to wait for.
    if (kit::WInfoError(kit::error_last) == 0) {
      kit::dialog_loop loop;
      loop.close_request = [handle](const kit::win_message& m) { return m.win == handle; };
      kit::run_dialog_loop(loop);
    }
    kit::WindowCloseChild(handle);
  } else {
    kit::IOsCommandArgs(editor_command(editor, file));
  }
  ic_editor = -1;
}

void ini_vec() { guimat = vorx::mat3f::identity(); }

void handling_of_one_or_several_events(int32_t& kind, kit::win_message& message) {
  if (cycle_times > 0)
    kit::WMessagePeek(kind, message);
  else
    kit::WMessage(kind, message);
  cycle_times = kind == kit::msg_none ? cycle_times - 1 : 5;
}

}  // namespace tessaryne
