// kit/input.cpp: the user's actions, turned into model changes and messages
// the way a desktop toolkit delivers them.
#include <algorithm>
#include <cmath>
#include <string>

#include "kit/detail.hpp"
#include "kit/dialog_layout.hpp"
#include "kit/input.hpp"

namespace kit {

using detail::mstate;
using detail::post;

namespace {

// The menu is asked first; the tool bar is searched only when the menu gives no enabled item for
// the command.
bool enabled_item(const window_model& w, int32_t command) {
  // Reachable when an enabled menu item or tool-bar button carries it and
  // every submenu on the way to the item is enabled too.
  struct walker {
    // Two answers travel back separately: the return value says the item was met, ok says whether
    // it is enabled. A greyed item therefore ends the walk at the first match with ok false, and a
    // later node with the same id is not looked at.
    static bool find(const std::vector<menu_node>& nodes, int32_t id, bool& ok) {
      for (const menu_node& n : nodes) {
        if (n.id == id && n.kind != menu_kind_separator) {
          ok = n.enabled;
          return true;
        }
        // A disabled node is not entered, so an item beneath it counts as not met and the walk
        // goes on with the next sibling.
        if (n.enabled && find(n.children, id, ok)) return true;
      }
      return false;
    }
  };
  bool ok = false;
  if (walker::find(w.menu, command, ok) && ok) return true;
  // Buttons whose command is 0 never match, even when 0 is asked for.
  for (const toolbar_button& b : w.toolbar)
    if (b.command == command && command != 0 && b.enabled) return true;
  return false;
}

// The common gate of the field actions: the dialog must be shown and the field neither disabled
// nor hidden. Read-only fields pass, so a caller that must refuse them tests for that itself, as
// user_edit_text does. dout is written only on success.
field_model* live_field(int32_t dialog, int32_t field, dialog_model** dout = nullptr) {
  dialog_model* d = detail::dialog(dialog);
  if (!d || !d->shown) return nullptr;
  field_model* f = d->field(field);
  if (!f || f->state == field_disabled || f->state == field_hidden) return nullptr;
  if (dout) *dout = d;
  return f;
}

win_message from(int32_t win) {
  win_message m;
  m.win = win;
  return m;
}

// A field that changes in place reports itself as left and entered.
bool changed_in_place(int32_t dialog, int32_t field) {
  win_message m = from(dialog);
  // Left and entered field are the same here, which tells this message from one sent by
  // user_leave_field when the focus goes to another field.
  m.value1 = field;
  m.value2 = field;
  detail::be().field_updated(dialog, field);
  post(msg_field_changed, m);
  return true;
}

}  // namespace

bool user_command(int32_t window, int32_t command) {
  window_model* w = detail::window(window);
  if (!w || !enabled_item(*w, command)) return false;
  win_message m = from(window);
  m.value1 = command;
  post(msg_command, m);
  return true;
}

bool user_keysym(int32_t window, int32_t keysym, int32_t modifiers) {
  window_model* w = detail::window(window);
  if (!w) return false;
  // A window with menu_id 0 has no accelerators, and its keys go straight to the translation
  // below.
  if (const res_accel_table* a = w->menu_id ? find_accelerators(w->menu_id) : nullptr) {
    // Modifiers must be equal, not merely contained: a row with 4 does not match a press with 5.
    // The first matching row decides for good, so an accelerator of a greyed command returns false
    // and is not delivered as a key message instead.
    for (const res_accel& r : a->rows)
      if (r.keysym == keysym && r.modifiers == modifiers) return user_command(window, r.command);
  }
  // X11 key symbols of the keys the kit gives codes of its own.
  int32_t key = keysym;
  switch (keysym) {
    case 0xFF09: key = key_tab; break;
    case 0xFF0D: key = key_return; break;
    case 0xFF8D: key = key_return; break;  // the keypad's Enter
    case 0xFF1B: key = key_escape; break;
    case 0xFF52: key = key_up; break;
    case 0xFF54: key = key_down; break;
    case 0xFF53: key = key_right; break;
    case 0xFF51: key = key_left; break;
    case 0xFF55: key = key_page_up; break;
    case 0xFF56: key = key_page_down; break;
    case 0xFF50: key = key_home; break;
    case 0xFF57: key = key_end; break;
    case 0xFFAB: key = key_keypad_plus; break;
    case 0xFFAD: key = key_keypad_minus; break;
    default:
      // The function keys F1 to F12 are consecutive in both codes: 0xFFC0 becomes key_f1 + 2.
      // Other symbols above 0xFF, such as a lone Shift (0xFFE1), are refused, while those up to
      // 0xFF pass unchanged, so 0x61 stays 0x61.
      if (keysym >= 0xFFBE && keysym <= 0xFFC9) key = key_f1 + (keysym - 0xFFBE);
      else if (keysym > 0xFF) return false;
  }
  return user_key(window, key);
}

bool user_key(int32_t window, int32_t key) {
  if (!detail::window(window)) return false;
  win_message m = from(window);
  m.value1 = key;
  post(msg_key_down, m);
  return true;
}

bool user_close_window(int32_t window) {
  if (!detail::window(window)) return false;
  // Only a request is posted; the window model itself is left as it was.
  post(msg_close_request, from(window));
  return true;
}

bool user_move_window(int32_t window, int32_t x, int32_t y) { return user_move_window(window, x, y, x, y); }

bool user_move_window(int32_t window, int32_t x, int32_t y, int32_t client_x, int32_t client_y) {
  window_model* w = detail::window(window);
  if (!w) return false;
  w->x = x;
  w->y = y;
  w->client_x = client_x;
  w->client_y = client_y;
  return true;
}

bool user_expose(int32_t window) {
  if (!detail::window(window)) return false;
  post(msg_expose, from(window));
  return true;
}

bool user_resize(int32_t window, int32_t width, int32_t height) {
  window_model* w = detail::window(window);
  // Both tests come before the first write, so a refused size leaves the window and its canvas
  // untouched.
  if (!w || !raster_size_ok(width, height)) return false;
  w->width = width;
  w->height = height;
  w->canvas.pixels.resize(width, height, opaque | static_cast<uint32_t>(w->colour));
  detail::resize_gl_of_window(window);
  win_message m = from(window);
  m.value1 = width;
  m.value2 = height;
  // Posted last, when the window, its canvas and its GL side already have the new size the message
  // tells of.
  post(msg_resize, m);
  return true;
}

bool user_mouse(int32_t window, int32_t kind, int32_t button, int32_t px, int32_t py, int32_t st) {
  window_model* w = detail::window(window);
  if (!w) return false;
  win_message m = from(window);
  // A move carries button 0 whatever the caller passed.
  m.value1 = kind == msg_mouse_move ? 0 : button;
  m.value2 = st;
  m.x = px;
  m.y = py;
  detail::pixels_to_units(w->canvas, px, py, m.gx, m.gy);
  post(kind, m);
  return true;
}

void user_timer(int32_t id) {
  // A timer belongs to no window here, so its message goes out under the window that is current at
  // the time of the call.
  win_message m = from(mstate().current_window);
  m.value1 = id;
  post(msg_timer, m);
}

bool user_push_button(int32_t dialog, int32_t field) {
  dialog_model* d = nullptr;
  field_model* f = live_field(dialog, field, &d);
  if (!f || f->type != field_button) return false;
  win_message m = from(dialog);
  m.value1 = field;
  post(msg_push_button, m);
  return true;
}

bool user_close_dialog(int32_t dialog) {
  dialog_model* d = detail::dialog(dialog);
  if (!d || !d->shown) return false;
  win_message m = from(dialog);
  // The close box looks to the program like a push of the cancel button, whether or not the dialog
  // has such a field. The dialog stays shown as far as this call is concerned.
  m.value1 = button_cancel;
  post(msg_push_button, m);
  return true;
}

bool user_move_dialog(int32_t dialog, int32_t x, int32_t y) {
  dialog_model* d = detail::dialog(dialog);
  if (!d || !d->shown) return false;
  d->x = x;
  d->y = y;
  mstate().dialog_places[dialog] = {x, y};
  return true;
}

namespace {

// A surface of a new size that keeps the old pixels at its top left.
void regrow(surface& s, int32_t width, int32_t height, uint32_t fill) {
  raster& r = s.pixels;
  // An unchanged size returns early, keeping the pixels and the serial as they are.
  if (r.width == width && r.height == height) return;
  raster old = std::move(r);
  r.resize(width, height, fill);
  // Rows are copied one at a time because their length differs between the two rasters. From
  // 100x50 to 80x60, 50 rows of 80 pixels are copied, read at row * 100 and written at row * 80;
  // rows 50 to 59 keep the fill colour.
  for (int32_t row = 0; row < std::min(height, old.height); ++row)
    std::copy_n(&old.pixels[static_cast<std::size_t>(row) * old.width], std::min(width, old.width),
                &r.pixels[static_cast<std::size_t>(row) * width]);
  ++s.serial;
}

}  // namespace

bool user_resize_dialog(int32_t dialog, int32_t width, int32_t height) {
  dialog_model* d = detail::dialog(dialog);
  // The resource is required because the field rectangles are worked out from it. Unlike the other
  // dialog actions, this one does not ask whether the dialog is shown.
  if (!d || !d->res || !raster_size_ok(width, height)) return false;
  // Reporting the present size again succeeds without a message.
  if (width == d->width_px && height == d->height_px) return true;
  d->width_px = width;
  d->height_px = height;
  regrow(d->canvas, width, height, opaque | 0xC0C0C0u);
  const std::vector<field_rect> rects = field_rects_px(*d->res, width, height);
  // Rectangles and fields are paired by index, so both must keep the same order; the loop stops at
  // the shorter list. Fields without a picture surface are passed over.
  for (std::size_t i = 0; i < d->fields.size() && i < rects.size(); ++i)
    if (surface* p = d->fields[i].picture.get()) regrow(*p, rects[i].width, rects[i].height, opaque | 0xFFFFFFu);
  win_message m = from(dialog);
  m.value1 = width;
  m.value2 = height;
  post(msg_resize, m);
  return true;
}

bool user_edit_text(int32_t dialog, int32_t field, std::string_view text) {
  field_model* f = live_field(dialog, field);
  if (!f || f->state == field_read_only) return false;
  switch (f->type) {
    case field_text:
    case field_integer:
    case field_real:
    case field_double: break;
    default: return false;
  }
  // A limit of 0, or a field without a resource, means no limit. With a limit of 5, "1234567" is
  // stored as "12345".
  int32_t max = f->res ? f->res->max_length : 0;
  // valid_text is deliberately not touched while typing: user_leave_field needs the old value to
  // fall back on.
  f->text = std::string(max > 0 && text.size() > static_cast<std::size_t>(max) ? text.substr(0, max) : text);
  // The user answers the note by typing anew.
  if (dialog_model* d = detail::dialog(dialog); d && d->note_field == field) detail::set_note(*d, field, {});
  detail::be().field_updated(dialog, field);
  return true;
}

bool user_leave_field(int32_t dialog, int32_t field, int32_t entered) {
  dialog_model* d = nullptr;
  field_model* f = live_field(dialog, field, &d);
  if (!f) return false;
  // The focus is where the user put it before the backend hears of the
  // field's new text: told first, it would move the focus back to the old
  // field, which then is left once more.
  d->focus = entered;
  if (f->type == field_integer || f->type == field_real || f->type == field_double) {
    // A text that is not a number, or outside the range, goes back to the
    // last valid value: the program never reads a value it did not allow,
    // and the note beside the field says so. A text left as the program put
    // it is the program's own value and not the user's to answer for.
    if (f->text == f->valid_text) {
    } else if (std::string why = detail::refusal_note(*f, f->text); why.empty()) {
      // The accepted text becomes the next fallback. With a range of 1 to 10 and "5" valid,
      // leaving with "7" makes "7" the valid text, while leaving with "50" puts "5" back, counts a
      // refusal and sets the note.
      f->valid_text = f->text;
    } else {
      f->text = f->valid_text;
      ++d->refusals;
      detail::set_note(*d, field, std::move(why));
    }
    // Needed after either outcome, since the text on screen may just have been replaced by the
    // last valid one.
    detail::be().field_updated(dialog, field);
  }
  win_message m = from(dialog);
  m.value1 = field;
  m.value2 = entered;
  // Sent after validation, so the text has already been accepted or put back. Fields of other
  // types skip the check but still send this.
  post(msg_field_changed, m);
  return true;
}

bool user_set_check(int32_t dialog, int32_t field, int32_t st) {
  field_model* f = live_field(dialog, field);
  if (!f || f->type != field_checkbox) return false;
  f->checked = st != 0 ? checked : unchecked;
  return changed_in_place(dialog, field);
}

bool user_choose_radio(int32_t dialog, int32_t field) {
  dialog_model* d = nullptr;
  field_model* f = live_field(dialog, field, &d);
  if (!f || f->type != field_radio) return false;
  detail::select_radio(*d, *f);
  return changed_in_place(dialog, field);
}

bool user_choose_option(int32_t dialog, int32_t field, int32_t option) {
  field_model* f = live_field(dialog, field);
  if (!f || (f->type != field_combo && f->type != field_listbox)) return false;
  // Options count from 1: with three options, 1 to 3 are taken, and 0 is refused, so a choice
  // cannot be cleared this way.
  if (option < 1 || option > static_cast<int32_t>(f->options.size())) return false;
  f->option = option;
  return changed_in_place(dialog, field);
}

bool user_move_trackbar(int32_t dialog, int32_t field, int32_t position) {
  field_model* f = live_field(dialog, field);
  if (!f || f->type != field_trackbar) return false;
  // A position outside the track is clamped, not refused: on a track of 0 to 100, 130 becomes 100
  // and the message is still sent. std::clamp requires track_min not to exceed track_max.
  f->track_pos = std::clamp(position, f->track_min, f->track_max);
  return changed_in_place(dialog, field);
}

bool user_edit_grid(int32_t dialog, int32_t field, int32_t column, int32_t row, std::string_view text) {
  field_model* f = live_field(dialog, field);
  if (!f || f->type != field_grid) return false;
  // Row and column count from 1 and are checked before they index the cells, which are stored by
  // row, then column, from 0.
  if (row < 1 || row > f->grid_rows || column < 1 || column > static_cast<int32_t>(f->column_types.size()))
    return false;
  grid_cell& c = f->cells[row - 1][column - 1];
  // In a checkbox column only the exact text "1" ticks the cell; anything else, empty text
  // included, clears it.
  if (f->column_types[column - 1] == field_checkbox) c.state = text == "1" ? checked : unchecked;
  else c.text = std::string(text);
  return changed_in_place(dialog, field);
}

bool user_field_mouse(int32_t dialog, int32_t field, int32_t kind, int32_t button, int32_t px, int32_t py,
                      int32_t st) {
  field_model* f = live_field(dialog, field);
  if (!f || f->type != field_picture || !f->picture) return false;
  win_message m = from(dialog);
  m.value1 = kind == msg_mouse_move ? 0 : button;
  m.value2 = st;
  // user_mouse does not set value3 and value4; here they mark the event as a picture field's and
  // name the field, since win holds the dialog.
  m.value3 = 1;
  m.value4 = field;
  m.x = px;
  m.y = py;
  detail::pixels_to_units(*f->picture, px, py, m.gx, m.gy);
  post(kind, m);
  return true;
}

void units_to_pixels(int32_t kind, int32_t id, int32_t dialog, float gx, float gy, int32_t& px, int32_t& py) {
  // Set first, so the caller gets 0, 0 when there is no such surface.
  px = py = 0;
  const surface* s = find_surface(kind, id, dialog);
  if (!s) return;
  float fx = 0.0f, fy = 0.0f;
  detail::units_to_pixels(*s, gx, gy, fx, fy);
  // Rounds down on both sides of zero: -0.5 gives pixel -1, just outside the surface, where a
  // plain cast would give 0, a pixel inside it.
  px = static_cast<int32_t>(std::floor(fx));
  py = static_cast<int32_t>(std::floor(fy));
}

}  // namespace kit
