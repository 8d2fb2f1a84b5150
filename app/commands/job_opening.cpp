// app/commands/job_opening.cpp: opening a job from the File menu or from a
// recent-file entry, and stepping to the previous or next image.
#include <cstdio>
#include <string>

#include "app/commands/cycle_subs.hpp"
#include "app/commands/image_window.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/menus.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

std::string trim(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

void enable(int32_t id, bool on) { kit::WMenuSetState(id, kit::menu_enabled, on ? 1 : 0); }

void enable_navigation() {
  for (int32_t id : {cmd_first_image, cmd_previous_image, cmd_last_image, cmd_next_image}) enable(id, true);
}

}  // namespace

void openmenufile(int32_t n) {
  if (n < 1 || n > recent_count) return;
  kxl_file = lastopened[static_cast<std::size_t>(n - 1)];
  const char sep = static_cast<char>(kit::WInfoSystem(kit::sys_path_separator));
  const std::string name = trim(kxl_file);
  // A name without a directory part leaves the working directory as it is.
  if (const std::size_t at = name.rfind(sep); at != std::string::npos) kit::IOsDirChange(name.substr(0, at + 1));
  add_last_opened_kxl();
  finishopeningfile();
}

void finishopeningfile() {
  initializetessaryne();
  const std::string name = trim(kxl_file);
  if (!vorx::file_exists(name)) {
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, "File not found: " + name, "Error Message");
    std::printf("=> File not found: <%s>\n", name.c_str());
    std::fflush(stdout);
    return;
  }
  // The job reader (crystal, instrument, images, peaks and offsets of the
  // job) is not part of this build: say so rather than open half a job.
  kit::WMessageBox(kit::mb_ok, kit::icon_information, 1,
                   "Reading job files is not available yet in this version of Tessaryne: " + name +
                       " was not opened.",
                   "Information Message");
}

void previousimage() {
  if (img_n < 2) return;
  enable_navigation();
  if (img_n == 2) {
    enable(cmd_first_image, false);
    enable(cmd_previous_image, false);
  }
  change_exp_img(-1);
  updatesafterimagechange();
}

void nextimage() {
  if (img_n >= n_img) return;
  enable_navigation();
  if (img_n == n_img - 1) {
    enable(cmd_last_image, false);
    enable(cmd_next_image, false);
  }
  change_exp_img(+1);
  updatesafterimagechange();
}

}  // namespace tessaryne
