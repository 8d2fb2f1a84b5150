// kit/codes.hpp: the numeric codes of the kit's interface as named
// constants: message kinds, dialog show types, field states, message-box
// button sets and icons, menu properties, graphics targets, fill and plot
// modes, and the item numbers of the information queries.
#ifndef KIT_CODES_HPP
#define KIT_CODES_HPP

#include <cstdint>

namespace kit {

// ---- message kinds (WMessage) -------------------------------------------------
inline constexpr int32_t msg_none = -1;  // WMessagePeek: nothing pending
inline constexpr int32_t msg_key_down = 1;
inline constexpr int32_t msg_command = 2;  // menu item or tool-bar button
inline constexpr int32_t msg_push_button = 3;
inline constexpr int32_t msg_mouse_down = 4;
inline constexpr int32_t msg_mouse_up = 5;
inline constexpr int32_t msg_mouse_move = 6;
inline constexpr int32_t msg_expose = 7;
inline constexpr int32_t msg_resize = 8;
inline constexpr int32_t msg_close_request = 9;
inline constexpr int32_t msg_field_changed = 10;
inline constexpr int32_t msg_timer = 13;
inline constexpr int32_t msg_kind_count = 16;  // kinds are 1 .. msg_kind_count - 1

// Mouse buttons (value 1) and the state bits of value 2.
inline constexpr int32_t mouse_left = 1;
inline constexpr int32_t mouse_middle = 2;
inline constexpr int32_t mouse_right = 3;
inline constexpr int32_t mouse_wheel_up = 4;
inline constexpr int32_t mouse_wheel_down = 5;
inline constexpr int32_t mod_ctrl = 1;
inline constexpr int32_t mod_shift = 2;
inline constexpr int32_t held_left = 4;
inline constexpr int32_t held_middle = 8;
inline constexpr int32_t held_right = 16;

// Key codes of value 1 beyond the printable characters (which are their own
// character code).
inline constexpr int32_t key_tab = 9;
inline constexpr int32_t key_return = 13;
inline constexpr int32_t key_escape = 27;
inline constexpr int32_t key_up = 258;
inline constexpr int32_t key_down = 259;
inline constexpr int32_t key_right = 260;
inline constexpr int32_t key_left = 261;
inline constexpr int32_t key_page_up = 262;
inline constexpr int32_t key_page_down = 263;
inline constexpr int32_t key_home = 270;
inline constexpr int32_t key_end = 271;
inline constexpr int32_t key_keypad_minus = 290;
inline constexpr int32_t key_keypad_plus = 292;
inline constexpr int32_t key_f1 = 301;  // F1 .. F12 are 301 .. 312

// ---- dialogs -------------------------------------------------------------------
inline constexpr int32_t dialog_modal = 1;
inline constexpr int32_t dialog_modeless = 2;
inline constexpr int32_t dialog_semi_modeless = 3;
inline constexpr int32_t dialog_centred = -1;  // x or y of WDialogShow

inline constexpr int32_t field_disabled = 0;
inline constexpr int32_t field_enabled = 1;
inline constexpr int32_t field_read_only = 2;
inline constexpr int32_t field_hidden = 3;

inline constexpr int32_t button_ok = 1;      // the confirming push button
inline constexpr int32_t button_cancel = 2;  // the cancelling one; also the close box

inline constexpr int32_t unchecked = 0;
inline constexpr int32_t checked = 1;

// WInfoDialog items.
inline constexpr int32_t info_exit_button = 1;        // button that ended the last modal dialog
inline constexpr int32_t info_current_dialog = 3;     // identifier of the current dialog, 0 none
inline constexpr int32_t info_common_exit = 4;        // last message box / chooser: 1 Yes or OK
inline constexpr int32_t info_dialog_x = 6;
inline constexpr int32_t info_dialog_y = 7;
inline constexpr int32_t info_dialog_width = 8;       // pixels
inline constexpr int32_t info_dialog_height = 9;

// ---- message boxes -------------------------------------------------------------
inline constexpr int32_t mb_ok = 0;
inline constexpr int32_t mb_ok_cancel = 1;
inline constexpr int32_t mb_retry_cancel = 2;
inline constexpr int32_t mb_yes_no = 3;
inline constexpr int32_t mb_yes_no_cancel = 4;

inline constexpr int32_t icon_none = 0;
inline constexpr int32_t icon_stop = 1;
inline constexpr int32_t icon_question = 2;
inline constexpr int32_t icon_exclamation = 3;
inline constexpr int32_t icon_information = 4;

// Answers (WInfoDialog info_common_exit): the first button (Yes, OK) is 1.
inline constexpr int32_t answer_first = 1;
inline constexpr int32_t answer_second = 2;
inline constexpr int32_t answer_third = 3;

// ---- menus ---------------------------------------------------------------------
inline constexpr int32_t menu_enabled = 1;  // property: value 1 enabled, 0 greyed
inline constexpr int32_t menu_checked = 2;  // property: value 1 checked, 0 not
inline constexpr int32_t menu_insert_before = 1;
inline constexpr int32_t menu_insert_after = 2;

// ---- cursors -------------------------------------------------------------------
inline constexpr int32_t cursor_arrow = 0;
inline constexpr int32_t cursor_busy = 1;  // other values: a cursor image identifier

// ---- graphics ------------------------------------------------------------------
inline constexpr int32_t target_window = 1;
inline constexpr int32_t target_bitmap = 2;
inline constexpr int32_t target_field = 3;  // picture field of the current dialog, 0: the dialog

inline constexpr int32_t fill_hollow = 0;
inline constexpr int32_t fill_hatched = 1;
inline constexpr int32_t fill_crosshatched = 2;
inline constexpr int32_t fill_mixed = 3;
inline constexpr int32_t fill_solid = 4;

inline constexpr int32_t plot_normal = 0;
inline constexpr int32_t plot_or = 1;
inline constexpr int32_t plot_and = 2;
inline constexpr int32_t plot_xor = 3;  // a second drawing of a figure removes it

// WInfoDrawable items.
inline constexpr int32_t drawable_kind = 1;
inline constexpr int32_t drawable_handle = 2;  // window handle, bitmap handle or field
inline constexpr int32_t drawable_dialog = 3;
inline constexpr int32_t drawable_width = 4;   // pixels
inline constexpr int32_t drawable_height = 5;

// WBitmapLoad options.
inline constexpr int32_t bitmap_load_new = 0;   // a new bitmap of the file's size
inline constexpr int32_t bitmap_load_into = 1;  // into the given bitmap, scaled to its size

// ---- windows and system ----------------------------------------------------------
inline constexpr int32_t main_window = 0;
inline constexpr int32_t default_position = -1;

// WInfoWindow items (current window).
inline constexpr int32_t info_window_width = 1;  // client area, pixels
inline constexpr int32_t info_window_height = 2;
inline constexpr int32_t info_window_x = 5;
inline constexpr int32_t info_window_y = 6;
inline constexpr int32_t info_client_x = 7;
inline constexpr int32_t info_client_y = 8;
inline constexpr int32_t info_window_monitor = 18;

// WInfoScreen items.
inline constexpr int32_t info_screen_width = 1;
inline constexpr int32_t info_screen_height = 2;
inline constexpr int32_t info_screen_depth = 3;
inline constexpr int32_t info_screen_monitors = 36;

// WInfoMonitor items.
inline constexpr int32_t info_monitor_x = 1;
inline constexpr int32_t info_monitor_y = 2;
inline constexpr int32_t info_monitor_width = 3;
inline constexpr int32_t info_monitor_height = 4;

// WInfoSystem items and their values.
inline constexpr int32_t sys_os_family = 1;     // os_unix_x11 or os_windows
inline constexpr int32_t sys_os_variant = 2;    // os_linux or os_macos under os_unix_x11
inline constexpr int32_t sys_path_separator = 6;  // character code of the separator
inline constexpr int32_t os_unix_x11 = 4;
inline constexpr int32_t os_windows = 6;
inline constexpr int32_t os_linux = 14;
inline constexpr int32_t os_macos = 15;

// WInfoError items.
inline constexpr int32_t error_last = 1;     // the kit's own code of the last failure, reset by the query
inline constexpr int32_t error_os = 3;       // the operating-system code (errno), reset by the query

// Settings store value types.
inline constexpr int32_t reg_text = 1;
inline constexpr int32_t reg_integer = 4;

}  // namespace kit

#endif
