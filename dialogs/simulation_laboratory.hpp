// dialogs/simulation_laboratory.hpp: dialog 104, "Orientation
// Simulation": the modeless window that turns the goniometer in the
// laboratory (Omega, Chi, Phi and a Psi turn about a chosen vector) and
// re-simulates the pattern of the current image at every move. Its buttons
// find the rotations that bring a zone axis along a laboratory axis, show the
// spots of such a rotation, keep a laboratory orientation as the crystal's,
// go back to the job's orientation and zero the sliders. Its messages come
// through the main loop.
#ifndef TESSARYNE_DIALOGS_SIMULATION_LABORATORY_HPP
#define TESSARYNE_DIALOGS_SIMULATION_LABORATORY_HPP

#include <cstdint>
#include <optional>

#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

inline constexpr int32_t dlg_simulation = 104;
inline constexpr int32_t cmd_simulation_laboratory = 40157;

// Opens the window, or opens it anew with its start state when it is open.
void dlog_simulation_laboratory();
// The same opening; the command calls it and then dlog_simulation_laboratory.
void simulation_switchorientslidewindow();
void close_simulation();
// A push button of the window (the button in message.value1).
void simulation_slidedialogpushbutton();
// Shows the current image's goniometer angles and sets the orientation from
// the laboratory matrix, or back to the job's orientation without one.
// Nothing without an open image set.
void simulation_restore_orient(std::optional<vorx::mat3f> lab_matrix = std::nullopt);
// Every slider angle to zero.
void zeroize_all_angles();

}  // namespace tessaryne

#endif
