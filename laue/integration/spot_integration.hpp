// laue/integration/spot_integration.hpp: integration of the current image
// at its calculated spots, one circle per spot of the image's pixel map
// (laue/simulation/spot_map.hpp), with what stands in the way of each
// spot's intensity as flags, the results kept as the image's peak list and
// in its visible reflections, and the integrated-intensity file.
#ifndef LAUE_INTEGRATION_SPOT_INTEGRATION_HPP
#define LAUE_INTEGRATION_SPOT_INTEGRATION_HPP

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "laue/geometry/laue_image.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/job/job_state.hpp"

namespace tessaryne {

// What stands in the way of a calculated spot's intensity, as bits: a spot
// without any is integrated and good.
enum spot_flag : uint32_t {
  spot_saturated = 1,      // a pixel of its disk at the detector's full scale
  spot_edge = 2,           // its disk runs off the image
  spot_overlap = 4,        // another spot's disk crosses its own, or a reflection of another row on its pixel
  spot_excluded = 8,       // its disk holds excluded pixels (its centre one: not integrated)
  spot_off_image = 16,     // its spot lies off the image: not integrated
  spot_no_background = 32  // no background image of this image: not integrated
};
// The flags as the words the integrated-intensity file writes, blank-separated.
std::string spot_flag_text(uint32_t flags);

// What an integration at the calculated spots did.
struct spot_integration_result {
  bool ran = false;        // the image and its arrays were there
  std::string file;        // the integrated-intensity file
  bool written = false;    // and it was written
  int32_t spots = 0;       // spots on the image (harmonics on one pixel are one spot)
  int32_t good = 0;        // of them integrated without a flag
  int32_t saturated = 0, edge = 0, overlap = 0, excluded = 0, no_background = 0;  // with that flag
  int32_t off_image = 0;   // reflections whose spot lies off the image
  std::vector<uint32_t> flags;  // per reflection of the visible list (entry i - 1 for i)
};

// Integrates every spot of the current image's visible reflections once, at
// its pixel of the map built from the instrument in force on the image
// (set_mask_hkl), over the job's background image; the reflections on one
// pixel (harmonics) share the spot's intensity. A good spot's reflections
// take its intensity (0.1 when negative) and sigma; a flagged one that was
// integrated keeps its intensity with the sigma negative; one that could not
// be integrated gets 0 with sigma -1. The spots become the image's peak
// list (largest first), and the integrated-intensity file is written.
spot_integration_result integrate_circular_boundary(job_state& js, int32_t siz_circl_cut, int32_t edg_circl_cut);
void integrate_circular_boundary_old(job_state& js, int32_t siz_circl_cut, int32_t edg_circl_cut);
// Writes the visible reflections, by ascending 2theta, with their integrated
// intensities (the harmonics of one spot share its pixel position, from the
// instrument given, else the one in force on the image shown; the flags of a
// reflection follow its line), and the first 200 lines on the console.
// False when the file could not be written.
bool write_integrated_reflections(job_state& js, std::string_view filename, laue_ref_list_type& reflections,
                                  std::span<const uint32_t> flags = {},
                                  const laue_diffractometer_type* instrument = nullptr);
// The name of the integrated-intensity file of an image file.
std::string integrated_file_name(std::string_view image_name);

// Marks the integration areas of the calculated spots of the map vref_mask
// (set_mask_hkl) in the box (columns xmin..xmax, rows ymin..ymax, pixels): 1
// at each spot centre, 4 on the still empty pixels closer than radius.
// image is not read.
void mask_trt_f_calculated_pos(job_state& js, float xmin, float ymin, float xmax, float ymax,
                               image_view<const int32_t> image, int32_t radius, image_view<int8_t> mask);

}  // namespace tessaryne

#endif
