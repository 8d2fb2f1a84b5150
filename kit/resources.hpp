// kit/resources.hpp: the compiled resource tables the kit builds its menus,
// tool bars, dialogs, cursors and tool tips from. The application owns the
// tables and registers them once at start-up (before WInitialise or right
// after it), so the kit itself depends on nothing of the application.
//
// Rows are plain aggregates of integers and C texts: the generated tables are
// constant arrays with no start-up code.
#ifndef KIT_RESOURCES_HPP
#define KIT_RESOURCES_HPP

#include <cstdint>
#include <span>
#include <vector>

namespace kit {

// ---- menus -----------------------------------------------------------------

inline constexpr int32_t menu_kind_command = 0;
inline constexpr int32_t menu_kind_separator = 1;
inline constexpr int32_t menu_kind_submenu = 65536;

// One item row. `next` and `child` index rows of the same menu from 0, -1 when
// there is none; the first row of a menu is the first item of its top level.
struct res_menu_item {
  int32_t id;        // command identifier, 0 for a separator
  int32_t kind;      // menu_kind_*
  int32_t next;      // next item of the same level, -1 at its end
  int32_t child;     // first item of a submenu, -1 otherwise
  int32_t mnemonic;  // 0-based position of the underlined letter, -1 none
  const char* text;
  const char* accel_text;  // shown right-aligned; "" when none
};

struct res_menu {
  int32_t id;
  std::span<const res_menu_item> items;
};

// Accelerator rows: key is an X11 key symbol, modifiers 4 for Control.
struct res_accel {
  int32_t command;
  int32_t keysym;
  int32_t modifiers;
};

struct res_accel_table {
  int32_t menu;
  std::span<const res_accel> rows;
};

struct res_toolbar {
  int32_t id;
  int32_t button_width;
  int32_t button_height;
  std::span<const int32_t> commands;  // 0 is a separator
};

struct res_string {
  int32_t id;
  const char* text;
};

inline constexpr int32_t image_kind_bitmap = 1;
inline constexpr int32_t image_kind_icon = 2;
inline constexpr int32_t image_kind_cursor = 3;

// Pixels are 4 bytes each, blue, green, red, mask (0 drawn, 255 transparent),
// row after row from the top, the whole compressed with zlib.
struct res_image {
  int32_t id;
  int32_t kind;
  int32_t width;
  int32_t height;
  int32_t hot_x;  // -1: no hot spot
  int32_t hot_y;
  int32_t compressed_length;
  const uint8_t* compressed;
};

// The image's pixels (blue, green, red, mask); false when the data does not
// inflate to width x height pixels.
bool decode_image(const res_image& image, std::vector<uint8_t>& pixels);

// Face = 4 x family + style (family 0 dialog default, 1 sans, 2 serif, 3 mono;
// style 0 regular, 1 bold, 2 italic, 3 bold italic).
struct res_font {
  int32_t number;
  int32_t face;
  int32_t points;
};

// ---- dialogs ---------------------------------------------------------------

// Field type codes.
inline constexpr int32_t field_label = 1;
inline constexpr int32_t field_picture = 2;
inline constexpr int32_t field_group = 3;
inline constexpr int32_t field_text = 4;
inline constexpr int32_t field_integer = 5;
inline constexpr int32_t field_real = 6;
inline constexpr int32_t field_double = 7;
inline constexpr int32_t field_button = 8;
inline constexpr int32_t field_checkbox = 9;
inline constexpr int32_t field_radio = 10;
inline constexpr int32_t field_combo = 11;
inline constexpr int32_t field_listbox = 12;
inline constexpr int32_t field_tab = 13;
inline constexpr int32_t field_progress = 14;
inline constexpr int32_t field_grid = 15;
inline constexpr int32_t field_trackbar = 16;
inline constexpr int32_t field_treeview = 17;

// Style bits that change behaviour.
inline constexpr uint32_t style_tabstop = 0x00010000u;
inline constexpr uint32_t style_group = 0x00020000u;
inline constexpr uint32_t style_border = 0x00800000u;
inline constexpr uint32_t style_default_button = 0x1u;
inline constexpr uint32_t style_picture_button = 0x80u;
inline constexpr uint32_t style_read_only = 0x800u;
inline constexpr uint32_t style_multi_line = 0x4u | 0x40u | 0x80u;
inline constexpr uint32_t style_vertical = 0x2u;
inline constexpr uint32_t kit_style_spinner = 0x8000u;

// The kit's general display format of a real field without its own.
inline constexpr const char* default_real_format = "(G15.5E2)";

// One field with its side-table entries. A field without an entry carries the
// default: unchecked, no length limit (0), no range (lower above upper), no
// shortcut (0), colours 256 (default), no options, the general format, font 0.
struct res_field {
  int32_t id;
  int32_t type;
  int32_t x, y, width, height;  // dialog units from the top left corner
  uint32_t style;
  uint32_t ex_style;
  uint32_t kit_style;
  int32_t charset;
  const char* label;  // caption, or the initial content of an input field

  int32_t checked;
  int32_t max_length;
  double range_lower;
  double range_upper;
  int32_t shortcut;
  int32_t colours[6];  // text r, g, b, background r, g, b
  // Track bar: position, minimum, maximum, tick interval, page step.
  int32_t has_trackbar;
  int32_t trackbar[5];
  // Option list (combo box): selected option counted from 0, -1 none.
  int32_t option_selected;
  std::span<const char* const> options;
  int32_t has_progress;
  int32_t progress[3];  // position, minimum, maximum
  // Grid: columns, rows, template dialog, row-label width.
  int32_t grid_columns;
  int32_t grid_rows;
  int32_t grid_template;
  int32_t grid_label_width;
  const char* format;  // "" for the general format
  int32_t font;
};

struct res_dialog {
  int32_t id;
  const char* title;
  int32_t width, height;  // dialog units
  uint32_t style;
  int32_t resize_options;
  int32_t font;
  int32_t stretch_field;
  std::span<const res_field> fields;
};

// Everything the kit reads. Any part may be empty.
struct resource_tables {
  std::span<const res_menu> menus;
  std::span<const res_accel_table> accelerators;
  std::span<const res_toolbar> toolbars;
  std::span<const res_string> strings;
  std::span<const res_image> images;
  std::span<const res_font> fonts;
  std::span<const res_dialog> dialogs;
};

// Registers the tables (kept by reference: they must outlive the kit's use).
// A later call replaces the earlier tables.
void register_resources(const resource_tables& tables);

// Look-ups; nullptr when the identifier is not in the tables.
const res_menu* find_menu(int32_t id);
const res_accel_table* find_accelerators(int32_t menu);
const res_toolbar* find_toolbar(int32_t id);
const char* find_string(int32_t id);
const res_image* find_image(int32_t id, int32_t kind);
const res_font* find_font(int32_t number);
const res_dialog* find_dialog(int32_t id);
const res_field* find_field(const res_dialog& d, int32_t field);

}  // namespace kit

#endif
