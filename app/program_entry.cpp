// app/program_entry.cpp: start-up steps that need no display, the main
// window, and the run from the main window to the closing.
#include "app/program_entry.hpp"

#include <cstdint>
#include <string>

#include "app/message_loop.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/graphics.hpp"
#include "kit/menus.hpp"
#include "kit/messages.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

void set_family_directories() {
  // Without trailing blanks: a variable of blanks counts as unset.
  std::string dir;
  kit::IOsVariable("MORVATINE", dir);
  dir.resize(vorx::len_trim(dir));
  if (dir.empty()) {
    kit::IOsVariable("PARDOVIN", dir);
    dir.resize(vorx::len_trim(dir));
  }
  if (dir.empty()) {
    // Help documents and the family's tools are then looked for relative to
    // the working directory.
    morvatine_directory.clear();
    var_docs.clear();
    return;
  }
  if (dir.back() != '/') dir += '/';
  morvatine_directory = dir;
  var_docs = dir + "Docs/";
}

void open_main_window() {
  kit::WInitialise();
  kit::WindowOpen({.flags = 39,
                   .width = 1000,
                   .height = 500,
                   .menu = 30001,
                   .toolbar = 30102,
                   .title = "Tessaryne",
                   .colour = kit::WRGB(191, 191, 191)});
  // A wide first part for the read-out, the rest for the second.
  const int32_t parts[] = {6000, -1};
  kit::WindowStatusBarParts(parts);
  for (int32_t kind : {kit::msg_command, kit::msg_mouse_move, kit::msg_mouse_up, kit::msg_mouse_down,
                       kit::msg_push_button, kit::msg_field_changed, kit::msg_resize})
    kit::WMessageEnable(kind, 1);
}

void insert_exit_separator() { kit::WMenuItemInsert(cmd_exit, kit::menu_insert_before, 0, ""); }

int run_tessaryne() {
  open_main_window();
  insert_exit_separator();
  run_message_loop();
  // Nothing is saved here: settings are written when they change and the
  // recent files when a job file is opened.
  kit::WindowClose();
  return 0;
}

}  // namespace tessaryne
