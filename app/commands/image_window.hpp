// app/commands/image_window.hpp: what the shell's dispatcher uses of the
// image window (module image_trt) and of the simulation dialogs: the current
// message, the open-image and tool flags, the contrast curve, and the
// window's start-up and reset.
//
// These are the image window's own variables and operations. Until the
// image window (view/) provides them, this file holds them with the part of
// their work that the shell depends on: the main window with its menu, tool
// bar and status bar, the start-up menu states, the release of the image
// stack and the reset of the orientation. When view/ provides them, this file
// goes and the dispatcher includes the image window's header instead.
#ifndef TESSARYNE_APP_COMMANDS_IMAGE_WINDOW_HPP
#define TESSARYNE_APP_COMMANDS_IMAGE_WINDOW_HPP

#include <cstdint>
#include <vector>

#include "kit/messages.hpp"

namespace tessaryne {

// The current message: the last WMessage of the main loop wrote it.
inline int32_t itype = 0;
inline kit::win_message message;

inline bool img_opn = false;  // images are shown in the main window
inline bool just_resized_win = false;
inline int32_t mouse_function = 0;  // 0 move canvas, 1 zoom by drag, 2 peak clicking, 3 satellites
inline bool moveear = false;        // the canvas is being dragged
inline bool rt_diag = false;
inline bool slid_ard = false;
inline bool complete_mask = false;
inline bool adjusting_contrast = false;

// Contrast limits and curve of the display.
inline int32_t min_contrast = 0;
inline int32_t max_contrast = 5000;
inline std::vector<float> x_bz;
inline std::vector<float> y_bz;

// Opens the main window and resets the image stack, the orientation and the
// loaded flags (the start state of every re-initialisation).
void ini_subs();
// Clears the image window's tool and dialog flags; the image stack stays.
void inigraf();
// The slider state of the simulation and orientation dialogs.
void ini_sim_gui();
// Recomputes the greyed menu items from the loaded state.
void check_grayed();
// Shows the image `step` places on (the image window's change_exp_img).
void change_exp_img(int32_t step);

}  // namespace tessaryne

#endif
