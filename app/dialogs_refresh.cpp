// app/dialogs_refresh.cpp: the slider refresh of the orientation and
// simulation dialogs.
#include "app/dialogs_refresh.hpp"

#include <cmath>
#include <string>

#include "app/state/global_parameters.hpp"
#include "kit/dialogs.hpp"
#include "laue/geometry/orientation_frames.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {


// Moves angles to and from the sliders of dialogs 106 and 104, where a track bar and two integer
// limits together stand for one angle. On the way out calc_slid_pos picks the position and
// put_slider writes it; on the way back read_slider rebuilds the angle through slid_angle, which
// is then shown in the value field and handed on. The value fields are output only and are not
// read back here. Field access goes to the selected dialog: the functions for 106 and 104 select
// theirs first, while the spindle functions and the small helpers rely on their caller.
constexpr int32_t dlg_orient = 106;
constexpr int32_t dlg_simulation = 104;

// The four fields of one slider.
struct slider_fields {
  int32_t value, lower, upper, track;
};
constexpr slider_fields orient_sliders[3] = {{1013, 1017, 1020, 1010}, {1014, 1018, 1021, 1042}, {1015, 1019, 1022, 1012}};
constexpr slider_fields spindle_slider = {1125, 1123, 1124, 1122};
constexpr slider_fields omega_slider = {1027, 1029, 1030, 1123};
constexpr slider_fields chi_slider = {1205, 1208, 1209, 1206};
constexpr slider_fields phi_slider = {1210, 1211, 1212, 1207};
constexpr slider_fields psi_slider = {1411, 1409, 1410, 1412};
constexpr int32_t fld_psi_axis = 1163;

struct limit_range {
  int32_t lower_min, lower_max, upper_min, upper_max;
};

int32_t nint(float v) { return static_cast<int32_t>(std::lround(v)); }

// Floor and not a cast, which would cut toward zero: -0.3 must give -1, so that the window -1 to 0
// holds the angle.
int32_t floor_int(float v) { return static_cast<int32_t>(std::floor(v)); }

// Limits, then position, in this order.
void put_slider(const slider_fields& f, int32_t lower, int32_t upper, int32_t position) {
  kit::WDialogPutInteger(f.lower, lower);
  kit::WDialogPutInteger(f.upper, upper);
  kit::WDialogPutTrackbar(f.track, position);
}

// Reads from whichever dialog is selected, so the caller must have selected the right one.
float read_slider(const slider_fields& f) {
  int32_t position = 0, lower = 0, upper = 0;
  kit::WDialogGetTrackbar(f.track, position);
  kit::WDialogGetInteger(f.lower, lower);
  kit::WDialogGetInteger(f.upper, upper);
  return slid_angle(position, lower, upper);
}

// Limits of 0 and 0 make calc_slid_pos choose the window: 37.25 gives limits 37 and 38 and
// position 25.
void one_degree_slider(const slider_fields& f, float angle) {
  int32_t lower = 0, upper = 0, position = 0;
  calc_slid_pos(angle, lower, upper, position);
  put_slider(f, lower, upper, position);
}

// Repairs the order of each pair first, then its range. The upper range must be the lower one
// shifted by 1, as in 0..359 and 1..360: clamping then keeps lower below upper. Two limits of 0
// become -1 and 1, then 0 and 1.
void check_limits(int32_t dialog, const slider_fields (&f)[3], const limit_range (&range)[3]) {
  kit::WDialogSelect(dialog);
  int32_t lower[3], upper[3];
  for (int i = 0; i < 3; ++i) kit::WDialogGetInteger(f[i].lower, lower[i]);
  for (int i = 0; i < 3; ++i) kit::WDialogGetInteger(f[i].upper, upper[i]);
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    if (lower[i] >= upper[i]) {
      const int32_t m = nint(static_cast<float>(lower[i] + upper[i]) * 0.5f);
      lower[i] = m - 1;
      upper[i] = m + 1;
      changed = true;
    }
    const auto clamp = [&](int32_t& v, int32_t lo, int32_t hi) {
      const int32_t c = v < lo ? lo : (v > hi ? hi : v);
      changed = changed || c != v;
      v = c;
    };
    clamp(lower[i], range[i].lower_min, range[i].lower_max);
    clamp(upper[i], range[i].upper_min, range[i].upper_max);
  }
  // The fields are rewritten only when a limit had to be corrected.
  if (!changed) return;
  for (int i = 0; i < 3; ++i) kit::WDialogPutInteger(f[i].lower, lower[i]);
  for (int i = 0; i < 3; ++i) kit::WDialogPutInteger(f[i].upper, upper[i]);
}

