// dialogs/profile_fitting_dialog.hpp: the vertical and horizontal profile
// fit of one calculated reflection of the image shown (dialog 145): the box
// around its spot, the peaks inside it, the profile file, the fit and the
// plotter started on its plot file.
#ifndef TESSARYNE_DIALOGS_PROFILE_FITTING_DIALOG_HPP
#define TESSARYNE_DIALOGS_PROFILE_FITTING_DIALOG_HPP

#include <cstdint>
#include <vector>

namespace tessaryne {

// The peaks of the last fit: numbers in the image's visible-reflection list,
// at most 200 (a fuller box keeps its first 200 spot pixels).
inline constexpr int32_t max_vh_peaks = 200;
inline std::vector<int32_t> vh_peak_list;

void vh_profilefitting_dialog();

}  // namespace tessaryne

#endif
