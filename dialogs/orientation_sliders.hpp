// dialogs/orientation_sliders.hpp: the state of the orientation sliders and
// the small menu actions around them (the reset when a job or image set is
// opened, the spindle slider of "Orienting Angles", saving the slider
// orientation, the multiplicity toggle, the text editor).
#ifndef TESSARYNE_DIALOGS_ORIENTATION_SLIDERS_HPP
#define TESSARYNE_DIALOGS_ORIENTATION_SLIDERS_HPP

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
// The same angles in radians, from which guimat is rebuilt.
inline float phi_x_rad = 0.0f, phi_y_rad = 0.0f, phi_z_rad = 0.0f;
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
// The current orientation becomes the saved orientation of the image shown,
// whose peaks are indexed into its two peak files: the count indexed, -1
// when no file was written (too few peaks, a dummy image, or the files
// could not be written).
int32_t save_orient();
// Whether saving the orientation indexes the image shown: a dummy or
// calculated image has no observed peaks of its own.
bool save_orient_indexes();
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

// ---- live rotation ----------------------------------------------------------
// Handlers of dialog 106 "Orienting Angles": the rotation sliders (angles),
// the spindle slider (spindle) or both (all); each ends by recomputing the
// reflections and repainting the image and the stereogram. No-ops while no
// image set is open.
void updatesliderdialog(bool angles = false, bool spindle = false, bool all = false);
// The same for dialog 104 "Orientation Simulation" (all does not imply the
// spindle there).
void simulation_updatesliderdialog(bool angles = false, bool spindle = false, bool all = false);
void simulation_update_psi_sliderdialog();
// Recomputes and repaints, with new degree angles when given.
void re_calc_paint(std::optional<vorx::vec3f> angles = std::nullopt);
// guimat from the radian angles.
void reorient();
// The radian angles out of guimat (each in [0, 2 pi)), guimat rebuilt from
// them and the degree angles from the radians.
void calc_rot();
// New radian angles (from degrees; the current ones without) rebuild guimat
// when they differ; a NaN counts as a difference.
void setcurrentorientationtoangles(std::optional<vorx::vec3f> angles = std::nullopt);
// One drag step in the stereographic picture (units -1..1).
void rot_vect(float x_old, float y_old, float x_new, float y_new);
// The main reflection nearest (x, y) in the stereogram, 1-based, or -1.
void fnd_hkl_proy(float x, float y, int32_t& index);
// The stereogram list from ref_lst; at least one entry.
void ld_dib();
// One message: polled without waiting five times in a row, then waited for.
void handling_of_one_or_several_events(int32_t& kind, kit::win_message& message);

}  // namespace tessaryne

#endif
