// dialogs/contrast_dialog.hpp: dialog 107, "Adjusting Contrast": the
// contrast curve from intensity to display level, the two automatic
// rescaling switches of the display and the colour theme, each change shown
// at once on the current image. OK keeps the changes and stores the theme;
// Cancel puts the curve, the switches and the theme back. The curve's state
// is in contrast_state.hpp.
#ifndef TESSARYNE_DIALOGS_CONTRAST_DIALOG_HPP
#define TESSARYNE_DIALOGS_CONTRAST_DIALOG_HPP

#include <cstdint>

namespace tessaryne {

inline constexpr int32_t dlg_contrast = 107;

// Opens the dialog and serves it until OK or Cancel.
void dlog_contrast();
// Samples the curve into the display's x_bz, y_bz, marks every image's
// texture for rebuilding and, while the dialog is up, redraws the curve and
// the colour bar.
void contrast_dialog_update();
// Applies the intensity limits lo..hi as the limits button does, after
// clamping both in place to the global range.
void redefinebeziercurve(int32_t& lo, int32_t& hi);

}  // namespace tessaryne

#endif
