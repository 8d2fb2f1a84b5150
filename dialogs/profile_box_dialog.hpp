// dialogs/profile_box_dialog.hpp: the vertical and horizontal profiles of a
// square box of the current image, centred on a visible reflection or on a
// typed pixel, written as a profile file (dialog 151).
#ifndef TESSARYNE_DIALOGS_PROFILE_BOX_DIALOG_HPP
#define TESSARYNE_DIALOGS_PROFILE_BOX_DIALOG_HPP

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryne {

inline std::string HKL_STRING;
inline std::array<int32_t, 3> HKL{};
inline std::string FILEN;

void square_dialog();

// The pixel-centred file name: the stem, z_c, x_c and L in four digits each.
std::string square_file_name_pixels(std::string_view image, int32_t zc, int32_t xc, int32_t length);
// The reflection-centred file name, blanks removed.
std::string square_file_name_hkl(std::string_view image, const std::array<int32_t, 3>& hkl, int32_t length);

}  // namespace tessaryne

#endif
