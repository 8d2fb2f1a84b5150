// dialogs/peak_search_dialogs.cpp: the peak-search parameter dialogs and
// the drivers that run the searches of the peaks folder over the stack.
#include "dialogs/peak_search_dialogs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "app/progress_window.hpp"
#include "app/state/global_parameters.hpp"
#include "dialogs/kept_work.hpp"
#include "kit/codes.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "kit/windows.hpp"
#include "laue/job/background_under_peaks.hpp"
#include "peaks/excluded_regions.hpp"
#include "peaks/peak_search.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/model3d.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// One integer field and the element of fnd_param (from 1) it edits, with
// the smallest value the search can work with.
struct param_field {
  int32_t field;
  int32_t element;
  int32_t smallest;
};

// In the order the fields are read back.
constexpr param_field slope_fields[] = {{1002, 3, 1}, {1003, 1, 3}, {1004, 2, 0}};
// The area of a peak of the threshold search needs two pixels at least; the
// same element as a radius in the slope dialog can be 1.
constexpr param_field threshold_fields[] = {{1119, 5, 1}, {1120, 6, 5}, {1002, 3, 2}, {1003, 1, 3}};

void dialog_step(int32_t dialog, int32_t first_radio, std::span<const param_field> fields,
                 std::array<int32_t, 6>& param, bool& run, bool& all_images) {
  run = false;
  all_images = false;
  kit::WDialogLoad(dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  for (const param_field& f : fields) {
    // The fields take no value the search cannot work with: the kit refuses
    // a smaller one, and the note beside the field says so.
    kit::WDialogRangeInteger(f.field, f.smallest, std::numeric_limits<int32_t>::max());
    int32_t& v = param[f.element - 1];
    const int32_t given = v;
    v = std::max(v, f.smallest);
    kit::WDialogPutInteger(f.field, v);
    // A value from a job file below the smallest is raised, in the open.
    if (given != v)
      kit::WDialogPutNote(f.field, std::to_string(given) + " is below the smallest value the search can use: " +
                                       std::to_string(v) + " is used");
  }
  kit::WDialogPutRadioButton(first_radio);
  kit::dialog_loop loop;
  // The expose of the main window below may have drawn elsewhere.
  loop.dialog = dialog;
  loop.before_wait = [&] {
    for (const param_field& f : fields) kit::WDialogGetInteger(f.field, param[f.element - 1]);
  };
  loop.expose = putpaint;
  loop.push_button = [](const kit::win_message&) { return true; };
  kit::run_dialog_loop(loop, itype, message);
  kit::WDialogSelect(dialog);
  if (message.value1 == kit::button_ok) {
    run = true;
    int32_t position = 1;
    kit::WDialogGetRadioButton(first_radio, position);
    all_images = position != 1;
  }
  kit::WDialogHide();
  kit::WDialogUnload(dialog);
}

// The image number in a five-character field, without its leading blanks.
std::string image_number(int32_t i) {
  std::string s = vorx::write_i(i, 5);
  return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// The images of a run: the one shown, or all of them, limited to what the
// stack and its per-image arrays actually hold.
void run_range(bool all_images, int32_t& first, int32_t& last) {
  const int32_t held = std::min({n_img, data2d.nimg(), mask2d.nimg(), peak_list.size()});
  first = all_images ? 1 : img_n;
  last = all_images ? n_img : img_n;
  first = std::max(first, 1);
  last = std::min(last, held);
}

void announce_image(int32_t i) {
  std::string name = i <= file_im.size() ? file_im(i) : std::string();
  if (name.size() < file_im_length) name.resize(file_im_length, ' ');
  say(" => Img #" + vorx::write_i(i, 3) + "  File: " + name);
}

// The main window's view clipped to the image, the same for every image.
struct clipped_view {
  float x1, y1, x2, y2;
};
clipped_view clipped() {
  return {std::max(1.0f, xmin), std::max(1.0f, ymin), std::min(xmax, static_cast<float>(ncol)),
          std::min(ymax, static_cast<float>(nrow))};
}

// The radius the integration uses: fnd_param(3) times the factor
// fnd_param(4), or times 3 without a factor, of the parameters used.
int32_t integration_radius(const std::array<int32_t, 6>& used) {
  return used[3] >= 1 ? used[2] * used[3] : 3 * used[2];
}

// What the slope search and the integration of each image used: every
// image's values on the console, the first image's in the status bar after
// the count, which notes where a value was changed from what was asked
// (the radius held to the spots, the slope raised to the background's
// noise). No box that waits for an answer: a run over many images goes on.
struct used_parameters {
  std::string first;  // the first image's, for the status bar
  void add(int32_t image, const slope_parameters& p) {
    const std::string text = describe(p);
    say(" => Image " + std::to_string(image) + ": " + text);
    if (first.empty()) first = text;
  }
};

void start_progress(progresswindow& pw, const char* main_text, int32_t count) {
  pw.main_text = main_text;
  pw.sub_text = "Initializing";
  // An empty run still shows one part: the bar divides by the count.
  pw.parts = std::max(count, 1);
  pw.value = 0;
  pw.part = 1;
  pw.previous_dialog = 0;
  pw.progressshow();
}

// How many peaks the search found, where the user looks: the status bar
// (and the console). A search that finds nothing must say so too; `note`
// follows the count (what the search used, peaks cut by the edge).
void tell_found(int32_t first, int32_t last, const std::string& note = {}) {
  int32_t total = 0;
  for (int32_t i = first; i <= last; ++i)
    if (i >= 1 && i <= peak_list.size()) total += peak_list(i).n;
  const std::string what = std::to_string(total) + (total == 1 ? " peak" : " peaks") + " found in ";
  const std::string text = (first == last ? what + "image " + std::to_string(first)
                                          : what + "images " + std::to_string(first) + " to " + std::to_string(last)) +
                           note;
  say(" => " + text);
  kit::WindowOutStatusBar(1, text);
}

// The peaks of an image that the edge cuts, on the console by their numbers
// in its list; their count joins the status bar's.
void tell_edge_peaks(int32_t image, const threshold_found& found, int32_t& count) {
  if (found.edge_peaks.empty()) return;
  count += static_cast<int32_t>(found.edge_peaks.size());
  std::string line = " => Image " + std::to_string(image) + ": peaks cut by the image's edge (intensities short):";
  for (const int32_t k : found.edge_peaks) line += " " + std::to_string(k);
  say(line);
}

// The peaks an integration could not measure, image by image: on the
// console as they come, and in one box after the run (a run over many
// images does not stop for each), with what to change.
struct unmeasured_peaks {
  int32_t peaks = 0, of = 0;    // peaks refused, of the peaks integrated
  int32_t first = 0, last = 0;  // the images integrated
  int32_t least = 0, most = 0;  // the radii of the images with refused peaks
  void add(int32_t image, const peak_list_type& list, const integration_found& found, int32_t radius) {
    if (first == 0) first = image;
    last = image;
    of += list.n;
    if (found.no_background == 0) return;
    say(" => Image " + std::to_string(image) + ": " + std::to_string(found.no_background) + " of " +
        std::to_string(list.n) + " peaks without a background, not integrated");
    if (peaks == 0) least = most = radius;
    least = std::min(least, radius);
    most = std::max(most, radius);
    peaks += found.no_background;
  }
  // For the status bar after the count.
  std::string note() const {
    return peaks == 0 ? std::string() : ", " + std::to_string(peaks) + " without a background";
  }
  void tell() const {
    if (peaks == 0) return;
    const std::string where = first == last ? "image " + std::to_string(first)
                                            : "images " + std::to_string(first) + " to " + std::to_string(last);
    const std::string radii = least == most ? "radius " + std::to_string(least)
                                            : "radii " + std::to_string(least) + " to " + std::to_string(most);
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                     std::to_string(peaks) + " of " + std::to_string(of) + " peaks of " + where +
                         " were not integrated: no background could be made under them.\r"
                         "Their disks (" + radii + " pixels) and the margins around them flag whole rows and "
                         "columns of the image, so that no direction from those pixels reaches one of background "
                         "and the spots would be their own background.\r"
                         "They are left at intensity 0 with sigma -1. A smaller integration radius (the peak 2D "
                         "radius times its factor) leaves background between the spots.",
                     "Integrate Peaks");
  }
};

}  // namespace

