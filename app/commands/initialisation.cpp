// app/commands/initialisation.cpp: the start state of the application, the
// contrast state, and the program from its start to its end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "app/commands/app_commands.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/menu_greying.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/menus.hpp"
#include "kit/messages.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/image_treatment.hpp"
#include "view/current_message.hpp"
#include "view/display_kernels.hpp"
#include "view/main_window.hpp"

namespace tessaryne {

namespace {

// A real product truncated toward zero, kept inside the 32-bit range.
int32_t truncated(float v) {
  if (!std::isfinite(v)) return 0;
  const double t = std::trunc(static_cast<double>(v));
  return static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0));
}

}  // namespace

void initialize_dialogs() {
  if (data2d.allocated()) {
    // An allocated stack without an image keeps the extremes of the range.
    tot_max = std::numeric_limits<int32_t>::min();
    tot_min = std::numeric_limits<int32_t>::max();
    // Every pixel of the stack, read once by the display's own pass: a job
    // of ten full images is 320 MB, read on every opening.
    const auto& stack = std::as_const(data2d);
    for (int32_t k = 1; k <= stack.nimg(); ++k)
      intensity_limits(stack.plane(k), 1, stack.nrow(), 1, stack.ncol(), tot_min, tot_max);
  } else {
    tot_max = 65535;
    tot_min = 0;
  }
  const int32_t cmin = setting(set_contrast_min).int_value;
  const int32_t cmax = setting(set_contrast_max).int_value;
  if (cmax != 0) {
    // An image of one count (a dummy image of zeros) has no range: the
    // fractions are then taken over a range of one count, so they stay finite.
    const int64_t range = std::max<int64_t>(static_cast<int64_t>(tot_max) - tot_min, 1);
    i_min = static_cast<float>(static_cast<int64_t>(cmin) - tot_min) / static_cast<float>(range);
    i_max = static_cast<float>(static_cast<int64_t>(cmax) - tot_min) / static_cast<float>(range);
  } else {
    i_min = 0.0f;
    i_max = static_cast<float>(setting(set_contrast_frac).int_value) * 0.01f;
  }
  max_contrast = truncated(static_cast<float>(tot_max) * i_max);
  min_contrast = truncated(static_cast<float>(tot_min) * i_min);
  x_contr = (i_min + i_max) * 0.5f;
  y_contr = 0.5f;
  calc_curv_points(x_contr, y_contr, i_min, 0.0f, i_max, 1.0f, x_bz, y_bz);
  // The textures were drawn with the curve that was in force before: they
  // are drawn again with this one, so what the window shows is the contrast
  // that the dialog, the Preferences and the next redraw all work from.
  if (imageflags.allocated())
    for (bool& f : imageflags) f = false;
}

void initializetessaryne() {
  // The contrast state reads the settings, which on the very first call
  // have not been set up yet: give them their defaults and stored values
  // first, so the first contrast state is that of the user's settings.
  if (setting(1).name.empty()) initsettings();
  initialize_dialogs();
  initsettings();
  inigraf();
  ini_subs();
  show_recent_files();
  ini_sim_gui();
  checkworkingdirectory();
  if (stereo_mem_bmp != 0) {
    kit::WBitmapDestroy(stereo_mem_bmp);
    stereo_mem_bmp = 0;
  }
  kit::WDialogSelect(117);
  kit::WDialogUnload(117);
  setting(set_stereo_exp_size).writeregistry();
  setting(set_stereo_calc_size).writeregistry();
  kit::WDialogSelect(106);
  kit::WDialogUnload(106);

  orient_known = false;
  repaint = false;
  init_orient_given = false;
  init_ub_given = false;
  instrm_loaded = false;
  cell_loaded = false;
  dummy_image = false;
  twin_given = false;
  slid_diag = false;
  cut_diag = false;
  sim_slid_diag = false;
  drag_orient = false;
  new_spindle = false;
  peaks_found = false;
  peaks_threshold = false;
  atoms_given = false;
  kvec_given = false;
  kvec_supress = false;
  newly_rotated = false;
  monochromatic = false;
  ipeak_file = false;
  upeak_file = false;
  struc_fact_new = true;
  main_win_foc = -1;
  nrow = 0;
  ncol = 0;
  exclr.nrect = 0;
  exclr.ncirc = 0;
  exclr.imax = 0;
  exclr.jmax = 0;
  img_opn = false;
  just_resized_win = true;
  fpicd = false;
  resiz = true;
  apply_offsets = false;
  check_grayed();
  kit::WindowOutStatusBar(1, " ");
  // A failed call above (a dialog that was not loaded) is no error of the
  // start state.
  kit::WInfoError(kit::error_last);
}

int run_tessaryne() {
  initializetessaryne();
  load_preferences();
  kit::WMenuItemInsert(cmd_exit, kit::menu_insert_before, 0, "");
  for (;;) {
    bool quit = false;
    kit::WMessage(itype, message);
    loopmessage(quit);
    if (!quit) continue;
    kit::WMessageBox(kit::mb_yes_no, kit::icon_question, 1, "Do you want to quit Tessaryne?", "Information Message");
    // Anything but Yes (No, or a box closed without an answer) goes on.
    if (kit::WInfoDialog(kit::info_common_exit) == kit::answer_first) break;
  }
  // Nothing is saved here: settings are written when they change and the
  // recent files when a job file is opened.
  finl();
  kit::WindowClose();
  return 0;
}

}  // namespace tessaryne
