// kit/model.hpp: the kit's state as a backend sees it: windows with their
// menus, tool bars and status bars, loaded dialogs with their fields, bitmaps,
// drawing targets and the message queue. The state is one object owned by
// the kit (the registry a toolkit naturally keeps); backends and the test
// harness read it here and change it only through kit/input.hpp and the
// public kit calls.
#ifndef KIT_MODEL_HPP
#define KIT_MODEL_HPP

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/messages.hpp"
#include "kit/raster.hpp"
#include "kit/resources.hpp"

namespace kit {

class backend;

// One menu item or tool-bar button at run time.
struct menu_node {
  int32_t id = 0;  // 0 separator
  int32_t kind = menu_kind_command;
  std::string text;
  std::string accel_text;
  int32_t mnemonic = -1;
  bool enabled = true;
  bool checked = false;
  std::vector<menu_node> children;  // items of a submenu
};

struct toolbar_button {
  int32_t command = 0;  // 0 separator
  std::string tooltip;  // "" none
  bool enabled = true;
  bool checked = false;
};

// User units over a drawing area, and the area in target pixels.
struct units_map {
  float x1 = 0.0f, y1 = 0.0f, x2 = 1.0f, y2 = 1.0f;
  // The area inside the target in fractions, y upwards.
  float ax1 = 0.0f, ay1 = 0.0f, ax2 = 1.0f, ay2 = 1.0f;
};

// Something drawn as text (kept so tests and a vector hardcopy can read it).
struct drawn_text {
  float x = 0.0f, y = 0.0f;
  std::string text;
  int32_t colour = 0;
};

// A raster with its units: a window's client area, a picture field, a
// dialog's surface or a bitmap.
struct surface {
  raster pixels;
  units_map units;
  std::vector<drawn_text> texts;
  bool units_set = false;
  // Grows with every change of the pixels or texts: a backend repaints a
  // surface whose serial moved since it last showed it.
  uint64_t serial = 0;
};

struct window_model {
  int32_t handle = 0;
  bool open = false;
  int32_t flags = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  // The drawing area's corner on the screen, below the menu bar and the
  // tool bar where the backend shows them; the window's corner until the
  // backend reports it.
  int32_t client_x = 0, client_y = 0;
  std::string title;
  int32_t colour = 0;
  std::vector<menu_node> menu;  // top-level titles
  int32_t menu_id = 0;
  int32_t toolbar_id = 0;
  std::vector<toolbar_button> toolbar;
  std::vector<int32_t> status_widths;
  std::vector<std::string> status_texts;
  int32_t cursor = 0;
  std::string edited_file;  // WEditFile
  surface canvas;
};

struct grid_cell {
  std::string text;
  int32_t state = 0;  // check-box columns
};

struct field_model {
  const res_field* res = nullptr;
  int32_t id = 0;
  int32_t type = 0;
  int32_t state = 1;           // field_enabled, ...
  std::string text;            // shown text or caption
  std::string valid_text;      // numeric fields: the last valid content
  int32_t checked = 0;
  int32_t radio_group = -1;    // index of the first field of its group
  bool has_range = false;
  double lower = 1.0, upper = -1.0;
  std::string format;          // real fields
  int32_t track_pos = 0, track_min = 0, track_max = 1, track_tick = 1, track_page = 1;
  std::vector<std::string> options;
  int32_t option = 0;          // from 1, 0 none
  int32_t progress = 0, progress_min = 0, progress_max = 0;
  int32_t grid_rows = 0;
  std::vector<int32_t> column_types;       // grids: the template fields' types
  std::vector<std::string> column_headings;
  std::vector<std::vector<grid_cell>> cells;  // [row][column]
  std::unique_ptr<surface> picture;        // picture fields
};

struct dialog_model {
  int32_t id = 0;
  const res_dialog* res = nullptr;
  std::vector<field_model> fields;
  int32_t shown = 0;  // 0 hidden, else the show type
  int32_t x = 0, y = 0;
  int32_t width_px = 0, height_px = 0;  // now: the resources' size until the user resizes it
  int32_t focus = 0;
  int32_t exit_button = 0;
  surface canvas;  // the dialog's own surface (IGrSelect target_field, 0)
  // What was refused or changed in a field, shown beside it: the kit's own
  // word on a typed number it put back, or the program's (WDialogPutNote).
  // One at a time; 0 and "" when none.
  int32_t note_field = 0;
  std::string note;
  uint32_t notes = 0;  // grows with every note put, the same one again too
  // Grows with every typed number the kit refuses: a backend whose button
  // press left a field sees that the press must wait until the note is read.
  uint32_t refusals = 0;

  field_model* field(int32_t fid);
  const field_model* field(int32_t fid) const;
};

struct bitmap_model {
  raster* r() { return &s.pixels; }
  surface s;
};

// The current drawing target and the drawing state.
struct draw_state {
  int32_t kind = target_window;
  int32_t id = 0;      // window handle, bitmap handle or field
  int32_t dialog = 0;  // target_field: its dialog
  int32_t colour = 0xFFFFFF;
  int32_t background = 0xFFFFFF;  // palette entry 0
  int32_t fill = fill_solid;
  int32_t plot = plot_normal;
  int32_t colour_bits = 24;
  float pen_x = 0.0f, pen_y = 0.0f;
  int32_t font = 0;
  float text_width = 0.0f, text_height = 0.0f;
  int32_t text_align = 0;
  float text_angle = 0.0f;
};

struct message_record {
  int32_t kind = 0;
  win_message m;
};

// A message box or chooser as it was shown (the harness reads them back).
struct common_dialog_record {
  std::string what;  // "message box", "file", "directory", "colour"
  int32_t buttons = 0, icon = 0, default_button = 0;
  std::string text, title, filter;
  int32_t flags = 0;
  int32_t answer = 0;
  std::string result;
};

// A place on the screen, in pixels.
struct screen_point {
  int32_t x = 0, y = 0;
};

struct kit_state {
  bool initialised = false;
  std::map<int32_t, window_model> windows;  // 0 the main window
  int32_t current_window = 0;
  int32_t next_child = 1;
  std::map<int32_t, dialog_model> dialogs;  // loaded dialogs
  // Where the user last moved each dialog in this run of the program: kept
  // when the dialog is unloaded and when the kit starts again (a job
  // opened), so a window the user put aside comes back there.
  std::map<int32_t, screen_point> dialog_places;
  int32_t current_dialog = 0;
  int32_t last_modal_exit = 0;
  int32_t common_exit = 0;
  std::map<int32_t, bitmap_model> bitmaps;
  int32_t next_bitmap = 1;
  draw_state draw;
  std::deque<message_record> queue;
  bool enabled[msg_kind_count] = {};
  std::vector<common_dialog_record> common_dialogs;
  int32_t last_error = 0;
  int32_t last_os_error = 0;
};

// Read access for backends and the harness.
const kit_state& state();

// The item of an open menu level that a typed letter chooses, without regard
// to case: the item whose mnemonic letter it is, else the first item whose
// text starts (after blanks) with it. The index in `items`, -1 when none;
// separators and greyed items are passed over.
int32_t menu_letter_choice(const std::vector<menu_node>& items, char letter);

// The surface of a target, nullptr when it does not exist.
const surface* find_surface(int32_t kind, int32_t id, int32_t dialog);

}  // namespace kit

#endif
