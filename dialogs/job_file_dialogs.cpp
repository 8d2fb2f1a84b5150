// dialogs/job_file_dialogs.cpp: the new job-file dialogs.
#include "dialogs/job_file_dialogs.hpp"

#include <array>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "kit/os.hpp"
#include "laue/job_files/job_files.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The "Yes" and "No" buttons of the six blocks, in flag order.
constexpr std::array<int32_t, 6> yes_buttons{fields::kxl_file::orientation_yes, fields::kxl_file::images_yes,
                                             fields::kxl_file::threshold_yes,   fields::kxl_file::kob_yes,
                                             fields::kxl_file::peaks_yes,       fields::kxl_file::conditions_yes};

bool selected(int32_t button) {
  int32_t position = 0;
  kit::WDialogGetRadioButton(button, position);
  return position == 1;
}

std::string get_text(int32_t field, std::size_t length) {
  std::string s;
  kit::WDialogGetString(field, s);
  return trimmed(s.substr(0, std::min(s.size(), length)));
}

// A field that names a file, a folder or a template of names, whole: cut,
// it names another.
std::string get_name(int32_t field) { return get_text(field, std::string::npos); }

// Both job-file dialogs fill these four fields, under one number each.
static_assert(fields::kxl_file::kxl_file == fields::kxl_ostrevane::kxl_file &&
              fields::kxl_file::cell == fields::kxl_ostrevane::cell &&
              fields::kxl_file::space_group == fields::kxl_ostrevane::space_group &&
              fields::kxl_file::instrument_file == fields::kxl_ostrevane::instrument_file);

void fill_job_fields(const char* suffix) {
  if (!cell_loaded) {
    kit::WDialogPutString(fields::kxl_file::kxl_file, "My_KXL_File.kxl");
    kit::WDialogPutString(fields::kxl_file::cell, "  5.000   5.000   5.000    90.0  90.0  90.0");
    kit::WDialogPutString(fields::kxl_file::space_group, "P -1");
    kit::WDialogPutString(fields::kxl_file::instrument_file, "My_Instrm_File.inf");
  } else {
    kit::WDialogPutString(fields::kxl_file::kxl_file, trimmed(filecod) + suffix);
    kit::WDialogPutString(fields::kxl_file::cell, trimmed(cell_text()));
    kit::WDialogPutString(fields::kxl_file::space_group, trimmed(spg.hm_symbol));
    kit::WDialogPutString(fields::kxl_file::instrument_file, trimmed(instrm_file));
  }
}

int32_t wait_button_or(const std::function<void(int32_t)>& on_change) {
  kit::dialog_loop loop;
  loop.expose = putpaint;
  loop.push_button = [](const kit::win_message&) { return true; };
  loop.field_changed = [&](const kit::win_message& m) {
    if (on_change) on_change(m.value2);
    return false;
  };
  return kit::run_dialog_loop(loop).value1;
}

// The sentences of what a job file keeps otherwise than in force, after the
// one of what it does not keep, a line each.
std::string joined(const std::string& not_kept, const std::vector<std::string>& said) {
  std::string text = not_kept;
  for (const std::string& s : said) text += (text.empty() ? "" : "\r") + s;
  return text;
}

// The sentence of what a job file written does not keep, in a box of its
// own when every file was written, else after the files not written.
void tell_written(const std::vector<vorx::file_write_status>& unwritten, const std::string& not_kept) {
  if (!tell_unwritten(unwritten, not_kept) || not_kept.empty()) return;
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, not_kept, "Warning Message");
}

}  // namespace

std::string peaks_not_kept(const std::string& job_name, const std::string& how, int32_t kept) {
  std::vector<int32_t> with = images_with_peaks(tessaryne::job());
  std::erase(with, kept);
  if (with.empty()) return {};
  std::string names;
  for (int32_t i : with) names += (names.empty() ? "" : ", ") + trimmed(file_im(i));
  const std::size_t n = with.size();
  return "The peaks of " + std::to_string(n) + (n == 1 ? " image are" : " images are") + " not kept in " +
         job_name + ": " + names + ". " + how;
}

