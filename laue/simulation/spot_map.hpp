// laue/simulation/spot_map.hpp: the one pixel map of the calculated spots
// of an image. The spots drawn over the image, the disks cut out for the
// background and the spots integrated all come from here, built from the
// instrument in force on the image, so that no two of them can put a spot
// on different pixels or give a pixel to different reflections.
#ifndef TESSARYNE_LAUE_SIMULATION_SPOT_MAP_HPP
#define TESSARYNE_LAUE_SIMULATION_SPOT_MAP_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/job/image_stack.hpp"
#include "laue/job/job_state.hpp"

namespace tessaryne {

// The pixel of a spot, row and column from 1; 0 and 0 when the spot lies
// off the image (or its position is not a number).
struct spot_pixel {
  int32_t row = 0, col = 0;
  bool on_image() const { return row > 0; }
};

// The nearest pixel of each reflection's spot (entry i - 1 for reflection
// i), from the instrument given.
std::vector<spot_pixel> spot_pixels(const laue_diffractometer_type& inst, const laue_ref_list_type& list, int32_t nrow,
                                    int32_t ncol);

// |nint h| + |nint k| + |nint l|: of the harmonics on one pixel the first
// order has the least.
int32_t index_sum(const laue_ref_type& r);

// The row of harmonics a reflection belongs to: its co-prime indices and
// its twin domain. Reflections of one row scatter along one direction and
// fall on one spot; mirror images of a row share its 2theta but not its
// row. Nothing for a satellite or indices that are not integers: such a
// reflection is a row of its own.
using harmonic_row_key = std::array<int32_t, 4>;
std::optional<harmonic_row_key> harmonic_row(const laue_ref_type& r);

// The reflections of the list (numbers from 1) gathered into their rows of
// harmonics, one row on one spot (positions within same_spot_mm): each row
// holds its reflections in the order given, and the rows come in the order
// of their first reflection there. Numbers of the order outside the list
// are left out.
inline constexpr float same_spot_mm = 0.05f;
std::vector<std::vector<int32_t>> harmonic_rows(const laue_ref_list_type& list, std::span<const int32_t> order);

// The map of nrow x ncol (made anew): each pixel holds the number of the
// reflection that owns it, 0 for none. Of several reflections on one pixel
// the one of least index sum owns it (the first order of a row of
// harmonics), the first listed among equals. The pixels come back in
// `pixels` when given.
void build_spot_map(const laue_diffractometer_type& inst, const laue_ref_list_type& list, int32_t nrow, int32_t ncol,
                    pixel_array<int32_t>& map, std::vector<spot_pixel>* pixels = nullptr);

// Rebuilds the job's vref_mask (nrow x ncol of the image stack, zeros): the nearest
// pixel of each reflection's spot that lies on the image holds the
// reflection's number in the list, of several on one pixel the one of least
// index sum (build_spot_map, the display's map); pixels excluded by the
// exclusion mask hold -1.
void set_mask_hkl(job_state& js, const laue_diffractometer_type& ldiff, const laue_ref_list_type& list);

}  // namespace tessaryne

#endif
