// dialogs/indexing_commands.cpp: the orientation and indexing routines on
// the application's current image, crystal and orientation.
#include "dialogs/indexing_commands.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "app/progress_window.hpp"
#include "app/state/global_parameters.hpp"
#include "app/state/science_records.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "view/image_window.hpp"

namespace tessaryne {

namespace {

bool image_ready(int32_t i) {
  return i >= 1 && i <= n_img && i <= vref_list.size() && i <= vref_list_set.size() && i <= peak_list.size() &&
         i <= file_im.size() && i <= img_spdl.size();
}

// The instrument of an image: its own copy once the refined offsets apply.
const laue_diffractometer_type& instrument_of(int32_t i) {
  return instrument_in_force(job(), i);
}

bool mask_input(orient_mask_input& in, progress_reporter* progress) {
  if (!image_ready(img_n) || !mask2d.allocated() || img_n > mask2d.nimg()) return false;
  in.cell = &cell;
  in.spg = &spg;
  in.ldiff = &instrument_of(img_n);
  in.mask = mask2d.plane(img_n);
  in.spindle = img_spdl(img_n);
  in.progress = progress;
  return true;
}

// A mask search on the image shown; the angles change only when it found some.
template <class Search>
bool on_current_mask(vorx::vec3f& angles, progress_reporter* progress, Search search) {
  orient_mask_input in;
  if (!mask_input(in, progress)) return false;
  bool ok = false;
  vorx::vec3f a = angles;
  search(in, a, ok);
  if (ok) angles = a;
  return ok;
}

}  // namespace

void output_indexed_reflections(const laue_diffractometer_type& ldiff, float tol, std::optional<int32_t> img) {
  const int32_t i = img.value_or(img_n);
  if (!image_ready(i)) return;
  recalc_options o;
  o.ub = current_m;
  o.instrument = &ldiff;
  recalc_reflection_list(job(), curr_u_angles[0], curr_u_angles[1], curr_u_angles[2], o);
  vref_list(i) = ref_lst;
  vref_list_set(i) = true;
  set_mask_hkl(job(), ldiff, vref_list(i));
  const int32_t n =
      index_and_write_peak_files(ldiff, tol, vref_list(i), peak_list(i), file_im(i), img_spdl(i), orefl, lauediff);
  if (n >= 0 && i == img_n) ipeak_file = upeak_file = true;
}

bool save_indexed_peaks_all_images(progress_reporter* progress) {
  bool stopped = false;
  for (int32_t i = 1; i <= n_img; ++i) {
    if (progress) {
      if (progress->progressteststate()) {
        stopped = true;
        break;
      }
      progress->progresschangesub("Image " + std::to_string(i) + " of " + std::to_string(n_img));
      progress->progressupdate(100 * (i - 1) / n_img);
    }
    if (!image_ready(i)) continue;
    orientation_update u;
    u.spindle = img_spdl(i);
    u.u_angles = curr_u_angles;
    update_orientation(job(), u);
    output_indexed_reflections(instrument_of(i), cnd.dmmtol, i);
  }
  if (image_ready(img_n)) {
    orientation_update u;
    u.spindle = img_spdl(img_n);
    u.u_angles = curr_u_angles;
    update_orientation(job(), u);
  }
  return !stopped;
}

void save_indexed_peaks_all_images_command() {
  progresswindow pw;
  pw.main_text = "Indexing all images";
  pw.sub_text = "Initializing";
  pw.repaint = putpaint;
  pw.progressshow();
  if (!save_indexed_peaks_all_images(&pw)) std::puts(" => Indexing of the images stopped");
  pw.progresshide();
  putpaint();
}

void orient_from_current_spots(std::string& mess, progress_reporter* progress) {
  orient_solution_list found;
  get_orient_from_xz_spots(cell, spg, lauediff, orefl, cnd, found, mess, {.progress = progress});
  if (mess != orient_search_stopped) orientation_search().s = std::move(found);
}

bool f_a_orient_current(std::array<int32_t, 10>& orn, vorx::vec3f& angles, progress_reporter* progress) {
  return on_current_mask(angles, progress, [&](const orient_mask_input& in, vorx::vec3f& a, bool& ok) {
    f_a_orient(cnd, orn, in, a[0], a[1], a[2], ok);
  });
}

bool f_a_orient_1_current(const std::array<int32_t, 7>& hkl, vorx::vec3f& angles, progress_reporter* progress) {
  return on_current_mask(angles, progress, [&](const orient_mask_input& in, vorx::vec3f& a, bool& ok) {
    f_a_orient_1(cnd, hkl, in, a[0], a[1], a[2], ok);
  });
}

}  // namespace tessaryne
