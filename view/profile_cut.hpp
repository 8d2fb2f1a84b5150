// view/profile_cut.hpp: the profile cut window: the straight or bent cut
// drawn over the main window, its curve and thickness, the work arrays of
// the sampled profile with the indices of the reflections it crosses, and
// the profile files.
#ifndef TESSARYNE_VIEW_PROFILE_CUT_HPP
#define TESSARYNE_VIEW_PROFILE_CUT_HPP

#include <cstdint>
#include <span>
#include <vector>

namespace tessaryne {

inline bool cortar = false;
inline bool inicut = false;
inline bool ini_bend = false;
inline bool ini_bend_drag = false;
inline float x1_curv = 0.0f, y1_curv = 0.0f;
inline float x2_curv = 0.0f, y2_curv = 0.0f;
inline float xm_curv = 0.0f, ym_curv = 0.0f;
inline float x_pline = 0.0f, y_pline = 0.0f;
inline std::vector<float> x_bezier;  // empty: no cut curve
inline std::vector<float> y_bezier;
inline int32_t bezier_thicknes = 0;

// The work arrays hold m_points samples (h, k, l by sample
// for the index arrays), allocated once at the first use of the tool.
inline int32_t m_points = 0;
inline std::vector<int32_t> curve_profile;
inline std::vector<int32_t> cprof_part;
inline std::vector<int32_t> cprof_tmp;
inline std::vector<int32_t> hkl_1d;  // 3 per sample
inline std::vector<int32_t> hkl_1d_part;
inline std::vector<int32_t> hkl_1d_tmp;
inline std::vector<int32_t> hkl_lst;
inline int32_t cut_lg = 0;

void flag_cut();
void allocate_cut_variables();
void dlog_start_cut();
void end_cut();
void repaintbezier();
void udate_bend();
void pushcut();
// The profile of a straight cut from (xini, yini) by (dx, dz), and of the
// curve through the points (x, y).
void pushcut_2nd_part(float dx, float dz);
void curve_vars();
void calculate_bend();
void paint_bezier_cut(std::span<const float> x, std::span<const float> y);
void paint_cut(int32_t n);
void repaintcut();
// Profile files: the profile of the current image (XYDATA), or of the
// current curve on every image with a list file of their names.
void save_cut();
void save_cut_all();

}  // namespace tessaryne

#endif
