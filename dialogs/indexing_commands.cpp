// dialogs/indexing_commands.cpp: the orientation and indexing routines on
// the application's current image, crystal and orientation.
#include "dialogs/indexing_commands.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "app/progress_window.hpp"
#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/codes.hpp"
#include "kit/common_dialogs.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

namespace {

// Image numbers count from 1, and the lists can differ in length. An image is ready only when each
// of them has its entry: with three images but two names in file_im, image 3 is not ready. The
// functions below index these lists relying on this test.
bool image_ready(int32_t i) {
  return i >= 1 && i <= n_img && i <= vref_list.size() && i <= vref_list_set.size() && i <= peak_list.size() &&
         i <= file_im.size() && i <= img_spdl.size();
}

}  // namespace

// Gathers what the mask routines need for the image shown. The input borrows the application's
// cell, space group and instrument through pointers, so it should be used at once and not kept. On
// false nothing has been filled in.
bool current_mask_input(orient_mask_input& in, progress_reporter* progress) {
  if (!image_ready(img_n) || !mask2d.allocated() || img_n > mask2d.nimg()) return false;
  in.cell = &cell;
  in.spg = &spg;
  in.ldiff = &instrument_in_force(job(), img_n);
  in.mask = mask2d.plane(img_n);
  // Counts are optional: without image data they keep their default while the mask is still
  // usable. The const view makes sure the plane is taken for reading only.
  if (data2d.allocated() && img_n <= data2d.nimg()) in.counts = std::as_const(data2d).plane(img_n);
  in.at = setting_in_force(job(), img_n);
  in.distortion = distortion_in_force(job());
  in.progress = progress;
  return true;
}

// Falls back to the stored orientation when the orienting window is closed, and also when it is
// open but the image is not ready.
u_angles shown_u_angles() {
  // The orienting window draws the pattern of its angles, laboratory angles
  // on the image shown, which "Rotate to typed Angles" changes without
  // keeping them.
  if (slid_diag && image_ready(img_n)) return to_u_angles(lab_angles{{phi_x, phi_y, phi_z}}, setting_in_force(job(), img_n));
  return curr_u_angles;
}

float misorientation_of(const u_angles& a, const u_angles& b) {
  // The tables are local, so this comparison leaves those kept by the orientation search
  // untouched.
  orient_tables t;
  build_orient_tables(cell, spg, lauediff, cnd, t, false);
  vorx::mat3f ua{}, ub{};
  vorx::set_rotation_matrix(a.deg, ua);
  vorx::set_rotation_matrix(b.deg, ub);
  // Each rotation is multiplied by the cell's BL_M before the comparison. If the tables cannot be
  // built the answer is 180 degrees, the largest angle a rotation can have, so the pair never
  // passes for a close match.
  return t.ok ? laue_misorientation(t, ua * cell.BL_M, ub * cell.BL_M) : 180.0f;
}

// Indexes the peaks of one image, the one shown if img is empty, and writes its files. The result
// is the number indexed, or negative when nothing was written; an image that is not ready gives -1
// and leaves failure as it was.
int32_t output_indexed_reflections(float tol, std::optional<int32_t> img, std::string* failure) {
  const int32_t i = img.value_or(img_n);
  if (!image_ready(i)) return -1;
  // Must come before the indexing call, which reads the vref_list entry this brings up to date.
  visible_reflections_of(job(), i);
  // The set is recorded where the crystal stood: the image's motors and the
  // spindle offset in force, the setting its visible spots were made at.
  peak_set_setting at;
  at.spindle_offset = spindle_offset_in_force(job(), i);
  at.motors = setting_in_force(job(), i);
  // Replaces the spindle within the setting just copied, so it has to follow that assignment.
  at.motors.spindle = img_spdl(i);
  // Without a caller to report to, a file not written is told here.
  std::string why;
  // When the caller gives a failure string, why stays empty and the message box below does not
  // open. That lets a run over many images go on without waiting for the user.
  const int32_t n = index_and_write_peak_files(instrument_in_force(job(), i), tol, vref_list(i), peak_list(i),
                                               file_im(i), at, orefl, lauediff, failure ? failure : &why);
  if (!why.empty()) kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, why, "Error Message");
  // These flags concern the image shown, so indexing another image leaves them alone. A count of 0
  // still sets them, as the files were written.
  if (n >= 0 && i == img_n) ipeak_file = upeak_file = true;
  return n;
}

