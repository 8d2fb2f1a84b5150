// app/commands/job_opening.cpp: opening a job from the File menu or from a
// recent-file entry, and stepping to the previous or next image.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/app_commands.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "dialogs/menu_greying.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/menus.hpp"
#include "kit/os.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/job_files/job_files.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

std::string trim(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

void enable(int32_t id, bool on) { kit::WMenuSetState(id, kit::menu_enabled, on ? 1 : 0); }

// The job's peaks marked in the image's mask, which is cleared first.
void mark_peaks(int32_t img) {
  if (!mask2d.allocated() || img > mask2d.nimg()) return;
  std::span<int8_t> plane = mask2d.image(img);
  std::fill(plane.begin(), plane.end(), int8_t{0});
  const peak_list_type& list = peak_list(img);
  for (int32_t p = 0; p < list.n && p < static_cast<int32_t>(list.peak.size()); ++p) {
    const int32_t row = static_cast<int32_t>(std::lround(list.peak[static_cast<std::size_t>(p)].pos[0]));
    const int32_t col = static_cast<int32_t>(std::lround(list.peak[static_cast<std::size_t>(p)].pos[1]));
    if (row >= 1 && row <= mask2d.nrow() && col >= 1 && col <= mask2d.ncol()) mask2d(row, col, img) = 1;
  }
}

// Each set of peaks on the image it was saved with: the image at its place
// in the list when the name there is the one the set gives, else the first
// of that name.
void put_image_peaks(std::vector<image_peak_set>& sets, std::vector<std::string>& notes) {
  // The file that gave each image its peaks: a second file for the same
  // image would replace them without a word.
  std::vector<std::string> given(static_cast<std::size_t>(std::max(n_img, 0)));
  for (image_peak_set& set : sets) {
    int32_t img = 0;
    if (set.number >= 1 && set.number <= n_img && trim(file_im(set.number)) == set.image) img = set.number;
    for (int32_t i = 1; img == 0 && i <= n_img; ++i)
      if (trim(file_im(i)) == set.image) img = i;
    if (img == 0 || img > peak_list.size()) {
      notes.push_back("The peaks of the image " + set.image + " are kept with the job, but it lists no such image: " +
                      "they are not loaded");
      continue;
    }
    std::string& first = given[static_cast<std::size_t>(img - 1)];
    if (!first.empty()) {
      notes.push_back("The job names two peaks files for the image " + set.image + " (image " + std::to_string(img) +
                      "): the first, " + first + ", is loaded, not " + set.file);
      continue;
    }
    first = set.file.empty() ? std::string("the first") : set.file;
    peak_list(img) = std::move(set.peaks);
    mark_peaks(img);
    peaks_found = true;
    peaks_threshold = set.threshold;
  }
}

void enable_navigation() {
  for (int32_t id : {cmd_first_image, cmd_previous_image, cmd_last_image, cmd_next_image}) enable(id, true);
}

// One box for what the opening could not take as the job gave it.
void tell(const std::vector<std::string>& notes, const std::string& job_name) {
  if (notes.empty()) return;
  std::string text = "Opening " + job_name + ":";
  for (const std::string& n : notes) text += '\r' + n;
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, text, "Warning Message");
}

}  // namespace

bool openmenufile(int32_t n) {
  if (n < 1 || n > recent_count) return false;
  const std::string job_before = kxl_file;
  kxl_file = lastopened[static_cast<std::size_t>(n - 1)];
  const char sep = static_cast<char>(kit::WInfoSystem(kit::sys_path_separator));
  const std::string name = trim(kxl_file);
  std::string folder_before;
  kit::IOsDirName(folder_before);
  // A name without a directory part leaves the working directory as it is.
  if (const std::size_t at = name.rfind(sep); at != std::string::npos) kit::IOsDirChange(name.substr(0, at + 1));
  if (finishopeningfile()) return true;
  // The job that is open stays, in its own folder.
  kxl_file = job_before;
  kit::IOsDirChange(trim(folder_before));
  return false;
}

void report_instrument_failure() {
  const std::string name = trim(instrm_file);
  std::string why;
  if (!vorx::file_exists(name))
    why = "Instrument file NOT found: " + name;
  else if (const int code = vorx::readable_file(name); code != 0)
    why = "The instrument file " + name + " " + vorx::unreadable_reason(code);
  else if (!instrument_file_has_content(name))
    why = "The instrument file is empty: " + name;
  else if (error_laue_mod)
    why = trim(error_full_laue_mod.empty() ? error_mess_laue_mod : error_full_laue_mod);
  else
    why = "Error reading the instrument file: " + name;
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, why, "Error Message");
}

bool finishopeningfile() {
  const std::string name = trim(kxl_file);
  // The file is tried in records of its own first: one that will not open
  // as a job leaves the job that is open as it is, and out of the recent
  // files.
  const job_file_check check = check_job_file(name);
  if (!check.found) {
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, "File not found: " + name, "Error Message");
    std::printf("=> File not found: <%s>\n", name.c_str());
    std::fflush(stdout);
    return false;
  }
  if (!check.opens) {
    std::string text = "Error reading the unit cell or the space group symbol";
    for (const std::string& n : check.notes) text += '\r' + n;
    text += "\rThe job that was open is kept.";
    kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, text, "Information");
    return false;
  }
  initializetessaryne();
  front_f();
  add_last_opened_kxl();
  bool found = false;
  // Only the job's own INSTRM line names its instrument.
  instrm_file.clear();
  read_kxl_file(job(), found, true, &resiz);
  // The job's own peaks file was read (its peaks are in `peaks`): the
  // opening of the images sets ipeak_file again for a peaks file found
  // beside the image in the working folder, which puts nothing in `peaks`,
  // and the peaks of the job opened before would go onto the image.
  const bool job_peaks_read = ipeak_file;
  // The peaks the job keeps of each of its images, put on them once open.
  std::vector<image_peak_set> image_peaks;
  if (found && cell_loaded) image_peaks = read_image_peaks(job());
  std::vector<std::string> notes = job().job_notes;
  if (!found || !cell_loaded) {
    // The file changed since it was tried: say what the reading found.
    std::string text = found ? "Error reading the unit cell or the space group symbol" : "File not found: " + name;
    for (const std::string& n : notes) text += '\r' + n;
    kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, text, "Information");
    return true;
  }
  if (instrm_loaded && resiz) {
    size_mm2px(static_cast<float>(setting(set_point_size).int_value) / 10.0f, circl_siz);
    enable(40002, true);
    inicoord();
    hkl_mask.allocate(nrow, ncol);
    main_win();
  }
  // Every image of the list keeps its place, read or not: the box of the
  // images says which could not be read, and a saved job names them all.
  // The job's own offsets, when it gives them, are in force on every image
  // (with their menu check mark); else each image's own offsets file, which
  // the box names.
  for (std::string& said : open_job_images(apply_offsets)) notes.push_back(std::move(said));
  if (img_opn) {
    if (job_peaks_read && img_n >= 1 && img_n <= peak_list.size()) {
      peak_list(img_n) = peaks;
      mark_peaks(img_n);
    }
    put_image_peaks(image_peaks, notes);
  }
  tell(notes, name);
  if (!img_opn) {
    std::puts("=> Image(s) not opened, offsets not activated!");
    std::fflush(stdout);
  }
  setcursor();
  return true;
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
