// kit/detail.hpp: what the kit's own sources share: the mutable state, the
// running backend, error recording and the posting of messages. Not for the
// application.
#ifndef KIT_DETAIL_HPP
#define KIT_DETAIL_HPP

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/backend.hpp"
#include "kit/model.hpp"

namespace kit::detail {

kit_state& mstate();
backend& be();

// Kit error codes (WInfoError error_last).
inline constexpr int32_t err_no_dialog = 1;     // no such dialog loaded
inline constexpr int32_t err_no_field = 2;      // the dialog has no such field
inline constexpr int32_t err_wrong_type = 3;    // the field cannot take this call
inline constexpr int32_t err_no_window = 4;
inline constexpr int32_t err_no_bitmap = 5;
inline constexpr int32_t err_no_resource = 6;
inline constexpr int32_t err_no_menu_item = 7;
inline constexpr int32_t err_file = 8;
inline constexpr int32_t err_bad_argument = 9;

[[gnu::cold]] void fail(int32_t code);
[[gnu::cold]] void fail_os(int errno_value);

// Posts a message through the enabled mask, coalescing a move with the move
// before it. Returns false when the kind is switched off.
bool post(int32_t kind, const win_message& m);
// What a backend posts when it waits and nothing can ever give input: the
// cancelling button of a modal dialog on screen, else a close request of a
// child window whose editor is open, else one of the main window.
void post_no_input();

// The window a message of handle `h` goes to, nullptr when it is not open.
window_model* window(int32_t handle);
dialog_model* dialog(int32_t id);
// The current dialog's field, recording the failure when there is none.
field_model* current_field(int32_t fid);

// Drawing helpers shared by graphics, bitmaps and OpenGL.
surface* target_surface(int32_t kind, int32_t id, int32_t dialog);
surface* current_surface();
void pixels_to_units(const surface& s, int32_t px, int32_t py, float& gx, float& gy);
void units_to_pixels(const surface& s, float gx, float gy, float& px, float& py);
// Cuts a segment to the box 0..width by 0..height; false when nothing of it
// lies inside.
bool clip_segment(float& x0, float& y0, float& x1, float& y1, float width, float height);
// A line between two points in pixels, clipped to the raster, in one colour.
void draw_segment(surface& s, float x0, float y0, float x1, float y1, int32_t colour);

// Dialog-unit conversion of the kit's default dialog font.
inline constexpr int32_t du_to_px_x(int32_t du) { return du * 3 / 2; }
inline constexpr int32_t du_to_px_y(int32_t du) { return du * 13 / 8; }

// Menu items by command over every open window's menu; nullptr when none.
menu_node* find_menu_node(std::vector<menu_node>& nodes, int32_t id);
void build_menu(window_model& w, int32_t menu_id);
void build_toolbar(window_model& w, int32_t toolbar_id);

// Selects a radio button and clears the others of its group.
void select_radio(dialog_model& d, const field_model& f);
// A numeric field's text reads as a number inside the field's range.
bool numeric_text_valid(const field_model& f, std::string_view text);
// Why the text cannot stand in the field ("" when it can): "\"abc\" is not a
// number", "-5 is below the smallest value allowed, 0".
std::string numeric_refusal(const field_model& f, std::string_view text);
// The note of a refused text: the reason and the value kept.
std::string refusal_note(const field_model& f, std::string_view text);
// Puts a note beside a field of the dialog, or takes it away ("", only when
// it is that field's).
void set_note(dialog_model& d, int32_t field, std::string text);

// Collects the programs started without waiting that have ended.
void reap_children();

void reset_dialogs();
void reset_graphics();
void reset_gl();
void reset_model3d();
// Draws the 3D model into the current GL target.
void render_model3d_gl(int32_t method);
// The pixel size of the current GL surface; false when none is current.
bool current_gl_size(int32_t& width, int32_t& height);
// Frees the GL surfaces of a window or dialog that goes away.
void release_gl_of(int32_t kind, int32_t id, int32_t dialog);
// A window's GL surface takes the window's new size; the current one is
// made current again, so that what is drawn next fills the whole window.
void resize_gl_of_window(int32_t handle);

}  // namespace kit::detail

#endif