// Takes the images in order and sorts each outcome into the report; one failing image does not end
// the run.
indexed_files_report save_indexed_peaks_all_images(progress_reporter* progress) {
  indexed_files_report report;
  std::error_code ec;
  // The error code form does not throw: if the folder cannot be found out, its name is left empty
  // and the indexing goes on.
  report.folder = std::filesystem::current_path(ec).string();
  for (int32_t i = 1; i <= n_img; ++i) {
    if (progress) {
      // A stop is noticed only between images, so the image in work is finished and the files
      // already written are reported.
      if (progress->progressteststate()) {
        report.stopped = true;
        break;
      }
      progress->progresschangesub("Image " + std::to_string(i) + " of " + std::to_string(n_img));
      // Shows the share finished before this image: for image 3 of 8 it is 100 * 2 / 8 = 25.
      progress->progressupdate(100 * (i - 1) / n_img);
    }
    // An image that is not ready appears in none of the report's lists.
    if (!image_ready(i)) continue;
    std::string failure;
    // Zero or more counts as written, even if no peak was indexed. A negative result goes under
    // failed if a reason came with it, otherwise under skipped.
    const int32_t n = output_indexed_reflections(cnd.dmmtol, i, &failure);
    const std::string name(vorx::trim_right(file_im(i)));
    if (n >= 0)
      report.written.push_back({indexed_peaks_file_name(name), unindexed_peaks_file_name(name), n, peak_list(i).n});
    else if (!failure.empty())
      report.failed.push_back(failure);
    else
      report.skipped.push_back(name);
  }
  // The calculated spots on the screen and the pixel map are those of the
  // image shown, not of the last image indexed.
  if (image_ready(img_n)) visible_reflections_of(job(), img_n);
  return report;
}

// Lines are separated by "\r" for the message box. An image with 12 of its 30 peaks indexed reads
// "(12 of 30 peaks indexed)" between its two file names.
std::string indexed_files_text(const indexed_files_report& report) {
  std::string text = report.written.empty() ? std::string("No peak file was written")
                                            : "Peak files written in " + report.folder + ":";
  for (const indexed_files_report::image_files& f : report.written)
    text += "\r" + f.indexed + " (" + std::to_string(f.count) + " of " + std::to_string(f.peaks) +
            " peaks indexed) and " + f.unindexed;
  if (!report.skipped.empty()) {
    text += "\rNot written (4 peaks or fewer):";
    for (const std::string& name : report.skipped) text += " " + name;
  }
  for (const std::string& why : report.failed) text += "\r" + why;
  if (report.stopped) text += "\rStopped before the last image: the others keep their files";
  return text;
}

void save_indexed_peaks_all_images_command() {
  indexed_files_report report;
  {
    // The inner block ends the progress window's life before the main window is repainted and the
    // message box opens; the report is declared outside so that it outlasts the block.
    progresswindow pw;
    pw.main_text = "Indexing all images";
    pw.sub_text = "Initializing";
    pw.repaint = putpaint;
    pw.progressshow();
    report = save_indexed_peaks_all_images(&pw);
    if (report.stopped) std::puts(" => Indexing of the images stopped");
    pw.progresshide();
  }
  putpaint();
  kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, indexed_files_text(report),
                   "Save Initial Indexed Peaks (All Images)");
}

// Searches from the spots in orefl, with tables obtained through the shared search state.
orientation_found orient_from_current_spots(progress_reporter* progress) {
  orientation_search_state& st = orientation_search();
  const laue_diffractometer_type& inst = instrument_in_force(job(), img_n);
  const orient_tables& tables = orient_tables_for(st, cell, spg, inst, cnd);
  orientation_found found = find_orientation(tables, inst, orefl, cnd, {.progress = progress});
  // A stopped search does not replace the last result kept in the state, though the caller still
  // receives it. Any other outcome is stored.
  if (found.message != orient_search_stopped) st.found = found;
  return found;
}

// An empty result means there was no ready image or no mask for it, so the search did not run. The
// array orn is passed on by reference.
std::optional<mask_orientation_result> orient_on_current_mask(std::array<int32_t, 10>& orn,
                                                              progress_reporter* progress) {
  orient_mask_input in;
  if (!current_mask_input(in, progress)) return std::nullopt;
  return orient_on_mask(cnd, orn, in);
}

// Needs the same image and mask as orient_on_current_mask, and likewise returns an empty result
// without them.
std::optional<mask_orientation_result> orient_about_current_nodal(const std::array<int32_t, 7>& hkl,
                                                                  progress_reporter* progress) {
  orient_mask_input in;
  if (!current_mask_input(in, progress)) return std::nullopt;
  return orient_about_nodal(cnd, hkl, in);
}

// Scores the angles given, not the stored orientation, so trial angles can be compared without
// changing anything kept. Without a usable mask it returns a default score, which the caller
// cannot tell from a computed one by type.
mask_overlap_score overlap_score_current(const u_angles& angles, int32_t resolution) {
  orient_mask_input in;
  if (!current_mask_input(in)) return {};
  return mask_overlap_of(cnd, resolution, in, angles.deg);
}

}  // namespace tessaryne
