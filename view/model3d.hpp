// view/model3d.hpp: the 3D height-field view of the image region inside
// the view window: the region's counts as heights, the model's vertex
// coordinates, the observer, the light, the scales and colours, the window's
// loop and its dialogs.
#ifndef TESSARYNE_VIEW_MODEL3D_HPP
#define TESSARYNE_VIEW_MODEL3D_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kit/messages.hpp"
#include "peaks/image_view.hpp"

namespace tessaryne {

// The region's counts as heights, the model's vertex coordinates, the
// observer, the light, the scales and colours. The window resets the
// observer, light, scales and method at each opening; the colours and the
// spin step are kept.
struct m3d_height_data {
  int32_t nr = 0, nc = 0;
  std::vector<float> v;  // column-major, row (detector z) fastest
  float& operator()(int32_t i, int32_t j) { return v[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(nr) * static_cast<std::size_t>(j - 1)]; }
  float operator()(int32_t i, int32_t j) const { return v[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(nr) * static_cast<std::size_t>(j - 1)]; }
};
inline m3d_height_data zdata;
inline std::vector<float> xx, yy, zz;
inline float x_min = 0.0f, x_max = 0.0f, y_min = 0.0f, y_max = 0.0f;
inline float xscale = 0.0f, yscale = 0.0f, zscale = 0.0f;
inline int32_t color = 210 + 256 * 125 + 65536 * 35;
inline int32_t colorlines = 0;
inline std::string labelxspace = " Z-axis (mm)";
inline std::string ydatalabel = "X-axis (mm)";
inline int32_t method = 0;
inline float obsangrot = 0.0f, obsangelev = 0.0f, obsdistance = 0.0f;
inline float obsxpos = 0.0f, obsypos = 0.0f, obszpos = 0.0f;
inline float litangrot = 0.0f, litangelev = 0.0f, litdistance = 0.0f;
inline float litxpos = 0.0f, litypos = 0.0f, litzpos = 0.0f;
inline int32_t irot = 0, ielev = 0, idist = 0;
inline int32_t ilitrot = 0, ilitelev = 0;
inline float stepplayrotation = 4.0f;
inline int32_t iwin_gl = 0;
inline int32_t event = 0;  // the 3D window's last message: kind (its record is `message`)
inline float igrx_min = 0.0f, igry_min = 0.0f, igrx_max = 1200.0f, igry_max = 800.0f;
inline int32_t ibmpobs = 0, ibmplit = 0;

// The region of the 3D view: z and x limits (mm, or pixels without an
// instrument), then first and last row and column of compressed_matrix.
struct range3d_type {
  std::array<float, 4> lim{};
  std::array<int32_t, 4> cell{};
};
inline range3d_type range3d;
inline std::vector<int32_t> compressed_matrix;  // (nrow div b) x (ncol div b), column-major
inline bool press = false;

inline constexpr int32_t menu_model3d = 30002;

// Binning factor of a view window of `area` pixels.
int32_t view_3d_binning(int32_t area);
void view_3d(cimage_i32 image);
void init_model3d_i(const range3d_type& range, cimage_i32 matrix, bool& ok);
void init_model3d_r(const range3d_type& range, cimage_f32 matrix, bool& ok);
void model3d_main();
// The state the window sets at each opening, and one message of its loop
// (true: the window is to close).
void model3d_open_state();
bool model3d_message(int32_t kind, const kit::win_message& msg);
void model3d_buildmodel();
void model3d_showmodel();
void model3d_smooth();
void smooth_convolution(std::span<float> line);
void w3dm_makearrow();
void model3d_obscalcpos();
void model3d_litcalcpos();
void model3d_obscontrolupdate();
void model3d_litcontrolupdate();
void dialog_m3d_obspos();
void dialog_m3d_litpos();
void dialog_m3d_scaling();
void dialog_m3d_infomodel();
void m3d_saveasfile();
void m3d_printmodel();

}  // namespace tessaryne

#endif
