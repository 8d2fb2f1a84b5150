// app/dialogs_refresh.hpp: the angle sliders of the modeless dialogs 106
// "Orienting Angles" and 104 "Orientation Simulation" kept in step with the
// program's angles, and slider settings turned back into angles.
//
// A slider is a track bar 0..100 between an integer lower and upper limit,
// with a real field showing the angle: angle = lower + position (upper -
// lower) / 100. The callers load and show the dialogs; nothing here opens
// one or shows a message.
#ifndef TESSARYNE_APP_DIALOGS_REFRESH_HPP
#define TESSARYNE_APP_DIALOGS_REFRESH_HPP

#include <array>
#include <cstdint>

#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// An angle's real field, as the user means the angle: one within 5e-5
// degrees of zero shows as 0. Angles taken out of single-precision
// matrices carry errors of up to some 4e-5 degrees, and the fields'
// general format would show a zero angle so computed as 0.85377E-06.
void put_angle(int32_t field, float degrees);

// The track-bar position of an angle inside its limits; limits 0 and 0 ask
// for the one-degree window [floor(angle), floor(angle) + 1].
void calc_slid_pos(float angle, int32_t& lower, int32_t& upper, int32_t& position);
// The angle of a position inside its limits.
float slid_angle(int32_t position, int32_t lower, int32_t upper);

// Dialog 106: the three rotation sliders on one-degree windows around the
// angles (radians when in_radians, else degrees), then the limit check.
void slidedialogchangeangles(float ax, float ay, float az, bool in_radians);
// The same for curr_orient.
void slidedialogsetcurrentangles();
// Every lower limit below its upper one and both inside their ranges.
void slidedialogchecklimits();
// The three angles (degrees) of the rotation sliders, shown in their fields.
void updatesliders(vorx::vec3f& angles);
// The spindle slider of the current dialog: the angle is shown, and minus it
// in radians returned.
void updatespindle(float& rotation);
// The same spindle angle in degrees, as the slider shows it.
float updatespindle_degrees();

// Dialog 104: Omega, Chi, Phi and Psi (degrees) on their sliders; with
// one_degree the first three on one-degree windows, else on the standard
// limits.
void set_simulation_sliders(const std::array<float, 4>& angles, bool one_degree = false);
void simulation_slidedialogchecklimits();
// The orientation angles (degrees) of the crystal turned by the slider
// angles Omega, Chi and Phi.
void simulation_updatesliders(vorx::vec3f& angles);
// Turns the crystal by the Psi slider about the axis of field 1163 and
// repositions the sliders; the orientation angles (degrees) of the turned UB.
// False, with nothing changed, when the axis text does not hold three numbers.
bool simulation_psi_slider(vorx::vec3f& angles);

}  // namespace tessaryne

#endif
