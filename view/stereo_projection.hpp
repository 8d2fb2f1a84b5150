// view/stereo_projection.hpp: the stereographic projection window: the
// stereogram's points of the calculated reflections and of the current
// image's peaks, their sizes, the view's rotation, and the projection and
// drawing.
#ifndef TESSARYNE_VIEW_STEREO_PROJECTION_HPP
#define TESSARYNE_VIEW_STEREO_PROJECTION_HPP

#include <array>
#include <cstdint>
#include <vector>

#include "laue/geometry/detector_distortion.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// One point of the stereogram (the equator is the unit circle), with the
// domain and the three flags of its reflection.
struct stereo_point {
  float x = 0.0f, y = 0.0f;
  int32_t domain = 0;
  std::array<int32_t, 3> flags{};
};
inline std::vector<stereo_point> calc_proy;  // entry i: reflection i of ref_lst
inline std::vector<stereo_point> exp_dpos;   // peak pixels of the current image, x and z in mm
inline std::vector<stereo_point> exp_proy;   // the same in the stereogram
inline int32_t nun_ex_p = 0;
inline int32_t n_r_cal = 0;
inline float x_rot = 0.0f, y_rot = 0.0f;
inline float siz_pnt_cal = 0.0f;
inline float siz_pnt_exp = 0.0f;

// The projection of one vector (pole the beam axis y, without
// its sign), of the current image's peak pixels, and the window's drawing.
// The peaks are taken where the ideal detector of `instrument` (the
// image's own, offsets included) would have them, the distortion undone,
// as the calculated reflections are projected from their directions.
void get_stproj_recvec(const vorx::vec3f& v, float& xs, float& ys);
void calc_stereo(const laue_diffractometer_type& instrument, const detector_distortion& distortion = {});
void paint_stereo_projection(int32_t number = -1);

}  // namespace tessaryne

#endif