std::string held_not_kept(const std::string& job_name, bool in_the_dialog) {
  // What the job holds, by block of the file, with the question that keeps it.
  struct held {
    bool holds;
    std::string what;
    const char* question;
  };
  const std::string images = std::to_string(n_img) + (n_img == 1 ? " image" : " images");
  const held blocks[] = {
      {orient_known, "the orientation", "Save current orientation"},
      {img_opn && n_img >= 1, "the list of the " + images, "Save opened images"},
      {peaks_found && peaks_threshold, "the conditions of the threshold peak search that found the peaks",
       "Save Current peakfind(Threshold) parameters"},
      {peaks_found && !peaks_threshold, "the conditions of the slope (KOB) peak search that found the peaks",
       "Save Current peakfind (KOB) parameters"},
  };
  std::vector<std::string> whats, questions;
  // The blocks stand in the order of kxl_file_cond's questions.
  for (std::size_t k = 0; k < std::size(blocks); ++k) {
    const bool written = orient_img_n != -1 && kxl_file_cond[k] == 1;
    if (!blocks[k].holds || written) continue;
    whats.push_back(blocks[k].what);
    questions.push_back("\"" + std::string(blocks[k].question) + "\"");
  }
  if (whats.empty()) return {};
  const auto listed = [](const std::vector<std::string>& parts, const char* last) {
    std::string t;
    for (std::size_t k = 0; k < parts.size(); ++k)
      t += (k == 0 ? "" : k + 1 == parts.size() ? last : ", ") + parts[k];
    return t;
  };
  const std::string keep = ". To keep " + std::string(whats.size() == 1 ? "it" : "them") + ", ";
  return "The job file " + job_name + " does not keep " + listed(whats, " and ") + keep +
         (in_the_dialog ? "answer Yes to " + listed(questions, " and ") + "."
                        : std::string("save the job with \"KXL file for Orienting\"."));
}

std::string cell_text() {
  return vorx::fmt("(3f10.5,3f9.3)", {cell.lengths[0], cell.lengths[1], cell.lengths[2], cell.angles[0],
                                      cell.angles[1], cell.angles[2]});
}

bool kxl_new() {
  std::string job = "My_Kxl.kxl";
  kit::WSelectFile("KXL files|*.kxl;*.KXL|", kit::select_save, job, "Save KXL-File");
  if (kit::WInfoDialog(kit::info_common_exit) != kit::answer_first || trimmed(job).empty()) return false;
  kxl_file_cond.fill(0);
  const std::string cell_line = cell_text();
  std::string inf = "MyLaueInst.inf";
  kit::WSelectFile("INF files|*.inf;*.INF|", kit::select_save, inf, "Save INF-File");
  if (kit::WInfoDialog(kit::info_common_exit) != kit::answer_first || trimmed(inf).empty()) return false;
  // The instrument first: a job file naming an instrument file that could
  // not be written would not open. Without both files no job is made.
  vorx::whole_file_writer instrument(trimmed(inf));
  if (instrument.is_open()) write_laue_instrm(lauediff, instrument.unit());
  if (const vorx::file_write_status st = instrument.commit(); !st.ok()) {
    say(vorx::fmt("(a,i0,a,a)", {"kxl_new ioErr=", st.code, " ", trimmed(inf)}));
    return tell_unwritten(st, "The job file " + trimmed(job) + " was not written either: no new job was made.");
  }
  std::vector<std::string> offsets_said;
  kxl_write_options options;
  options.notes = &offsets_said;
  const std::vector<vorx::file_write_status> unwritten =
      write_kxl_file(tessaryne::job(), trimmed(job), cell_line, trimmed(spg.hm_symbol), trimmed(inf), -1, options);
  if (!tell_unwritten(unwritten, "No new job was made.")) return false;
  // A job from nothing keeps the crystal and the instrument alone: what
  // else the job holds, the peaks of its images and what the offsets in
  // force lose in it are said.
  std::string not_kept = held_not_kept(trimmed(job), false);
  const std::string peaks_left =
      peaks_not_kept(trimmed(job), std::string("A new job lists no images. ") + keep_peaks_with_images);
  if (!peaks_left.empty()) not_kept += (not_kept.empty() ? "" : "\r") + peaks_left;
  not_kept = joined(not_kept, offsets_said);
  if (!not_kept.empty()) kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, not_kept, "Warning Message");
  return true;
}

