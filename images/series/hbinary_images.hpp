// images/series/hbinary_images.hpp: the image stack of a job and the .hbin
// files of the current instrument: re-creating every per-image array for a
// new stack, the header of an image taken with the instrument, and writing
// one image with its header as a .hbin file.
#ifndef TESSARYNE_IMAGES_SERIES_HBINARY_IMAGES_HPP
#define TESSARYNE_IMAGES_SERIES_HBINARY_IMAGES_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "images/header_type.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/job_state.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

// Re-creates the arrays of the image stack of the job for n_img
// images of nrow x ncol (extents below 1 as 0), in this order: mod_ldiff
// (copies of lauediff), data2d, img_spdl, img_phi_ang, img_chi_ang,
// img_gam_ang, file_im, background2d, peak_list, vref_list, vref_list_set,
// mask2d; everything zero, blank, empty or false. Nothing held before
// survives.
// Prints "=> size(rw,cl) =" with nrow and ncol when all are made. On an
// allocation failure it prints "=> Error allocating ..." for that array and
// returns false at once: the arrays before it are new, it is unallocated,
// the ones after it keep their previous allocation; the caller must then
// not read images into the stack.
bool reallocate_arrays(job_state& js);

// The optional parts of a header made from the instrument.
struct laue_header_texts {
  std::optional<std::span<const std::string>> comments;  // comment lines, 132 characters
  std::optional<std::string_view> title;
};

// Header of one 16-bit, column-order frame of the instrument: size, pixel
// sizes (size / (pixels - 1)), distance, wavelength band and detector kind
// from ldiff; five environment items (set, regulation and sample
// temperature in K, field in T, pressure in GPa) and four motors (Omega in
// degrees, then x, y, z in mm) holding the values passed for frame 1. hdr
// is replaced whole; ok is always true. Prints the suggested header length.
void make_laue_header(const laue_diffractometer_type& ldiff, const std::array<float, 4>& motors,
                      const std::array<float, 5>& environment, header_type& hdr, bool& ok,
                      const laue_header_texts& texts = {});

// Writes the image (hdr.nrow x hdr.ncol, column-major) as frame 1 of a new
// .hbin file with hdr as its header, and closes it. ok true means the file
// is complete. On failure prints "=> Problem writing the file: ", the name,
// " -> Error Message:" and the writers' message; a 16-bit frame with counts
// above 65535 is still written, saturated, with ok false. The file replaces
// an older one only when whole; the status names it and says why not.
vorx::file_write_status write_laue_hbin_file(std::string_view filename, const header_type& hdr,
                                             std::span<const int32_t> image, bool& ok);

}  // namespace tessaryne

#endif
