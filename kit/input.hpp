// kit/input.hpp: the user's actions as a backend reports them. Each call
// changes the model the way the action does on screen (a typed text, a moved
// track bar, a ticked box) and posts the messages it causes, through the
// enabled-kind mask and the coalescing of moves. A refused action (a greyed
// item or field, a window or dialog that is not there) returns false and
// changes nothing.
#ifndef KIT_INPUT_HPP
#define KIT_INPUT_HPP

#include <cstdint>
#include <string_view>

namespace kit {

// A menu item, tool-bar button or accelerator of a window chose a command.
bool user_command(int32_t window, int32_t command);
// A key press in a window: an accelerator of its menu sends its command,
// any other key a key message. keysym: X11 key symbol; modifiers 4 Control.
bool user_keysym(int32_t window, int32_t keysym, int32_t modifiers);
// A key press with the kit's own key code (kit/codes.hpp).
bool user_key(int32_t window, int32_t key);
bool user_close_window(int32_t window);
// The user moved a window: its new place in screen pixels (no message),
// and, when the backend knows it, that of its drawing area.
bool user_move_window(int32_t window, int32_t x, int32_t y);
bool user_move_window(int32_t window, int32_t x, int32_t y, int32_t client_x, int32_t client_y);
bool user_expose(int32_t window);
bool user_resize(int32_t window, int32_t width, int32_t height);
// Mouse in a window's client area, in window pixels (rows from the top).
// kind msg_mouse_down, msg_mouse_up or msg_mouse_move.
bool user_mouse(int32_t window, int32_t kind, int32_t button, int32_t px, int32_t py, int32_t state);
void user_timer(int32_t id);

// Dialogs.
bool user_push_button(int32_t dialog, int32_t field);
bool user_close_dialog(int32_t dialog);  // the close box: button 2
// The user moved a dialog shown: its new place in screen pixels (no
// message), kept for the next time it is shown at the default place.
bool user_move_dialog(int32_t dialog, int32_t x, int32_t y);
// The user gave a resizable dialog a new size in pixels: its fields follow
// the resize rule (picture fields get surfaces of their new size, keeping
// what was drawn at their top left), and a resize message of the dialog
// carries the new size.
bool user_resize_dialog(int32_t dialog, int32_t width, int32_t height);
// Typing changes the text only (and takes away the field's note); leaving
// the field validates it (a number that does not read or lies outside the
// range goes back to the last valid value, with a note beside the field that
// says so, and the dialog's count of refusals grows) and sends the
// field-changed message (left field, entered field).
bool user_edit_text(int32_t dialog, int32_t field, std::string_view text);
bool user_leave_field(int32_t dialog, int32_t field, int32_t entered);
bool user_set_check(int32_t dialog, int32_t field, int32_t state);
bool user_choose_radio(int32_t dialog, int32_t field);
bool user_choose_option(int32_t dialog, int32_t field, int32_t option);
bool user_move_trackbar(int32_t dialog, int32_t field, int32_t position);
bool user_edit_grid(int32_t dialog, int32_t field, int32_t column, int32_t row, std::string_view text);
// Mouse in a picture field, in the field's pixels.
bool user_field_mouse(int32_t dialog, int32_t field, int32_t kind, int32_t button, int32_t px, int32_t py,
                      int32_t state);

// Unit conversions of a surface (the harness scripts gestures in units).
void units_to_pixels(int32_t kind, int32_t id, int32_t dialog, float gx, float gy, int32_t& px, int32_t& py);

}  // namespace kit

#endif
