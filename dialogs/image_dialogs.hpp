// dialogs/image_dialogs.hpp: the dialogs that change the image stack or
// the detector's excluded regions in place: the image transformations of
// the image shown (dialog 125) and the drawing of excluded regions on the
// main window (dialog 143).
#ifndef TESSARYNE_DIALOGS_IMAGE_DIALOGS_HPP
#define TESSARYNE_DIALOGS_IMAGE_DIALOGS_HPP

#include <cstdint>

namespace tessaryne {

inline constexpr int32_t dlg_image_transformations = 125;
inline constexpr int32_t dlg_excluded_regions = 143;

// Bright-spot removal, conversion of several flat detectors into one
// cylindrical image, column shift and flips of the image shown, applied
// with "Apply" as often as wanted until "Close". Nothing is undone.
void dlog_fenwold_to_cylindr();
// Excluded regions drawn with the mouse as circles (kept as their bounding
// squares) or rectangles, "Undo" dropping the last; OK rebuilds the
// exclusion mask, Cancel leaves the mask to the next rebuild.
void dlog_exclud_region();

}  // namespace tessaryne

#endif