float to_degrees(float radians) { return static_cast<float>(static_cast<double>(radians) * vorx::to_deg); }

// The goniometer setting of motor angles read on the image shown: the
// spindle motor with that image's offset in force, as its own angle is.
goniometer_setting motors_in_force(float omega, float chi, float phi) {
  return {.spindle = omega + spindle_offset_in_force(job(), img_n), .chi = chi, .phi = phi};
}

}  // namespace

void put_angle(int32_t field, float degrees) {
  kit::WDialogPutReal(field, std::abs(degrees) < 5.0e-5f ? 0.0f : degrees);
}

// The limits are both input and output: the caller must write back what it gets, since a pair of
// zeros is replaced by the chosen window.
void calc_slid_pos(float angle, int32_t& lower, int32_t& upper, int32_t& position) {
  if (lower == 0 && upper == 0) {
    lower = floor_int(angle);
    upper = lower + 1;
  }
  // Equal limits have no position; the callers never pass them, and the
  // track bar then stays at its start rather than taking a division by zero.
  if (upper == lower) {
    position = 0;
    return;
  }
  // The position is not clamped: an angle outside its limits gives a value outside 0 to 100.
  // Inside them, 45 between 0 and 180 gives 25.
  position = nint((100.0f / static_cast<float>(upper - lower)) * (angle - static_cast<float>(lower)));
}

// One step is a hundredth of the window: 0.01 degrees on a one-degree window, but 3.6 degrees
// between -180 and 180.
float slid_angle(int32_t position, int32_t lower, int32_t upper) {
  return static_cast<float>(position) * static_cast<float>(upper - lower) / 100.0f + static_cast<float>(lower);
}

void slidedialogchangeangles(float ax, float ay, float az, bool in_radians) {
  vorx::vec3f a{{ax, ay, az}};
  if (in_radians)
    for (int i = 0; i < 3; ++i) a[i] = to_degrees(a[i]);
  kit::WDialogSelect(dlg_orient);
  for (int i = 0; i < 3; ++i) one_degree_slider(orient_sliders[i], a[i]);
  // Comes last because it reads the limits back from the fields just written.
  slidedialogchecklimits();
}

void slidedialogsetcurrentangles() { slidedialogchangeangles(curr_orient[0], curr_orient[1], curr_orient[2], false); }

void slidedialogchecklimits() {
  const limit_range r = {0, 359, 1, 360};
  check_limits(dlg_orient, orient_sliders, {r, r, r});
}

void updatesliders(vorx::vec3f& angles) {
  kit::WDialogSelect(dlg_orient);
  for (int i = 0; i < 3; ++i) angles[i] = read_slider(orient_sliders[i]);
  for (int i = 0; i < 3; ++i) put_angle(orient_sliders[i].value, angles[i]);
}

// Selects no dialog, so the slider is read in the one the caller has selected.
float updatespindle_degrees() {
  const float spindle = read_slider(spindle_slider);
  put_angle(spindle_slider.value, spindle);
  return spindle;
}

