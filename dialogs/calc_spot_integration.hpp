// dialogs/calc_spot_integration.hpp: integration from the calculated spot
// positions: the map of calculated spots sized to the images, the dialog
// that chooses the integration circle and its background border while the
// circles are drawn over the image, and the peak mask and background image
// rebuilt from the calculated spots inside the current view.
#ifndef TESSARYNE_DIALOGS_CALC_SPOT_INTEGRATION_HPP
#define TESSARYNE_DIALOGS_CALC_SPOT_INTEGRATION_HPP

#include <cstdint>

#include "laue/job/image_stack.hpp"

namespace tessaryne {

// Same shape as hkl_mask; allocated with it.
inline pixel_array<int32_t> tmp_hkl_mask;
// The circle size and border last confirmed (pixels), offered next time.
inline int32_t cut_circl_siz_old = 20;
inline int32_t edg_circl_cut_old = 5;

// hkl_mask and tmp_hkl_mask again at nrow x ncol.
void alloc_hkl_mask();
// Repaints the image and draws the inner (size - border, at least 1) and
// outer (size + border) circle around every calculated spot.
void paint_circle(int32_t size, int32_t border);
// The border a size allows: at most half the size (integer division).
inline int32_t limited_border(int32_t size, int32_t border) { return border > size / 2 ? size / 2 : border; }
// ok only when the user pressed "Integrate"; size and border are then the
// chosen values, the current image's mask inside the view marks the
// calculated spots and background2d holds the image with them cut out.
void integrate_f_calc_spots(bool& ok, int32_t& size, int32_t& border);
// Integrates the current image at its calculated spots (circles of the
// size, background border) and says in a box which files were written
// where, how many spots were integrated and how many flagged and why; or,
// with a warning, that no spot was good and nothing was written, or that a
// file could not be written.
void integrate_calculated_spots(int32_t size, int32_t border);

}  // namespace tessaryne

#endif