void dlog_peak(std::array<int32_t, 6>& param, bool& run, bool& all_images) {
  dialog_step(dlg_peak_finding, 1131, slope_fields, param, run, all_images);
  if (!run) say(" => Peak finding canceled!");
}

void dlog_peak_threshold(std::array<int32_t, 6>& param, bool& run, bool& all_images) {
  dialog_step(dlg_peak_finding_threshold, 1151, threshold_fields, param, run, all_images);
  say(!run ? " => Peak finding (Threshold) canceled!" : all_images ? " => All images" : " => One image");
}

void find_peaks_kob(std::optional<bool> integrate) {
  const bool integration = integrate.has_value();
  bool run = false, all = false;
  dlog_peak(fnd_param, run, all);
  if (!run) return;
  int32_t first = 0, last = 0;
  run_range(all, first, last);
  progresswindow pw;
  start_progress(pw, "Peaks", last - first + 1);
  const clipped_view w = clipped();
  used_parameters used;
  unmeasured_peaks unmeasured;
  if (integration && (!background2d.allocated() || background2d.nrow() != nrow || background2d.ncol() != ncol))
    background2d.allocate(nrow, ncol);
  // The images of a stack share one size: the working memory of the search,
  // of the background and of the integration serves them all, and the
  // commands after this one.
  kept_work& kept = work_for(nrow, ncol);
  slope_work& search = *kept.search;
  background_work& work = *kept.under;
  integration_work& integrating = *kept.integrating;
  for (int32_t i = first; i <= last; ++i) {
    announce_image(i);
    const cimage_i32 image = data2d.plane(i);
    const mask_i8 mask = mask2d.plane(i);
    peak_list_type& list = peak_list(i);
    // The radius and the slope follow this image's spots and background.
    const slope_parameters p =
        slope_search_parameters(fnd_param, estimate_spots(image, window_pixels(w.x1, w.y1, w.x2, w.y2, nrow, ncol)));
    used.add(i, p);
    const int32_t radius = integration_radius(p.fnd);
    if (!integration) {
      pw.progresschangemain("Finding peaks, image " + image_number(i) + ".");
      say(" => Calling Peak_Find with x-y range: " +
          vorx::fmt("(4f8.1)", {xmin, ymin, xmax, ymax}));
      // A stopped search leaves the mask as it was: the list is rebuilt
      // from it all the same, and the run goes on with the next image.
      peak_find(w.x1, w.y1, w.x2, w.y2, image, mask, exclr, mask_excl, p.fnd, list, search, &pw);
      pw.progresschangesub("Sorting peaks");
      arrange_peaklist(image, mask, list, radius, std::nullopt, {.full_scale = detector_full_scale(job(), i)});
    } else {
      pw.progresschangemain("Integrating peaks, image " + image_number(i) + ".");
      mask_trt_side_peak(w.x1, w.y1, w.x2, w.y2, image, mask, p.fnd, radius, search);
      // The background is recorded as it is made, so that each sigma tells
      // the spread of the background subtracted.
      if (make_background(job(), i, w.x1, w.y1, w.x2, w.y2, 5, background_margin_default, work)) {
        const std::optional<background_recipe> how = background_recipe_of(job(), i);
        unmeasured.add(i, list,
                       arrange_peaklist(image, mask, list, radius, cimage_i32(background2d.plane(1)), integrating,
                                        {.recipe = how ? &*how : nullptr, .full_scale = detector_full_scale(job(), i)}),
                       radius);
      } else {
        arrange_peaklist(image, mask, list, radius, std::nullopt, {.full_scale = detector_full_scale(job(), i)});
      }
    }
    pw.progressnextpart();
  }
  // The integration keeps the job-file blocks of the search that found the peaks.
  if (!integration) {
    kxl_file_cond[1] = 1;
    kxl_file_cond[2] = 0;
    kxl_file_cond[3] = 1;
    kxl_file_cond[4] = 0;
  }
  pw.progresshide();
  putpaint();
  tell_found(first, last, unmeasured.note() + (used.first.empty() ? std::string() : "; " + used.first));
  unmeasured.tell();
  // The background left under the peaks, as a height field of the view.
  if (integration && background2d.allocated()) view_3d(background2d.plane(1));
  peaks_found = true;
  peaks_threshold = false;
}

