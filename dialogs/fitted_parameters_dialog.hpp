// dialogs/fitted_parameters_dialog.hpp: the result of the last profile fit
// as a text table in dialog 152: per peak its indices, intensity, refined
// positions in pixels, widths and mixings with their standard deviations,
// then the starting and refined positions and their difference.
#ifndef TESSARYNE_DIALOGS_FITTED_PARAMETERS_DIALOG_HPP
#define TESSARYNE_DIALOGS_FITTED_PARAMETERS_DIALOG_HPP

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "peaks/profile_fitting.hpp"

namespace tessaryne {

// The results are those fit holds; start[k] holds the starting row and
// column of peak k + 1; peaks[k] its number in the visible-reflection list
// of the image shown.
std::string vh_fitted_parameters_text(const profile_fitting::profile_fit_state& fit, float scale,
                                      std::span<const std::array<float, 2>> start, std::span<const int32_t> peaks);
void show_vh_fitted_parameters(const profile_fitting::profile_fit_state& fit, float scale,
                               std::span<const std::array<float, 2>> start, std::span<const int32_t> peaks);

}  // namespace tessaryne

#endif