// The sign is turned here only; the field keeps the slider's own angle. A slider at 90 shows 90
// and returns about -1.5708.
void updatespindle(float& rotation) {
  rotation = static_cast<float>(-static_cast<double>(updatespindle_degrees()) * vorx::to_rad);
}

// The angles come in the order Omega, Chi, Phi, Psi. The value fields get the exact angles, not
// the ones the rounded track positions stand for.
void set_simulation_sliders(const std::array<float, 4>& angles, bool one_degree) {
  kit::WDialogSelect(dlg_simulation);
  const auto place = [&](const slider_fields& f, float angle, int32_t lower, int32_t upper) {
    // Zeros discard the standard limits and make calc_slid_pos choose the one-degree window.
    if (one_degree) lower = upper = 0;
    int32_t position = 0;
    calc_slid_pos(angle, lower, upper, position);
    put_slider(f, lower, upper, position);
    put_angle(f.value, angle);
  };
  place(chi_slider, angles[1], 0, 180);
  place(omega_slider, angles[0], -180, 180);
  place(phi_slider, angles[2], -180, 180);
  // Psi keeps the full range even with one_degree, so its track bar moves in steps of 3.6 degrees.
  int32_t lower = -180, upper = 180, position = 0;
  calc_slid_pos(angles[3], lower, upper, position);
  put_slider(psi_slider, lower, upper, position);
  put_angle(psi_slider.value, angles[3]);
}

void simulation_slidedialogchecklimits() {
  const slider_fields f[3] = {omega_slider, chi_slider, phi_slider};
  const limit_range wide = {-180, 179, -179, 180};
  check_limits(dlg_simulation, f, {wide, wide, {0, 359, 1, 360}});
}

void simulation_updatesliders(vorx::vec3f& angles) {
  kit::WDialogSelect(dlg_simulation);
  const float omega = read_slider(omega_slider);
  const float chi = read_slider(chi_slider);
  const float phi = read_slider(phi_slider);
  put_angle(omega_slider.value, omega);
  put_angle(chi_slider.value, chi);
  put_angle(phi_slider.value, phi);
  // The turn is applied to current_u without storing the result, so repeated calls start from the
  // same orientation and do not add up.
  get_phi_xyz(goniometer_rotation(motors_in_force(omega, chi, phi)) * current_u, angles[0], angles[1], angles[2], "D");
}

bool simulation_psi_slider(vorx::vec3f& angles) {
  kit::WDialogSelect(dlg_simulation);
  std::string axis_text;
  kit::WDialogGetString(fld_psi_axis, axis_text);
  float h = 0.0f, k = 0.0f, l = 0.0f;
  // Checked before the first write, so that a failed read leaves the sliders, fields and angles as
  // they were.
  if (vorx::read_list(axis_text, {h, k, l}) != vorx::read_ok) return false;
  const float psi = read_slider(psi_slider);
  put_angle(psi_slider.value, psi);
  const vorx::mat3f r = vorx::rot_matrix(vorx::vec3f{{h, k, l}}, psi);
  // The motors that turn the crystal by r: r = Rz(-omega) Ry(chi) Rz(-phi')
  // is the goniometer's Rz(-omega) Ry(chi) Rz(phi) with phi = -phi', and the
  // spindle motor stands short of the turn by the offset in force.
  float omega = 0.0f, chi = 0.0f, phi = 0.0f;
  vorx::get_omegachiphi(r, omega, chi, phi, "D");
  // Subtracting the offset undoes the addition in motors_in_force: a turn of 30 with an offset of
  // 2 puts the motor at 28. One-degree windows keep each motor angle within about 0.005 degrees
  // when the sliders are read back.
  set_simulation_sliders({omega - spindle_offset_in_force(job(), img_n), chi, -phi, psi}, true);
  // Orientation angles are those of the rotation r U; r UB would mix the
  // cell's B into them.
  get_phi_xyz(r * current_u, angles[0], angles[1], angles[2], "D");
  return true;
}

}  // namespace tessaryne
