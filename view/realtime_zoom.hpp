// view/realtime_zoom.hpp: the "Real Time Zoom" window: the magnified
// picture of the pixels around the pointer, its size, the closest-peak
// switch and the snap position a peak click of the main window acts on.
#ifndef TESSARYNE_VIEW_REALTIME_ZOOM_HPP
#define TESSARYNE_VIEW_REALTIME_ZOOM_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "peaks/image_view.hpp"

namespace tessaryne {

inline bool rt_diag = false;
inline int32_t rtbmp = 0;  // kit bitmap of the zoom picture
inline int32_t zm_siz = 60;
inline bool fpic = false;
inline constexpr std::size_t img_tmp_z_size = 91204;  // 302 x 302
inline std::array<int32_t, img_tmp_z_size> img_tmp_z{};

void realtime_pointer();
void get_zoomed_image(float x, float y, int32_t& xnm, int32_t& ynm, cimage_i32 image, std::span<int32_t> rgb);
// The wheel over the main window or the dialog's buttons: a larger or a
// smaller zoomed area.
void mainwindowmousewheel();

}  // namespace tessaryne

#endif
