// dialogs/laue_siml_gui_modl.hpp: module laue_siml_gui_modl: the state of the
// orientation sliders and the small menu actions around them (the reset when
// a job or image set is opened, the spindle slider of "Orienting Angles",
// saving the slider orientation, the multiplicity toggle, the text editor).
#ifndef TESSARYNE_DIALOGS_LAUE_SIML_GUI_MODL_HPP
#define TESSARYNE_DIALOGS_LAUE_SIML_GUI_MODL_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/messages.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// ---- slider state ---------------------------------------------------------
// The rotation the mouse and the sliders have built on top of the saved
// orientation, and the slider angles (degrees) of dialog 106.
inline vorx::mat3f guimat = vorx::mat3f::identity();
inline float phi_x = 0.0f, phi_y = 0.0f, phi_z = 0.0f;
// The image whose orientation was saved last.
inline int32_t orient_img_n = 0;
// Mouse buttons held on the stereographic picture.
inline bool l_cliked = false, r_cliked = false;

// The check mark of "Show Multiplicity (On/Off)", kept apart from show_multip.
inline int32_t multiplicity_mark = 0;
// Empty polls left before handling_of_one_or_several_events blocks.
inline int32_t cycle_times = 5;

// Reset of the slider state and of the menus when a job or an image set is
// opened (before its images are read).
void ini_sim_gui();
// The spindle slider of dialog 106 on a one-degree window around the angle
// (degrees); without one, around the value typed in its field.
void spindle_update(std::optional<float> angle = std::nullopt);
// The current orientation becomes the saved orientation of the image shown.
void save_orient();
// Menu command 40122.
void show_multiplicity_on_off();
// Opens a file in the configured editor, or in the kit's own editor window
// when no editor is configured.
void prog_editor(std::string_view file);
// The argument vector of the configured editor for a file: the editor text
// is one program name unless it carries its own double quotes (then its
// words are split as written), and the file is always one argument of its
// own, so no character of a file name can change what is run.
std::vector<std::string> editor_command(std::string_view editor_path, std::string_view file);
void ini_vec();
// One message: polled without waiting five times in a row, then waited for.
void handling_of_one_or_several_events(int32_t& kind, kit::win_message& message);

}  // namespace tessaryne

#endif