void create_kxl_file() {
  kit::WDialogLoad(fields::kxl_file::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(fields::kxl_file::dialog);
  fill_job_fields("_new.kxl");
  for (std::size_t k = 0; k < 6; ++k)
    if (kxl_file_cond[k] == 1) kit::WDialogPutRadioButton(yes_buttons[k]);
  // The saved peak-search parameters always come with the image list, and
  // the experimental peaks exclude both.
  const auto keep_rows_consistent = [](int32_t field) {
    switch (field) {
      case fields::kxl_file::images_yes:
        if (!selected(fields::kxl_file::threshold_yes) && !selected(fields::kxl_file::kob_yes)) {
          kit::WDialogPutRadioButton(fields::kxl_file::threshold_yes);
          kit::WDialogPutRadioButton(fields::kxl_file::kob_no);
        }
        kit::WDialogPutRadioButton(fields::kxl_file::peaks_no);
        break;
      case fields::kxl_file::threshold_yes:
        kit::WDialogPutRadioButton(fields::kxl_file::images_yes);
        kit::WDialogPutRadioButton(fields::kxl_file::kob_no);
        kit::WDialogPutRadioButton(fields::kxl_file::peaks_no);
        break;
      case fields::kxl_file::kob_yes:
        kit::WDialogPutRadioButton(fields::kxl_file::images_yes);
        kit::WDialogPutRadioButton(fields::kxl_file::threshold_no);
        kit::WDialogPutRadioButton(fields::kxl_file::peaks_no);
        break;
      case fields::kxl_file::peaks_yes:
        kit::WDialogPutRadioButton(fields::kxl_file::images_no);
        kit::WDialogPutRadioButton(fields::kxl_file::threshold_no);
        kit::WDialogPutRadioButton(fields::kxl_file::kob_no);
        break;
      default: break;
    }
  };
  const int32_t button = wait_button_or(keep_rows_consistent);
  if (button == kit::button_ok) {
    // The names are paths, taken whole: cut, a job in a deep folder would
    // be written into another, or name an instrument file that is not
    // there, and the job saved could not be opened again.
    const std::string job = get_name(fields::kxl_file::kxl_file), cell_line = get_text(fields::kxl_file::cell, 80);
    const std::string symbol = get_text(fields::kxl_file::space_group, 20),
                      inf = get_name(fields::kxl_file::instrument_file);
    for (std::size_t k = 0; k < 6; ++k) kxl_file_cond[k] = selected(yes_buttons[k]) ? 1 : 0;
    if (orient_img_n == 0) orient_img_n = img_n;
    // With the opened images the file keeps their peaks; without, it
    // cannot (the orienting program's peak files hold spots of the mask,
    // and no image to put them on comes back with the job).
    const std::string peaks_left =
        kxl_file_cond[1] == 1 && orient_img_n != -1
            ? std::string()
            : peaks_not_kept(job, std::string("A job file keeps the peaks of the images it lists") +
                                      (kxl_file_cond[4] == 1 ? "; the orienting program's peak files it names are "
                                                               "not read back by this program. "
                                                             : ". ") +
                                      keep_peaks_with_images);
    std::string not_kept = held_not_kept(job, true);
    if (!peaks_left.empty()) not_kept += (not_kept.empty() ? "" : "\r") + peaks_left;
    // What the file cannot keep of the offsets in force is said with it.
    std::vector<std::string> offsets_said;
    kxl_write_options options;
    options.notes = &offsets_said;
    const std::vector<vorx::file_write_status> unwritten =
        write_kxl_file(tessaryne::job(), job, cell_line, symbol, inf, orient_img_n, options);
    tell_written(unwritten, joined(not_kept, offsets_said));
  } else if (button == kit::button_cancel) {
    say(" => Writing KXL-file canceled!");
  }
  kit::WDialogHide();
  kit::WDialogUnload(fields::kxl_file::dialog);
}

void create_kxl_ostrevane() {
  kit::WDialogLoad(fields::kxl_ostrevane::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(fields::kxl_ostrevane::dialog);
  std::string directory = trimmed(current_directory);
  fill_job_fields("_or.kxl");
  kxl_file_cond = {1, 1, 1, 0, 0, 1};
  int32_t button = 0;
  for (;;) {
    button = wait_button_or(nullptr);
    if (button != fields::kxl_ostrevane::browse) break;
    kit::WSelectDir(0, directory, "Select Directory of Images");
    kit::WDialogSelect(fields::kxl_ostrevane::dialog);
    directory = trimmed(directory);
    if (!directory.empty() && directory.back() == '/') directory.pop_back();
    std::string pattern = "*.tif";
    int32_t count = 0;
    kit::IOsDirCount(directory, pattern, count);
    if (count == 0) {
      pattern = "*.hbin";
      kit::IOsDirCount(directory, pattern, count);
    }
    if (count == 0) say(" => There is no image in directory: " + directory);
    say(vorx::fmt("(a,i8)", {" => Maximum number of images: ", count}));
    say(" => Extension of image files: " + pattern);
    say(" => In directory: " + directory);
    ostrevane_images.clear();
    ostrevane_directory = directory;
    if (count > 0) {
      kit::WDialogPutString(fields::kxl_ostrevane::directory, directory);
      std::vector<std::string> names;
      kit::IOsDirList(directory, pattern, names);
      image_directory = directory;
      say(" => Names of the image files:");
      for (std::size_t i = 0; i < names.size(); ++i) {
        ostrevane_images.push_back(directory + "/" + trimmed(names[i]));
        say(vorx::write_i(static_cast<int32_t>(i + 1), 8) + "    " + ostrevane_images.back());
      }
    } else {
      kit::WDialogPutString(fields::kxl_ostrevane::directory, "");
    }
    if (!trimmed(kxl_directory).empty()) kit::IOsDirChange(trimmed(kxl_directory));
  }
  if (button == kit::button_ok) {
    const std::string cell_line = get_text(fields::kxl_ostrevane::cell, 80),
                      job = get_name(fields::kxl_ostrevane::kxl_file);
    const std::string symbol = get_text(fields::kxl_ostrevane::space_group, 20),
                      inf = get_name(fields::kxl_ostrevane::instrument_file);
    const std::string code = get_name(fields::kxl_ostrevane::image_code),
                      dir = get_name(fields::kxl_ostrevane::directory);
    int32_t first = 0, last = 0;
    kit::WDialogGetInteger(fields::kxl_ostrevane::first_image, first);
    kit::WDialogGetInteger(fields::kxl_ostrevane::last_image, last);
    kxl_write_options options;
    options.adjust = true;
    std::vector<std::string> offsets_said;
    options.notes = &offsets_said;
    if (dir.empty()) {
      options.nf = last;
      options.code_ext = code;
      tell_written(write_kxl_file(tessaryne::job(), job, cell_line, symbol, inf, first, options),
                   joined({}, offsets_said));
    } else if (!ostrevane_images.empty() && dir == ostrevane_directory) {
      options.nf = static_cast<int32_t>(ostrevane_images.size());
      options.list_files = std::span<const std::string>(ostrevane_images);
      tell_written(write_kxl_file(tessaryne::job(), job, cell_line, symbol, inf, 1, options),
                   joined({}, offsets_said));
    } else {
      // A directory typed by hand was never searched: there is no image
      // list to write, and a list from another directory must not be used.
      say(" => No images found in the directory: use Browse to list them");
    }
  } else if (button == kit::button_cancel) {
    say(" => Writing KXL-file canceled!");
  }
  kit::WDialogHide();
  kit::WDialogUnload(fields::kxl_ostrevane::dialog);
}

}  // namespace tessaryne