void find_peaks_threshold() {
  bool run = false, all = false;
  dlog_peak_threshold(fnd_param, run, all);
  if (!run) return;
  int32_t first = 0, last = 0;
  run_range(all, first, last);
  progresswindow pw;
  start_progress(pw, "Threshold peak finding", last - first + 1);
  threshold_work work;
  int32_t at_edge = 0;
  for (int32_t i = first; i <= last; ++i) {
    announce_image(i);
    pw.progresschangemain("Finding peaks, image " + image_number(i) + ".");
    const threshold_found found =
        peak_find_threshold(fnd_param, data2d.plane(i), mask2d.plane(i), exclr, mask_excl, peak_list(i), work, &pw);
    tell_edge_peaks(i, found, at_edge);
    // A region reaching the detector's full scale is flagged saturated.
    if (const std::optional<int32_t> full = detector_full_scale(job(), i)) {
      peak_list_type& list = peak_list(i);
      const auto n = std::min<int32_t>(list.n, static_cast<int32_t>(list.peak.size()));
      for (int32_t k = 0; k < n; ++k) {
        peak_type& p = list.peak[static_cast<std::size_t>(k)];
        const float reach = std::isfinite(p.lmax) ? std::clamp(std::ceil(p.lmax), 1.0f, 1000.0f) : 1.0f;
        flag_saturated_peaks(data2d.plane(i), *full, std::span<peak_type>(&p, 1), static_cast<int32_t>(reach));
      }
    }
    pw.progressnextpart();
  }
  peaks_threshold = true;
  pw.progresshide();
  putpaint();
  tell_found(first, last, at_edge == 0 ? std::string() : ", " + std::to_string(at_edge) + " cut by the image's edge");
  peaks_found = true;
  kxl_file_cond[1] = 1;
  kxl_file_cond[2] = 1;
  kxl_file_cond[3] = 0;
  kxl_file_cond[4] = 0;
}

}  // namespace tessaryne
