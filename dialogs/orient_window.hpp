// dialogs/orient_window.hpp: dialog 106, "Orienting Angles": the
// window beside the image in which three sliders turn the crystal about
// the laboratory axes and a fourth sets the spindle, each move
// re-simulating the pattern of the current image. It also keeps, saves and
// restores the orientation of the current image and switches the
// stereographic window. Its messages come through the main loop.
#ifndef TESSARYNE_DIALOGS_ORIENT_WINDOW_HPP
#define TESSARYNE_DIALOGS_ORIENT_WINDOW_HPP

#include <cstdint>
#include <span>
#include <vector>

namespace tessaryne {

inline constexpr int32_t cmd_orienting_angles = 40148;

void dlog_open_orient();
// Unloads the window; the calculated spots stay on the image.
void close_orient();
// Command 40148: closes the window while its item bears the check mark,
// opens it otherwise.
void switchorientslidewindow();
// A push button of the window (the button in message.value1).
void slidedialogpushbutton();
// The orientation of the current image from the kept angles, shown in the
// window. Nothing without an open image set.
void restore_orient();
// After the image shown changed, or a job put its orientation in force:
// the orientation on the image shown at its own setting. With the window
// open its sliders take it and the calculated spots are recomputed and
// drawn; with the window closed the slider angles alone take it, so that a
// later recomputation from them is of this orientation on this image.
void follow_image_shown();
// The current orientation on the image shown becomes the window's: its
// sliders and its three angle fields hold the laboratory angles
// (curr_orient) and the slider orientation takes them; then the calculated
// spots are recomputed and drawn. Called after an orientation was found or
// refined.
void show_current_orientation();
// The images whose calculated spots were made.
std::vector<int32_t> images_with_calculated_spots();
// The calculated spots of the images given made again for the orientation
// and the instruments in force, those of the image shown last (the
// simulation's lists keep its own).
void calculated_spots_follow(std::span<const int32_t> images);
// Command 40115 "Apply Distortions (on/off)": the offsets switched, and
// with them each image's spindle offset; the crystal then stands at the
// setting in force on the image shown, and the calculated spots of every
// image that has them, the ones drawn and the ones the integration takes,
// are those of the settings and instruments now in force.
void apply_distortions_switch();

}  // namespace tessaryne

#endif
