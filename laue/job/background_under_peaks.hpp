// laue/job/background_under_peaks.hpp: the background under the peaks of
// an image made into the job's background image, with the record of what it
// was made from, and the detector's full scale of an image. The dialogs
// that integrate make the background here and the integrations read the
// record back, so that the spread they give belongs to the background they
// subtract.
#ifndef TESSARYNE_LAUE_JOB_BACKGROUND_UNDER_PEAKS_HPP
#define TESSARYNE_LAUE_JOB_BACKGROUND_UNDER_PEAKS_HPP

#include <cstdint>
#include <optional>

#include "laue/job/job_state.hpp"
#include "peaks/peak_search.hpp"

namespace tessaryne {

// The count at which image img saturates: 65535 for the 16-bit images (the
// header's word size; every reader but that of 32-bit .hbin files delivers
// 16-bit counts), unknown otherwise.
inline std::optional<int32_t> detector_full_scale(const job_state& js, int32_t img) {
  if (img < 1 || img > js.hd.size()) return std::nullopt;
  if (js.hd(img).nbits == 16) return 65535;
  return std::nullopt;
}

// cut_peak over the window of image img's counts and marks into the job's
// background image (made to the image's size when it is not), recorded.
// False when the image is not in the stack or the memory cannot be had.
inline bool make_background(job_state& js, int32_t img, float xlo, float zlo, float xhi, float zhi, int32_t half_width,
                            int32_t margin, background_work& work) {
  js.background_made = background_making{};
  if (img < 1 || img > js.data2d.nimg() || img > js.mask2d.nimg()) return false;
  if (js.background2d.nrow() != js.data2d.nrow() || js.background2d.ncol() != js.data2d.ncol())
    if (!js.background2d.allocate(js.data2d.nrow(), js.data2d.ncol())) return false;
  const background_recipe how{js.data2d.plane(img), js.mask2d.plane(img), xlo, zlo, xhi, zhi, half_width, margin};
  cut_peak(how, js.background2d.plane(1), work);
  js.background_made = {img, xlo, zlo, xhi, zhi, half_width, margin};
  return true;
}

// The recipe of the job's background image when it was made from image
// img as it now stands in the stack.
inline std::optional<background_recipe> background_recipe_of(const job_state& js, int32_t img) {
  const background_making& b = js.background_made;
  if (b.img != img || img < 1 || img > js.data2d.nimg() || img > js.mask2d.nimg() ||
      js.background2d.nrow() != js.data2d.nrow() || js.background2d.ncol() != js.data2d.ncol())
    return std::nullopt;
  return background_recipe{js.data2d.plane(img), js.mask2d.plane(img), b.xlo, b.zlo, b.xhi, b.zhi, b.half_width,
                           b.margin};
}

}  // namespace tessaryne

#endif
