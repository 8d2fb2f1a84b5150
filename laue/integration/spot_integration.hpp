// laue/integration/spot_integration.hpp: integration of the current image
// at its calculated spots, one circle per spot of the image's pixel map
// (laue/simulation/spot_map.hpp), with what stands in the way of each
// spot's intensity as flags, the results kept as the image's peak list and
// in its visible reflections, and the integrated-intensity file.
#ifndef LAUE_INTEGRATION_SPOT_INTEGRATION_HPP
#define LAUE_INTEGRATION_SPOT_INTEGRATION_HPP

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "laue/geometry/laue_image.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/job/background_under_peaks.hpp"
#include "laue/job/job_state.hpp"
#include "laue/job/stage_result.hpp"

namespace tessaryne {

// What stands in the way of a calculated spot's intensity, as bits: a spot
// without any is integrated and good.
enum spot_flag : uint32_t {
  spot_saturated = 1,      // a pixel of its disk at the detector's full scale
  spot_edge = 2,           // its disk runs off the image
  spot_overlap = 4,        // another spot's disk crosses its own, or a reflection of another row on its pixel
  spot_excluded = 8,       // its disk holds excluded pixels (its centre one: not integrated)
  spot_off_image = 16,     // its spot lies off the image: not integrated
  spot_no_background = 32  // no background image, or one its disk takes from its own counts: not integrated
};
// The flags as the words the file of flagged spots writes, blank-separated.
std::string spot_flag_text(uint32_t flags);

// What an integration at the calculated spots did.
struct spot_integration_result {
  stage_outcome outcome;   // what was missing, or that no spot could be integrated
  bool ran = false;        // the image and its arrays were there
  std::string file;        // the integrated-intensity file
  bool written = false;    // and it was written
  std::string flags_file;  // the file of its flagged spots, beside it
  bool flags_written = false;
  vorx::file_write_status list_status, flags_status;  // why a file was not written
  int32_t spots = 0;       // spots on the image (harmonics on one pixel are one spot)
  int32_t good = 0;        // of them integrated without a flag
  int32_t saturated = 0, edge = 0, overlap = 0, excluded = 0, no_background = 0;  // with that flag
  int32_t off_image = 0;   // reflections whose spot lies off the image
  std::vector<uint32_t> flags;  // per reflection of the visible list (entry i - 1 for i)
};

// Integrates every spot of the current image's visible reflections once, at
// its pixel of the map built from the instrument in force on the image
// (set_mask_hkl), over the job's background image; the reflections on one
// pixel (harmonics) share the spot's intensity. A spot's reflections take
// its intensity (0.1 when negative) and sigma, flagged or not (the flags are
// in the result); one that could not be integrated gets 0 with sigma -1,
// which says that nothing was measured. The spots become the image's peak
// list (largest first). The integrated-intensity file and the file of its
// flagged spots are written unless the integration failed (no spot good):
// then an earlier pair is left as it was. The work record, where given, is
// the caller's, kept from one command to the next (see
// spot_integration_input::work).
spot_integration_result integrate_circular_boundary(job_state& js, int32_t siz_circl_cut, int32_t edg_circl_cut,
                                                    integration_work* work = nullptr);
// What the integration of one image's calculated spots reads: the
// instrument in force on the image, its counts, the background under its
// peaks (empty: none) with the recipe it was made by (for the sigmas), the
// map of the calculated spots (set_mask_hkl; the default peaks of the list
// are counted from its marked pixels), the excluded pixels and the full
// scale of the detector.
struct spot_integration_input {
  const laue_diffractometer_type* instrument = nullptr;
  cimage_i32 image;
  cimage_i32 background;
  std::optional<background_recipe> recipe;
  cimage_i32 spot_map;
  const excl_mask_type* excluded = nullptr;
  std::optional<int32_t> full_scale;
  int32_t radius = 5;  // of the integration disk, pixels
  int32_t edge = 0;
  bool progress_bar = false;  // on the console
  // The integration's working memory, kept by the caller between calls:
  // the spread's tables of an image's size are then made once, not on every
  // call (a tenth of the spread of a full image's spots). None: the call
  // makes its own.
  integration_work* work = nullptr;
};
// The integration of integrate_circular_boundary on its inputs alone: the
// intensities into the visible reflections vis, the spots into the peak
// list, the counts and flags in the result; no file is written and nothing
// printed. No image, no calculated spots or no map are said in the outcome;
// spots of which none could be integrated (no background) have failed.
spot_integration_result integrate_calculated_spots(const spot_integration_input& in, laue_ref_list_type& vis,
                                                   peak_list_type& peaks);
void integrate_circular_boundary_old(job_state& js, int32_t siz_circl_cut, int32_t edg_circl_cut);
// What write_integrated_reflections wrote.
struct integrated_files {
  bool list = false;       // the integrated-intensity file, whole
  std::string flags_file;  // the file of the flagged spots
  bool flags = false;      // and it was written whole
  // Each file replaces an older one only when whole; these say why not.
  vorx::file_write_status list_status, flags_status;
  int32_t lines = 0;       // reflection lines of the list
  int32_t flagged = 0;     // spots named in the flags' file
  int32_t left_out = 0;    // of them without a measured intensity, so without lines in the list
};
// Writes the visible reflections with their integrated intensities, and the
// first 200 lines on the console. The reflections come by rows of
// harmonics (one direction, one spot), the rows by ascending 2theta; the
// lines of a row share its pixel position (from the instrument given, else
// the one in force on the image shown), and only its last line carries the
// spot's intensity (the others -1.0 +- 0.1). A row whose intensity was not
// measured (negative sigma) has no line. Every line keeps the fixed layout
// of 138 columns with a standard deviation of 0 or more. Beside it, the
// file of the flagged spots names each row flagged (flags, entry i - 1 for
// reflection i) or left out, with its causes.
integrated_files write_integrated_reflections(job_state& js, std::string_view filename,
                                              laue_ref_list_type& reflections, std::span<const uint32_t> flags = {},
                                              const laue_diffractometer_type* instrument = nullptr);
// The name of the integrated-intensity file of an image file.
std::string integrated_file_name(std::string_view image_name);
// The name of the file of flagged spots beside an integrated-intensity
// file: its stem followed by "_flags.txt".
std::string flagged_spots_file_name(std::string_view list_name);

// Marks the integration areas of the calculated spots of the map vref_mask
// (set_mask_hkl) in the box (columns xmin..xmax, rows ymin..ymax, pixels): 1
// at each spot centre, 4 on the still empty pixels closer than radius.
// image is not read.
void mask_trt_f_calculated_pos(job_state& js, float xmin, float ymin, float xmax, float ymax,
                               image_view<const int32_t> image, int32_t radius, image_view<int8_t> mask);

}  // namespace tessaryne

#endif
